/*
 * Translates between a circle's two radii and the size and feather a user edits. Data comes in
 * through update, which fills the controls with their signals blocked. An edit goes out through a
 * slot that fetches the live region afresh, changes a copy and posts it; size and feather go by
 * way of postResize, blending posts directly. Slider and text field of one value share a slot,
 * which tells them apart by its sender.
 */
#include "CircleContextView.h"

#include "CRegionManager.h"
#include "CircularSettingsRegion.h"
#include "ContextViewFields.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "Settings.h"

CircleContextView::CircleContextView(QWidget *parent) : ContextViewBase(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // Every stored size is an undo step and a new develop: only a released slider stores.
    for (QSlider *slider : {sldrFeather, sldrSize}) {
        slider->setTracking(false);
        slider->setMinimumWidth(100);
    }
    connect(sldrSize, &QSlider::valueChanged, this, &CircleContextView::sizeAction);
    connect(txtSize, &QLineEdit::editingFinished, this, &CircleContextView::sizeAction);
    connect(sldrFeather, &QSlider::valueChanged, this, &CircleContextView::featherAction);
    connect(txtFeather, &QLineEdit::editingFinished, this, &CircleContextView::featherAction);
    // sliderMoved fires during a drag even with tracking off, so the text can follow the handle
    // while nothing is stored.
    connect(sldrFeather, &QSlider::sliderMoved, this, &CircleContextView::featherSliderMoved);
    connect(sldrSize, &QSlider::sliderMoved, this, &CircleContextView::sizeSliderMoved);
    connect(comboBlend, &QComboBox::currentIndexChanged, this, &CircleContextView::blendingChanged);
}

void CircleContextView::update(ILayer *layer)
{
    auto *circle = regionOfKind<CircularSettingsRegion>(layer);
    if (!circle) {
        forget();
        return;
    }
    // A clone or heal circle takes the source's pixels, so blending means nothing there.
    const bool clone = dynamic_cast<ICloneRegion *>(circle) != nullptr;
    lblBlend->setVisible(!clone);
    comboBlend->setVisible(!clone);
    rememberRegion(circle);
    // setValue and setCurrentIndex emit their change signals for calls from code too; unblocked,
    // merely showing a region would post edits of it.
    blockControlSignals(true);
    // Radii 50 and 80 show as size 100 and feather 30.
    const int size = 2 * circle->radius1();
    const int feather = circle->radius2() - circle->radius1();
    sldrSize->setValue(size);
    txtSize->setText(QString::number(size));
    sldrFeather->setValue(feather);
    txtFeather->setText(QString::number(feather));
    // The blend mode's number is used as the row, so the combo box entries must keep the order of
    // the enum.
    comboBlend->setCurrentIndex(int(circle->blendMode()));
    blockControlSignals(false);
}

// Sets the state outright instead of restoring an earlier one, so a pair of calls nested in
// another would unblock too early.
void CircleContextView::blockControlSignals(bool bBlock)
{
    for (QObject *control : std::initializer_list<QObject *>{sldrSize, sldrFeather, txtSize, txtFeather, comboBlend})
        control->blockSignals(bBlock);
}

void CircleContextView::featherSliderMoved(int v)
{
    txtFeather->setText(QString::number(v));
}

void CircleContextView::sizeSliderMoved(int v)
{
    txtSize->setText(QString::number(v));
}

void CircleContextView::sizeAction()
{
    SettingsLayer *layer = nullptr;
    CircularSettingsRegion *live = liveRegion<CircularSettingsRegion>(layer);
    // Without a sender, as in a direct call, there is no telling which control holds the new
    // value.
    if (!live || !sender())
        return;
    const std::optional<int> size = contextfields::sentValue(sender(), sldrSize, txtSize);
    if (!size)
        return;
    CONTEXT_VIEW_COPY(CircularSettingsRegion, pCircle, live);
    pCircle->setRad1(*size / 2);
    // The outer radius moves along so that the feather keeps its width: with feather 30, size 120
    // gives radii 60 and 90. The halving drops a remainder, so 121 also gives 60.
    pCircle->setRad2(*size / 2 + sldrFeather->value());
    postResize(pCircle, layer, tr("Resize Circle"));
}

void CircleContextView::featherAction()
{
    SettingsLayer *layer = nullptr;
    CircularSettingsRegion *live = liveRegion<CircularSettingsRegion>(layer);
    if (!live || !sender())
        return;
    const std::optional<int> feather = contextfields::sentValue(sender(), sldrFeather, txtFeather);
    if (!feather)
        return;
    CONTEXT_VIEW_COPY(CircularSettingsRegion, pCircle, live);
    // Only the outer radius changes: inner radius 50 with feather 40 gives 90.
    pCircle->setRad2(pCircle->radius1() + *feather);
    postResize(pCircle, layer, tr("Resize Feather"));
}

void CircleContextView::postResize(CircularSettingsRegion *copy, SettingsLayer *layer, const QString &caption)
{
    // Stored before the push: from then on the copy belongs to the change.
    copy->savePrefs(0);
    postRegion(layer, copy, caption);
}

void CircleContextView::blendingChanged(int n)
{
    SettingsLayer *layer = nullptr;
    CircularSettingsRegion *live = liveRegion<CircularSettingsRegion>(layer);
    if (!live)
        return;
    CONTEXT_VIEW_COPY(CircularSettingsRegion, pCircle, live);
    // Row 1 is subtractive; every other index, including -1 for no selection, counts as additive.
    pCircle->setBlendMode(n == 1 ? SettingsRegion::Subtractive : SettingsRegion::Additive);
    postRegion(layer, pCircle, tr("Change Blending Mode"));
}
