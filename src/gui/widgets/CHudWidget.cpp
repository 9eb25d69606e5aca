/*
 * Runs a frameless tool window that fades in and out, can be dragged, and remembers its place.
 * Showing, hiding, closing and the mouse entering or leaving all lead to startFade, whose time
 * line drives fade() and ends in fadeDone(). m_startAlpha holds the opacity the last completed
 * fade reached, and zero there means the window may really close. A close therefore takes two
 * passes: closeEvent refuses the first and starts the fade, and fadeDone closes again once it has
 * ended. The title bars send closed() into the same path.
 */
#include "CHudWidget.h"

#include "CIconButton.h"
#include "Globals.h"
#include "LumoraStyle.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Stands for "nothing stored": it normally lies on no screen, so restorePosition centres the
// window instead.
const QPoint kNoPosition(-100, -100);
const QColor kOutline(QStringLiteral("#A4A4A4"));
const QColor kTitleFill(QStringLiteral("#181818"));
constexpr int kRadius = 7;

// Empty until setScreenSource fills it, and then used instead of the desktop's screens for every
// placement.
CHudWidget::ScreenSource &screenSource()
{
    static CHudWidget::ScreenSource source;
    return source;
}

QSettings *hudSettings()
{
    return globals ? globals->appSettings() : nullptr;
}

QString imageFile(const char *name)
{
    return globals ? globals->getSystemHome().qstring() + QLatin1String(name) : QString();
}

} // namespace

HudLabelTitleBar::HudLabelTitleBar(const QString &title, QWidget *hud) : IHudTitleBar(hud)
{
    LumoraStyle::Style::instance()->applyTo(this);
    m_pLabel = new QLabel(title, this);
}

void HudLabelTitleBar::setTitle(QString title)
{
    m_pLabel->setText(title);
}

QString HudLabelTitleBar::title()
{
    return m_pLabel ? m_pLabel->text() : QString();
}

void HudLabelTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(-1, -1, width() + 2, height() + 2), kTitleFill);
    painter.setPen(QPen(kOutline, 2));
    painter.setBrush(Qt::NoBrush);
    // Three times the bar's height, so that the lower edge and its round corners fall outside the
    // widget: an 18 px bar draws a 54 px outline and shows its top and sides.
    painter.drawRoundedRect(QRect(0, 0, width(), height() * 3), kRadius, kRadius);
}

CHudTitleBar::CHudTitleBar(const QString &title, CHudWidget *hud, unsigned int flags) : HudLabelTitleBar(title, hud)
{
    auto *layout = new QHBoxLayout;
    CIconButton *close = nullptr;
    if (!(flags & CHudWidget::HudNoCloseButton)) {
        close = new CIconButton(this);
        close->setObjectName(QStringLiteral("hudClose"));
        close->setIconFile(imageFile("/images/floatClose.svg"), QSize(13, 13));
        close->setToolTip(tr("Close"));
    }
    if (close)
        layout->addWidget(close);
    layout->addStretch();
    layout->addWidget(m_pLabel);
    layout->addStretch();
    // Balances the 13 px close icon on the left, so the title stays near the middle.
    if (close)
        layout->addSpacing(13);
    layout->setContentsMargins(3, 1, 3, 0);
    layout->setSpacing(3);
    setLayout(layout);
    if (close)
        connect(close, &QAbstractButton::clicked, this, &IHudTitleBar::closed);
    connect(this, &IHudTitleBar::closed, hud, &CHudWidget::beginClose);
}

void CHudWidget::setScreenSource(ScreenSource source)
{
    screenSource() = std::move(source);
}

QList<CHudWidget::ScreenArea> CHudWidget::screens()
{
    if (screenSource())
        return screenSource()();
    QList<ScreenArea> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    // The primary screen goes first, since centerOnScreen falls back to index 0.
    if (primary)
        areas.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != primary)
            areas.append({screen->geometry(), screen->availableGeometry()});
    return areas;
}

// Distances are squared and zero inside a screen. With screens 1920x1080 at (0, 0) and 1920x1200
// at (1920, 0), the point (1900, 1100) is 21 px below the first (441) and 20 px left of the second
// (400), so the answer is 1. A tie goes to the lower index. With no screens the answer is still 0,
// so callers check for an empty list before indexing.
int CHudWidget::screenIndexAt(const QPoint &point)
{
    // The screen that holds the point, else the nearest, as the desktop answered.
    const QList<ScreenArea> areas = screens();
    int nearest = 0;
    qint64 best = -1;
    for (int i = 0; i < areas.size(); ++i) {
        const QRect r = areas.at(i).geometry;
        const qint64 dx = point.x() < r.left() ? r.left() - point.x() : point.x() > r.right() ? point.x() - r.right() : 0;
        const qint64 dy = point.y() < r.top() ? r.top() - point.y() : point.y() > r.bottom() ? point.y() - r.bottom() : 0;
        const qint64 distance = dx * dx + dy * dy;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

bool CHudWidget::isOnScreen(const QPoint &point)
{
    for (const ScreenArea &area : screens())
        if (area.geometry.contains(point))
            return true;
    return false;
}

QPoint CHudWidget::centerOnScreen(QSize size, int screen)
{
    const QList<ScreenArea> areas = screens();
    if (areas.isEmpty())
        return QPoint(0, 0);
    if (screen < 0 || screen >= areas.size())
        screen = 0;
    const QRect r = areas.at(screen).geometry;
    // A 300 by 200 window on a 1920 by 1080 screen at the origin goes to (960 - 150, 540 - 100) =
    // (810, 440).
    return QPoint(r.left() + r.width() / 2 - size.width() / 2, r.top() + r.height() / 2 - size.height() / 2);
}

CHudWidget::CHudWidget(const QString &title, const QString &name, QWidget *parent, unsigned int flags)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), m_fadeTimeLine(1000), m_lightTimer(new QTimer(this)),
      m_flags(flags)
{
    LumoraStyle::Style::instance()->applyTo(this);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The fixed-size constraint makes the window follow its contents' size hint, so hiding the
    // content shrinks it to the title bar.
    if (!(flags & HudResizable))
        layout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(layout);
    // The name also names the object, so that the program's windows can be told apart.
    setObjectName(name);
    m_title = title;
    m_name = name;
    m_bDoAlphaFades = flags & HudAlphaFades;
    // Needs m_title and m_flags to be set. A subclass's createTitleBar is not reached from this
    // constructor, so a subclass with its own bar calls initTitleBar again from its own.
    initTitleBar(layout);
    setWindowTitle(m_title);
    m_fadeTimeLine.setDuration(kFadeMilliseconds);
    m_fadeTimeLine.setUpdateInterval(20);
    // Linear, so that the opacity is the start plus the step's share of the way.
    m_fadeTimeLine.setEasingCurve(QEasingCurve::Linear);
    m_lightTimer->setInterval(kLightDelayMilliseconds);
    m_lightTimer->setSingleShot(true);
    m_startAlpha = 0.0;
    m_normalAlpha = 1.0;
    // Starts transparent, matching m_startAlpha, so that the first show fades in from nothing.
    setWindowOpacity(0.0);
    connect(&m_fadeTimeLine, &QTimeLine::valueChanged, this, &CHudWidget::fade);
    connect(&m_fadeTimeLine, &QTimeLine::finished, this, &CHudWidget::fadeDone);
    connect(m_lightTimer, &QTimer::timeout, this, &CHudWidget::beginShowLight);
}

CHudWidget::~CHudWidget() = default;

void CHudWidget::initTitleBar(QLayout *layout)
{
    if (m_flags & HudNoTitleBar)
        return;
    // A repeated call replaces the bar, so pointers to the old one must not be kept.
    if (m_pTitleBar) {
        layout->removeWidget(m_pTitleBar);
        delete m_pTitleBar;
        m_pTitleBar = nullptr;
    }
    IHudTitleBar *bar = createTitleBar(m_title, this);
    if (bar) {
        // Position 0 keeps the bar above a content widget added earlier.
        if (auto *box = qobject_cast<QBoxLayout *>(layout))
            box->insertWidget(0, bar);
        else
            layout->addWidget(bar);
    }
    m_pTitleBar = bar;
}

IHudTitleBar *CHudWidget::createTitleBar(QString title, QWidget *)
{
    return new CHudTitleBar(title, this, m_flags);
}

void CHudWidget::setWidget(QWidget *widget)
{
    if (!widget || widget == m_pWidget)
        return;
    widget->setParent(this);
    layout()->addWidget(widget);
    m_pWidget = widget;
}

void CHudWidget::setWindowTitle(const QString &title)
{
    if (m_pTitleBar)
        m_pTitleBar->setTitle(title);
    // The window's own title too, by which window managers and accessibility name it.
    QWidget::setWindowTitle(title);
}

QString CHudWidget::windowTitle() const
{
    return m_pTitleBar ? m_pTitleBar->title() : QString();
}

void CHudWidget::setFlags(unsigned int flags)
{
    // The other bits have no immediate effect here. The alpha-fade and resizable bits are read in
    // the constructor, so later changes to fading go through setDoAlphaFades.
    const bool circularChanged = (flags ^ m_flags) & HudCircular;
    m_flags = flags;
    if (circularChanged) {
        setMask(createMask(size()));
        update();
    }
}

void CHudWidget::setCircular(bool circular)
{
    setFlags(circular ? (m_flags | HudCircular) : (m_flags & ~HudCircular));
}

void CHudWidget::setDoAlphaFades(bool on)
{
    m_bDoAlphaFades = on;
}

// While unpinned, the content is hidden when the mouse leaves and shown when it enters.
void CHudWidget::togglePinState(bool pinned)
{
    m_bPinned = pinned;
}

void CHudWidget::minimizeHud()
{
    if (m_pWidget)
        m_pWidget->hide();
}

void CHudWidget::maximizeHud()
{
    if (m_pWidget)
        m_pWidget->show();
}

void CHudWidget::setAlpha(double alpha)
{
    m_normalAlpha = alpha;
    // A hidden window takes the new value at its next show, as the target of the fade.
    if (isVisible())
        setWindowOpacity(alpha);
}

QString CHudWidget::settingsID() const
{
    return QStringLiteral("HudWidget/") + m_name;
}

void CHudWidget::savePosition()
{
    if (QSettings *settings = hudSettings())
        settings->setValue(settingsID() + QStringLiteral("/pos"), pos());
}

void CHudWidget::restorePosition()
{
    QPoint at = kNoPosition;
    if (QSettings *settings = hudSettings())
        at = settings->value(settingsID() + QStringLiteral("/pos"), kNoPosition).toPoint();
    // Tests the top left corner alone, so a window hanging partly off the screen keeps its place.
    if (!isOnScreen(at))
        at = centerOnScreen(size(), -1);
    move(at);
}

void CHudWidget::startFade(double target)
{
    m_targetAlpha = target;
    // A running time line refuses start(), so it is stopped and rewound first. Stopping does not
    // emit finished(), so an interrupted fade never reaches fadeDone and leaves m_startAlpha
    // alone.
    m_fadeTimeLine.stop();
    m_fadeTimeLine.setCurrentTime(0);
    m_fadeTimeLine.start();
}

void CHudWidget::fade(qreal step)
{
    // From 1.0 towards 0.4, a step of 0.25 gives 1.0 - 0.6 * 0.25 = 0.85.
    setWindowOpacity(m_startAlpha + (m_targetAlpha - m_startAlpha) * step);
}

void CHudWidget::fadeDone()
{
    // Must come before close(): closeEvent would otherwise still see a visible window, refuse and
    // start another fade.
    m_startAlpha = m_targetAlpha;
    if (m_targetAlpha == 0.0)
        close();
}

void CHudWidget::beginShowNormal()
{
    if (!m_bClosing)
        startFade(m_normalAlpha);
}

void CHudWidget::beginShowLight()
{
    if (!m_bClosing)
        startFade(kLightAlpha);
}

// m_bClosing makes beginShowNormal and beginShowLight do nothing, so a mouse entering during the
// fade cannot bring the window back. It is cleared when closeEvent accepts.
void CHudWidget::beginClose()
{
    m_bClosing = true;
    m_targetAlpha = 0.0;
    m_lightTimer->stop();
    startFade(0.0);
}

void CHudWidget::setVisible(bool bVisible)
{
    if (bVisible) {
        // Shown first, still at its old opacity, so that the fade has a window to work on. The
        // light timer dims it later unless the mouse enters.
        QWidget::setVisible(true);
        if (m_bDoAlphaFades)
            m_lightTimer->start();
        beginShowNormal();
        return;
    }
    // With fades on, hiding becomes a fading close. When that close finally hides the widget,
    // m_startAlpha is zero and the call takes the plain branch. With fades off, the window is
    // hidden without a close event, so closed() is not emitted and the position is not saved here.
    if (m_startAlpha != 0.0 && m_bDoAlphaFades)
        beginClose();
    else
        QWidget::setVisible(false);
}

void CHudWidget::closeEvent(QCloseEvent *event)
{
    savePosition();
    // The fade on closing does not depend on m_bDoAlphaFades. A window closed before its first
    // fade-in has completed still has zero here and closes at once.
    if (m_startAlpha != 0.0) {
        event->ignore();
        beginClose();
        return;
    }
    event->accept();
    m_bClosing = false;
    emit closed();
}

void CHudWidget::enterEvent(QEnterEvent *event)
{
    if (m_bDoAlphaFades) {
        beginShowNormal();
        m_lightTimer->stop();
    }
    if (!m_bPinned)
        maximizeHud();
    QWidget::enterEvent(event);
}

void CHudWidget::leaveEvent(QEvent *event)
{
    // Skipped while no fade-in has completed or after a fade-out, when there is nothing to dim.
    if (m_startAlpha != 0.0 && m_bDoAlphaFades)
        m_lightTimer->start();
    if (!m_bPinned)
        minimizeHud();
    QWidget::leaveEvent(event);
}

bool CHudWidget::event(QEvent *e)
{
    // The flag is read at each deactivation, so a popup can switch this behaviour while open. The
    // event does not reach the base class.
    if (e->type() == QEvent::WindowDeactivate && (m_flags & HudHideOnDeactivate)) {
        setVisible(false);
        return true;
    }
    return QWidget::event(e);
}

void CHudWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        setVisible(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CHudWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_bDragging = true;
    // The grip point is kept under the cursor: pressed at (510, 320) with the corner at (500,
    // 300), the offset is (10, 20), and a cursor at (600, 400) puts the corner at (590, 380).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void CHudWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CHudWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = false;
        event->accept();
    }
    // Saved at each release that reaches the window, so a dragged place is stored before the
    // window closes.
    savePosition();
}

QRegion CHudWidget::createMask(QSize size)
{
    // An empty region makes setMask remove the mask.
    if (size.isEmpty())
        return QRegion();
    // Drawn opaque on clear and taken by its alpha, which leaves no doubt which bit is inside.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must have finished before the image is
        // read.
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(Qt::black));
        const QRect inside(0, 0, size.width() - 1, size.height() - 1);
        if (m_flags & HudCircular)
            painter.drawEllipse(inside);
        else
            painter.drawRoundedRect(inside, kRadius, kRadius);
    }
    return QRegion(QBitmap::fromImage(image.createAlphaMask()));
}

void CHudWidget::resizeEvent(QResizeEvent *event)
{
    // The mask is a bitmap of one exact size, so it is rebuilt at each resize; a stale one would
    // cut off the grown part.
    setMask(createMask(size()));
    QWidget::resizeEvent(event);
}

void CHudWidget::paintEvent(QPaintEvent *)
{
    // A circular window gets no outline here, since the rounded rectangle would not follow its
    // mask.
    if (m_flags & HudCircular)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kOutline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(0, 0, width(), height()), kRadius, kRadius);
}

// The added bits are set whatever the caller passes; setFlags can still clear them afterwards.
CHudPopup::CHudPopup(const QString &title, const QString &name, QWidget *parent, unsigned int flags)
    : CHudWidget(title, name, parent, flags | 0x31)
{
}

void CHudPopup::setHideOnDeactivate(bool hide)
{
    // Only the circular bit re-masks, so this changes the switch alone.
    setFlags(hide ? (flags() | HudHideOnDeactivate) : (flags() & ~HudHideOnDeactivate));
}
