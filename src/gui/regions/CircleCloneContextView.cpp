#include "CircleCloneContextView.h"

#include "CRegionManager.h"
#include "CircleContextView.h"
#include "CircularCloneRegion.h"
#include "MAssert.h"
#include "Settings.h"

namespace {

// Healing blends the source into its surroundings, which works on small areas only.
constexpr int kHealMaxSize = 100;
constexpr int kHealMaxFeather = 75;
constexpr int kCloneMaxSize = 1000;
constexpr int kCloneMaxFeather = 400;

} // namespace

CircleCloneContextView::CircleCloneContextView(QWidget *parent)
    : ContextViewBase(parent), m_pCircleContext(new CircleContextView(this))
{
    // The mode and swap controls stand below the embedded panel's size, feather and blending.
    setupUi(embedAbove(m_pCircleContext));
    finishClonePanel(btnSwapSource);
}

void CircleCloneContextView::update(ILayer *layer)
{
    auto *region = regionOfKind<CircularCloneRegion>(layer);
    if (!region) {
        forget();
        return;
    }
    rememberRegion(region);
    m_pCircleContext->update(region);
    blockControlSignals(true);
    const int mode = int(region->compositionMode());
    cmbCompMode->setCurrentIndex(mode);
    btnSwapSource->setEnabled(mode != ICloneRegion::eHeal);
    updateSliderRange(region);
    blockControlSignals(false);
}

void CircleCloneContextView::updateSliderRange(CircularCloneRegion *region)
{
    const bool heal = region->compositionMode() == ICloneRegion::eHeal;
    // The circle panel's controls are not blocked here: narrowing a range moves a slider's value,
    // and that must not post a change.
    const bool sizeBlocked = m_pCircleContext->sldrSize->blockSignals(true);
    const bool featherBlocked = m_pCircleContext->sldrFeather->blockSignals(true);
    m_pCircleContext->sldrSize->setMaximum(heal ? kHealMaxSize : kCloneMaxSize);
    m_pCircleContext->sldrFeather->setMaximum(heal ? kHealMaxFeather : kCloneMaxFeather);
    m_pCircleContext->sldrSize->blockSignals(sizeBlocked);
    m_pCircleContext->sldrFeather->blockSignals(featherBlocked);
}

void CircleCloneContextView::blockControlSignals(bool bBlock)
{
    btnSwapSource->blockSignals(bBlock);
    cmbCompMode->blockSignals(bBlock);
}

void CircleCloneContextView::on_btnSwapSource_clicked()
{
    SettingsLayer *layer = nullptr;
    auto *live = liveRegion<CircularCloneRegion>(layer);
    if (!live || live->compositionMode() == ICloneRegion::eHeal)
        return;
    CONTEXT_VIEW_COPY(CircularCloneRegion, pShape, live);
    pShape->swapOffset();
    postRegion(layer, pShape, tr("Swap clone source with destination."));
}

void CircleCloneContextView::on_cmbCompMode_currentIndexChanged(int nIdx)
{
    SettingsLayer *layer = nullptr;
    auto *live = liveRegion<CircularCloneRegion>(layer);
    if (!live)
        return;
    CONTEXT_VIEW_COPY(CircularCloneRegion, pShape, live);
    const bool heal = nIdx != 0;
    pShape->setCompositionMode(heal ? ICloneRegion::eHeal : ICloneRegion::eDefaultComposition);
    btnSwapSource->setEnabled(!heal);
    if (heal) {
        if (2 * pShape->radius1() > kHealMaxSize)
            pShape->setRad1(kHealMaxSize / 2);
        if (pShape->radius2() - pShape->radius1() > kHealMaxFeather)
            pShape->setRad2(pShape->radius1() + kHealMaxFeather);
    }
    const QString caption = tr("Change mode to %1 ").arg(heal ? tr("Heal") : tr("Clone"));
    // The mode becomes the default of the next clone circle; stored before the push, after which
    // the copy belongs to the change.
    pShape->savePrefs(1);
    postRegion(layer, pShape, caption);
}
