#pragma once

// The process's routine plug-in world: the plain-C fixtures in a temporary "Plugins" folder of
// the user home, loaded by the manager with the C interface and the hub's seams installed, the
// factory option tables built with their options (labels translated by the fixtures' German
// catalogue) and the main pipeline built with their routines. Every debug line from the start is
// kept, since the fixtures note their calls through MDebugTrace. Made once per process, before
// anything else builds the main pipeline, and kept: plug-ins are never unloaded.

#include "PluginBundles.h"

#include "AssetHub.h"
#include "BaseOptionList.h"
#include "GlobalsTestSupport.h"
#include "ImagePipeline.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PluginHubImpl.h"
#include "PluginLibrary.h"
#include "PluginManager.h"
#include "PluginRoutines.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTranslator>

namespace routinetest {

// The debug lines written since the world was made.
class LogCapture
{
public:
    static LogCapture &instance()
    {
        static LogCapture s_capture;
        return s_capture;
    }
    void start() { m_previous = qInstallMessageHandler(&LogCapture::handle); }
    QStringList lines() const
    {
        QMutexLocker locker(&m_lock);
        return m_lines;
    }
    // The lines from position on that begin with the prefix.
    QStringList linesFrom(qsizetype position, const QString &prefix) const
    {
        QStringList found;
        const QStringList all = lines();
        for (qsizetype i = position; i < all.size(); ++i)
            if (all[i].startsWith(prefix))
                found << all[i];
        return found;
    }
    qsizetype size() const
    {
        QMutexLocker locker(&m_lock);
        return m_lines.size();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture &self = instance();
        {
            QMutexLocker locker(&self.m_lock);
            self.m_lines << message;
        }
        if (self.m_previous)
            self.m_previous(type, context, message);
    }

    mutable QMutex m_lock;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

struct RoutineWorld
{
    QTemporaryDir home;
    lumoratest::ScopedGlobals *globalsObject = nullptr;
    PluginManager manager;
    QString plugins;
    QStringList bundles;
    QTranslator translator;

    PluginLibrary *library(const char *name) const { return manager.lib(QString::fromLatin1(name)); }
    int group(const char *name) const { return manager.groupId(QString::fromLatin1(name)); }
};

// The bundle folders sort the refused libraries first, so the first loaded one takes the id
// they would have had.
inline RoutineWorld &world()
{
    static RoutineWorld *const s_world = [] {
        LogCapture::instance().start();
        AssetHub::instance();
        auto *made = new RoutineWorld;
        made->globalsObject = new lumoratest::ScopedGlobals(made->home.filePath(QStringLiteral("settings.ini")));
        globals->setFolders(MString(made->home.path()), globals->getSystemHome());
        made->plugins = made->home.path() + QStringLiteral("/Plugins");
        QDir().mkpath(made->plugins);
        const struct {
            const char *dir;
            const char *name;
            const char *library;
        } kBundles[] = {
                {"a_old", "CRoutineOld", LUMORA_C_ROUTINE_OLD},
                {"b_refusing", "CRoutineRefusing", LUMORA_C_ROUTINE_REFUSING},
                {"c_routine_a", "CRoutineA", LUMORA_C_ROUTINE_A},
                {"d_routine_b", "CRoutineB", LUMORA_C_ROUTINE_B},
                {"e_idle", "CRoutineIdle", LUMORA_C_ROUTINE_IDLE},
                {"f_end_stage", "CEndStage", LUMORA_C_END_STAGE},
                {"g_mid_stage", "CMidStage", LUMORA_C_MID_STAGE},
                {"h_flat", "CFlat", LUMORA_C_FLAT},
                {"i_half_550", "CHalf550", LUMORA_C_HALF_550},
                {"j_half_650", "CHalf650", LUMORA_C_HALF_650},
        };
        for (const auto &b : kBundles)
            made->bundles << lumoratest::makeFixtureBundle(
                    made->plugins, lumoratest::FixtureBundle(QString::fromLatin1(b.dir), QString::fromLatin1(b.name),
                                                             QStringLiteral("com.example.") + QString::fromLatin1(b.dir))
                                           .withLibraryFile(QString::fromUtf8(b.library)));
        if (made->translator.load(QStringLiteral(LUMORA_TEST_TRANSLATIONS_DIR "/croutine_de.qm")))
            QCoreApplication::installTranslator(&made->translator);
        PluginManager::setCurrent(&made->manager);
        BaseOptionList::setPluginGroupLookup(
                [](const QString &name) { return PluginManager::current()->groupId(name); },
                [](int id) { return PluginManager::current()->groupName(id); });
        PluginHubImpl::installSeams(made->manager);
        PluginRoutines::install();
        made->manager.init({made->plugins});
        OptionList::buildFactoryDefaults(false);
        Pipe::setPluginHook([](ImagePipeline &pipeline) {
            PluginManager::current()->addPluginFilters(pipeline);
            PluginManager::current()->initializePlugins(&pipeline);
        });
        Pipe::instance();
        return made;
    }();
    return *s_world;
}

} // namespace routinetest
