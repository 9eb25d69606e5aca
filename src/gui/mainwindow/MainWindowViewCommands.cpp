// The main window's view modes (image, thumbnail, standard, image-only), its floating windows
// and panels, full screen, zoom locking, the held pan key and the small window-level commands.

#include "BrowserWindow.h"
#include "CommandAvailability.h"
#include "Globals.h"
#include "MToolBox.h"
#include "MToolBoxTabBar.h"
#include "MarletMainWindow.h"
#include "MarletToolBar.h"
#include "Prompter.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QDockWidget>
#include <QMetaMethod>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QString kStandardSplitterKey = QStringLiteral("/UberWindow/innerGeometryViewStandard");
const QString kStandardThumbModeKey = QStringLiteral("/UberWindow/thumbViewModeViewStandard");
const QString kPluginFolderKey = QStringLiteral("plugin/install/lastdir");
constexpr int kFolderPanel = 0;
constexpr int kThumbPanel = 1;
constexpr int kImagePanel = 2;

// The browser window the commands act on: the top window, else the one the window was given.
BrowserWindow *browserOf(QWidget *given)
{
    if (auto *top = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr))
        return top;
    return dynamic_cast<BrowserWindow *>(given);
}

// Hides the window when it shows; else shows it in place of the other, which shares its spot.
void toggleInTurn(QWidget *window, QWidget *other)
{
    if (!window)
        return;
    if (window->isVisible()) {
        window->hide();
        return;
    }
    if (other && other->isVisible())
        other->hide();
    window->show();
}

} // namespace

MainWindowCommandNeighbours &MarletMainWindow::commandNeighbours()
{
    static MainWindowCommandNeighbours installed;
    return installed;
}

void MarletMainWindow::setCommandNeighbours(MainWindowCommandNeighbours neighbours)
{
    commandNeighbours() = std::move(neighbours);
}

void MarletMainWindow::setupViewCommands()
{
    // Full Screen is connected with the table.
    connect(m_actions[eHistory], &QAction::triggered, this, &MarletMainWindow::toggleHistoryView);
    connect(m_actions[eExifViewer], &QAction::triggered, this, &MarletMainWindow::toggleExifView);
    connect(m_actions[eMagnifier], &QAction::triggered, this, &MarletMainWindow::toggleAntKillerView);
    connect(m_actions[eRefreshFileSystem], &QAction::triggered, this, &MarletMainWindow::refreshFileSystem);
    connect(m_actions[eSoftProofing], &QAction::toggled, this, &MarletMainWindow::toggleSoftProofing);
    connect(m_actions[eImageViewMode], &QAction::triggered, this, &MarletMainWindow::doImageView);
    connect(m_actions[eStandardViewMode], &QAction::triggered, this, &MarletMainWindow::doBrowseView);
    connect(m_actions[eThumbViewMode], &QAction::triggered, this, &MarletMainWindow::doThumbView);

    // The lock shows the stored preference before it is connected, so showing it stores nothing.
    const bool locked = globals && globals->lockZoom();
    m_actions[eLockZoom]->setChecked(locked);
    m_actions[eLockZoom]->setIcon(locked ? m_lockIcon : m_unlockIcon);
    connect(m_actions[eLockZoom], &QAction::toggled, this, &MarletMainWindow::setLockedZoom);
    connect(m_actions[ePreferences], &QAction::triggered, this, &MarletMainWindow::openPreferences);
    connect(m_actions[eToggleBothPanels], &QAction::triggered, this, &MarletMainWindow::toggleBothLeftRightPanel);
    connect(m_actions[eInstallPlugin], &QAction::triggered, this, &MarletMainWindow::installPlugin);
    // In the window too, so that its key works wherever the focus is.
    QWidget::addAction(m_actions[eMaintainZoom]);
    connect(m_actions[eMaintainZoom], &QAction::triggered, this,
            &MarletMainWindow::toggleMaintainZoomWhenSwitchingImages);
    connect(this, &MarletMainWindow::shutdownCLSignal, this, &MarletMainWindow::doShutdownCL);
    connect(m_actions[eToggleLeftPanel], &QAction::triggered, this, &MarletMainWindow::toggleLeftPanel);
    connect(m_actions[eToggleRightPanel], &QAction::triggered, this, &MarletMainWindow::toggleRightPanel);
    requireViewSeams();
}

void MarletMainWindow::requireViewSeams()
{
    using CommandAvailability::require;
    require(m_actions[ePreferences], [] { return bool(commandNeighbours().runPreferences); });
    require(m_actions[eInstallPlugin], [] { return bool(commandNeighbours().installPlugins); });
    // The heads-up windows come from the HUD layer.
    require(m_actions[eHistory], [this] { return !m_historyHud.isNull(); });
    require(m_actions[eExifViewer], [this] { return hasMetadataHud(); });
    require(m_actions[eMagnifier], [this] { return !m_magnifierHud.isNull(); });
    for (QAction *sizing : m_groups[eMagnifierGroup]->actions())
        if (!sizing->isSeparator())
            require(sizing, [this] { return !m_magnifierHud.isNull(); });
    // Soft proofing is the proofing layer's, which listens to the toggle.
    require(m_actions[eSoftProofing], [this] {
        return isSignalConnected(QMetaMethod::fromSignal(&MarletMainWindow::handleToggleSoftProofing));
    });
}

void MarletMainWindow::toggleLeftPanel()
{
    // A box that gave way opens through its disclose button, which carries this action.
    if (MToolBox *box = sideBox(true); box && box->hasGivenWay())
        return;
    BrowserWindow *browser = browserOf(m_uberWindow);
    if (QWidget *folders = browser ? browser->panel(kFolderPanel) : nullptr)
        browser->togglePanel(kFolderPanel, folders->isHidden());
}

MToolBox *MarletMainWindow::sideBox(bool left) const
{
    if (left) {
        BrowserWindow *browser = browserOf(m_uberWindow);
        QWidget *organize = browser ? browser->panel(kFolderPanel) : nullptr;
        // Only the browser inside this window takes room of it.
        return organize && isAncestorOf(organize) ? organize->findChild<MToolBox *>() : nullptr;
    }
    for (QDockWidget *dock : m_theWindow->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *box = qobject_cast<MToolBox *>(dock->widget()))
            return box;
    return nullptr;
}

void MarletMainWindow::giveThePicturesRoom(bool again)
{
    MToolBox *left = sideBox(true);
    MToolBox *right = sideBox(false);
    auto *dock = right ? qobject_cast<QDockWidget *>(right->parentWidget()) : nullptr;
    // A side takes room while it shows docked; its box then needs its least width open, or its
    // strip once folded by the user.
    const auto shows = [](QWidget *side) { return side->isVisibleTo(side->window()); };
    const bool leftShows = left && shows(left);
    const bool rightShows = right && dock && !dock->isFloating() && shows(dock);
    const auto opens = [](MToolBox *box) { return box->isDisclosed() || box->hasGivenWay(); };
    const auto strip = [](MToolBox *box) { return box->tabStrip()->width(); };
    const int leftOpen = leftShows ? left->openLeastWidth() : 0;
    const int rightOpen = rightShows ? std::max(right->openLeastWidth(), dock->minimumSizeHint().width()) : 0;
    const int leftNow = !leftShows ? 0 : opens(left) ? leftOpen : strip(left);
    const int rightNow = !rightShows ? 0 : opens(right) ? rightOpen : strip(right);
    const int half = width() / 2;
    const bool rightGives = rightShows && opens(right) && width() - leftNow - rightNow < half;
    const int rightTakes = rightGives ? strip(right) : rightNow;
    const bool leftGives = leftShows && opens(left) && width() - leftNow - rightTakes < half;

    const std::array<bool, 2> giving{leftGives, rightGives};
    const std::array<MToolBox *, 2> boxes{left, right};
    for (int side = 0; side < 2; ++side) {
        MToolBox *box = boxes[size_t(side)];
        if (!box || (giving[size_t(side)] == m_sidesGivingWay[size_t(side)] && !(again && giving[size_t(side)])))
            continue;
        m_sidesGivingWay[size_t(side)] = giving[size_t(side)];
        if (giving[size_t(side)]) {
            if (side == 1 && box->isDisclosed())
                m_dockWidthBeforeGivingWay = isVisible() ? dock->width() : 0;
            box->setGivingWay(true);
            continue;
        }
        const bool wasGiven = box->hasGivenWay();
        box->setGivingWay(false);
        // The tools dock comes back at the width the user left (stored, else as it gave way), or
        // at its box's own wish.
        if (side == 1 && wasGiven && dock) {
            QSettings *store = globals ? globals->appSettings() : nullptr;
            const int stored = store ? store->value(kToolsDockWidthKey, 0).toInt() : 0;
            // Within what the window allows; a stored value is a file's, and may be anything.
            int wanted = stored > 0 ? stored : m_dockWidthBeforeGivingWay > 0 ? m_dockWidthBeforeGivingWay : right->sizeHint().width();
            wanted = std::clamp(wanted, rightOpen, std::max(rightOpen, width() / 2));
            m_theWindow->resizeDocks({dock}, {wanted}, Qt::Horizontal);
        }
    }
}

void MarletMainWindow::toggleRightPanel()
{
    // The tools dock, docked or floating: shown again where the user left it. A box that gave
    // way opens through its disclose button, which carries this action.
    for (QDockWidget *dock : m_theWindow->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        if (auto *box = qobject_cast<MToolBox *>(dock->widget()); box && box->hasGivenWay() && !dock->isHidden())
            continue;
        dock->setVisible(dock->isHidden());
    }
}

void MarletMainWindow::setHudWindows(QWidget *magnifier, QWidget *history, QWidget *metadata)
{
    m_magnifierHud = magnifier;
    m_historyHud = history;
    m_metadataHud = metadata;
}

void MarletMainWindow::setMetadataHudMaker(std::function<QWidget *()> maker)
{
    m_metadataHudMaker = std::move(maker);
    if (m_metadataHudMaker)
        m_metadataHud = nullptr;
}

QWidget *MarletMainWindow::metadataHud()
{
    if (m_metadataHud.isNull() && m_metadataHudMaker) {
        // Made once: a viewer closed (deleted) later is not made again.
        const std::function<QWidget *()> maker = std::move(m_metadataHudMaker);
        m_metadataHudMaker = nullptr;
        m_metadataHud = maker();
    }
    return m_metadataHud;
}

MarletToolBar *MarletMainWindow::cursorToolBar() const
{
    BrowserWindow *browser = browserOf(m_uberWindow);
    return browser ? qobject_cast<MarletToolBar *>(browser->cursorModeBar()) : nullptr;
}

bool MarletMainWindow::setViewMode(viewModes mode)
{
    BrowserWindow *browser = browserOf(m_uberWindow);
    if (!browser) {
        qDebug("::viewMode called too soon! uberwindow is not created yet...");
        return false;
    }
    switch (mode) {
    case eStandardView: {
        browser->togglePanel(kThumbPanel, true);
        browser->togglePanel(kImagePanel, true);
        // The standard view's own splitter and strip, when the browser window recorded both.
        QSettings *store = globals ? globals->appSettings() : nullptr;
        if (store && store->contains(kStandardSplitterKey) && store->contains(kStandardThumbModeKey)) {
            browser->restoreInnerSplitter(store->value(kStandardSplitterKey).toByteArray());
            const int thumbMode = store->value(kStandardThumbModeKey, 0).toInt();
            if (thumbMode == 1 || thumbMode == 2)
                browser->setThumbLayoutMode(thumbMode);
        }
        break;
    }
    case eThumbView:
        browser->togglePanel(kThumbPanel, true);
        browser->togglePanel(kImagePanel, false);
        break;
    case eImageView:
        browser->togglePanel(kThumbPanel, false);
        browser->togglePanel(kImagePanel, true);
        break;
    default:
        // A stored or scripted value of another build; the view stays as it is.
        qWarning("viewmode not found.");
        return false;
    }
    m_lastViewMode = m_viewMode;
    m_viewMode = mode;
    m_imageOnly = false;
    return true;
}

void MarletMainWindow::restoreLastViewMode()
{
    setViewMode(m_lastViewMode);
}

void MarletMainWindow::doImageView()
{
    setViewMode(eImageView);
}

void MarletMainWindow::doBrowseView()
{
    setViewMode(eStandardView);
    if (BrowserWindow *browser = browserOf(m_uberWindow))
        browser->ensureLastTouchedVisible();
}

void MarletMainWindow::doThumbView()
{
    setViewMode(eThumbView);
    if (BrowserWindow *browser = browserOf(m_uberWindow))
        browser->ensureLastTouchedVisible();
}

void MarletMainWindow::setImageOnlyMode()
{
    setViewMode(eImageView);
    m_imageOnly = true;
}

bool MarletMainWindow::clearImageOnlyMode()
{
    if (!m_imageOnly)
        return false;
    restoreLastViewMode();
    return true;
}

void MarletMainWindow::toggleAntKillerView(bool)
{
    toggleInTurn(m_magnifierHud, m_metadataHud);
}

void MarletMainWindow::toggleHistoryView(bool)
{
    if (m_historyHud)
        m_historyHud->setVisible(!m_historyHud->isVisible());
}

void MarletMainWindow::toggleExifView(bool)
{
    toggleInTurn(metadataHud(), m_magnifierHud);
}

void MarletMainWindow::toggleBothLeftRightPanel()
{
    for (Actions id : {eToggleLeftPanel, eToggleRightPanel})
        if (m_actions[id])
            m_actions[id]->trigger();
}

void MarletMainWindow::refreshFileSystem()
{
    if (BrowserWindow *browser = browserOf(m_uberWindow))
        browser->refreshFileSystem();
}

void MarletMainWindow::setLockedZoom(bool locked)
{
    if (globals)
        globals->setLockZoom(locked);
    m_actions[eLockZoom]->setIcon(locked ? m_lockIcon : m_unlockIcon);
}

void MarletMainWindow::toggleMaintainZoomWhenSwitchingImages()
{
    if (globals)
        globals->setMaintainZoomWhenSwitchingImages(!globals->maintainZoomWhenSwitchingImages());
}

void MarletMainWindow::toggleSoftProofing(bool on)
{
    emit handleToggleSoftProofing(on);
}

void MarletMainWindow::beginPanOverride()
{
    MarletToolBar *bar = globals ? cursorToolBar() : nullptr;
    if (!bar || m_panOverride)
        return;
    bar->setCursorMode(MarletToolBar::ePan, true);
    m_panOverride = true;
}

void MarletMainWindow::endPanOverride()
{
    if (!globals)
        return;
    if (MarletToolBar *bar = cursorToolBar(); bar && m_panOverride)
        bar->restoreCursorMode();
    m_panOverride = false;
}

void MarletMainWindow::enableStacking(bool enabled)
{
    m_stackingAllowed = enabled;
    if (m_actions[eUnstack])
        m_actions[eUnstack]->setEnabled(enabled);
    setStackableSelection(m_stackableVersions);
}

void MarletMainWindow::setStackableSelection(int versions)
{
    m_stackableVersions = versions;
    if (m_actions[eStack])
        m_actions[eStack]->setEnabled(m_stackingAllowed && versions >= 2);
}

void MarletMainWindow::openPreferences()
{
    if (commandNeighbours().runPreferences)
        commandNeighbours().runPreferences(this);
    else
        qDebug("No preferences dialog is installed");
}

void MarletMainWindow::installPlugin()
{
    QSettings *store = globals ? globals->appSettings() : nullptr;
    const QString folder = store ? store->value(kPluginFolderKey, QString()).toString() : QString();
    const QString filter = tr("Lumora Pro Plugin Archive (*.lmzplug)");
    QString chosenFilter = filter;
    const QStringList files =
            Prompter::current()->askOpenFiles(tr("Install Plugin"), folder, filter, chosenFilter, this);
    if (files.isEmpty())
        return;
    if (commandNeighbours().installPlugins)
        commandNeighbours().installPlugins(files);
    else
        qDebug().noquote() << QStringLiteral("No plug-in manager to install ") + files.join(QStringLiteral(", "));
    if (store)
        store->setValue(kPluginFolderKey, QFileInfo(files.first()).path());
}

void MarletMainWindow::doShutdownCL()
{
    Prompter::current()->tellCritical(
            tr("OpenCL Failure"),
            tr("A problem has occurred with your OpenCL device.  OpenCL has been disabled.  The program will now "
               "restart."));
    if (globals && !globals->restartMarlet())
        qDebug("The program could not be restarted after the OpenCL failure");
}

void MarletMainWindow::triggerFullScreen()
{
    showFullScreen();
}

void MarletMainWindow::settingsDefault()
{
    Prompter::current()->askQuestion(
            tr("Save as Default Settings"),
            tr("This will save the current control values as your default settings.\n This means that every time you "
               "open a new image, these settings will be used.\n\n Are you sure you want to do this?"),
            this);
}

void MarletMainWindow::recordAlt(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Alt)
        return;
    // The press reports the modifiers before it and the release those after it on some
    // platforms and not on others; the key itself says what the state is after the event.
    m_altHeld = event->type() == QEvent::KeyPress;
}

void MarletMainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    giveThePicturesRoom();
    // Once the docks have their places for the new size: the dock area settles after this event.
    if (width() < kSmallWidth && !m_fittingDocks) {
        m_fittingDocks = true;
        QTimer::singleShot(0, this, &MarletMainWindow::fitDocksToSmallWindow);
    }
}

void MarletMainWindow::fitDocksToSmallWindow()
{
    m_fittingDocks = false;
    if (width() >= kSmallWidth)
        return;
    QList<QDockWidget *> docks;
    QList<int> widths;
    for (QDockWidget *dock : m_theWindow->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        const int least = std::max(dock->minimumSizeHint().width(), dock->minimumWidth());
        if (!dock->isFloating() && dock->isVisible() && dock->width() > least) {
            docks << dock;
            widths << least;
        }
    }
    if (!docks.isEmpty())
        m_theWindow->resizeDocks(docks, widths, Qt::Horizontal);
}

void MarletMainWindow::keyPressEvent(QKeyEvent *event)
{
    recordAlt(event);
    event->ignore();
}

void MarletMainWindow::keyReleaseEvent(QKeyEvent *event)
{
    recordAlt(event);
    event->ignore();
}

void MarletMainWindow::wheelEvent(QWheelEvent *event)
{
    // The views take the wheel themselves; what reaches the frame goes no further.
    event->accept();
}
