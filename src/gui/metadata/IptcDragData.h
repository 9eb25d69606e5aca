#pragma once

#include <QList>

class QMimeData;
class QObject;

namespace iptcdrag {

extern const char *const kFieldMimeType;
extern const char *const kSetMimeType;

// The objects as a property-scribe document under the type (indented by 1) and as plain text
// (indented by 2); null when there is nothing to carry or the export fails.
QMimeData *pack(const QList<QObject *> &objects, const char *type);

} // namespace iptcdrag
