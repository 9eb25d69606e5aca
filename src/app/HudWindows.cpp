/*
 * Builds the main window's floating panels and status bar contents, and supplies the picture
 * counts of the browser. The magnifier's view sits inside its HUD, and window actions drive the
 * view through direct signal connections. The counts work by pull: a function is registered once
 * and looks up the current browser, view and filter afresh on each call, so no pointer to them is
 * kept here.
 */
#include "HudWindows.h"

#include "CAntKillerView.h"
#include "CHudWidget.h"
#include "CImageCountWidget.h"
#include "FileStatusWidget.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "MetadataPanels.h"
#include "SettingsSelectionSetup.h"
#include "StartupSteps.h"
#include "ThumbFilter.h"
#include "ThumbView.h"
#include "UberWindow.h"

#include <QAction>
#include <QStatusBar>

namespace {

std::optional<CImageCountWidget::Counts> browserCounts()
{
    // The top window may be missing or of another kind; the cast gives null in both cases, and
    // each later step passes that null on.
    auto *browser = qobject_cast<UberWindow *>(globals ? globals->getTopWindow() : nullptr);
    ThumbView *view = browser ? browser->thumbView() : nullptr;
    ThumbFilter *filter = view ? view->filter() : nullptr;
    if (!filter)
        return std::nullopt;
    // Total, then those passing the filter, then the visible part of the selection: 200 pictures
    // with 50 visible and 3 of those selected give {200, 50, 3}.
    return CImageCountWidget::Counts{filter->totalCount(), filter->visibleCount(), int(view->selected()->visible().size())};
}

} // namespace

void installHudWindows(MarletMainWindow &window)
{
    startupStep("installHudWindows");
    // Resizable without a title bar; the view sizes it.
    auto *hud = new CHudWidget(QObject::tr("Magnifier"), QStringLiteral("Magnifier"), &window,
                               CHudWidget::HudNoTitleBar | CHudWidget::HudResizable);
    auto *view = new CAntKillerView(hud);
    hud->setWidget(view);
    hud->setAlpha(1.0);
    window.setHudWindows(hud, makeHistoryHud(window), nullptr);
    installMetadataHud(window);
    // Pairs each action with a member function of the view, so one loop can connect them all; a
    // further sizing command needs only a row here.
    const std::pair<MarletMainWindow::Actions, void (CAntKillerView::*)()> sizing[] = {
            {MarletMainWindow::eMagnifierBigger, &CAntKillerView::increaseSize},
            {MarletMainWindow::eMagnifierSmaller, &CAntKillerView::decreaseSize},
            {MarletMainWindow::eMagnifierZoomIn, &CAntKillerView::increaseZoom},
            {MarletMainWindow::eMagnifierZoomOut, &CAntKillerView::decreaseZoom},
    };
    // An action the window does not have is skipped. The view is the connection's receiver, so Qt
    // drops the connection when the view is destroyed.
    for (const auto &[id, slot] : sizing)
        if (QAction *action = window.getAction(id))
            QObject::connect(action, &QAction::triggered, view, slot);

    CImageCountWidget::setCountSource(&browserCounts);
    if (QStatusBar *status = window.statusBar()) {
        auto *files = new FileStatusWidget(status);
        status->addWidget(files);
        status->setFixedHeight(23);
    }
}
