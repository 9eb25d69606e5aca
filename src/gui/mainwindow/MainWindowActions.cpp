// The main window's action table: creating and registering the actions, and enabling the ones
// that act on the hot version.

#include "ActionTable.h"
#include "BrowserWindow.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "DbManager.h"
#include "ExifAsset.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MarletMainWindow.h"
#include "MarletMenuBar.h"
#include "RawDataAsset.h"
#include "ShortcutSettingsModel.h"
#include "VersionAsset.h"
#include "WorkingToMonitor.h"
#include "Commander.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QMenu>
#include <QToolBar>

namespace {

// The icon of that file under the system home's "images"; a missing file gives an empty icon.
QIcon tableIcon(const char *file)
{
    if (!file || !globals)
        return QIcon();
    return QIcon(globals->getSystemHome().qstring() + QStringLiteral("/images/") + QLatin1String(file));
}

QVariant tableData(const ActionTableEntry &entry)
{
    switch (entry.dataKind) {
    case ActionTableEntry::Data::Int:
        return int(entry.data);
    case ActionTableEntry::Data::Float:
        return float(entry.data);
    case ActionTableEntry::Data::Double:
        return entry.data;
    case ActionTableEntry::Data::None:
        break;
    }
    return QVariant();
}

QString translated(const char *text)
{
    return text ? QCoreApplication::translate("MarletMainWindow", text) : QString();
}

} // namespace

QAction *MarletMainWindow::createAction(const QString &name, Actions id, Groups group, const QKeySequence &key,
                                        const QString &menuText, bool separator)
{
    QObject *parent = group == eNoGroup ? static_cast<QObject *>(this) : m_groups[group];
    auto *action = new QAction(menuText.isEmpty() ? name : menuText, parent);
    if (group != eNoGroup)
        m_groups[group]->addAction(action);
    if (separator) {
        action->setSeparator(true);
        return action;
    }
    m_actions[id] = action;
    action->setProperty("Action", int(id));
    action->setProperty("Group", int(group));
    if (!key.isEmpty())
        action->setShortcut(key);
    m_defaultShortcuts->addAction(action, name, menuText);
    return action;
}

void MarletMainWindow::addAction(QAction *action, Actions id)
{
    if (!action)
        return;
    if (id == eWindowOnly) {
        QWidget::addAction(action);
    } else {
        m_actions[id] = action;
        action->setProperty("Action", int(id));
    }
    m_defaultShortcuts->addAction(action, action->text(), QString());
}

void MarletMainWindow::createActions()
{
    for (int group = 0; group < kGroupCount; ++group)
        m_groups[group] = new QActionGroup(this);

    const ActionTableEntry *table = actionTable();
    for (int i = 0; i < actionTableSize(); ++i) {
        const ActionTableEntry &entry = table[i];
        const auto group = Groups(entry.group);
        if (entry.separator()) {
            createAction(QString(), eSeparator, group, QKeySequence(), QString(), true);
            continue;
        }
        QKeySequence key;
        if (entry.key)
            key = QKeySequence(QCoreApplication::translate("MarletMainWindow", entry.key), QKeySequence::PortableText);
        else if (entry.standardKey != QKeySequence::UnknownKey)
            key = QKeySequence(entry.standardKey);
        QAction *action = createAction(translated(entry.name), Actions(entry.id), group, key, translated(entry.menuText));
        if (entry.icon)
            action->setIcon(tableIcon(entry.icon));
        if (entry.dataKind != ActionTableEntry::Data::None)
            action->setData(tableData(entry));
        if (entry.toolTip)
            action->setToolTip(translated(entry.toolTip));
        if (entry.checkable)
            action->setCheckable(true);
    }

    // The lock face follows the lock (setupViewCommands gives it the stored state).
    m_actions[eLockZoom]->setIcon(m_actions[eLockZoom]->isChecked() ? m_lockIcon : m_unlockIcon);
    connect(m_actions[eExit], &QAction::triggered, this, &QWidget::close);
    connect(m_actions[eFullScreen], &QAction::triggered, this, &MarletMainWindow::toggleFullScreen);
    // In the window too, so its key works while the floating tools panel is hidden.
    QWidget::addAction(m_actions[eShowHideFloatingTools]);
    connect(m_actions[eShowHideFloatingTools], &QAction::triggered, this,
            &MarletMainWindow::showHideFloatingSettingsWindow);
}

void MarletMainWindow::toggleDefaultsActions(const AssetPtr<VersionAsset> &version)
{
    CameraReader *reader = nullptr;
    AssetPtr<ImageMasterAsset> master = version->imageMaster();
    AssetPtr<CameraReaderAsset> readerAsset = master.isNull() ? AssetPtr<CameraReaderAsset>() : master->cameraReaderAsset();
    if (!readerAsset.isNull()) {
        AutoUser user;
        if (readerAsset->valid() || readerAsset->waitBlock(user) == 0)
            reader = readerAsset->cameraReader();
    }
    if (!reader)
        qDebug("toggleDefaultsActions() Couldn't get camera reader");
    const bool raw = reader && reader->isRAW();
    const bool rendered = reader && !reader->isRAW();
    m_actions[eSaveRawDefault]->setEnabled(raw);
    m_actions[eSaveCameraDefault]->setEnabled(raw);
    m_actions[eSaveRenderedDefault]->setEnabled(rendered);
}

void MarletMainWindow::setupActions()
{
    AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    // A rating, a label or a flag acts on the selection's catalog rows, whose hot version there is
    // as soon as there is a selection: it needs neither the picture nor its master's file, so it
    // is on before anything is waited for. Waiting for the master's file greyed them while the
    // hot picture loaded (the master knows its file only once it has run, and nothing switched
    // them on afterwards), and a key pressed then did nothing.
    for (Groups group : {eRatingGroup, eLabelGroup, eFlagGroup})
        m_groups[group]->setEnabled(!hot.isNull());
    bool hotPresent = false;
    bool masterPresent = false;
    AssetPtr<ImageMasterAsset> hotMaster;
    if (!hot.isNull()) {
        hotPresent = true;
        AutoUser user;
        if (!hot->valid())
            hot->waitBlock(user);
        if (!hot->valid())
            return;
        AssetPtr<ImageMasterAsset> master = hot->imageMaster();
        masterPresent = !master.isNull() && master->fileExists();
        toggleDefaultsActions(hot);
        // The reader knows whether it refuses the file once its metadata set it up, which the
        // tools dock waits for at the same change of the hot version.
        const AssetPtr<ExifAsset> exif = master.isNull() ? AssetPtr<ExifAsset>() : master->exifAsset();
        if (masterPresent && !exif.isNull() && !exif->valid())
            exif->waitBlock(user);
        hotMaster = master;
    }

    m_actions[eSaveFileAs]->setEnabled(hotPresent);
    m_actions[eImportSelected]->setEnabled(hotPresent);
    m_actions[eQuickImport]->setEnabled(hotPresent);
    for (Groups group : {eRotationGroup, eSettingsGroup})
        m_groups[group]->setEnabled(masterPresent);
    enableDevelopmentSteps(hotMaster);
    // Removing a version needs no master: a version whose file is gone can still be removed.
    for (QAction *action : m_groups[eVersionGroup]->actions())
        action->setEnabled(action->property("Action").toInt() == eRemoveVersion || masterPresent);
    m_groups[eStackingGroup]->setEnabled(masterPresent);
    m_groups[eXmpGroup]->setEnabled(masterPresent);
}

void MarletMainWindow::enableDevelopmentSteps(const AssetPtr<ImageMasterAsset> &master)
{
    // A raw its reader refuses shows its preview; the steps of its development would change
    // settings nothing renders, as its greyed tools say.
    const bool developable = !master.isNull() && master->fileExists() && rawRefusal(master).isEmpty();
    for (Groups group : {eExposureGroup, eWhiteBalanceGroup})
        m_groups[group]->setEnabled(developable);
}

void MarletMainWindow::hotnessChanged(AssetPtr<VersionAsset>)
{
    setupActions();
}

void MarletMainWindow::setupToolBarActions()
{
    // Built once: a second browser window finds the visibility actions and the submenu in place.
    if (m_actions[eFloatTools])
        return;
    // The browser window calls this from its constructor, before it becomes the top window.
    auto *browser = dynamic_cast<BrowserWindow *>(m_uberWindow.data());
    if (!browser)
        browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
    QToolBar *bars[] = {nullptr, browser ? browser->thumbZoomBar() : nullptr,
                        browser ? browser->cursorModeBar() : nullptr};
    const Actions ids[] = {eTopToolBarView, eZoomBarView, eCursorBarView};
    for (int i = 0; i < 3; ++i) {
        if (!bars[i])
            continue;
        QAction *toggle = bars[i]->toggleViewAction();
        m_groups[eToolBarGroup]->addAction(toggle);
        addAction(toggle, ids[i]);
    }
    QMenu *toolbars = m_menuBar->viewMenu()->addMenu(tr("&Toolbars"));
    m_menuBar->setToolbarsMenu(toolbars);
    toolbars->addActions(m_groups[eToolBarGroup]->actions());
    m_groups[eToolBarGroup]->setExclusive(false);
    toolbars->addSeparator();
    QAction *floatTools = createAction(tr("Float Tools Panel"), eFloatTools, eNoGroup, QKeySequence(), tr("Float Tools Panel"));
    toolbars->addAction(floatTools);
    connect(floatTools, &QAction::triggered, this, &MarletMainWindow::floatSettingsWindow);
    QAction *dockTools = createAction(tr("Dock Tools Panel"), eDockTools, eNoGroup, QKeySequence(), tr("Dock Tools Panel"));
    toolbars->addAction(dockTools);
    connect(dockTools, &QAction::triggered, this, &MarletMainWindow::restoreSettingsWindow);
}

bool MarletMainWindow::clipWarnOn() const
{
    return m_actions[eClipWarning]->isChecked();
}

void MarletMainWindow::newCatalogTriggered(bool)
{
    if (m_actions[eNewCatalog] && m_actions[eNewCatalog]->isEnabled())
        DbManager::instance()->newCatalog(false);
}

void MarletMainWindow::openCatalogTriggered(bool)
{
    if (m_actions[eOpenCatalog] && m_actions[eOpenCatalog]->isEnabled())
        DbManager::instance()->openCatalog(false);
}

void MarletMainWindow::toggleFullScreen(bool)
{
    if (isFullScreen()) {
        showNormal();
        if (!m_geometryBeforeFullScreen.isEmpty() && !restoreGeometry(m_geometryBeforeFullScreen))
            qDebug("Unable to restore window geometry.");
    } else {
        m_geometryBeforeFullScreen = saveGeometry();
        showFullScreen();
    }
}
