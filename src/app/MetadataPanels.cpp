#include "MetadataPanels.h"

#include "CExifHud.h"
#include "CMetadataWidget.h"
#include "KeywordSettingsWidget.h"
#include "MarletMainWindow.h"
#include "StartupSteps.h"

#include <QPointer>

QWidget *makeMetadataHud(MarletMainWindow &window)
{
    startupStep("makeMetadataHud");
    // The layer registers its rows as it loads; again here, so that the program has them
    // whatever the linker kept.
    KeywordSettingsWidget::registerWithFormFactory();
    CMetadataWidget::registerWithFormFactory();
    QPointer<MarletMainWindow> main(&window);
    KeywordPanelNeighbours::installed().showsThumbnailsOnly = [main] {
        return !main || main->viewMode() == MarletMainWindow::eThumbView;
    };
    auto *hud = new CExifHud(&window);
    hud->hide();
    return hud;
}
