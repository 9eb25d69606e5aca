/*
 * Places a HUD beside its target widget and keeps track of whether the user has moved it away.
 * showEvent takes a fresh default place while the tool is attached and the remembered m_pos
 * otherwise; moveEvent detaches it on a move that is not the program's own. getDefaultPosition
 * works out the place, pulls it inside the screen and passes it to clearOfAreas. m_bMoving has to
 * be set before each move made here, or that move would count as the user's.
 */
#include "CFloatingTool.h"

#include "CIconButton.h"
#include "Globals.h"
#include "QWidgetAnimator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QSettings>

#include <algorithm>

namespace {

// The gap in pixels kept to the target, to the screen's edges and to the areas to keep clear.
constexpr int kMargin = 3;

QSettings *toolSettings()
{
    return globals ? globals->appSettings() : nullptr;
}

CIconButton *titleButton(QWidget *bar, const char *file, const QString &toolTip, const char *name)
{
    auto *button = new CIconButton(bar);
    button->setObjectName(QLatin1String(name));
    if (globals)
        button->setIconFile(globals->getSystemHome().qstring() + QLatin1String(file), QSize(13, 13));
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

CFloatingTitleBar::CFloatingTitleBar(const QString &title, CFloatingTool *tool) : HudLabelTitleBar(title, tool)
{
    auto *layout = new QHBoxLayout;
    CIconButton *close = titleButton(this, "/images/floatClose.svg", tr("Close"), "toolClose");
    CIconButton *revert = titleButton(this, "/images/floatRevert.svg", tr("Revert to default position"), "toolRevert");
    layout->addWidget(close);
    layout->addStretch();
    layout->addWidget(m_pLabel);
    layout->addStretch();
    layout->addWidget(revert);
    layout->setContentsMargins(3, 1, 3, 0);
    layout->setSpacing(3);
    setLayout(layout);
    // Closing goes button, closed(), beginClose(), so the tool fades out rather than vanishing.
    connect(close, &QAbstractButton::clicked, this, &IHudTitleBar::closed);
    connect(revert, &QAbstractButton::clicked, this, &CFloatingTitleBar::revertClicked);
    connect(this, &IHudTitleBar::closed, tool, &CHudWidget::beginClose);
    connect(this, &CFloatingTitleBar::revertClicked, tool, &CFloatingTool::revertToDefaultPosition);
}

CFloatingTool::CFloatingTool(const QString &title, const QString &name, QWidget *parent, unsigned int flags)
    : CHudWidget(title, name, parent, flags), m_animator(new QWidgetAnimator(this))
{
    m_bDefaultPos = true;
    // Stays set until the first show or the end of a glide, so that earlier moves do not detach
    // the tool.
    m_bMoving = true;
    if (QSettings *settings = toolSettings()) {
        m_bDefaultPos = settings->value(settingsID() + QStringLiteral("/DefaultPos"), true).toBool();
        m_pos = settings->value(settingsID() + QStringLiteral("/pos"), QPoint(-100, -100)).toPoint();
    } else {
        m_pos = QPoint(-100, -100);
    }
    // Catches both the fallback position and a place on a screen that is gone. The tool is
    // attached again, and the centre serves if it has no target when shown.
    if (!isOnScreen(m_pos)) {
        m_bDefaultPos = true;
        m_pos = centerOnScreen(size(), -1);
    }
    // The base constructor has already built a bar, but a virtual call made there reaches the base
    // class's createTitleBar. This second call replaces that bar with a CFloatingTitleBar.
    initTitleBar(layout());
    connect(m_animator, &QWidgetAnimator::finished, this, &CFloatingTool::moveAnimationFinished);
}

CFloatingTool::~CFloatingTool()
{
    // Covers a tool destroyed without having been closed.
    saveDefaultPos();
}

void CFloatingTool::saveDefaultPos()
{
    if (QSettings *settings = toolSettings())
        settings->setValue(settingsID() + QStringLiteral("/DefaultPos"), m_bDefaultPos);
}

IHudTitleBar *CFloatingTool::createTitleBar(QString title, QWidget *)
{
    return new CFloatingTitleBar(title, this);
}

void CFloatingTool::setFloatingTarget(QWidget *target, int edge)
{
    m_pTarget = target;
    m_targetEdge = edge;
}

QPoint CFloatingTool::getDefaultPosition()
{
    if (!m_pTarget)
        return QPoint(0, 0);
    const QRect r = m_pTarget->rect();
    const QPoint g = m_pTarget->mapToGlobal(r.topLeft());
    const QList<ScreenArea> areas = screens();
    const QRect s = areas.isEmpty() ? QRect() : areas.at(screenIndexAt(g)).geometry;
    const bool upper = g.y() < s.height() / 2;
    int edge = m_targetEdge;
    // Above and below swap when the wished side faces the near edge: with a target at y 30 on a
    // 1080 px high screen at the origin, 30 < 540 turns FloatAbove into FloatBelow. Left and right
    // are kept as asked.
    if (edge == FloatAbove && upper)
        edge = FloatBelow;
    else if (edge == FloatBelow && !upper)
        edge = FloatAbove;
    const QSize frame = frameGeometry().size();
    QPoint local;
    switch (edge) {
    case FloatBelow:
        local = r.bottomLeft() + QPoint(0, kMargin);
        break;
    case FloatLeft:
        local = QPoint(r.left() - frame.width() - kMargin, r.top());
        break;
    case FloatRight:
        local = r.topRight() + QPoint(kMargin, 0);
        break;
    default:
        // Above, a frame 100 px high starts at -103 relative to the target's top and ends at -4,
        // which leaves three rows free.
        local = QPoint(r.left(), r.top() - frame.height() - kMargin);
        break;
    }
    QPoint p = m_pTarget->mapToGlobal(local);
    if (areas.isEmpty())
        return clearOfAreas(p, frame);
    const QRect t(p, frame);
    const QRect s2 = areas.at(screenIndexAt(p)).geometry;
    // A place wholly off the nearest screen is returned as it is, neither pulled in nor moved
    // clear.
    if (!s2.intersects(t))
        return p;
    // On a screen whose last column is 1919, a 200 px wide tool wanted at 1800 would end beyond it
    // and is moved to 1919 - 200 - 3 = 1716.
    if (s2.right() < p.x() + t.width())
        p.setX(s2.right() - t.width() - kMargin);
    else if (p.x() < s2.left())
        p.setX(s2.left() + kMargin);
    if (p.y() < s2.top())
        p.setY(s2.top() + kMargin);
    else if (s2.bottom() < p.y() + t.height())
        p.setY(s2.bottom() - t.height() - kMargin);
    return clearOfAreas(p, frame);
}

QPoint CFloatingTool::clearOfAreas(QPoint p, QSize frame) const
{
    QList<QRect> clear;
    if (m_clearOf)
        for (const QRect &area : m_clearOf())
            if (!area.isEmpty())
                clear << area;
    // With no area to avoid, the target is not tested either, and the place stands.
    if (clear.isEmpty())
        return p;
    // Nor over the button that opened it, which closes it again.
    if (m_pTarget)
        clear << QRect(m_pTarget->mapToGlobal(QPoint(0, 0)), m_pTarget->size());
    const auto coversNone = [&clear, frame](QPoint at) {
        for (const QRect &area : clear)
            if (area.intersects(QRect(at, frame)))
                return false;
        return true;
    };
    if (coversNone(p))
        return p;
    const QList<ScreenArea> areas = screens();
    const QRect screen = areas.isEmpty() ? QRect() : areas.at(screenIndexAt(p)).geometry;
    // A tool that does not fit the screen with its margins has nowhere better to go, so it may
    // cover an area.
    if (!screen.isEmpty()
        && (frame.width() + 2 * kMargin > screen.width() || frame.height() + 2 * kMargin > screen.height()))
        return p;
    QPoint best = p;
    int bestDistance = -1;
    // Each area offers four places touching its margin, each keeping p's other coordinate. For an
    // area spanning 300 to 699 across and 100 to 399 down, p (400, 200) and a 100 by 50 frame,
    // they lie 203, 303, 153 and 203 px from p, so the one above wins if it is free.
    for (const QRect &area : clear) {
        const QPoint candidates[4] = {QPoint(area.left() - frame.width() - kMargin, p.y()),
                                      QPoint(area.right() + 1 + kMargin, p.y()),
                                      QPoint(p.x(), area.top() - frame.height() - kMargin),
                                      QPoint(p.x(), area.bottom() + 1 + kMargin)};
        for (QPoint at : candidates) {
            if (!screen.isEmpty()) {
                // Kept inside the screen along the side it slides on; a place that does not fit
                // across is no place.
                at.setX(std::clamp(at.x(), screen.left() + kMargin, screen.right() - frame.width() - kMargin));
                at.setY(std::clamp(at.y(), screen.top() + kMargin, screen.bottom() - frame.height() - kMargin));
                if (!screen.contains(QRect(at, frame)))
                    continue;
            }
            // Tested after the clamp, which can push a place back over its own area or onto
            // another one.
            if (!coversNone(at))
                continue;
            const int distance = (at - p).manhattanLength();
            // The strict comparison keeps the earlier place on a tie.
            if (bestDistance < 0 || distance < bestDistance) {
                best = at;
                bestDistance = distance;
            }
        }
    }
    return best;
}

void CFloatingTool::revertToDefaultPosition()
{
    QRect rect = frameGeometry();
    // Set before the glide starts, since its steps arrive as move events; moveAnimationFinished
    // clears it.
    m_bMoving = true;
    m_pos = getDefaultPosition();
    rect.moveTopLeft(m_pos);
    m_animator->animate(this, rect, true);
    m_bDefaultPos = true;
}

void CFloatingTool::moveAnimationFinished(QWidget *)
{
    m_bMoving = false;
}

void CFloatingTool::showEvent(QShowEvent *event)
{
    m_bMoving = true;
    if (m_pTarget && m_bDefaultPos)
        m_pos = getDefaultPosition();
    move(m_pos);
    m_bMoving = false;
    CHudWidget::showEvent(event);
}

void CFloatingTool::moveEvent(QMoveEvent *event)
{
    // The frame's corner: the event gives the client's. A window system that confirms the
    // program's own move later reports the place the tool was put: that is no move of the user's.
    const QPoint frameCorner = event->pos() - QPoint(0, frameGeometry().height() - height());
    if (!m_bMoving && frameCorner != m_pos) {
        m_pos = frameCorner;
        m_bDefaultPos = false;
    }
    QWidget::moveEvent(event);
}

void CFloatingTool::resizeEvent(QResizeEvent *event)
{
    CHudWidget::resizeEvent(event);
    // The default place depends on the frame's size, as above and left of the target, so an
    // attached tool is placed again.
    if (isVisible() && m_bDefaultPos && m_pTarget)
        revertToDefaultPosition();
}

void CFloatingTool::closeEvent(QCloseEvent *event)
{
    // Runs twice when the base class refuses the first close to fade out; the second write just
    // repeats the flag.
    saveDefaultPos();
    CHudWidget::closeEvent(event);
}
