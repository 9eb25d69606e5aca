/*
 * A line edit that brackets each search, and each clearing, between two calls to the selection
 * controller: about to change, then changed.
 */
#include "CSimpleSearchWidget.h"

#include "ContainerSelectionListener.h"
#include "LumoraStyle.h"

#include <QEvent>

CSimpleSearchWidget::CSimpleSearchWidget(QWidget *parent) : QLineEdit(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    installEventFilter(this);
    setPlaceholderText(tr("Search"));
    setAccessibleName(tr("Search"));
    connect(this, &QLineEdit::returnPressed, this, &CSimpleSearchWidget::slotReturnPressed);
}

bool CSimpleSearchWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QObject::eventFilter(watched, event);
}

void CSimpleSearchWidget::slotReturnPressed()
{
    // Return on an empty field starts nothing; undoing a search goes through clear.
    if (text().isEmpty() || !m_controller)
        return;
    m_controller->containerSelectionAboutToChange(this);
    m_controller->containerSelectionChanged(this, false);
}

void CSimpleSearchWidget::clear()
{
    if (!m_controller) {
        setText(QString());
        return;
    }
    // Announced while the old text is still in the field, so the controller can still read it
    // through searchString.
    m_controller->containerSelectionAboutToChange(this);
    setText(QString());
    m_controller->containerSelectionChanged(this, false);
}
