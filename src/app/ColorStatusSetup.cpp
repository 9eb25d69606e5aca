/*
 * Adds one panel to the status bar's permanent side, which temporary messages do not cover, and
 * hands the same panel to the window; without a status bar neither happens.
 */
#include "ColorStatusSetup.h"

#include "ColorStatusWidget.h"
#include "MarletMainWindow.h"
#include "StartupSteps.h"

#include <QDebug>
#include <QStatusBar>

void installColorStatus(MarletMainWindow &window)
{
    startupStep("installColorStatus");
    QStatusBar *status = window.statusBar();
    if (!status)
        return;
    auto *panel = new ColorStatusWidget(&window, status);
    status->addPermanentWidget(panel);
    window.setColorStatus(panel);
    qDebug().noquote() << QStringLiteral("Colour status: %1").arg(panel->objectName());
}
