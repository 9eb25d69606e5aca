/*
 * Shows a region's context panel in a frameless tool window that is built on first use and then
 * reused. Later requests find the window through the panel's parent, so the panel must stay a
 * direct child of its pop-up.
 */
#include "CHudPopup.h"

#include "Globals.h"
#include "LayerContextViewFactory.h"
#include "MarletMainWindow.h"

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
    // The old panel is destroyed, not handed back.
    delete m_widget;
    m_widget = widget;
    widget->setParent(this);
    layout()->addWidget(widget);
}

bool CHudPopup::showContextView(QWidget *&view, ILayer *region, const QString &name, const QPoint &screenPos)
{
    if (!view && region) {
        QWidget *window = globals ? globals->getMainWindow() : nullptr;
        auto *popup = new CHudPopup(QString(), name, window, 0);
        if (QWidget *made = LayerContextViewFactory::createContexView(region)) {
            view = made;
            popup->setWidget(made);
        } else {
            // The view stays null after a failure, so the next request tries again.
            delete popup;
        }
    }
    if (!view)
        return false;
    // Runs on each request, since a reused panel may still show an earlier state.
    if (auto *shown = dynamic_cast<ILayerContextView *>(view))
        shown->update(region);
    if (auto *popup = qobject_cast<CHudPopup *>(view->parentWidget())) {
        if (popup->isVisible())
            popup->hide();
        popup->move(screenPos);
        popup->show();
    }
    return true;
}
