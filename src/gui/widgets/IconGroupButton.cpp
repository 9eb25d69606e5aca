/*
 * Shows a row of icon buttons as one capsule with a painted segment behind each button. The button
 * group keeps the checked state and sends the ids, the grid layout gives the positions, and a map
 * finds buttons by id. Clicks are passed on as this widget's own signals; presses, toggles and
 * pointer moves merely ask for a repaint, and paintEvent() reads the state of the buttons and the
 * pointer afresh.
 */
#include "IconGroupButton.h"

#include "CIconButton.h"
#include "LumoraStyle.h"

#include <QButtonGroup>
#include <QDebug>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSegmentSpacing = 7;

// A vertical gradient over the filled shape, with its colours at 0, 0.5, 0.501 and 1: the
// window colour lightened by the factors (below 100 darkens).
QLinearGradient faceGradient(const QColor &window, int top, int middle, int below, int bottom)
{
    QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
    // Coordinates from 0 to 1 follow the shape being filled, so one gradient suits both the whole
    // frame and a single segment.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, window.lighter(top));
    gradient.setColorAt(0.5, window.lighter(middle));
    // So close to the stop before it that the colour jumps at half height instead of blending.
    gradient.setColorAt(0.501, window.lighter(below));
    gradient.setColorAt(1.0, window.lighter(bottom));
    return gradient;
}

} // namespace

IconGroupButton::IconGroupButton(QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    LumoraStyle::Style::instance()->applyTo(this);
    // Without tracking, moves would arrive just while a mouse button is held, and the highlight
    // would not follow the pointer.
    setMouseTracking(true);
    m_group->setExclusive(true);
    m_layout->setHorizontalSpacing(kSegmentSpacing);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_group, &QButtonGroup::buttonClicked, this, &IconGroupButton::groupBtnClicked);
    connect(m_group, &QButtonGroup::idClicked, this, qOverload<int>(&IconGroupButton::buttonClicked));
    // Direct, so that a press shows at once.
    connect(m_group, &QButtonGroup::idPressed, this, &IconGroupButton::groupBtnPressed, Qt::DirectConnection);
    connect(m_group, &QButtonGroup::idReleased, this, &IconGroupButton::groupBtnReleased, Qt::DirectConnection);
}

void IconGroupButton::addButton(CIconButton *button, int id)
{
    if (!button)
        return;
    // A button with a taken id is left as it was: not laid out, not grouped, its parent unchanged.
    if (m_buttons.contains(id)) {
        qDebug().noquote() << QStringLiteral("IconGroupButton::addButton - ID ") + QString::number(id)
                                  + QStringLiteral(" is already in use.");
        return;
    }
    button->setCheckable(true);
    // The segment's highlight stands in for the icon's own.
    button->setHighlightOnHover(false);
    connect(button, &QAbstractButton::toggled, this, &IconGroupButton::groupBtnToggled);
    // The column is the number of buttons so far, so this must precede the insertion into the map;
    // buttons stand in the order they were added.
    m_layout->addWidget(button, 0, int(m_buttons.size()), Qt::AlignCenter);
    m_buttons.insert(id, button);
    m_group->addButton(button, id);

    // Read once, here: a button needs its final maximum size before it is added, as the margins
    // are worked out from it.
    const QSize size = button->maximumSize();
    if (!size.isValid())
        return;
    if (!m_largest.isValid())
        m_largest = QSize(0, 0);
    m_largest.setWidth(qMax(m_largest.width(), size.width()));
    if (size.height() > m_largest.height()) {
        m_largest.setHeight(size.height());
        // The capsule's round ends leave room for the first and last icons.
        const int end = (size.height() + 1) / 2;
        // Half the tallest button's height, rounded up: 24 gives 12, 25 gives 13. Smaller buttons
        // added later leave the margins as they are.
        m_layout->setContentsMargins(end, 4, end, 5);
    }
}

CIconButton *IconGroupButton::button(int id) const
{
    return m_buttons.value(id, nullptr);
}

CIconButton *IconGroupButton::checkedButton() const
{
    return qobject_cast<CIconButton *>(m_group->checkedButton());
}

bool IconGroupButton::exclusive() const
{
    return m_group->exclusive();
}

void IconGroupButton::setExclusive(bool exclusive)
{
    m_group->setExclusive(exclusive);
    update();
}

QSizePolicy IconGroupButton::sizePolicy() const
{
    return QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconGroupButton::groupBtnClicked(QAbstractButton *button)
{
    emit buttonClicked(qobject_cast<CIconButton *>(button));
    update();
}

// The segment reaches beyond its button and is painted by this widget, so the button's own repaint
// would not refresh all of it.
void IconGroupButton::groupBtnPressed(int)
{
    update();
}

void IconGroupButton::groupBtnReleased(int)
{
    update();
}

// Also catches checks set by code, and the button that loses its check when another one of an
// exclusive group gains it.
void IconGroupButton::groupBtnToggled(bool)
{
    update();
}

void IconGroupButton::mouseMoveEvent(QMouseEvent *)
{
    update();
}

void IconGroupButton::leaveEvent(QEvent *)
{
    update();
}

// The middle pixel of the gap after the column. With the cell's last pixel at 30 and a spacing of
// 7, the gap is 31 to 37 and the result 34. Fills and dividers both use it, so they meet.
int IconGroupButton::segmentEnd(int column) const
{
    return m_layout->cellRect(0, column).right() + (m_layout->horizontalSpacing() + 1) / 2;
}

void IconGroupButton::paintEvent(QPaintEvent *)
{
    const QColor window = palette().color(QPalette::Window);
    const QPen border(window.darker(178), 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect whole = rect();
    QPainterPath outer;
    outer.addRoundedRect(QRectF(whole), whole.height() / 2.0, whole.height() / 2.0);
    painter.setClipPath(outer);

    // A widget of 100 by 30 gets a frame of 97 by 27 at (1, 1), so the outer half of the border's
    // pen stays within the clip.
    const QRect frame = whole.adjusted(1, 1, -2, -2);
    painter.setPen(border);
    painter.setBrush(faceGradient(window, 160, 140, 110, 130));
    painter.drawRoundedRect(frame, frame.height() / 2.0, frame.height() / 2.0);

    // Half a pixel in is the inner edge of the border, so the square segments are cut to the round
    // ends without covering it.
    const QRectF innerFrame = QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath inner;
    inner.addRoundedRect(innerFrame, innerFrame.height() / 2.0, innerFrame.height() / 2.0);
    painter.setClipPath(inner);

    const QRect inside = frame.adjusted(1, 1, -1, -1);
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const int columns = m_layout->columnCount();
    painter.setPen(Qt::NoPen);
    int left = inside.left();
    for (int column = 0; column < columns; ++column) {
        // The last segment runs to the frame's edge, to fill the margin beyond the last button.
        const int right = column == columns - 1 ? inside.right() : segmentEnd(column);
        const QRect segment(QPoint(left, inside.top()), QPoint(right, inside.bottom()));
        // Neighbours share this pixel column, where the divider goes. Moved on before the skip
        // below, so that an empty column still takes its width.
        left = right;
        QLayoutItem *item = m_layout->itemAtPosition(0, column);
        auto *button = item ? qobject_cast<CIconButton *>(item->widget()) : nullptr;
        if (!button)
            continue;
        // Checked wins over pressed and hovered. The factors drop by 20 at each step from the
        // plain face to the hovered and then the checked one: 160, 140, 120 at the top.
        if (button->isChecked()) {
            painter.setBrush(faceGradient(window, 120, 100, 70, 90));
            painter.drawRect(segment);
        } else if (button->isDown() || segment.contains(pointer)) {
            painter.setBrush(faceGradient(window, 140, 120, 90, 110));
            painter.drawRect(segment);
        }
    }

    // Back to the wider clip, as the inner one would cut the border off; the outline is then drawn
    // once more over the segments' edges.
    painter.setClipPath(outer);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, frame.height() / 2.0, frame.height() / 2.0);

    // Smoothing is off to keep the dividers sharp. They stand between columns, so three columns
    // get two lines.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int column = 0; column + 1 < columns; ++column) {
        const int x = segmentEnd(column);
        painter.drawLine(QPoint(x, frame.top()), QPoint(x, frame.bottom()));
    }
}
