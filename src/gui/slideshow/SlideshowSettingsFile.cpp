#include "SlideshowSettingsFile.h"

#include "CSlideshowSettings.h"
#include "CheckedSave.h"
#include "XMPPropertyScribe.h"

#include <QColor>
#include <QDebug>
#include <QFile>
#include <QMetaProperty>
#include <QSaveFile>

namespace slideshowfile {

namespace {

const QString kSchema = QStringLiteral("SlideshowSettings");
const QString kPrefix = QStringLiteral("Slideshow");

void logXmpError(const XMP_Error &error)
{
    qDebug().noquote().nospace() << "XMP Error: " << error.GetID() << ", " << QString::fromUtf8(error.GetErrMsg());
}

} // namespace

bool save(CSlideshowSettings &settings, const QString &path)
{
    QByteArray bytes;
    try {
        CXMPPropertyScribe scribe(kSchema, kPrefix);
        SXMPMeta meta;
        if (!scribe.exportXMP(&settings, meta))
            return false;
        const QMetaObject *type = settings.metaObject();
        // Colours are kept as "#rrggbb": Qt's text of a translucent colour carries its alpha.
        const QByteArray ns = scribe.namespaceURI().toUtf8();
        for (int i = 0; i < type->propertyCount(); ++i) {
            const QMetaProperty property = type->property(i);
            if (property.isStored() && property.metaType().id() == QMetaType::QColor)
                meta.SetProperty(ns.constData(), property.name(),
                                 XQString(property.read(&settings).value<QColor>().name(QColor::HexRgb)));
        }
        // The scribe writes a one-entry list as plain text; the array form reads back as a list.
        if (settings.exifProperties().size() == 1) {
            const QMetaProperty property = type->property(type->indexOfProperty("exifProperties"));
            if (!scribe.exportStringList(&settings, meta, property, settings.exifProperties()))
                return false;
        }
        XQString text;
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        bytes = text.toUtf8();
    } catch (const XMP_Error &error) {
        logXmpError(error);
        return false;
    }
    bytes.append('\0');

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug().noquote() << QStringLiteral("Could not open file: ") + path;
        return false;
    }
    QString error;
    if (file.write(bytes) != bytes.size() || !checkedsave::commit(file, error)) {
        if (file.isOpen())
            file.cancelWriting();
        qDebug("Error writing Slideshow settings.");
        return false;
    }
    return true;
}

bool load(CSlideshowSettings &settings, const QString &path)
{
    bool result = true;
    try {
        CXMPPropertyScribe scribe(kSchema, kPrefix);
        SXMPMeta meta;
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << QStringLiteral("File does not exist or could not be opened: ") + path;
            return false;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        if (bytes.isEmpty()) {
            qDebug("Error reading Slideshow settings (no data read).");
            result = false;
        }
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        if (!scribe.importXMP(&settings, meta))
            result = false;
    } catch (const XMP_Error &error) {
        logXmpError(error);
        result = false;
    } catch (...) {
        qDebug("Unknown XMP Error.");
        result = false;
    }
    return result;
}

} // namespace slideshowfile
