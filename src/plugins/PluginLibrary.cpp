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

bool PluginLibrary::open()
{
    if (m_bundlePath == kBuiltinBundle)
        return true;
    try {
        if (!m_descriptor.loadBundle(m_bundlePath))
            throw QStringLiteral("Error reading plugin manifest (Info.lmpxml).");
        QStringList faults;
        if (!m_descriptor.isValid(faults)) {
            QString message = QStringLiteral("Plugin did not validate: \n");
            for (const QString &fault : faults)
                message += QStringLiteral("\t%1\n").arg(fault);
            throw message;
        }
        const QString file =
                QFileInfo(QDir(m_bundlePath).filePath(m_descriptor.libFile())).absoluteFilePath();
        // A manifest without a Linux library names the bundle folder itself here.
        if (m_descriptor.libFile().isEmpty() || !QLibrary::isLibrary(file))
            throw QStringLiteral("Plugin lib file is not a library: %1").arg(file);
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
