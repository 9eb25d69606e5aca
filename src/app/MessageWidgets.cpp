/*
 * Tells the message code how to make its transient labels and which object hosts them, by storing
 * two callbacks in the shared CommanderNeighbours object. The host is looked up at each call, so
 * it follows the windows as they come and go.
 */
#include "MessageWidgets.h"

#include "CAlphaMessage.h"
#include "CommanderNeighbours.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "MultiImageView.h"
#include "StartupSteps.h"
#include "UberWindow.h"

#include <QFont>

void installMessageWidgets()
{
    startupStep("CommanderNeighbours::makeMessageWidget");
    CommanderNeighbours &neighbours = CommanderNeighbours::installed();
    neighbours.makeMessageWidget = [](const QFont &font, TransientMessageWidget::Place place)
        -> std::unique_ptr<TransientMessageWidget> {
        // Any place other than Centre falls to the bottom left.
        const CAlphaMessage::msgPosition position =
            place == TransientMessageWidget::Place::Centre ? CAlphaMessage::MsgCenter : CAlphaMessage::MsgBottomLeft;
        // Made without a parent; the browser window places the labels over its view when it shows.
        return std::make_unique<CAlphaMessage>(nullptr, font, position);
    };
    startupStep("CommanderNeighbours::messageHost");
    neighbours.messageHost = []() -> QObject * {
        MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
        if (!window)
            return nullptr;
        // Prefers the browser's zoom view; without a browser or a view, the main window serves as
        // host.
        if (auto *browser = qobject_cast<UberWindow *>(window->uberWindow()))
            if (QObject *view = browser->zoom())
                return view;
        return window;
    };
}
