/*
 * Steps through a list of versions with two slots: the slide on show in A and its successor in B.
 * Showing the embedded view builds the list; the timer or a command then calls step(), which
 * exchanges the slots and loads one new version. Page geometry runs as a chain from the active
 * view's size through pads and frame to the zoom, which sizes the frames both slots prepare. A
 * settings change goes through settingsUpdated(), which prepares the frames again, restarts a
 * running timer and saves.
 */
#include "CSlideshowController.h"

#include "AssetManager.h"
#include "CBasicImageView.h"
#include "CSlideshowRenderer.h"
#include "CSlideshowSettingsView.h"
#include "Globals.h"
#include "SelectionList.h"
#include "SettingsAsset.h"
#include "SlideshowGeometry.h"
#include "SlideshowSettingsFile.h"
#include "SlideshowTimer.h"
#include "ThumbFilter.h"
#include "ThumbView.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "ViewImage.h"

#include <QDebug>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

AssetPtr<VersionAsset> versionOf(const DbID &id)
{
    // An asset that is no version gives a null pointer here, which updateImageList() leaves out of
    // the list.
    return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(AssetManager::instance().getAsset(id, "", false).asset()));
}

} // namespace

// The slots connect their view images to updateView() while they are built; that slot does nothing
// until there is an active view.
CSlideshowController::CSlideshowController(std::unique_ptr<SlideshowTimer> timer)
    : m_slotA(this), m_slotB(this), m_renderer(std::make_unique<CSlideshowRenderer>(this)),
      m_timer(timer ? std::move(timer) : std::make_unique<SlideshowTimer>())
{
    connect(m_timer.get(), &SlideshowTimer::timeout, this, &CSlideshowController::startTransition);
    connectSettings();
    if (!loadSettings(settingsPath()))
        qDebug("No custom slideshow settings found");
}

CSlideshowController::~CSlideshowController()
{
    // The full-screen view has no parent; it paints through this controller, so it goes with it.
    delete m_fullScreenView;
}

QString CSlideshowController::settingsPath()
{
    if (!globals)
        return QString();
    // The empty path returned above makes loadSettings() and saveSettings() answer false without
    // touching a file.
    return globals->getUserHome().qstring() + QStringLiteral("/slideshow.xmp");
}

void CSlideshowController::connectSettings()
{
    // A second connection would run settingsUpdated(), and with it the save, twice for one change.
    connect(&m_settings, &CSlideshowSettings::settingsChanged, this, &CSlideshowController::settingsUpdated,
            Qt::UniqueConnection);
}

CBasicImageView *CSlideshowController::createImageView(QWidget *parent)
{
    if (!m_imageView) {
        m_imageView = new CBasicImageView(parent, this);
        // The geometry and all frame preparation depend on the active view, so it is set before
        // setupRoi().
        m_activeView = m_imageView;
        connect(m_imageView, &CBasicImageView::visible, this, &CSlideshowController::imageViewShown);
        connect(m_imageView, &CBasicImageView::hidden, this, &CSlideshowController::imageViewHidden);
        setupRoi();
    }
    return m_imageView;
}

CSlideshowSettingsView *CSlideshowController::createSettingsView(QWidget *parent)
{
    if (!m_settingsView)
        m_settingsView = new CSlideshowSettingsView(parent, this);
    return m_settingsView;
}

void CSlideshowController::setSelectionList(SelectionList *list)
{
    if (m_selectionList)
        disconnect(m_selectionList, nullptr, this, nullptr);
    m_selectionList = list;
}

VersionAsset *CSlideshowController::versionAsset() const
{
    return m_slotA.version().get();
}

// This stays the embedded view even while the full-screen view is the active one.
QWidget *CSlideshowController::imageView() const
{
    return m_imageView;
}

QWidget *CSlideshowController::activeView() const
{
    return m_activeView;
}

IImageRenderer *CSlideshowController::imageRenderer() const
{
    return m_renderer.get();
}

// A selection of one version does not count as a list of its own, so the thumbnail filter's list
// is used then. If neither source gives a version, setVersionList() leaves the present slides in
// place.
void CSlideshowController::updateImageList()
{
    QList<AssetPtr<VersionAsset>> versions;
    if (m_selectionList && m_selectionList->visible().size() > 1) {
        for (const SelectionRecord &record : m_selectionList->visible())
            if (const AssetPtr<VersionAsset> version = versionOf(record.versionId()); !version.isNull())
                versions << version;
    } else if (m_thumbView && m_thumbView->filter()) {
        const ThumbFilter &filter = *m_thumbView->filter();
        for (int i = 0; i < filter.visibleCount(); ++i)
            if (const AssetPtr<VersionAsset> version = versionOf(filter[i].dbid()); !version.isNull())
                versions << version;
    }
    setVersionList(versions);
}

void CSlideshowController::setVersionList(const QList<AssetPtr<VersionAsset>> &versions)
{
    if (versions.isEmpty())
        return;
    m_index = 0;
    m_versions = versions;
    setVersionA(m_versions.at(0));
    if (m_versions.size() > 1)
        setVersionB(m_versions.at(1));
}

int CSlideshowController::nextInc() const
{
    // The index wraps at the end: with three versions, index 2 gives 3 % 3 = 0.
    return m_versions.isEmpty() ? 0 : (m_index + 1) % int(m_versions.size());
}

int CSlideshowController::prevInc() const
{
    // The index wraps at the start: with three versions, index 0 gives 2. An empty list would give
    // -1, which step() avoids by returning before it asks.
    return m_index - 1 < 0 ? int(m_versions.size()) - 1 : m_index - 1;
}

void CSlideshowController::nextImage()
{
    step(true);
}

void CSlideshowController::prevImage()
{
    step(false);
}

// Moves one slide on or back and keeps slot B on the entry after slot A's. With entries 0, 1 and 2
// and index 0, a step forward sets the index to 1, hands B's loaded entry 1 to A and loads entry 2
// into B. A step back from there hands entry 1 to B and loads entry 0 into A.
void CSlideshowController::step(bool forward)
{
    if (m_versions.size() <= 1)
        return;
    // A slide that never reached the screen is drawn before it goes.
    if (!m_framePainted && m_activeView)
        m_activeView->repaint();
    if (forward) {
        m_index = nextInc();
        // The index has already moved, so nextInc() here names the entry after the new slide.
        m_slotA.swapAndSetVersion(m_slotB, m_versions.at(nextInc()));
    } else {
        m_index = prevInc();
        // Nothing was loaded ahead in this direction: slot A waits for its version's assets.
        m_slotB.swapAndSetVersion(m_slotA, m_versions.at(m_index));
    }
    // The new slide counts as unpainted until the renderer calls framePainted().
    m_framePainted = false;
    setupRoi();
    if (m_slotA.version().isNull())
        return;
    // A complete frame is shown at once. For an incomplete one, the view image's
    // betterFrameAvailable signal leads to updateView(), which asks for the repaint.
    const bool ready = prepareFrame(m_slotA);
    if (ready && m_activeView)
        m_activeView->update();
}

void CSlideshowController::setupRoi()
{
    if (!m_activeView)
        return;
    // Slot A goes first, so the slide on show is asked for before the one loaded ahead.
    for (const CSlideshowImgData *slot : {&m_slotA, &m_slotB})
        prepareFrame(*slot);
}

bool CSlideshowController::prepareFrame(const CSlideshowImgData &slot)
{
    // A view smaller than its pads and frame leaves no room for the slide: there is no frame to
    // make (a frame of no contents is a fault of its caller).
    const QRect rect = scaledImageRect(slot);
    if (slot.version().isNull() || rect.isEmpty())
        return false;
    return slot.viewImage()->prepareFrame(rect, zoom(slot), false);
}

double CSlideshowController::zoom(const CSlideshowImgData &slot) const
{
    if (!m_activeView)
        return 1.0;
    // The zoom comes from the room left inside pads and frame and from the image's size after its
    // turns, which slot.rect() already holds.
    return slideshowgeometry::zoom(imageViewRect().size(), slot.rect().size());
}

QSize CSlideshowController::imageSize(const AssetPtr<VersionAsset> &version) const
{
    if (version.isNull())
        return QSize(-1, -1);
    const AssetPtr<TileStack> stack = version->tileStack(0);
    if (stack.isNull())
        return QSize(0, 0);
    AutoUser user;
    // The size is read after the wait. The slot takes its rectangle from this value, so it has to
    // be known before any zoom is worked out.
    stack->waitBlock(user);
    return stack->size();
}

QRect CSlideshowController::padRect() const
{
    // Without an active view the size is empty, and the rectangles built on this one start from
    // that.
    const QSize view = m_activeView ? m_activeView->size() : QSize(0, 0);
    return slideshowgeometry::padRect(view, m_settings.leftPad(), m_settings.topPad(), m_settings.rightPad(),
                                      m_settings.bottomPad());
}

QRect CSlideshowController::frameRect() const
{
    return slideshowgeometry::frameRect(padRect(), m_settings.frameWidth(), m_settings.frameHeight(),
                                        m_slotA.rect().size());
}

QRect CSlideshowController::imageViewRect() const
{
    return slideshowgeometry::imageViewRect(frameRect(), m_settings.frameWidth(), m_settings.frameHeight(),
                                            m_settings.isFrameVisible(), m_slotA.rect().size());
}

QRect CSlideshowController::scaledImageRect(const CSlideshowImgData &slot) const
{
    return slideshowgeometry::scaledImageRect(slot.rect(), zoom(slot));
}

QRect CSlideshowController::textRect(const QString &text, const QFont &font, int position, bool inset) const
{
    const QFontMetrics metrics(font, m_activeView);
    // The ink's box leaves out trailing spaces (the metadata separator's), which the line still
    // advances over: a line placed by its ink alone ran past the right edge by them.
    QRect bounds = metrics.boundingRect(text);
    bounds.setWidth(std::max(bounds.width(), metrics.horizontalAdvance(text)));
    // Inset text is placed against the slide's area, other text against the whole view.
    const QRect reference = inset ? imageViewRect() : QRect(QPoint(0, 0), m_activeView ? m_activeView->size() : QSize());
    return slideshowgeometry::textRect(bounds, reference, position);
}

// Playing and timing are separate: without automatic advance the show counts as playing, but the
// timer stays still and slides change on request. The slide time is in seconds and the timer takes
// milliseconds, so 2.5 becomes 2500.
void CSlideshowController::startShow()
{
    if (m_playing)
        return;
    if (m_settings.doesAutoAdvance())
        m_timer->start(int(m_settings.slideTime() * 1000));
    m_playing = true;
    emit slideShowStarted();
}

void CSlideshowController::stopShow()
{
    if (!m_playing)
        return;
    m_timer->stop();
    m_playing = false;
    emit slideShowStopped();
}

void CSlideshowController::startTransition()
{
    // A timeout that arrives after the show was stopped changes nothing.
    if (m_playing)
        nextImage();
}

void CSlideshowController::imageViewShown()
{
    // Showing the embedded view rebuilds the list, and a list that is not empty starts again from
    // entry 0. The full-screen view's signals are not connected here, so showing that view does
    // not restart the list.
    updateImageList();
}

void CSlideshowController::imageViewHidden()
{
    stopShow();
}

void CSlideshowController::repaintActiveView()
{
    if (m_activeView)
        m_activeView->update();
}

void CSlideshowController::updateView()
{
    repaintActiveView();
}

// Applies a change at once and then stores it. Before a view exists it returns early, so such a
// change is neither applied nor saved here.
void CSlideshowController::settingsUpdated()
{
    if (!m_activeView)
        return;
    setupRoi();
    repaintActiveView();
    if (m_playing) {
        // Restarting the timer gives the slide on show a full interval of the new length; with
        // automatic advance switched off the timer just stays stopped.
        m_timer->stop();
        if (m_settings.doesAutoAdvance())
            m_timer->start(int(m_settings.slideTime() * 1000));
    }
    if (!saveSettings(settingsPath()))
        qDebug("Error saving slideshow settings.");
}

CBasicImageView *CSlideshowController::fullScreenView()
{
    if (!m_fullScreenView) {
        m_fullScreenView = new CBasicImageView(nullptr, this);
        m_fullScreenView->setWindowTitle(QStringLiteral("Lumora Pro Slideshow"));
        // It has no parent, so it would otherwise count as a window of its own and keep the
        // program running once the main window has closed (a quit, a signal).
        m_fullScreenView->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return m_fullScreenView;
}

void CSlideshowController::setFullScreen(bool on)
{
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    CBasicImageView *full = fullScreenView();
    if (on) {
        // The active view changes before the window is resized and shown, because viewResized()
        // prepares frames for whichever view is active.
        m_activeView = full;
        // Without a window manager that honours the full-screen state the window keeps its own
        // size; it covers the screen of the slideshow window either way.
        QScreen *screen = m_imageView && m_imageView->screen() ? m_imageView->screen() : QGuiApplication::primaryScreen();
        if (screen)
            full->setGeometry(screen->geometry());
        // Adding and removing the one flag leaves the window's other states, such as maximized, as
        // they were.
        full->setWindowState(full->windowState() | Qt::WindowFullScreen);
        full->show();
        full->raise();
        full->activateWindow();
    } else {
        m_activeView = m_imageView;
        full->setWindowState(full->windowState() & ~Qt::WindowFullScreen);
        full->hide();
    }
    // The two views can differ in size, so both slots need frames for the new one.
    setupRoi();
}

bool CSlideshowController::saveSettings(const QString &path)
{
    if (path.isEmpty())
        return false;
    return slideshowfile::save(m_settings, path);
}

bool CSlideshowController::loadSettings(const QString &path)
{
    // With the connection in place, a value read from the file could run settingsUpdated(), which
    // would save the settings in the middle of the load. It is restored below whether or not the
    // load succeeds.
    disconnect(&m_settings, nullptr, this, nullptr);
    bool result = false;
    if (path.isEmpty())
        qDebug("File does not exist or could not be opened: ");
    else
        result = slideshowfile::load(m_settings, path);
    connectSettings();
    return result;
}

// Nothing is left to do on completion, since a slot waits for its version and settings before it
// registers them.
void CSlideshowController::assetComplete(const BaseAssetPtr &, int)
{
}

void CSlideshowController::assetChanged(const BaseAssetPtr &asset)
{
    qDebug("CSlideshowController::assetChanged");
    if (!m_activeView || !m_activeView->isVisible())
        return;
    // Both slots are checked without stopping at a match, because a list that holds a version
    // twice can put it in both.
    for (const CSlideshowImgData *slot : {&m_slotA, &m_slotB}) {
        // The slot hears of its version and of the version's settings; either redraws it.
        if (slot->version().isNull())
            continue;
        const AssetPtr<VersionAsset> &version = slot->version();
        if (BaseAssetPtr(version.get()) != asset && BaseAssetPtr(version->settingsAsset().get()) != asset)
            continue;
        slot->viewImage()->settingsUpdated();
        slot->viewImage()->updateLastFrame();
    }
}
