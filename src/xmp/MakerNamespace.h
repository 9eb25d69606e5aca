#pragma once

// The base of the program's own XML and XMP namespaces: the property-scribe documents, the
// property-scribe XMP schemas and the program's top-level and private schemas all hang below
// it. Stored sidecars, settings packets and data files carry it, so it never changes.
inline constexpr char kMakerNamespaceBase[] = "http://ns.lumora-pro.org/";
