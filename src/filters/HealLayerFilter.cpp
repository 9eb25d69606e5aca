/*
 * Decides from the layer's clone regions whether healing applies, and logs that answer and the run
 * without touching a sample.
 */
#include "HealLayerFilter.h"

#include "CloneLayerFilter.h"
#include "MError.h"
#include "Settings.h"

#include <QDebug>

QString HealLayerFilter::name() const
{
    return QStringLiteral("HealLayerFilter");
}

bool HealLayerFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &, SettingsLayer *layer) const
{
    if (!layer)
        THROW_MERROR(QStringLiteral("Current settings layer is NULL"), MError::eNullLayer);
    const bool runs = CloneLayerFilter::holdsRegionsOfMode(*layer, CloneLayerFilter::kHealMode);
    qDebug().nospace() << "HealLayerFilter::needsToRunLayer - " << layer->layerPos() << ", " << runs;
    return runs;
}

void HealLayerFilter::runLayer(const ProcessingSettings &, const PipeSettings &, StackTile &, SettingsLayer *layer) const
{
    // A missing layer is logged as -1 here, whereas needsToRunLayer() throws for it, so this
    // method can be called with null.
    qDebug().nospace() << "HealLayerFilter::runLayer - running layer " << (layer ? layer->layerPos() : -1);
}
