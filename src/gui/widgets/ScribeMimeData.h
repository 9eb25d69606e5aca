#pragma once

#include <QList>

class QMimeData;
class QObject;

// Drag data of objects that the XML property scribe writes (keywords, metadata fields and their
// sets): the document under the type, indented by 1, and as plain text, indented by 2. Null when
// there is nothing to carry or the export fails.
QMimeData *scribeMimeData(const QList<QObject *> &objects, const char *type);
