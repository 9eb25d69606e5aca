/*
 * Shows a layer's opacity in a slider and a spin box and posts changes to it. The stored value is
 * a fraction, which the slider shows in thousandths and the spin box in percent; both value
 * handlers convert back and meet in setOpacity, which edits a copy of the live layer.
 */
#include "LayerContextView.h"

#include "CRegionManager.h"
#include "LumoraStyle.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"

#include <cmath>

namespace {

constexpr int kOpacityGroup = 0;

} // namespace

LayerContextView::LayerContextView(QWidget *parent) : ContextViewBase(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // A drag would otherwise post a change for every step; the spin box follows it instead.
    sldrOpacity->setTracking(false);
    sldrOpacity->setMinimumWidth(100);
}

void LayerContextView::update(ILayer *layer)
{
    auto *settingsLayer = regionOfKind<SettingsLayer>(layer);
    if (!settingsLayer) {
        forget();
        return;
    }
    rememberLayer(settingsLayer);
    OptionList *options = settingsLayer->options();
    if (!options)
        return;
    bool found = false;
    double opacity = options->getDouble(optionid::layerOpacity, kOpacityGroup, found);
    if (!found)
        opacity = 1.0;
    // Blocked so that showing a stored value does not post it as an edit.
    blockControlSignals(true);
    // An opacity of 0.4567 puts the slider at 456 and the spin box at 45.67.
    sldrOpacity->setValue(int(std::trunc(opacity * 1000.0)));
    spinOpacity->setValue(opacity * 100.0);
    blockControlSignals(false);
}

void LayerContextView::blockControlSignals(bool bBlock)
{
    sldrOpacity->blockSignals(bBlock);
    spinOpacity->blockSignals(bBlock);
}

void LayerContextView::on_sldrOpacity_valueChanged(int nValue)
{
    setOpacity(nValue * 0.001);
}

// Runs during a drag: position 750 shows as 75 percent, with the spin box blocked so nothing is
// posted yet.
void LayerContextView::on_sldrOpacity_sliderMoved(int nValue)
{
    spinOpacity->blockSignals(true);
    spinOpacity->setValue(nValue * 0.1);
    spinOpacity->blockSignals(false);
}

void LayerContextView::on_spinOpacity_valueChanged(double dValue)
{
    setOpacity(dValue * 0.01);
}

void LayerContextView::setOpacity(double opacity)
{
    // Position 0 is the main layer, whose opacity is not the user's to change.
    if (m_nLayerPos == -1 || m_nLayerPos == 0)
        return;
    CRegionManager *manager = regionManager();
    SettingsLayer *live = manager ? manager->getLayer(m_nLayerPos) : nullptr;
    if (!live)
        return;
    auto *copy = new SettingsLayer(live);
    if (!copy->options()) {
        // Not handed to postLayer, so the copy is freed here.
        delete copy;
        return;
    }
    copy->options()->setDouble(optionid::layerOpacity, kOpacityGroup, opacity, false);
    postLayer(copy, tr("Layer Opacity"));
}
