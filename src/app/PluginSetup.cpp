#include "PluginSetup.h"

#include "FileOpener.h"
#include "Globals.h"
#include "ImagePipeline.h"
#include "MarletMainWindow.h"
#include "PluginHubImpl.h"
#include "PluginManagerHost.h"
#include "PluginRoutines.h"
#include "PluginToolHost.h"
#include "Pipes.h"
#include "BaseOptionList.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

QWidget *promptParent()
{
    return globals ? globals->getMainWindow() : nullptr;
}

void installArchives(const QStringList &archives)
{
    if (PluginManager *manager = PluginManager::current())
        manager->installPlugins(archives, promptParent());
}

QStringList &installedSeams()
{
    static QStringList s_seams;
    return s_seams;
}

// The hub reaches the plug-ins before they load: their init receives it.
void installHubSeams(PluginManager &manager)
{
    PluginHubImpl::installSeams(manager);
    installedSeams() << QStringLiteral("hub") << QStringLiteral("pipeLookups") << QStringLiteral("pluginData")
                     << QStringLiteral("pluginOptions");
}

// The tools dock's plug-in tabs, forms and callbacks; lives as long as the program.
void installToolHost(PluginManager &manager)
{
    static PluginToolHost *const s_host = new PluginToolHost(manager);
    ToolPluginHost::install(s_host);
    installedSeams() << QStringLiteral("toolHost");
}

// Routine (C) plug-ins get their records before the manager loads anything.
void installRoutinePlugins()
{
    PluginRoutines::install();
    installedSeams() << QStringLiteral("cInterface");
}

} // namespace

std::unique_ptr<PluginHost> makePluginHost()
{
    auto host = std::make_unique<PluginManagerHost>();
    BaseOptionList::setPluginGroupLookup(
            [](const QString &name) { return PluginManager::current() ? PluginManager::current()->groupId(name) : -1; },
            [](int id) { return PluginManager::current() ? PluginManager::current()->groupName(id) : QString(); });
    Pipe::setPluginHook([](ImagePipeline &pipeline) {
        if (PluginManager *manager = PluginManager::current()) {
            manager->addPluginFilters(pipeline);
            manager->initializePlugins(&pipeline);
        }
    });
    installedSeams() << QStringLiteral("groupLookup") << QStringLiteral("pipeHook");
    installRoutinePlugins();
    // Each plug-in library is loaded once in a process of its own first, so that one that never
    // finishes loading is left out rather than holding up every later load of the program.
    const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/lumora-plugin-probe");
    if (QFileInfo(probe).isExecutable()) {
        host->manager().setLoadProbe(probe);
        installedSeams() << QStringLiteral("loadProbe");
    } else {
        qDebug().noquote() << QStringLiteral("No plug-in load probe beside the program: ") + probe;
    }
    installHubSeams(host->manager());
    installToolHost(host->manager());
    return host;
}

std::function<void(const QStringList &archives)> pluginArchiveInstaller()
{
    installedSeams() << QStringLiteral("fileOpener");
    return installArchives;
}

void installPluginCommands()
{
    MarletMainWindow::commandNeighbours().installPlugins = installArchives;
    installedSeams() << QStringLiteral("installCommand");
    // The main pipeline is built now, with the plug-ins' filters, rather than by the first image's
    // stacks on a worker: plug-ins register on the GUI thread, and before anything is developed.
    Pipe::instance();
    qDebug().noquote() << QStringLiteral("Plug-in seams: ") + installedSeams().join(u' ');
}

void loadPlugins(const std::function<void(const QString &text)> &status)
{
    if (!globals)
        return;
    if (PluginManager *manager = PluginManager::current())
        manager->setLoadProgress([status](const QString &bundle) {
            status(QObject::tr("Loading plug-in %1").arg(QFileInfo(bundle).completeBaseName()));
            // The splash screen paints the name before the plug-in's code runs.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    globals->startPlugins();
    if (PluginManager *manager = PluginManager::current())
        manager->setLoadProgress({});
    // The plug-ins' own translations join the program's.
    globals->setLanguage(globals->language(), false);
}

void tellRefusedPlugins()
{
    PluginManager *manager = PluginManager::current();
    if (!manager || manager->refusals().isEmpty())
        return;
    QStringList paths;
    QString text = QObject::tr("These plug-ins were not loaded:");
    QString details;
    for (const PluginRefusal &refusal : manager->refusals()) {
        const QString path = QDir::toNativeSeparators(refusal.bundle);
        // The loader's reasons list their faults on indented lines; one line each reads better here.
        const QString reason = refusal.reason.split(u'\n', Qt::SkipEmptyParts)
                                       .replaceInStrings(QStringLiteral("\t"), QString())
                                       .join(u' ')
                                       .simplified();
        paths << path;
        text += QStringLiteral("\n\n%1: %2").arg(QFileInfo(refusal.bundle).completeBaseName(), reason);
        details += path + u'\n';
    }
    qDebug().noquote() << QStringLiteral("Plug-ins not loaded: ") + paths.join(QStringLiteral(", "));
    Prompter::current()->tellReport(QObject::tr("Plug-ins Not Loaded"), text, details, true);
}
