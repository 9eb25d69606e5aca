/*
 * Turns clicks on the title row into two signals and lets the owner set the button states from
 * outside. Button clicks are forwarded directly, while a press on the caption flips the disclosure
 * button and emits the same signal itself. No method here opens, closes or pins a panel.
 */
#include "DWidgetHeader.h"

#include "LumoraStyle.h"
#include "ui_DWidgetHeader.h"

#include <QMouseEvent>

DWidgetHeader::DWidgetHeader(QWidget *parent) : QFrame(parent), m_ui(new Ui::DWidgetHeader)
{
    LumoraStyle::Style::instance()->applyTo(this);
    m_ui->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    // Icon-only buttons: their tooltips name them, for the pointer and for screen readers.
    for (QToolButton *button : {m_ui->dwidget_disclose, m_ui->dwidget_pin}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    m_ui->dwidget_disclose->setToolTip(tr("Open or close this panel"));
    m_ui->dwidget_disclose->setAccessibleName(m_ui->dwidget_disclose->toolTip());
    m_ui->dwidget_pin->setToolTip(tr("Pin this panel above the pages"));
    m_ui->dwidget_pin->setAccessibleName(m_ui->dwidget_pin->toolTip());
    // clicked carries the new checked state and comes from a click, not from setChecked or toggle.
    connect(m_ui->dwidget_disclose, &QToolButton::clicked, this, &DWidgetHeader::openStateChanged);
    connect(m_ui->dwidget_pin, &QToolButton::clicked, this, &DWidgetHeader::pinnedStateChanged);
}

DWidgetHeader::~DWidgetHeader()
{
    delete m_ui;
}

QToolButton *DWidgetHeader::discloseButton() const
{
    return m_ui->dwidget_disclose;
}

QToolButton *DWidgetHeader::pinButton() const
{
    return m_ui->dwidget_pin;
}

QLabel *DWidgetHeader::caption() const
{
    return m_ui->caption;
}

void DWidgetHeader::setOpen(bool open)
{
    // setChecked would emit toggled to whoever listens on the button; the blocker lasts until the
    // method returns.
    const QSignalBlocker quiet(m_ui->dwidget_disclose);
    m_ui->dwidget_disclose->setChecked(open);
}

void DWidgetHeader::setPinned(bool pinned)
{
    const QSignalBlocker quiet(m_ui->dwidget_pin);
    m_ui->dwidget_pin->setChecked(pinned);
}

void DWidgetHeader::hidePin(bool hide)
{
    m_ui->dwidget_pin->setVisible(!hide);
}

void DWidgetHeader::setTitleText(const QString &text)
{
    m_ui->caption->setText(text);
}

// Hides the non-virtual QWidget::setFont, so the font is set on the caption alone.
void DWidgetHeader::setFont(const QFont &font)
{
    m_ui->caption->setFont(font);
}

void DWidgetHeader::addExtraTitleWidget(QWidget *widget)
{
    widget->setParent(this);
    widget->setPalette(LumoraStyle::Style::instance()->palette());
    // After the spacer, before the pin.
    m_ui->horizontalLayout->insertWidget(3, widget);
    m_titleWidget = widget;
    // setParent hid the widget, so it needs an explicit show.
    widget->show();
}

void DWidgetHeader::mousePressEvent(QMouseEvent *event)
{
    if (m_ui->caption->geometry().contains(event->position().toPoint())) {
        m_ui->dwidget_disclose->toggle();
        // toggle does not emit clicked, so the signal is sent by hand, after the flip, with the
        // new state.
        emit openStateChanged(m_ui->dwidget_disclose->isChecked());
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}
