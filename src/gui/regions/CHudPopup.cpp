#include "CHudPopup.h"

#include <QVBoxLayout>

CHudPopup::CHudPopup(const QString &title, const QString &name, QWidget *parent, unsigned int flags)
    : QFrame(parent, Qt::WindowFlags(flags) | Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(name);
    setWindowTitle(title);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
}

CHudPopup::~CHudPopup() = default;

void CHudPopup::setWidget(QWidget *widget)
{
    if (!widget || widget == m_widget)
        return;
    delete m_widget;
    m_widget = widget;
    widget->setParent(this);
    layout()->addWidget(widget);
}
