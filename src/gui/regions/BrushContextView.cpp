/*
 * Keeps the brush panel's controls and the live brush region in step. update() fills the controls
 * from a layer's brush with their signals blocked; afterwards each control's signal leads to a
 * slot that looks up the live region again and does nothing if there is none. Size, intensity,
 * colour, mode and stroke display are written straight to that region, while the blend mode is set
 * on a copy and posted as a named change.
 */
#include "BrushContextView.h"

#include "BrushRegion.h"
#include "CRegionManager.h"
#include "ContextViewFields.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "MultiImageView.h"
#include "Settings.h"

#include <QApplication>
#include <QButtonGroup>

#include <cmath>

BrushContextView::BrushContextView(QWidget *parent) : ContextViewBase(parent), m_modeGroup(new QButtonGroup(this))
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    const QString images = contextfields::imagesFolder();
    btnBrushAdd->setIcon(QIcon(images + QStringLiteral("region-brush-add.svg")));
    btnBrushErase->setIcon(QIcon(images + QStringLiteral("region-eraser.svg")));
    btnBrushAdd->setAccessibleName(btnBrushAdd->toolTip());
    btnBrushErase->setAccessibleName(btnBrushErase->toolTip());
    m_modeGroup->setExclusive(true);
    // The button ids are the paint mode values, so update() can find the button from the region's
    // mode and setBrushMode gets the mode back as the id.
    m_modeGroup->addButton(btnBrushAdd, CBrushRegion::Normal);
    m_modeGroup->addButton(btnBrushErase, CBrushRegion::Eraser);

    // The sliders keep tracking, so every step of a drag is the brush for the next stroke.
    connect(sldrSize, &QSlider::valueChanged, this, &BrushContextView::sizeAction);
    connect(txtSize, &QLineEdit::editingFinished, this, &BrushContextView::sizeAction);
    connect(sldrIntensity, &QSlider::valueChanged, this, &BrushContextView::intensityAction);
    connect(txtIntensity, &QLineEdit::editingFinished, this, &BrushContextView::intensityAction);
    connect(chkStrokes, &QCheckBox::toggled, this, &BrushContextView::showStrokes);
    connect(clrBrush, &CColorWell::colorChanged, this, &BrushContextView::setBrushColor);
    connect(m_modeGroup, &QButtonGroup::idClicked, this, &BrushContextView::setBrushMode);
    connect(comboBlend, &QComboBox::currentIndexChanged, this, &BrushContextView::blendingChanged);
}

void BrushContextView::update(ILayer *layer)
{
    auto *brush = regionOfKind<CBrushRegion>(layer);
    if (!brush) {
        forget();
        return;
    }
    rememberRegion(brush);
    // Without the block, filling one control would call its slot and write to the live region
    // while the others still show old values.
    blockControlSignals(true);
    sldrSize->setValue(brush->brushSize());
    showSize(brush->brushSize());
    const double percent = brush->intensity() * 100.0;
    // The slider holds whole percents and the field the finer value: an intensity of 0.125 puts
    // the slider at 12 and the text at "12.5".
    sldrIntensity->setValue(int(std::trunc(percent)));
    txtIntensity->setText(QString::number(percent, 'g', 6));
    clrBrush->setColor(brush->brushColor());
    chkStrokes->setChecked(brush->doesShowStrokes());
    if (QAbstractButton *mode = m_modeGroup->button(brush->paintMode()))
        mode->setChecked(true);
    // The blend mode's number serves as the combo box row, so the order of the rows must follow
    // the enum.
    comboBlend->setCurrentIndex(int(brush->blendMode()));
    blockControlSignals(false);
}

// The mode buttons are silenced through their group, since the slot listens to the group. Passing
// false unblocks every control whatever its state was before, so calls do not nest.
void BrushContextView::blockControlSignals(bool bBlock)
{
    for (QObject *control : std::initializer_list<QObject *>{sldrSize, txtSize, sldrIntensity, txtIntensity, clrBrush,
                                                            chkStrokes, m_modeGroup, comboBlend})
        control->blockSignals(bBlock);
}

// The value comes from whichever control sent the signal, so this works only as a slot of the
// slider or the field; without a brush or a value nothing changes.
void BrushContextView::sizeAction()
{
    SettingsLayer *layer = nullptr;
    CBrushRegion *brush = liveRegion<CBrushRegion>(layer);
    std::optional<int> size = contextfields::sentValue(sender(), sldrSize, txtSize);
    if (!brush || !size)
        return;
    brush->setBrushSize(*size);
    // The region keeps the size within its range; the field shows the size the brush has.
    showSize(brush->brushSize());
}

// Puts back the earlier blocking instead of clearing it, because update() calls this while all
// controls are blocked and must stay so.
void BrushContextView::showSize(int size)
{
    const bool blocked = txtSize->blockSignals(true);
    txtSize->setText(QString::number(size));
    txtSize->blockSignals(blocked);
}

void BrushContextView::intensityAction()
{
    SettingsLayer *layer = nullptr;
    CBrushRegion *brush = liveRegion<CBrushRegion>(layer);
    std::optional<int> percent = contextfields::sentValue(sender(), sldrIntensity, txtIntensity);
    if (!brush || !percent)
        return;
    // Percent becomes a fraction: 40 is stored as 0.4.
    brush->setIntensity(*percent * 0.01);
}

void BrushContextView::showStrokes(bool b)
{
    SettingsLayer *layer = nullptr;
    CBrushRegion *brush = liveRegion<CBrushRegion>(layer);
    if (!brush)
        return;
    brush->setShowStrokes(b);
    // The strokes are drawn by the viewer's items, so the image views paint the region again.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *view = qobject_cast<MultiImageView *>(widget))
            view->guiSettingsChanged();
}

void BrushContextView::setBrushColor(QColor clr)
{
    SettingsLayer *layer = nullptr;
    if (CBrushRegion *brush = liveRegion<CBrushRegion>(layer))
        brush->setBrushColor(clr);
}

// Any id other than the eraser's selects normal painting.
void BrushContextView::setBrushMode(int n)
{
    SettingsLayer *layer = nullptr;
    if (CBrushRegion *brush = liveRegion<CBrushRegion>(layer))
        brush->setPaintMode(n == CBrushRegion::Eraser ? CBrushRegion::Eraser : CBrushRegion::Normal);
}

// The new mode goes on the copy and not on the live region, so that postRegion can deliver it as
// one change. Row 1 is subtractive; every other index, including the -1 of an empty choice, is
// additive.
void BrushContextView::blendingChanged(int n)
{
    SettingsLayer *layer = nullptr;
    CBrushRegion *live = liveRegion<CBrushRegion>(layer);
    if (!live)
        return;
    CONTEXT_VIEW_COPY(CBrushRegion, pBrush, live);
    pBrush->setBlendMode(n == 1 ? SettingsRegion::Subtractive : SettingsRegion::Additive);
    postRegion(layer, pBrush, tr("Change Blending Mode"));
}
