#include "PluginLibrary.h"

#include "BuiltinPlugin.h"
#include "Plugin.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

const QString PluginLibrary::kBuiltinBundle = QStringLiteral("##builtin##");

PluginLibrary::PluginLibrary(const QString &bundlePath) : m_bundlePath(bundlePath) {}

PluginLibrary::~PluginLibrary()
{
    // The record outlives the library; its block must no longer reach the unloaded code.
    if (m_record)
        m_record->retire();
    if (isLoaded())
        unload();
}

bool PluginLibrary::init()
{
    if (!open())
        return false;
    makeObject();
    return true;
}

void PluginLibrary::makeObject()
{
    if (m_bundlePath == kBuiltinBundle) {
        // Made once per load and never deleted, as a plug-in's own object is never deleted.
        m_object = new BuiltinPlugin();
        return;
    }
    if (auto factory = reinterpret_cast<PluginFactory_0>(resolve("m5plugin")))
        m_object = factory();
}

QString PluginLibrary::libraryFile() const
{
    PluginFileData descriptor;
    return libraryFileOf(descriptor, m_bundlePath, nullptr);
}

QString PluginLibrary::libraryFileOf(PluginFileData &descriptor, const QString &bundlePath, QString *fault)
{
    QString message;
    if (!descriptor.loadBundle(bundlePath)) {
        message = QStringLiteral("Error reading plugin manifest (Info.lmpxml).");
    } else if (QStringList faults; !descriptor.isValid(faults)) {
        message = QStringLiteral("Plugin did not validate: \n");
        for (const QString &each : std::as_const(faults))
            message += QStringLiteral("\t%1\n").arg(each);
    } else {
        const QString file = QFileInfo(QDir(bundlePath).filePath(descriptor.libFile())).absoluteFilePath();
        // A manifest without a Linux library names the bundle folder itself here.
        if (!descriptor.libFile().isEmpty() && QLibrary::isLibrary(file))
            return file;
        message = QStringLiteral("Plugin lib file is not a library: %1").arg(file);
    }
    if (fault)
        *fault = message;
    return QString();
}

bool PluginLibrary::open()
{
    if (m_bundlePath == kBuiltinBundle)
        return true;
    try {
        QString fault;
        const QString file = libraryFileOf(m_descriptor, m_bundlePath, &fault);
        if (file.isEmpty())
            throw fault;
        setFileName(file);
        if (!load()) {
            // Kept so that the refusal names the cause (a missing file, a missing dependency).
            m_errorString = QStringLiteral("Plugin library did not load: ") + QLibrary::errorString();
            qDebug().noquote() << m_errorString;
        }
        return true;
    } catch (const QString &message) {
        m_errorString = message;
        qDebug().noquote() << QStringLiteral("Error initializing plugin: %1").arg(m_bundlePath);
        qDebug().noquote() << message;
        qDebug().noquote() << QString();
        return false;
    }
}
