#pragma once

// The drag types of metadata fields and metadata sets; both carry property-scribe documents
// (scribeMimeData).
namespace iptcdrag {

extern const char *const kFieldMimeType;
extern const char *const kSetMimeType;

} // namespace iptcdrag
