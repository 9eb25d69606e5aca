#include "Defaults.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CheckedSave.h"
#include "Globals.h"
#include "Settings.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QFile>
#include <QFileInfo>

#include <QtDebug>

namespace {

QString defaultsPathOf(const MString &name)
{
    return globals->getDefaultsPath().qstring() + name.qstring();
}

} // namespace

MString defaultsName(const AssetPtr<CameraReaderAsset> &reader, bool perCamera)
{
    CameraReader *cameraReader = nullptr;
    if (!reader.isNull()) {
        AutoUser user;
        if (reader->valid() || reader->waitBlock(user) == 0)
            cameraReader = reader->cameraReader();
    }
    if (!cameraReader) {
        qDebug("defaultsName() Couldn't get camera reader");
        return MString();
    }
    if (!cameraReader->isRAW())
        return MString(QStringLiteral("DefaultRendered.xmp"));
    if (perCamera)
        return MString(QStringLiteral("DefaultRaw") + cameraReader->cameraName().qstring() + QStringLiteral(".xmp"));
    return MString(QStringLiteral("DefaultRaw.xmp"));
}

bool defaultsExists(const MString &name)
{
    return QFileInfo::exists(defaultsPathOf(name));
}

int loadDefaults(Settings *settings, const MString &name)
{
    if (!settings) {
        qDebug("No settings passed into loadDefaults");
        return -1;
    }
    const QString path = defaultsPathOf(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("File does not exist or could not be opened: ") + path;
        return -1;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error reading default: ") + path;
        return -1;
    }

    int result = 0;
    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XQString prefix;
        if (SXMPMeta::GetNamespacePrefix(kXMP_NS_TopLevel, &prefix)
            && meta.DoesPropertyExist(kXMP_NS_TopLevel, "settings")) {
            // The file's layers replace the caller's: importing over a main layer would give the
            // file's main layer another id.
            *settings = Settings(false);
            result = settings->importXMP(meta, prefix + QStringLiteral("settings/"),
                                         QString::fromLatin1(kXMP_NS_TopLevel))
                         ? 0
                         : 1;
        }
    } catch (const XMP_Error &error) {
        // A file the toolkit cannot parse is one whose settings cannot be imported.
        qDebug().noquote() << QStringLiteral("Error reading default: ") + path + QStringLiteral(": ")
                                  + QString::fromUtf8(error.GetErrMsg());
        return 1;
    }
    // Settings without a main option list cannot be completed; the caller discards them.
    if (!settings->mainLayer() || !settings->mainLayer()->options()) {
        qDebug().noquote() << QStringLiteral("Error reading default: ") + path;
        return 1;
    }
    settings->mergeWithDefaults();
    return result;
}

int saveDefaults(Settings *settings, const MString &name)
{
    if (!settings) {
        qDebug("NULL settings passed into saveDefaults");
        return -1;
    }
    XQString text;
    if (!settings->writeToString(text)) {
        qDebug("saveDefaults couldn't write the settings to a string");
        return -1;
    }
    const QString path = defaultsPathOf(name);
    QString error;
    if (!checkedsave::writeWhole(path, text.toUtf8(), error)) {
        qDebug().noquote() << QStringLiteral("Error saving defaults: ") + path + QStringLiteral(": ") + error;
        return -1;
    }
    return 0;
}
