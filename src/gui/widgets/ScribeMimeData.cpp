#include "ScribeMimeData.h"

#include "XMLPropertyScribe.h"

#include <QMimeData>

QMimeData *scribeMimeData(const QList<QObject *> &objects, const char *type)
{
    if (objects.isEmpty())
        return nullptr;
    CXMLPropertyScribe scribe;
    if (!scribe.exportXML(objects))
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(type), scribe.toByteArray(1));
    data->setText(QString::fromUtf8(scribe.toByteArray(2)));
    return data;
}
