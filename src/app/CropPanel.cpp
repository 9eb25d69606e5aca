/*
 * Stores a maker that builds a new tool window at each call, then logs the slot's name if it is
 * filled.
 */
#include "CropPanel.h"

#include "CropToolWidget.h"
#include "MarletToolBar.h"

#include <QDebug>

void installCropPanel()
{
    MarletToolBar::neighbours().makeCropWidget = [] { return new CropToolWidget(nullptr, nullptr, Qt::Tool); };
    qDebug().noquote() << QStringLiteral("Crop seams:%1")
                                  .arg(MarletToolBar::neighbours().makeCropWidget ? QStringLiteral(" makeCropWidget") : QString());
}
