// The curves editor's changes: the one way every edit reaches the hot version (a settings change
// of its current layer on the command stack), typed point values, deletion, the resets, the
// clipboard text and automatic contrast.

#include "CurvesWidget.h"

#include "CGammaLut.h"
#include "Commander.h"
#include "HistogramAsset.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "VersionAsset.h"
#include "Zezurude.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSpinBox>
#include <QtDebug>

namespace {

// Builds the settings changes behind the editor's operations and pushes them through commit. An
// operation reads the current layer's curves into a copy, alters cells there and names the options
// to be written; commit wraps those in a change for that one layer and redraws. Automatic contrast
// runs in two halves, since its histogram may still have to be counted: autoContrast requests it
// and finishAutoContrast applies it, with m_autoContrastHistogram as the link between them. The
// selected point counts from 1, with 0 for none, so its cell is one lower.
constexpr double kMessageSeconds = 2.0;

// Takes the option's name instead of an id constant and looks the id up in the list at each call.
void markChanged(OptionList &list, const char *name)
{
    list.setBool(list.idFromName(QLatin1String(name), 0), 0, true, false);
}

} // namespace

void CurvesWidget::commit(const curves::CurveSet &set, std::initializer_list<int> ids, const QString &text,
                          bool markers, bool curvesOn)
{
    Settings *settings = readySettings();
    const SettingsLayer *current = settings ? settings->layerByID(settings->currentLayer()) : nullptr;
    // Returns without a message, so an operation that owes the user an explanation has to check
    // for the layer beforehand.
    if (!current)
        return;
    auto *list = new OptionList(true);
    // The named arrays are written whole, all channels included. The set must therefore have been
    // read from the current layer, or the cells an edit did not touch would replace the layer's
    // values.
    set.write(*list, ids);
    if (curvesOn)
        list->setBool(optionid::curveson, 0, true, false);
    if (markers) {
        markChanged(*list, "optionchanged");
        markChanged(*list, "hasSettings");
    }
    QMap<int, SettingsRegion *> noRegions;
    auto *layer = new SettingsLayer(list, noRegions);
    // The new layer holds just the changed options; the id and position taken from the current
    // layer tell which layer they are meant for.
    layer->setLayerID(current->layerID());
    layer->setLayerPos(current->layerPos());
    auto *change = new Settings(false);
    change->setCurrentLayer(current->layerID());
    change->addLayer(layer, -1);
    // The list has gone to the layer, the layer to the change and the change now to the command,
    // so nothing is deleted here.
    Commander::the()->push(new SettingsChangedCmd({m_version->getID()}, change, text, {}));
    // The settings asset applied the change as it was pushed: the curves show it at once, not
    // only when its notice arrives.
    drawCurves();
}

void CurvesWidget::typedValue(const char *control, bool isX, const QString &text)
{
    if (m_version.isNull() || !m_edit)
        return;
    auto *box = sibling<QSpinBox>(control);
    std::optional<curves::CurveSet> editable = editableCurves();
    if (!editable || !box || m_selectedPoint == 0)
        return;
    curves::CurveSet &set = *editable;
    const int c = m_channel;
    const int k = m_selectedPoint - 1;
    // The box counts in steps of 256 curve units: 128 becomes 32768, and 256 would become 65536,
    // which is capped to 65535 to fit 16 bits.
    int value = std::min(std::clamp(box->value(), 0, 256) * 256, curves::kTop);
    if (isX) {
        // Spline knots must increase: a typed x stays one unit inside its neighbours.
        const int n = std::clamp(set.points(c), 0, curves::kMaxPoints);
        if (k > 0 && k < n)
            value = std::max(value, int(set.x.get(k - 1, c)) + 1);
        // With neighbours at 20000 and 30000, a typed 128 (32768) is stored as 29999.
        if (k + 1 < n)
            value = std::min(value, int(set.x.get(k + 1, c)) - 1);
        // The neighbour rule can leave the range, as a left neighbour at 65535 asks for 65536, so
        // the value is clamped before the cast can wrap it.
        set.x.set(k, c, static_cast<unsigned short>(std::clamp(value, 0, curves::kTop)));
    } else {
        set.y.set(k, c, static_cast<unsigned short>(value));
    }
    commit(set, {optionid::curves_m_cx, optionid::curves_m_cy, optionid::curves_m_cn}, text, true, false);
    repaint();
    status(true);
}

void CurvesWidget::inValChanged()
{
    qDebug("CurvesWidget input value changed");
    typedValue("in_edit", true, tr("Set curve point IN value"));
}

void CurvesWidget::outValChanged()
{
    qDebug("CurvesWidget output value changed");
    typedValue("out_edit", false, tr("Set curve point OUT value"));
}

void CurvesWidget::buttonDeletePoint()
{
    std::optional<curves::CurveSet> editable = editableCurves();
    if (m_version.isNull() || !m_edit || !editable)
        return;
    curves::CurveSet &set = *editable;
    const int c = m_channel;
    const int n = std::clamp(set.points(c), 0, curves::kMaxPoints);
    // A curve keeps at least two points. The upper test matters because the selection can outlast
    // a curve that has become shorter.
    if (n <= 2 || m_selectedPoint == 0 || m_selectedPoint > n)
        return;
    // Closes the gap from the left, so each cell is read before it is overwritten. With 5 points
    // and point 2 selected, cells 2 to 4 move to 1 to 3; the old last cell keeps its value but
    // lies outside the new count.
    for (int k = m_selectedPoint - 1; k <= n - 2; ++k)
        set.setPoint(k, c, set.x.get(k + 1, c), set.y.get(k + 1, c));
    set.count.set(0, c, static_cast<unsigned short>(n - 1));
    // Deleting the last point selects the new last one rather than a cell past the curve.
    m_selectedPoint = std::min(m_selectedPoint, n - 1);
    commit(set, {optionid::curves_m_cx, optionid::curves_m_cy, optionid::curves_m_cn}, tr("Delete Curve Point"), true, false);
    repaint();
    status(true);
}

void CurvesWidget::resetChannels(bool all)
{
    if (m_version.isNull())
        return;
    std::optional<curves::CurveSet> editable = editableCurves();
    if (!editable) {
        // The message appears only when the settings are there but name no layer; while they are
        // still loading the click passes silently.
        if (readySettings())
            Commander::the()->showMessage(tr("Invalid layer in reset all curves."), kMessageSeconds, true);
        return;
    }
    curves::CurveSet &set = *editable;
    for (int c = 0; c < curves::kChannels; ++c)
        if (all || c == m_channel)
            set.resetChannel(c);
    // Cleared before commit, whose redraw then shows no point as selected.
    m_selectedPoint = 0;
    // Resetting one channel writes the same eight options, with the other channels' cells going
    // back as they were read. The two markers are set only when all channels are reset.
    commit(set,
           {optionid::curves_m_cx, optionid::curves_m_cy, optionid::curves_m_cn, optionid::curves_m_ihi, optionid::curves_m_ilo,
            optionid::curves_m_ohi, optionid::curves_m_olo, optionid::curves_m_imid},
           tr("Reset Curve"), all, false);
    repaint();
    status(true);
}

void CurvesWidget::buttonReset()
{
    resetChannels(false);
}

void CurvesWidget::buttonResetAll()
{
    resetChannels(true);
}

void CurvesWidget::copyCurvesToClipboard()
{
    bool hasLayer = false;
    const OptionList *options = currentOptions(&hasLayer);
    const CGammaLut *tables = Zezurude::sRgbLut();
    // Without a layer or the table the clipboard keeps its content. A layer without options
    // passes, and gives the factory curve.
    if (m_version.isNull() || !hasLayer || !tables || !tables->deGammaLut())
        return;
    QGuiApplication::clipboard()->setText(curves::clipboardText(curves::CurveSet::read(options), tables->deGammaLut()),
                                          QClipboard::Clipboard);
}

void CurvesWidget::autoContrast()
{
    if (m_version.isNull())
        return;
    if (!m_autoContrastHistogram.isNull())
        return; // one is under way
    const BaseAssetPtr histogram = m_version->autoLevelHistogram();
    // The type is checked before anything is registered, because finishAutoContrast needs the data
    // of a HistogramAsset.
    if (histogram.isNull() || !dynamic_cast<HistogramAsset *>(histogram.asset())) {
        Commander::the()->showMessage(tr("Problem getting version histogram for auto contrast."), kMessageSeconds, true);
        return;
    }
    // The histogram may need the whole pipeline: the change is made when it has been counted.
    m_autoContrastHistogram = histogram;
    // The member is set before the asset is started, since assetComplete recognises the histogram
    // by it.
    addAsset(histogram, 0);
    // A histogram that is already valid is used at once instead of waiting for a completion.
    if (histogram->valid())
        finishAutoContrast();
    else
        startAsset(histogram);
}

void CurvesWidget::finishAutoContrast()
{
    // The member is emptied first, so that whichever return follows, a new request can be made;
    // the local pointer holds the asset until the end.
    const BaseAssetPtr held = std::exchange(m_autoContrastHistogram, BaseAssetPtr());
    removeAsset(held);
    auto *histogram = dynamic_cast<HistogramAsset *>(held.asset());
    const AssetPtr<SettingsAsset> settingsAsset = m_version.isNull() ? AssetPtr<SettingsAsset>() : m_version->settingsAsset();
    // Checked anew, because time may have passed since the request: the count can have failed or
    // the settings can have become invalid.
    if (!histogram || !histogram->valid() || settingsAsset.isNull() || !settingsAsset->valid()) {
        Commander::the()->showMessage(tr("Problem getting version histogram for auto contrast."), kMessageSeconds, true);
        return;
    }
    Settings *settings = settingsAsset->settings();
    const SettingsLayer *main = settings->mainLayer();
    const SettingsLayer *current = settings->currentSettingsLayer();
    if (!main || !current) {
        Commander::the()->showMessage(tr("Invalid layer in auto contrast."), kMessageSeconds, true);
        return;
    }
    if (!main->options() || !current->options()) {
        Commander::the()->showMessage(tr("Settings are invalid auto contrast."), kMessageSeconds, true);
        return;
    }
    // The clip percentages of automatic contrast belong to the main layer.
    bool found = false;
    // The percentages come from the main layer, but the levels found with them go into the current
    // layer, which may be a different one.
    const float shadow = float(main->options()->getDouble(optionid::shadowval, 0, found));
    const float highlight = float(main->options()->getDouble(optionid::highlightval, 0, found));
    const CGammaLut *tables = Zezurude::sRgbLut();
    const curves::ClipLevels levels =
        curves::clipLevels(histogram->data(), shadow, highlight, tables ? tables->gammaLut() : nullptr);
    curves::CurveSet set = curves::CurveSet::read(current->options());
    // Point 0 of channel 0: the levels go to the RGB curve whichever channel the editor shows.
    set.inLow.set(0, 0, static_cast<unsigned short>(levels.low));
    set.inHigh.set(0, 0, static_cast<unsigned short>(levels.high));
    // Just the two input levels are written, so points, gamma and output levels stay as they are.
    commit(set, {optionid::curves_m_ilo, optionid::curves_m_ihi}, tr("Auto Contrast"), true, true);
    status(true);
    repaint();
}
