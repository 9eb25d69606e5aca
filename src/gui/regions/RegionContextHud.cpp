/*
 * Keeps one panel for each caller's pointer: the first successful call makes the panel and its
 * pop-up, and later calls refresh and move the same pair.
 */
#include "RegionContextHud.h"

#include "CHudWidget.h"
#include "Globals.h"
#include "LayerContextViewFactory.h"
#include "MarletMainWindow.h"

#include <QPoint>

bool showRegionContextView(QWidget *&view, ILayer *region, const QString &name, const QPoint &screenPos)
{
    if (!view && region) {
        QWidget *window = globals ? globals->getMainWindow() : nullptr;
        auto *popup = new CHudPopup(QString(), name, window, 0);
        if (QWidget *made = LayerContextViewFactory::createContexView(region)) {
            view = made;
            popup->setWidget(made);
        } else {
            // Without a panel the pop-up is dropped and view stays null, so the next request tries
            // again.
            delete popup;
        }
    }
    if (!view)
        return false;
    // An existing panel is updated even when region is null, so its update() has to cope with
    // null.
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
