// The curves editor's life: following the hot version and its histogram, the channel and
// histogram choices, the mouse and keyboard, and the point pickers.

#include "CurvesWidget.h"

#include "CIconButton.h"
#include "Commander.h"
#include "CursorMode.h"
#include "CustomWidgetFactory.h"
#include "Globals.h"
#include "HistogramAsset.h"
#include "LumoraStyle.h"
#include "OptionIds.h"
#include "PipeFilter.h"
#include "ImagePipeline.h"
#include "Pipes.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>

#include <cmath>

namespace {

// Takes the hot version in and turns mouse and key input into edits of its curves. A version
// arrives through hotnessChangedAWhileAgo, which registers its settings and a new histogram with
// the asset system; assetComplete and assetChanged then redraw as these finish or change. An edit
// reads a fresh CurveSet from the current layer, alters that copy and hands it to commit, so
// between events the handlers carry over just the channel, the selected point and the drag target.
// m_dragPoint leads a gesture from press to release: above 0 it is a point number, below 0 a level
// handle, and 0 means that nothing is held.
const bool kCurvesWidgetRegistered = [] {
    // Registration is a side effect of initialising this constant; the value true carries no
    // information.
    CustomWidgetFactory::registerMaker(QStringLiteral("CurvesWidget"),
                                       [](QWidget *parent) { return new CurvesWidget(parent); });
    return true;
}();

// setType writes "Before" or "After" under this key and the first showEvent reads it back, so the
// two must keep the same spelling.
const QString kHistogramTypeKey = QStringLiteral("LastRun/Tools/Color/Curves/HistogramType");
const QString kDeveloperKey = QStringLiteral("NoRodiveraWishes");
constexpr int kDeveloperOn = 731;
constexpr int kHistogramMip = 4;
constexpr int kCurvesPriority = 200000;
// How near (in curve units, inclusive) a press must come to a point to take it.
constexpr int kHitRange = 5120;
// Half the width of a level handle's hit area, in pixels.
constexpr int kHandleReach = 7;

// Null as long as there are no globals, so callers test the result before they read or write a
// setting.
QSettings *store()
{
    return globals ? globals->appSettings() : nullptr;
}

int curvesStepOf(const ImagePipeline &pipe)
{
    const PipeFilter *filter = pipe.filter(QStringLiteral("Curves"));
    return filter ? filter->step() : pipe.lastStep();
}

} // namespace

// The m_edit property still has its default here, since a form can set it only after construction.
// Whatever depends on it waits for the first showEvent.
CurvesWidget::CurvesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    LumoraStyle::Style::instance()->applyTo(this);
    // Makes move events arrive without a button held as well; mouseMoveEvent drops those by
    // testing m_dragPoint.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // Left, Right and Delete edit the points, so the plot takes the keyboard like any control.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Tone curves"));
    // Looked up once and kept for the widget's life; the histogram steps for "before" and "after"
    // are both derived from it.
    m_curvesStep = curvesStepOf(Pipe::instance());
    m_histogramImage = QImage(kImageSize, kImageSize, QImage::Format_ARGB32);
    // Zero is fully transparent in ARGB32, so a paint before the first drawing finds defined
    // pixels instead of uninitialised memory.
    m_histogramImage.fill(0);
    m_curvesImage = QImage(kImageSize, kImageSize, QImage::Format_ARGB32);
    m_curvesImage.fill(0);
    // The two signals split a change of version: the first lets go of the old one, the second
    // takes up the new one.
    connect(Commander::the(), &Commander::hotnessChanged, this, &CurvesWidget::hotnessChanged);
    connect(Commander::the(), &Commander::hotnessChangedAWhileAgo, this, &CurvesWidget::hotnessChangedAWhileAgo);
    setBasePriority(kCurvesPriority);
}

CurvesWidget::~CurvesWidget()
{
    // The version and the histogram are set together in hotnessChangedAWhileAgo, so a version that
    // is not null implies a histogram to remove too.
    if (!m_version.isNull()) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
        removeAsset(BaseAssetPtr(m_histogram.get()));
    }
    if (!m_autoContrastHistogram.isNull())
        removeAsset(m_autoContrastHistogram);
}

// Does nothing for a passive preview, whose type therefore stays as showEvent set it. In the
// editor the choice is also stored for the next run, except linear, for which the stored setting
// has no word.
void CurvesWidget::setType(CurvesType type)
{
    if (!m_edit)
        return;
    m_type = type;
    if (type == linear)
        return;
    if (QSettings *settings = store())
        settings->setValue(kHistogramTypeKey, type == before ? QStringLiteral("Before") : QStringLiteral("After"));
}

QSize CurvesWidget::sizeHint() const
{
    return (m_type == linear || m_edit) ? QSize(224, 224) : QSize(92, 92);
}

QSize CurvesWidget::minimumSizeHint() const
{
    return QSize(100, 100);
}

// Null in three cases: no version, a version without a settings asset, or an asset that is not
// valid yet. The methods here ask again for each use instead of keeping the pointer, because the
// version can change between events.
Settings *CurvesWidget::readySettings() const
{
    if (m_version.isNull())
        return nullptr;
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    return (!settings.isNull() && settings->valid()) ? settings->settings() : nullptr;
}

// A null result has two meanings that hasLayer tells apart: no current layer at all, or a layer
// without options. The first forbids editing, the second reads as the factory curves.
const OptionList *CurvesWidget::currentOptions(bool *hasLayer) const
{
    Settings *settings = readySettings();
    const SettingsLayer *layer = settings ? settings->layerByID(settings->currentLayer()) : nullptr;
    if (hasLayer)
        *hasLayer = layer != nullptr;
    return layer ? layer->options() : nullptr;
}

// Tests the layer and not the list, so a layer that holds no options yet can still receive its
// first curve edit.
std::optional<curves::CurveSet> CurvesWidget::editableCurves() const
{
    bool hasLayer = false;
    const OptionList *options = currentOptions(&hasLayer);
    if (!hasLayer)
        return std::nullopt;
    return curves::CurveSet::read(options);
}

curves::CurveSet CurvesWidget::shownCurves() const
{
    return curves::CurveSet::read(currentOptions());
}

void CurvesWidget::showEvent(QShowEvent *event)
{
    // The setup runs on the first show alone; showing the form again must not reset the channel or
    // add a second copy button.
    if (!m_shown) {
        if (m_edit) {
            setCursor(Qt::CrossCursor);
            m_channel = 0;
            if (auto *mode = sibling<QComboBox>("mode_combobox")) {
                // Blocked so that setting the index emits no change signal that could run a slot
                // in the middle of this setup.
                const QSignalBlocker blocker(mode);
                mode->setCurrentIndex(0);
            }
            // The form lists "After" then "Before": the stored choice picks its entry and the source.
            QSettings *settings = store();
            const QString stored =
                settings ? settings->value(kHistogramTypeKey, QStringLiteral("After")).toString() : QStringLiteral("After");
            // A missing or unknown stored value counts as "After", since the comparison is with
            // "Before" alone.
            const bool isBefore = stored == QLatin1String("Before");
            if (auto *type = sibling<QComboBox>("histogramType_combo")) {
                const QSignalBlocker blocker(type);
                type->setCurrentIndex(isBefore ? 1 : 0);
            }
            // Assigned directly and not through setType, which would write the value just read
            // back to the settings. It has to be settled before the hot version is taken up below,
            // because the histogram's step is chosen from it.
            m_type = isBefore ? before : after;
            // A settings pointer can only have come from globals, so the use of globals inside
            // this block needs no test of its own.
            if (settings && settings->value(kDeveloperKey, 0).toInt() == kDeveloperOn) {
                if (auto *row = sibling<QHBoxLayout>("horizontalLayout"); row && row->parentWidget()) {
                    auto *copy = new CIconButton(row->parentWidget());
                    copy->setObjectName(QStringLiteral("copyCurves_button"));
                    copy->setIconFile(QString(globals->getSystemHome()) + QStringLiteral("/images/copy.png"));
                    copy->setToolTip(tr("Copy the RGB curve"));
                    row->addWidget(copy, 0);
                    connect(copy, &QAbstractButton::clicked, this, &CurvesWidget::copyCurvesToClipboard);
                }
            }
        } else {
            m_channel = 0;
            m_type = after;
        }
        m_shown = true;
        // A form made after the hot version was chosen takes it up at once.
        if (m_version.isNull() && !Commander::the()->hotness().isNull())
            hotnessChangedAWhileAgo(Commander::the()->hotness());
        drawCurves();
        redrawBackground();
    }
    QWidget::showEvent(event);
}

// Passes a null version on, which drops the old version and its assets at once. The settings and
// the histogram of the new one are not requested until the later signal brings it.
void CurvesWidget::hotnessChanged(AssetPtr<VersionAsset>)
{
    hotnessChangedAWhileAgo(AssetPtr<VersionAsset>());
}

void CurvesWidget::hotnessChangedAWhileAgo(AssetPtr<VersionAsset> newhot)
{
    // Covers null against null as well, so a second notice without a version redraws nothing.
    if (newhot.get() == m_version.get())
        return;
    // The old assets are removed while m_version still names the old version, because its settings
    // asset is asked from it here.
    if (!m_version.isNull()) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
        removeAsset(BaseAssetPtr(m_histogram.get()));
    }
    // A pending automatic contrast belongs to the old version. Kept, it would complete later and
    // write that version's levels into the new one.
    if (!m_autoContrastHistogram.isNull()) {
        removeAsset(m_autoContrastHistogram);
        m_autoContrastHistogram = BaseAssetPtr();
    }
    m_histogram = AssetPtr<HistogramAsset>();
    // Cleared so that the bars of the old version are not taken for those of the new one while its
    // count is under way.
    m_hasHistogramData = false;
    if (!newhot.isNull()) {
        // The version is added but not started: it is registered for its change notices, whereas
        // the settings and the histogram are also asked to compute.
        addAsset(BaseAssetPtr(newhot.get()), 0);
        if (const AssetPtr<SettingsAsset> settings = newhot->settingsAsset(); !settings.isNull()) {
            addAsset(BaseAssetPtr(settings.get()), 0);
            startAsset(BaseAssetPtr(settings.get()));
        }
        // The output of the step before the curves is what "before" shows. With the curves at step
        // 7, after counts step 7, and before and linear count step 6.
        m_histogram = AssetPtr<HistogramAsset>(
            new HistogramAsset(newhot, m_type == after ? m_curvesStep : m_curvesStep - 1, kHistogramMip));
        addAsset(BaseAssetPtr(m_histogram.get()), 0);
        startAsset(BaseAssetPtr(m_histogram.get()));
    }
    // Set after the old assets are gone and before modeChanged, drawCurves and status.
    m_version = newhot;
    redrawBackground();
    // Returns an editor to the RGB channel but does nothing in a passive preview, so the drawing
    // calls that follow are still needed for the preview.
    modeChanged(0);
    drawCurves();
    status(true);
    update();
}

void CurvesWidget::assetComplete(const BaseAssetPtr &asset, int)
{
    // Tested ahead of the version, since finishAutoContrast copes with a missing version itself.
    // It also clears the pointer, so one request is finished once.
    if (!m_autoContrastHistogram.isNull() && asset.asset() == m_autoContrastHistogram.asset()) {
        finishAutoContrast();
        return;
    }
    if (m_version.isNull())
        return;
    if (!m_histogram.isNull() && asset.asset() == m_histogram.get()) {
        // Whatever the run's outcome, the data it left is what there is to show.
        showHistogram(m_histogram->data());
        return;
    }
    // The settings have come: the factory curves drawn meanwhile give way to the layer's.
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    if (!settings.isNull() && asset.asset() == settings.get()) {
        drawCurves();
        status(true);
        update();
    }
}

void CurvesWidget::assetChanged(const BaseAssetPtr &asset)
{
    if (m_version.isNull())
        return;
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    // Notices from the histogram stop here. Let through, one would invalidate and restart the very
    // count it came from.
    if (asset.asset() != m_version.get() && (settings.isNull() || asset.asset() != settings.get()))
        return;
    if (!m_histogram.isNull()) {
        // A count under way starts over by itself; the one that completes shows the new curves.
        m_histogram->invalidate();
        startAsset(BaseAssetPtr(m_histogram.get()));
    }
    drawCurves();
    update();
    status(true);
}

// Entry 1 of the form's list is "Before"; other indexes count as "After".
void CurvesWidget::changeHistogramType(int index)
{
    const bool isBefore = index == 1;
    setType(isBefore ? before : after);
    if (m_histogram.isNull())
        return;
    // The same asset is moved to the other step instead of being replaced, so its registration
    // stays. Whether it is valid afterwards decides between showing its data now and waiting for
    // assetComplete.
    m_histogram->setStep(isBefore ? m_curvesStep - 1 : m_curvesStep);
    if (m_histogram->valid()) {
        showHistogram(m_histogram->data());
    } else {
        // The bars of the other source follow when its count completes.
        startAsset(BaseAssetPtr(m_histogram.get()));
        update();
    }
}

// A channel out of range is pulled to the nearest one: -1 becomes 0 and 9 becomes 3. The combo box
// is set as well, since the call can come from code such as hotnessChangedAWhileAgo and not from
// the box.
void CurvesWidget::modeChanged(int channel)
{
    if (!m_edit)
        return;
    m_channel = std::clamp(channel, 0, curves::kChannels - 1);
    if (auto *mode = sibling<QComboBox>("mode_combobox")) {
        const QSignalBlocker blocker(mode);
        mode->setCurrentIndex(m_channel);
    }
    if (!m_version.isNull() && !m_histogram.isNull()) {
        if (m_histogram->valid())
            showHistogram(m_histogram->data());
        else
            startAsset(BaseAssetPtr(m_histogram.get()));
    }
    if (m_hasHistogramData)
        redrawBackground();
    drawCurves();
    status(true);
    update();
}

// The y axis is turned over, as pixels grow downwards and curve values upwards. In a widget 224
// wide and high the plot spans 204 pixels, so x = 112 gives 102 * 65536 / 204 = 32768, y = 214
// gives 0 and y = 10 gives 65536. Positions outside the plot give values below 0 or above 65536,
// which callers have to clamp or map.
QPoint CurvesWidget::plotValue(const QPointF &position) const
{
    const double w = width() - 2 * kMargin;
    const double h = height() - 2 * kMargin;
    const int x = int(std::trunc((position.x() - kMargin) * 65536.0 / w));
    const int y = int(std::trunc((kMargin + h - position.y()) * 65536.0 / h));
    return QPoint(x, y);
}

void CurvesWidget::mousePressEvent(QMouseEvent *event)
{
    if (m_version.isNull() || !m_edit)
        return;
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    std::optional<curves::CurveSet> editable = editableCurves();
    if (!editable) {
        // The settings are not there yet, or name no layer: nothing shown can be edited.
        event->accept();
        return;
    }
    curves::CurveSet &set = *editable;
    const int c = m_channel;
    const int w = width() - 2 * kMargin;
    const int h = height() - 2 * kMargin;
    const QPointF at = event->position();
    const QPoint plot = plotValue(at);
    // Strictly inside the plot a press takes or adds a point; from the border outwards it can only
    // take a level handle.
    if (at.x() > kMargin && at.x() < w + kMargin && at.y() > kMargin && at.y() < h + kMargin) {
        // Points are stored in curve values behind the levels, so the mouse goes through the same
        // levels before it is compared or stored. With an input low of 16384, a press at plot
        // value 10000 lies below the range and counts as x = 0.
        const int x = curves::mapThroughLevels(plot.x(), set.inLow.get(0, c), set.inHigh.get(0, c));
        const int y = curves::mapThroughLevels(plot.y(), set.outLow.get(0, c), set.outHigh.get(0, c));
        // The count comes out of stored options, while there are cells for 20 points only; the
        // clamp keeps the loops inside them.
        const int n = std::clamp(set.points(c), 0, curves::kMaxPoints);
        // Counted from 1 so that 0 can mean no hit. The loop does not stop at the first match, so
        // of two points in reach the later one is taken.
        int hit = 0;
        for (int i = 1; i <= n; ++i) {
            const QPoint p = set.point(i - 1, c);
            if (std::abs(x - p.x()) <= kHitRange && std::abs(y - p.y()) <= kHitRange)
                hit = i;
        }
        if (hit) {
            // Taking a point changes no setting; a commit follows only when the mouse moves.
            m_dragPoint = hit;
            m_selectedPoint = hit;
        } else {
            // Index of the last point left of the press. It stays -1 at or before the first point,
            // and then no point is added.
            int left = -1;
            for (int j = 0; j < n; ++j)
                if (set.x.get(j, c) < x)
                    left = j;
            if (left >= 0 && n < curves::kMaxPoints) {
                // Runs from the end down so that no cell is overwritten before it has been copied.
                // As n is below 20, the highest cell written is index 19.
                for (int k = n - 1; k > left; --k)
                    set.setPoint(k + 1, c, set.x.get(k, c), set.y.get(k, c));
                set.setPoint(left + 1, c, x, y);
                set.count.set(0, c, static_cast<unsigned short>(n + 1));
                // The count goes along with the coordinates, since without it the layer would not
                // know of the added point.
                commit(set, {optionid::curves_m_cx, optionid::curves_m_cy, optionid::curves_m_cn}, tr("Curve Point"), true, true);
                // The new point has index left + 1 and so number left + 2. For points at x 0 and
                // 65535, a press at 32768 gives left = 0 and point 2. Holding it as the drag
                // target lets the same press go on as a drag.
                m_dragPoint = m_selectedPoint = left + 2;
            }
        }
    } else {
        // Dividing by 65536 keeps a level of 65535 just inside the plot: with w = 204 it lands on
        // pixel 213, and 32768 on pixel 112.
        const auto handleX = [w](double fraction) { return int(float(kMargin) + float(fraction) * float(w)); };
        const auto handleY = [h](double fraction) { return int(float(kMargin + h) - float(fraction) * float(h)); };
        const std::pair<int, int> inputs[] = {
            {kInputLow, handleX(float(set.inLow.get(0, c)) / 65536.0f)},
            {kInputHigh, handleX(float(set.inHigh.get(0, c)) / 65536.0f)},
            {kGammaHandle, handleX(std::pow(0.5f, float(set.gamma.get(0, c))))},
        };
        // The first match wins, so where handles overlap the order is input low, input high,
        // gamma. The gamma handle stands at 0.5 to the power gamma: the middle for 1, a quarter of
        // the width for 2.
        for (const auto &[target, px] : inputs)
            if (at.x() > px - kHandleReach && at.x() < px + kHandleReach && at.y() > kMargin + h) {
                m_dragPoint = target;
                break;
            }
        const std::pair<int, int> outputs[] = {
            {kOutputLow, handleY(float(set.outLow.get(0, c)) / 65536.0f)},
            {kOutputHigh, handleY(float(set.outHigh.get(0, c)) / 65536.0f)},
        };
        // Runs even if an input handle matched, and wins in the lower left corner. In a widget of
        // 224 by 224 with both lows at 0, a press at (5, 216) is in reach of both handles and
        // takes output low.
        for (const auto &[target, py] : outputs)
            if (at.y() > py - kHandleReach && at.y() < py + kHandleReach && at.x() > 0 && at.x() < kMargin) {
                m_dragPoint = target;
                break;
            }
    }
    event->accept();
    drawCurves();
    repaint();
    status(true);
}

void CurvesWidget::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_dragPoint == 0 || m_version.isNull())
        return;
    // Read anew for each move, because the previous move has already changed the layer through
    // commit.
    std::optional<curves::CurveSet> editable = editableCurves();
    if (!editable)
        return;
    curves::CurveSet &set = *editable;
    const int c = m_channel;
    const QPoint plot = plotValue(event->position());
    if (m_dragPoint < 0) {
        // plotValue can return 65536 or a negative number, and the cast to unsigned short would
        // wrap 65536 to 0.
        const int x = std::clamp(plot.x(), 0, curves::kTop);
        const int y = std::clamp(plot.y(), 0, curves::kTop);
        int id = 0;
        switch (m_dragPoint) {
        case kInputLow: set.inLow.set(0, c, static_cast<unsigned short>(x)); id = optionid::curves_m_ilo; break;
        case kInputHigh: set.inHigh.set(0, c, static_cast<unsigned short>(x)); id = optionid::curves_m_ihi; break;
        case kOutputLow: set.outLow.set(0, c, static_cast<unsigned short>(y)); id = optionid::curves_m_olo; break;
        case kOutputHigh: set.outHigh.set(0, c, static_cast<unsigned short>(y)); id = optionid::curves_m_ohi; break;
        case kGammaHandle: {
            // The handle stops one unit inside the plot, where the gamma stays finite.
            const float fraction = float(std::clamp(x, 1, curves::kTop)) / 65536.0f;
            // The inverse of the handle position in mousePressEvent: a fraction of 0.25 gives
            // log(0.25) / log(0.5) = 2. At the lowest allowed x of 1 the gamma reaches 16.
            set.gamma.set(0, c, double(float(std::log(fraction) / std::log(0.5f))));
            id = optionid::curves_m_imid;
            break;
        }
        default: return;
        }
        // Just the option of the dragged handle is written, so the others stay as the layer has
        // them.
        commit(set, {id}, tr("Curve Point"), true, true);
    } else {
        const int x = curves::mapThroughLevels(plot.x(), set.inLow.get(0, c), set.inHigh.get(0, c));
        const int y = curves::mapThroughLevels(plot.y(), set.outLow.get(0, c), set.outHigh.get(0, c));
        const int n = std::clamp(set.points(c), 0, curves::kMaxPoints);
        // The curve may have lost points since the press, for example through the Delete key, so
        // the held number is limited to those left.
        int k = std::min(m_dragPoint, n);
        if (k < 1)
            return;
        // Two knots at one x would make the spline meaningless: that move is skipped.
        if ((k < n && set.x.get(k, c) == x) || (k > 1 && set.x.get(k - 2, c) == x))
            return;
        // Keeps x increasing when the point passes its right neighbour: the neighbour moves down
        // one cell and the drag goes on under the next number. From x 0, 20000, 40000, dragging
        // point 2 to 50000 leaves 0, 40000, 50000 with point 3 held.
        if (k < n && set.x.get(k, c) < x) {
            set.setPoint(k - 1, c, set.x.get(k, c), set.y.get(k, c));
            ++k;
        }
        // The mirror case on the left: the neighbour moves up one cell and the held number drops
        // by one.
        if (k > 1 && set.x.get(k - 2, c) > x) {
            set.setPoint(k - 1, c, set.x.get(k - 2, c), set.y.get(k - 2, c));
            --k;
        }
        set.setPoint(k - 1, c, x, y);
        m_dragPoint = k;
        m_selectedPoint = k;
        // Moving or swapping points leaves their number unchanged, so the count is not written.
        commit(set, {optionid::curves_m_cx, optionid::curves_m_cy}, tr("Curve Point"), true, true);
    }
    status(true);
    repaint();
}

void CurvesWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Nothing is left to commit, since each move has already stored its own change.
    m_dragPoint = 0;
    event->accept();
    status(true);
}

void CurvesWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is neither a press nor an addition.
    event->accept();
}

void CurvesWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepting stops Qt from passing the event on to the parent widget.
    event->accept();
}

// The selection is the widget's own state and not a setting, so it is redrawn here without a
// commit.
void CurvesWidget::selectPoint(int point)
{
    m_selectedPoint = point;
    drawCurves();
    status(true);
    update();
}

void CurvesWidget::keyPressEvent(QKeyEvent *event)
{
    if (!m_edit || m_version.isNull()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // At least 1 even for a channel without points, because std::clamp below needs an upper bound
    // that is not under its lower one.
    const int n = std::clamp(shownCurves().points(m_channel), 1, curves::kMaxPoints);
    switch (event->key()) {
    case Qt::Key_Left:
        // With nothing selected, Left picks point 1. A selection past the end is brought back: 9
        // on a curve of 5 points becomes 5.
        selectPoint(m_selectedPoint <= 1 ? 1 : std::min(m_selectedPoint - 1, n));
        break;
    case Qt::Key_Right:
        selectPoint(std::clamp(m_selectedPoint + 1, 1, n));
        break;
    case Qt::Key_Delete:
        // Checks for itself whether a point may go; the key counts as handled either way.
        buttonDeletePoint();
        break;
    default:
        // Other keys go to the base class and skip the accept below, so that they can still reach
        // the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The three picker buttons differ only in the mode number they pass. The focus goes to the window
// before the mode is requested, which takes it off the button that was clicked.
void CurvesWidget::requestPickerMode(int mode)
{
    m_cursorMode = mode;
    if (QWidget *top = window())
        top->setFocus(Qt::OtherFocusReason);
    CursorMode::request(m_cursorMode, true);
}

void CurvesWidget::buttonClickWhite()
{
    requestPickerMode(100);
}

void CurvesWidget::buttonClickGrey()
{
    requestPickerMode(101);
}

void CurvesWidget::buttonClickBlack()
{
    requestPickerMode(102);
}

void CurvesWidget::curvesDropper()
{
    // Works only as the slot of a QAction's signal, because the mode is read from the sending
    // action's data; called in another way it does nothing. Unlike the picker buttons it leaves
    // the focus alone.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    m_cursorMode = action->data().toInt();
    CursorMode::request(m_cursorMode, true);
}
