/*
 * Holds two independent widgets. The count label pulls its numbers: a call to imageCountChanged
 * asks the one shared source and rewrites the text, so whoever changes the counts has to call it.
 * The position grid sends clicks and program calls alike through setPosition, which keeps the
 * checked button and the stored value together and signals only real changes.
 */
#include "CImageCountWidget.h"

#include "LumoraStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A function-local static is built on first use, so a source can be installed before a widget
// exists.
CImageCountWidget::CountSource &countSource()
{
    static CImageCountWidget::CountSource source;
    return source;
}

CImageCountWidget *&theWidget()
{
    static CImageCountWidget *widget = nullptr;
    return widget;
}

} // namespace

// Installing a source does not refresh a widget already made; its text changes at the next
// imageCountChanged.
void CImageCountWidget::setCountSource(CountSource source)
{
    countSource() = std::move(source);
}

CImageCountWidget *CImageCountWidget::current()
{
    return theWidget();
}

// With total 10, visible 7 and selected 2 the text is "2 selected of 7 image(s) (3 hidden)".
QString CImageCountWidget::countText(const Counts &counts)
{
    QString text = counts.selected < 1 ? tr("%1 image(s)").arg(counts.visible)
                                       : tr("%1 selected of %2 image(s)").arg(counts.selected).arg(counts.visible);
    if (counts.visible != counts.total)
        text += tr(" (%1 hidden)").arg(counts.total - counts.visible);
    return text;
}

CImageCountWidget::CImageCountWidget(QWidget *parent) : QWidget(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setObjectName(QStringLiteral("imageCount"));
    m_label = new QLabel(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    theWidget() = this;
    imageCountChanged();
}

CImageCountWidget::~CImageCountWidget()
{
    // A widget made later has taken the slot over; destroying the earlier one must not clear it.
    if (theWidget() == this)
        theWidget() = nullptr;
}

QString CImageCountWidget::text() const
{
    return m_label->text();
}

void CImageCountWidget::imageCountChanged()
{
    Counts counts;
    // With no source, or one that returns nothing, the counts stay zero and the label reads "0
    // image(s)".
    if (countSource())
        counts = countSource()().value_or(Counts());
    m_label->setText(countText(counts));
}

CPositionGrid::CPositionGrid(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    LumoraStyle::Style::instance()->applyTo(this);
    m_group->setExclusive(true);
    static const int rows[3][3] = {{TopLeft, TopCenter, TopRight},
                                   {MiddleLeft, MiddleCenter, MiddleRight},
                                   {BottomLeft, BottomCenter, BottomRight}};
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(3, 3, 3, 3);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    for (const auto &row : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        line->setContentsMargins(0, 0, 0, 0);
        for (int position : row) {
            auto *button = new QRadioButton(QString(), this);
            button->setObjectName(QStringLiteral("position%1").arg(position));
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            button->setMaximumSize(18, 20);
            m_buttons.insert(position, button);
            // The placement value doubles as the group id, so idClicked hands setPosition its
            // argument unchanged.
            m_group->addButton(button, position);
            line->addWidget(button);
        }
        outer->addLayout(line);
    }
    // idClicked comes from user clicks only, so the setChecked in setPosition does not lead back
    // here.
    connect(m_group, &QButtonGroup::idClicked, this, &CPositionGrid::setPosition);
}

void CPositionGrid::setPosition(int position)
{
    if (position == m_position || !m_buttons.contains(position))
        return;
    m_buttons.value(position)->setChecked(true);
    // Stored before the signal, so a slot that asks position() gets the new value.
    m_position = position;
    emit positionChanged(position);
}

void CPositionGrid::showNoPosition()
{
    // An exclusive group keeps one button checked; it lets go of it only while not exclusive.
    m_group->setExclusive(false);
    for (QRadioButton *button : std::as_const(m_buttons))
        button->setChecked(false);
    m_group->setExclusive(true);
    // 16 is the key of no button, so the equality test in setPosition cannot swallow the next
    // valid placement.
    m_position = 16;
}

void CPositionGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.save();
    painter.setPen(QColor(132, 132, 132, 255));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 3, 3);
    painter.restore();
}
