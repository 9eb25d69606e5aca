#include "MetadataPanels.h"

#include "CExifHud.h"
#include "CMetadataWidget.h"
#include "KeywordSettingsWidget.h"
#include "MarletMainWindow.h"
#include "StartupSteps.h"

#include <QDebug>
#include <QPointer>

void installMetadataHud(MarletMainWindow &window)
{
    startupStep("installMetadataHud");
    // The layer registers its rows as it loads; again here, so that the program has them
    // whatever the linker kept.
    KeywordSettingsWidget::registerWithFormFactory();
    CMetadataWidget::registerWithFormFactory();
    QPointer<MarletMainWindow> main(&window);
    KeywordPanelNeighbours::installed().showsThumbnailsOnly = [main] {
        return !main || main->viewMode() == MarletMainWindow::eThumbView;
    };
    window.setMetadataHudMaker([main]() -> QWidget * {
        if (!main)
            return nullptr;
        auto *hud = new CExifHud(main);
        hud->hide();
        return hud;
    });
    if (window.hasMetadataHud())
        qDebug("Metadata viewer: made when first shown");
}
