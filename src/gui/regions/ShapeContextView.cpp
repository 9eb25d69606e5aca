/*
 * Shows a shape's feather and blend mode and turns edits into changed copies that are posted for
 * the layer. update() fills the controls with their signals blocked, so showing a shape is not
 * taken for an edit. The edit slots fetch the live region anew each time and stop when there is
 * none. The slider's upper end comes from a quadratic equation for the growing box.
 */
#include "ShapeContextView.h"

#include "CRegionManager.h"
#include "ContextViewFields.h"
#include "ImageMasterAsset.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "Roots3And4.h"
#include "Settings.h"
#include "ShapeRegion.h"
#include "VersionAsset.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest box area a shape may have, whatever the image (the shape items refuse larger).
constexpr double kMaxBoxArea = 40000000.0;

} // namespace

ShapeContextView::ShapeContextView(QWidget *parent) : ContextViewBase(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // Every stored feather rebuilds the shape's mask: only a released slider stores.
    sldrSize->setTracking(false);
    sldrSize->setMinimumWidth(100);
    // The slider and the text field share one slot, which tells them apart by sender(). While the
    // slider is dragged only sizeSliderMoved() runs; its setText() does not emit editingFinished,
    // so nothing is stored.
    connect(sldrSize, &QSlider::valueChanged, this, &ShapeContextView::sizeAction);
    connect(sldrSize, &QSlider::sliderMoved, this, &ShapeContextView::sizeSliderMoved);
    connect(txtSize, &QLineEdit::editingFinished, this, &ShapeContextView::sizeAction);
    connect(comboBlend, &QComboBox::currentIndexChanged, this, &ShapeContextView::blendingChanged);
}

// Example: a 100 x 50 box on a 100 x 100 image gives B = 30000 and g² + 150 g - 25000 = 0. The
// larger root is 100, as 200 x 150 = 30000, so a feather of 10 gives 10 + 33.3, cut to 43.
std::optional<int> ShapeContextView::featherMaximum(int feather, QSizeF box, QSize image)
{
    const double w = box.width();
    const double h = box.height();
    // Multiplied as doubles, since three times a large image overflows an int. A 6000 x 4000 image
    // would give 72,000,000 and is lowered to 40,000,000.
    const double B = std::min(3.0 * double(image.width()) * double(image.height()), kMaxBoxArea);
    // The constant term comes first, then the factors of g and g².
    const double coefficients[3] = {w * h - B, w + h, 1.0};
    double roots[2] = {0.0, 0.0};
    const int count = SolveQuadric(coefficients, roots);
    if (count == 0)
        return std::nullopt;
    const double g = count == 1 ? roots[0] : std::max(roots[0], roots[1]);
    // A box that already reaches B has no positive root and ends here. Written as a negated
    // comparison, the test also turns away NaN.
    if (!(g > 0.0))
        return std::nullopt;
    return int(std::trunc(double(feather) + g / 3.0));
}

void ShapeContextView::update(ILayer *layer)
{
    CShapeRegion *shape = regionOfKind<CShapeRegion>(layer);
    if (!shape) {
        forget();
        return;
    }
    // A clone or heal shape takes the source's pixels, so blending means nothing there.
    const bool clone = dynamic_cast<ICloneRegion *>(shape) != nullptr;
    lblBlend->setVisible(!clone);
    comboBlend->setVisible(!clone);
    rememberRegion(shape);

    const QSizeF box = QRectF(shape->boundingRect()).size();
    QSize image;
    // If any of these is missing, image stays at QSize's default of -1 x -1. B is then 3, so a box
    // of 3 px² or more gives no maximum and the slider keeps its old one.
    if (CRegionManager *manager = regionManager())
        if (AssetPtr<VersionAsset> version = manager->version(); !version.isNull())
            if (const AssetPtr<ImageMasterAsset> master = version->imageMaster(); !master.isNull())
                image = master->mipSize(0);
    const int feather = shape->getFeatherRadius();
    // Blocked before the maximum is set, because lowering the maximum can change the slider's
    // value and would otherwise store a feather.
    blockControlSignals(true);
    if (const std::optional<int> maximum = featherMaximum(feather, box, image))
        sldrSize->setMaximum(*maximum);
    // Set after the maximum, since a slider clamps its value to its range. If the kept maximum is
    // below the feather, the slider stops there while the text field shows the true number.
    sldrSize->setValue(feather);
    txtSize->setText(QString::number(feather));
    comboBlend->setCurrentIndex(int(shape->blendMode()));
    blockControlSignals(false);
}

void ShapeContextView::blockControlSignals(bool bBlock)
{
    // Blocking does not nest: a single call with false unblocks the controls, however often they
    // were blocked.
    for (QObject *control : std::initializer_list<QObject *>{sldrSize, txtSize, comboBlend})
        control->blockSignals(bBlock);
}

void ShapeContextView::sizeSliderMoved(int v)
{
    txtSize->setText(QString::number(v));
}

void ShapeContextView::sizeAction()
{
    SettingsLayer *layer = nullptr;
    CShapeRegion *live = liveRegion<CShapeRegion>(layer);
    // sender() is null when the slot is called directly, and then there is no control to read the
    // value from.
    if (!live || !sender())
        return;
    const std::optional<int> radius = contextfields::sentValue(sender(), sldrSize, txtSize);
    if (!radius)
        return;
    CONTEXT_VIEW_COPY(CShapeRegion, pShape, live);
    pShape->setFeatherRadius(*radius);
    postRegion(layer, pShape, tr("Resize Feather"));
}

void ShapeContextView::blendingChanged(int n)
{
    SettingsLayer *layer = nullptr;
    CShapeRegion *live = liveRegion<CShapeRegion>(layer);
    if (!live)
        return;
    CONTEXT_VIEW_COPY(CShapeRegion, pShape, live);
    // Index 1 is subtractive; any other, including the -1 of a combo box with no selection, is
    // additive.
    pShape->setBlendMode(n == 1 ? SettingsRegion::Subtractive : SettingsRegion::Additive);
    postRegion(layer, pShape, tr("Change Blending Mode"));
}
