#pragma once

// The seams of the real program, one row each: its name, whether the start-up of this program
// fills it, and how a probe inside the running program sees that it is filled. A part that
// installs a seam at start-up turns its row to true (and its commands, listed below, come off
// the list of those that are not available yet). The program probe reports each row; the
// program's test compares the report with the second column.

#include "BatchQueueDialog.h"
#include "CatalogHooks.h"
#include "CatalogueTreeHooks.h"
#include "CIptcDataManagerWidget.h"
#include "CommanderNeighbours.h"
#include "CreateGallery.h"
#include "CropPreferencesWidget.h"
#include "CustomWidgetFactory.h"
#include "DeveloperCommandNeighbours.h"
#include "DirectoryView.h"
#include "DirectoryViewMenus.h"
#include "ExternalEditor.h"
#include "ImportDialogServices.h"
#include "Globals.h"
#include "KeywordSettingsWidget.h"
#include "LayerContextViewFactory.h"
#include "MarletMainWindow.h"
#include "MarletToolBar.h"
#include "MenuCommandNeighbours.h"
#include "ModeSettings.h"
#include "NContainerAsset.h"
#include "PluginPipeSettingsImpl.h"
#include "PrintQueue.h"
#include "PrintQueueTableView.h"
#include "QueueItemNotices.h"
#include "PreferencesPagesNeighbours.h"
#include "RegionServices.h"
#include "Settings.h"
#include "ShortcutSettingsModel.h"
#include "ThumbViewActions.h"
#include "ThumbViewReach.h"
#include "ToolPanelHooks.h"
#include "PluginManager.h"
#include "ToolPluginHost.h"
#include "TopToolBar.h"
#include "UberWindow.h"
#include "VersionAsset.h"

#include <functional>
#include <memory>
#include <vector>

namespace programseams {

struct Seam
{
    const char *name;
    bool filledByTheProgram;
    std::function<bool()> filled;
};

// A member of a hook table that is set.
template <typename Member>
std::function<bool()> set(const Member &member)
{
    return [&member] { return bool(member); };
}

// A member that is set and, in the running program, reaches something.
template <typename Member>
std::function<bool()> reaches(const Member &member)
{
    return [&member] { return bool(member) && member() != nullptr; };
}

// A main-window action lookup that is set and, in the running program, finds "Open Catalog...".
template <typename Member>
std::function<bool()> reachesAction(const Member &member)
{
    return [&member] { return bool(member) && member(2) != nullptr; };
}

inline const std::vector<Seam> &seams()
{
    static const std::vector<Seam> table = [] {
        const CommanderNeighbours &commander = CommanderNeighbours::installed();
        const ThumbViewReach &reach = ThumbViewReach::installed();
        const ThumbViewActionHooks &actions = ThumbViewActionHooks::installed();
        const FolderMenuHooks &folders = FolderMenuHooks::installed();
        const MenuCommandNeighbours &menu = MenuCommandNeighbours::installed();
        const MainWindowCommandNeighbours &window = MarletMainWindow::commandNeighbours();
        const DeveloperCommandNeighbours &developer = DeveloperCommandNeighbours::installed();
        const TopToolBarNeighbours &top = TopToolBar::neighbours();
        const MarletToolBarNeighbours &cursor = MarletToolBar::neighbours();
        const ToolPanelHooks &tools = ToolPanelHooks::installed();
        const ShortcutModelNeighbours &shortcuts = ShortcutModelNeighbours::installed();
        const PreferencesPagesNeighbours &pages = PreferencesPagesNeighbours::installed();
        return std::vector<Seam>{
                {"CommanderNeighbours::makeMessageWidget", true, set(commander.makeMessageWidget)},
                // An older catalog's upgrade at open shows its progress.
                {"CatalogHooks::longOpenWork", true, [] { return CatalogHooks::hasLongOpenWork(); }},
                // A catalog opened during a run wakes the sidecar writer for the writes it queued.
                {"CatalogHooks::sidecarsQueued", true, [] { return CatalogHooks::hasSidecarsQueued(); }},
                {"CommanderNeighbours::messageHost", true, set(commander.messageHost)},
                {"CommanderNeighbours::thumbnailSelection", true, reaches(commander.thumbnailSelection)},
                // The organize tool box's catalogue tree.
                {"CommanderNeighbours::catalogueTree", true, reaches(commander.catalogueTree)},
                {"CommanderNeighbours::folderView", true, reaches(commander.folderView)},
                {"CommanderNeighbours::makeSettingsTree", true, set(commander.makeSettingsTree)},
                {"CommanderNeighbours::makeSettingsDialog", true, set(commander.makeSettingsDialog)},
                {"CommanderNeighbours::makeLensPaste", true, set(commander.makeLensPaste)},
                {"CommanderNeighbours::makeBulkSettingsChange", true, set(commander.makeBulkSettingsChange)},
                {"CommanderNeighbours::makeProgress", true, set(commander.makeProgress)},
                {"ThumbViewReach::thumbOrder", true, set(reach.thumbOrder)},
                {"ThumbViewReach::sendToBatch", true, set(reach.sendToBatch)},
                {"ThumbViewReach::sendToPrint", true, set(reach.sendToPrint)},
                {"ThumbViewReach::isBuiltInPrintQueue", true, set(reach.isBuiltInPrintQueue)},
                {"ThumbViewReach::applyStyle", true, set(reach.applyStyle)},
                {"ThumbViewActionHooks::newVersion", true, set(actions.newVersion)},
                {"ThumbViewActionHooks::createdVersions", true, set(actions.createdVersions)},
                {"ThumbViewActionHooks::removeVersion", true, set(actions.removeVersion)},
                {"DirectoryView::versionDropCommandMaker", true, set(DirectoryView::versionDropCommandMaker())},
                {"ThumbViewActionHooks::renameVersion", true, set(actions.renameVersion)},
                {"ThumbViewActionHooks::stack", true, set(actions.stack)},
                {"ThumbViewActionHooks::unstack", true, set(actions.unstack)},
                {"ThumbViewActionHooks::toggleStack", true, set(actions.toggleStack)},
                {"ThumbViewActionHooks::setToDefaults", true, set(actions.setToDefaults)},
                {"ThumbViewActionHooks::renameDialog", true, set(actions.renameDialog)},
                {"ThumbViewActionHooks::importDialog", true, set(actions.importDialog)},
                // The catalogue tree's reach into the main window and the queue pane, and the
                // catalogue dialog as the import dialog's picker.
                {"CatalogueTreeHooks::mainWindowAction", true, reachesAction(CatalogueTreeHooks::installed().mainWindowAction)},
                {"CatalogueTreeHooks::catalogueActions", true, set(CatalogueTreeHooks::installed().catalogueActions)},
                {"CatalogueTreeHooks::sendToBatch", true, set(CatalogueTreeHooks::installed().sendToBatch)},
                {"CatalogueTreeHooks::openUrl", true, set(CatalogueTreeHooks::installed().openUrl)},
                {"ImportCataloguePicker", true, set(ImportCataloguePicker::installed())},
                // The folder commands have steps of their own until the catalogue edit commands come.
                {"FolderMenuHooks::newFolder", false, set(folders.newFolder)},
                {"FolderMenuHooks::renameFolder", false, set(folders.renameFolder)},
                {"FolderMenuHooks::removeEmptyFolder", false, set(folders.removeEmptyFolder)},
                {"FolderMenuHooks::addFavourite", false, set(folders.addFavourite)},
                {"FolderMenuHooks::removeFavourite", false, set(folders.removeFavourite)},
                {"FolderMenuHooks::importDialog", true, set(folders.importDialog)},
                {"FolderMenuHooks::hotkeyDialog", true, set(folders.hotkeyDialog)},
                {"MenuCommandNeighbours::makeImportDialog", true, set(menu.makeImportDialog)},
                {"MenuCommandNeighbours::openHelp", true, set(menu.openHelp)},
                {"MenuCommandNeighbours::updateCatalogueActions", true, set(menu.updateCatalogueActions)},
                {"MenuCommandNeighbours::printSelected", true, set(menu.printSelected)},
                {"MenuCommandNeighbours::batchConvert", true, set(menu.batchConvert)},
                {"MenuCommandNeighbours::closeCatalogue", true, set(menu.closeCatalogue)},
                {"MenuCommandNeighbours::checkForUpdates", true, set(menu.checkForUpdates)},
                {"MenuCommandNeighbours::showSystemInfo", true, set(menu.showSystemInfo)},
                {"MainWindowCommandNeighbours::runPreferences", true, set(window.runPreferences)},
                {"ShortcutModelNeighbours::hotkeyInUse", true, set(shortcuts.hotkeyInUse)},
                {"ShortcutModelNeighbours::setHotkeyForQueue", true, set(shortcuts.setHotkeyForQueue)},
                {"ShortcutModelNeighbours::defaultShortcuts", true, reaches(shortcuts.defaultShortcuts)},
                {"ShortcutModelNeighbours::liveShortcuts", true, reaches(shortcuts.liveShortcuts)},
                {"ShortcutModelNeighbours::window", true, reaches(shortcuts.window)},
                {"PreferencesPagesNeighbours::refreshViews", true, set(pages.refreshViews)},
                // The magnifier HUD is made with the main window.
                {"PreferencesPagesNeighbours::magnifierHud", true, reaches(pages.magnifierHud)},
                {"MainWindowCommandNeighbours::installPlugins", true, set(window.installPlugins)},
                // The plug-in hub's seams below it: versions' plug-in data, the pipe settings' look-ups,
                // the tools dock's plug-in host.
                {"VersionChildMakers::pluginData", true, set(VersionChildMakers::installed().pluginData)},
                {"VersionChildMakers::invalidatePluginData", true, set(VersionChildMakers::installed().invalidatePluginData)},
                {"PluginPipeLookups::installed", true, [] { return PluginPipeLookups::installed() != nullptr; }},
                {"ToolPluginHost::instance", true, [] { return ToolPluginHost::instance() != nullptr; }},
                // Routine (C) plug-ins get their records while the manager loads.
                {"PluginManager::cInterface", true, [] { return PluginManager::hasCInterface(); }},
                {"DeveloperCommandNeighbours::configureClaravix", true, set(developer.configureClaravix)},
                {"DeveloperCommandNeighbours::today", false, set(developer.today)},
                {"TopToolBarNeighbours::makeFilterPanel", true, set(top.makeFilterPanel)},
                {"TopToolBarNeighbours::makeFloatingTool", false, set(top.makeFloatingTool)},
                {"TopToolBarNeighbours::makeRegionManager", true, set(top.makeRegionManager)},
                {"TopToolBarNeighbours::makeRegionManagerView", true, set(top.makeRegionManagerView)},
                // The layers tool of the main window holds the layer panel.
                {"TopToolBar::regionManagerView", true,
                 [] {
                     MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
                     TopToolBar *bar = window ? window->topToolBar() : nullptr;
                     return bar && bar->regionManagerView() &&
                            bar->regionManagerView()->inherits("CRegionManagerView");
                 }},
                {"TopToolBarNeighbours::makeIncrementalChange", true, set(top.makeIncrementalChange)},
                {"MarletToolBarNeighbours::makeCropWidget", true, set(cursor.makeCropWidget)},
                {"MarletToolBarNeighbours::makeDeveloperWidget", true, set(cursor.makeDeveloperWidget)},
                {"ToolPanelHooks::setLastingCursorMode", true, set(tools.setLastingCursorMode)},
                {"ToolPanelHooks::showHelp", true, set(tools.showHelp)},
                {"ToolPanelHooks::askNoiseProfile", true, set(tools.askNoiseProfile)},
                {"BatchQueueDialog::dialogMaker", true, [] { return BatchQueueDialog::hasDialogMaker(); }},
                // The download queue's run sends its source folder through the browser window.
                {"BatchQueueDialog::Senders::sendFolder", true, [] { return BatchQueueDialog::sendsFolders(); }},
                // The selection goes to print with the queue's settings dialog shown.
                {"UberWindow::printSending", true, [] { return UberWindow::sendsSelectionToPrint(); }},
                // Print notices from other threads, the print queue commands and every queue's
                // settings dialog, which the print table's Settings opens.
                {"NotifyPrintQueueItems::handler", true, [] { return NotifyPrintQueueItems::hasHandler(); }},
                {"PrintQueueCommandMakers::makeNew", true, set(PrintQueueTableView::commandMakers().makeNew)},
                {"PrintQueueCommandMakers::makeDuplicate", true, set(PrintQueueTableView::commandMakers().makeDuplicate)},
                {"PrintQueueCommandMakers::makeRename", true, set(PrintQueueTableView::commandMakers().makeRename)},
                {"PrintQueueCommandMakers::makeDelete", true, set(PrintQueueTableView::commandMakers().makeDelete)},
                {"PrintQueue::dialogMaker", true, [] { return PrintQueue::hasDialogMaker(); }},
                {"NContainerAsset::fsCleanerMaker", true, [] { return NContainerAsset::hasFsCleanerMaker(); }},
                {"Globals::keywordManager", true, [] { return globals && globals->keywordManager() != nullptr; }},
                {"Globals::metadataManager", true, [] { return globals && globals->metadataManager() != nullptr; }},
                {"CIptcDataManagerWidget::commandActions", true, set(CIptcDataManagerWidget::commandActions())},
                {"CreateGallery::metadata", true,
                 [] { return CreateGallery::metadata().displayValue && CreateGallery::metadata().table; }},
                // The curves form's editor, made by the form loader by its class name.
                {"CustomWidgetFactory::CurvesWidget", true,
                 [] { return CustomWidgetFactory::hasMaker(QStringLiteral("CurvesWidget")); }},
                // What the regions reach of the windows: the message of an edit refused.
                {"RegionServices::tellUser", true, [] { return bool(RegionServices::current().tellUser); }},
                // The context panels the layer panel and the region items' pop-ups make.
                {"LayerContextViewFactory::registerMaker", true,
                 [] {
                     SettingsLayer adjustment;
                     adjustment.setLayerID(1);
                     std::unique_ptr<QWidget> panel(LayerContextViewFactory::createContexView(&adjustment));
                     return panel != nullptr;
                 }},
                // The Presets tab's panel.
                {"CustomWidgetFactory::CPresetsWidget", true,
                 [] { return CustomWidgetFactory::hasMaker(QStringLiteral("CPresetsWidget")); }},
                // The histogram and selective colour forms' classes, and the status bar's colour panel.
                {"CustomWidgetFactory::HistogramWidget", true,
                 [] { return CustomWidgetFactory::hasMaker(QStringLiteral("HistogramWidget")); }},
                {"CustomWidgetFactory::CSelectiveColorWidget", true,
                 [] { return CustomWidgetFactory::hasMaker(QStringLiteral("CSelectiveColorWidget")); }},
                {"CustomWidgetFactory::logCurvesWidget", true,
                 [] { return CustomWidgetFactory::hasMaker(QStringLiteral("logCurvesWidget")); }},
                {"MarletMainWindow::colorStatus", true,
                 [] { return globals && globals->getMainWindow() && globals->getMainWindow()->colorStatus() != nullptr; }},
                // The end stops the browses into the temporary catalog before it waits.
                {"MarletMainWindow::setEndingWork", true, [] { return MarletMainWindow::hasEndingWork(); }},
                // The preferences pages' reach upwards: the crop panel, and the editor's page.
                {"CropPreferencesWidget::reloadCropTool", true, set(CropPreferencesWidget::hooks().reloadCropTool)},
                {"CropPreferencesWidget::editPreset", true, set(CropPreferencesWidget::hooks().editPreset)},
                {"ExternalEditor::openPreferences", true, set(ExternalEditor::hooks().openPreferences)},
                // The Keywords and Metadata forms' panels, made by the form loader by class name, and
                // the metadata HUD the EXIF viewer action shows.
                {"CustomWidgetFactory::KeywordSettingsWidget", true,
                 [] { return CustomWidgetFactory::hasMaker(QStringLiteral("KeywordSettingsWidget")); }},
                {"CustomWidgetFactory::CMetadataWidget", true,
                 [] { return CustomWidgetFactory::hasMaker(QStringLiteral("CMetadataWidget")); }},
                {"KeywordPanelNeighbours::showsThumbnailsOnly", true,
                 set(KeywordPanelNeighbours::installed().showsThumbnailsOnly)},
                {"MarletMainWindow::setHudWindows metadata", true,
                 [] {
                     MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
                     return window && window->hasMetadataHud();
                 }},
                // The view modes' layouts come from the settings before the browser window is made.
                {"ModeSettings::loadAllModes", true, [] { return ModeSettings::loaded(); }},
        };
    }();
    return table;
}

// The menu entries that are greyed as not available yet in this program, by their path in the
// menus; each waits for a seam above (or for a part that has none yet).
inline const QStringList &notAvailableCommands()
{
    static const QStringList list;
    return list;
}

} // namespace programseams
