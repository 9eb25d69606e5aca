/*
 * Brightens, darkens or remaps a tile's samples layer by layer, choosing between a plain gain and
 * a lookup table. For the table form, prerequisites collects the tables ahead of time; runExposure
 * later finds the matching one among the tile's prerequisites, or asks the table source again.
 * runLayer checks the format and enters through runExposureSIMD, which makes the choice. The table
 * source is shared by all filter objects and guarded by one mutex.
 */
#include "ExposureFilter.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExposureKernel.h"
#include "ExposureLutAsset.h"
#include "FilterAssetWait.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "VersionAsset.h"

#include <QDebug>

#include <cmath>
#include <mutex>

namespace {

const struct ExposureRegistration {
    ExposureRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Exposure"), [](bool) -> PipeFilter * { return new ExposureFilter; });
    }
} s_exposureRegistration;

constexpr int kExposureGroup = 0;

// An option counts only when the layer's own list holds it; a NaN counts as set.
bool exposureOptionSet(const OptionList &options, int id, bool isDouble)
{
    if (!options.contains(id, kExposureGroup))
        return false;
    bool found = false;
    // Written as a negated equality so that a NaN, which equals nothing, yields true.
    if (isDouble)
        return !(options.getDouble(id, kExposureGroup, found) == 0.0);
    return options.getInt(id, kExposureGroup, found) != 0;
}

// Returns a reference to the shared source, so callers must hold g_exposureSourceMutex while they
// use it. The local static is built on the first call, which makes it independent of the order in
// which other static objects are set up.
ExposureFilter::TableSource &exposureTableSource()
{
    static ExposureFilter::TableSource source = ExposureFilter::versionTableSource();
    return source;
}
std::mutex g_exposureSourceMutex;

// Hands out a copy made under the lock. The caller then runs the source with the mutex released,
// so a slow source blocks nobody and a source that calls setTableSource does not deadlock.
ExposureFilter::TableSource currentTableSource()
{
    std::lock_guard<std::mutex> lock(g_exposureSourceMutex);
    return exposureTableSource();
}

CameraReader *exposureReaderOf(const PipeSettings &pipe)
{
    auto *asset = dynamic_cast<CameraReaderAsset *>(pipe.cameraReader().asset());
    return asset ? asset->cameraReader() : nullptr;
}

} // namespace

ExposureFilter::TableSource ExposureFilter::versionTableSource()
{
    return [](const PipeSettings &pipe, SettingsLayer *layer, CameraReader *reader, bool raw) {
        auto *version = dynamic_cast<VersionAsset *>(pipe.version().asset());
        return version ? BaseAssetPtr(version->exposureLut(layer, reader, raw)) : BaseAssetPtr();
    };
}

void ExposureFilter::setTableSource(TableSource source)
{
    std::lock_guard<std::mutex> lock(g_exposureSourceMutex);
    exposureTableSource() = std::move(source);
}

QString ExposureFilter::name() const
{
    return QStringLiteral("Exposure");
}

QList<BaseAssetPtr> ExposureFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                                  StackTile &tile) const
{
    QList<BaseAssetPtr> list = LayerFilter::prerequisites(settings, pipe, tile);
    // One copy serves the whole loop, so a source swapped in meanwhile cannot give this tile's
    // layers tables of different origin.
    const TableSource source = currentTableSource();
    if (!source)
        return list;
    const bool raw = pipe.fileType() == PipeSettings::RawFile;
    for (SettingsLayer *layer : settings.layersByID()) {
        // The options test must come before needsToRunLayer, which throws for a layer without
        // options; here such a layer is simply skipped.
        if (!layer || !layer->options() || !needsToRunLayer(settings, pipe, layer) || !needsLuts(layer->options(), pipe))
            continue;
        if (BaseAssetPtr table = source(pipe, layer, exposureReaderOf(pipe), raw))
            list.append(table);
    }
    return list;
}

bool ExposureFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &pipe, SettingsLayer *layer) const
{
    if (!layer)
        return false;
    if (!layer->options())
        THROW_MERROR(QStringLiteral("Current option list is NULL"), 1002);
    return exposureOptionSet(*layer->options(), optionid::exposureval, true) || needsLuts(layer->options(), pipe);
}

bool ExposureFilter::needsLuts(const OptionList *options, const PipeSettings &pipe) const
{
    if (!options)
        return false;
    // Highlight recovery counts for raw files only. On another file type, a layer that sets
    // nothing else neither needs a table nor runs.
    return (pipe.fileType() == PipeSettings::RawFile && exposureOptionSet(*options, optionid::highlightrecval, false))
        || exposureOptionSet(*options, optionid::cont, false) || exposureOptionSet(*options, optionid::blackPoint, true);
}

void ExposureFilter::runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                              SettingsLayer *layer) const
{
    const MImage *image = tile.image();
    // Both forms walk the image as 16-bit planes without further checks, so the layout is verified
    // here first. A missing image raises the same error.
    if (!image || !image->isFormat(1, pipe.tileSize().width(), pipe.tileSize().height(), 3, 2, true, pipe.tilePad()))
        THROW_MERROR(QStringLiteral("Bad tile format"), 1003);
    runExposureSIMD(settings, pipe, tile, layer);
}

void ExposureFilter::runExposureSIMD(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                     SettingsLayer *layer) const
{
    if (!layer || !layer->options())
        return;
    const OptionList &options = *layer->options();
    // The table form replaces the gain rather than adding to it: the return keeps the layer's
    // exposure from being applied a second time by the code below.
    if (needsLuts(&options, pipe)) {
        runExposure(settings, pipe, tile, layer);
        return;
    }
    if (!options.contains(optionid::exposureval, kExposureGroup))
        return;
    bool found = false;
    const double value = options.getDouble(optionid::exposureval, kExposureGroup, found);
    if (!found || value == 0.0)
        return;
    // A NaN passes the zero test above and counts as set in needsToRunLayer, so it does arrive
    // here. gainConstants requires a finite gain, hence the layer is dropped with a message.
    if (!std::isfinite(value)) {
        qDebug().noquote() << QStringLiteral("Exposure: value %1 of layer %2 ignored").arg(value).arg(layer->layerID());
        return;
    }
    MImage *image = tile.image();
    if (!image)
        return;
    const bool simd = CameraReader::m_sbHasSIMD && CameraReader::m_snSIMDVersion >= 2;
    // An exposure of 1 gives a gain of 2, and -1 gives 0.5. The alpha image is looked up by the
    // layer's position, not by its ID.
    exposurekernel::applyGain(*image, tile.alphaImage(layer->layerPos()), std::pow(2.0, value), simd);
}

void ExposureFilter::runExposure(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile,
                                 SettingsLayer *layer) const
{
    MImage *image = tile.image();
    if (!image) {
        qDebug() << "ExposureFilter::runExposure - NULL image.";
        return;
    }
    if (!layer) {
        qDebug() << "ExposureFilter::runExposure - NULL layer.";
        return;
    }
    if (!layer->options()) {
        qDebug() << "ExposureFilter::runExposure - NULL options.";
        return;
    }
    const bool raw = pipe.fileType() == PipeSettings::RawFile;
    CameraReader *reader = exposureReaderOf(pipe);
    BaseAssetPtr tableAsset;
    // A table prepared by prerequisites is reused only if it was made for this same layer, reader
    // and raw flag, since the list also holds assets of other layers and other kinds.
    for (const BaseAssetPtr &asset : tile.prerequisites()) {
        const auto *table = dynamic_cast<const ExposureTable *>(asset.asset());
        if (table && table->isIdentical(layer, reader, raw)) {
            tableAsset = asset;
            break;
        }
    }
    if (!tableAsset) {
        if (const TableSource source = currentTableSource())
            tableAsset = source(pipe, layer, reader, raw);
    }
    // Declared at function scope, as is tableAsset, so that both outlive the use of lut, a bare
    // pointer obtained from the table.
    AutoUser user;
    // An empty tableAsset, left when there is no source or the source made nothing, also ends
    // here, and the layer leaves the tile unchanged.
    if (!filterassetwait::awaitAsset(tableAsset, user)) {
        qDebug() << "ExposureFilter::runExposure - NULL exposure LUT.";
        return;
    }
    const auto *table = dynamic_cast<const ExposureTable *>(tableAsset.asset());
    const uint16_t *lut = table ? table->lut() : nullptr;
    if (!lut) {
        qDebug() << "ExposureFilter::runExposure - NULL exposure LUT.";
        return;
    }
    exposurekernel::applyTable(*image, tile.alphaImage(layer->layerPos()), lut);
}
