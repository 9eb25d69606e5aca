/*
 * Turns a layer's white-balance options into a red and a blue gain relative to green and
 * multiplies the tile by them. runLayer chooses the raw or the rendered path by file type; both
 * wait for the camera reader, read the options, work out the gains and end in applyLayerGains. The
 * reader is queried only under its lock, while the pixel work runs after the lock is released. Bad
 * colour data is not reported by the arithmetic: it travels on as zeros, infinities or NaN until
 * applyLayerGains refuses it.
 */
#include "WhiteBalanceFilter.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "DngWhitePoint.h"
#include "FilterAssetWait.h"
#include "ICCManager.h"
#include "LCMSICCProfile.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"

#include <lcms2.h>

#include <QDebug>

#include <cmath>
#include <limits>
#include <mutex>

namespace {

const struct WhiteBalanceRegistration {
    WhiteBalanceRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("WhiteBalance"), [](bool) -> PipeFilter * { return new WhiteBalanceFilter; });
    }
} s_whiteBalanceRegistration;

constexpr int kWbGroup = 0;

// The mode that leaves the colours alone, the click-on-neutral mode and the temperature mode.
constexpr int kWbNone = 8;
constexpr int kWbNeutral = 6;
constexpr int kWbTemperature = 7;

// The default profile of JPEG and TIFF files that carry none.
const char *const kDefaultRenderedProfile = "srgb.icm";

int wbInt(const OptionList &options, int id)
{
    bool found = false;
    return options.getInt(id, kWbGroup, found);
}

// A colorant or white tag as xy; (0, 0) when the profile lacks it.
ChromaticityXy tagChromaticity(cmsHPROFILE handle, cmsTagSignature tag)
{
    cmsCIEXYZ xyz = {0.0, 0.0, 0.0};
    if (const auto *read = static_cast<const cmsCIEXYZ *>(cmsReadTag(handle, tag)))
        xyz = *read;
    cmsCIExyY xyY;
    cmsXYZ2xyY(&xyY, &xyz);
    return {xyY.x, xyY.y};
}

// Values are cut toward zero, so 0.5 gives 32767 and 1.0 gives 65535. Negative results and those
// above 65535 are kept, since only their ratios matter later. NaN, infinity and anything beyond
// int become 0, because converting them to int is undefined.
int truncatedCode(double v)
{
    const double code = std::trunc(v * 65535.0);
    if (!std::isfinite(code) || std::fabs(code) > double(std::numeric_limits<int>::max()))
        return 0;
    return int(code);
}

// Asks for the LittleCMS kind of profile, which illuminantInProfileRgb needs for its cast, and
// throws instead of returning null, so callers may dereference the result.
QSharedPointer<ICCProfile> loadWbProfile(const MString &name, const QByteArray *bytes)
{
    QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(name, bytes, kLittleCMS);
    if (!profile)
        THROW_MERROR(QStringLiteral("ICC Manager couldn't load profile ") + name.qstring(), 1007);
    return profile;
}


} // namespace

QString WhiteBalanceFilter::name() const
{
    return QStringLiteral("WhiteBalance");
}

QList<BaseAssetPtr> WhiteBalanceFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                                      StackTile &tile) const
{
    QList<BaseAssetPtr> list = LayerFilter::prerequisites(settings, pipe, tile);
    // Both run paths wait for this asset, so it is listed as a dependency whatever the layers'
    // modes are.
    list.append(pipe.cameraReader());
    return list;
}

bool WhiteBalanceFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &, SettingsLayer *layer) const
{
    if (!layer || !layer->options())
        return false;
    const OptionList &options = *layer->options();
    // The mode must be in the layer's own list. Unlike temperature and tint, it is not looked up
    // in the main layer, so a further layer without a mode does not repeat the main layer's
    // balance.
    return options.contains(optionid::whitetype, kWbGroup) && wbInt(options, optionid::whitetype) != kWbNone;
}

void WhiteBalanceFilter::runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                  SettingsLayer *layer) const
{
    switch (pipe.fileType()) {
    case PipeSettings::JpegFile:
    case PipeSettings::TiffFile:
        runWbRendered(settings, pipe, tile, layer, MString(kDefaultRenderedProfile));
        return;
    case PipeSettings::RawFile:
        runWbRaw(settings, pipe, tile, layer);
        return;
    default:
        THROW_MERROR(QStringLiteral("WB unknown pipeSettings.fileType() ") + QString::number(int(pipe.fileType())),
                     1009);
    }
}

void WhiteBalanceFilter::runWbRaw(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                  SettingsLayer *layer) const
{
    if (!layer || !layer->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), 1002);
    AutoUser user;
    CameraReaderAsset *asset = filterassetwait::awaitCameraReader(pipe, user);
    const Options options = readOptions(*layer->options());
    int kelvin = 0, tint = 0;
    temperatureAndTint(settings, *layer->options(), kelvin, tint);
    std::optional<Gains> gains;
    {
        // The lock covers just the reader calls inside rawGains; the gains are plain numbers and
        // are applied after it is released.
        std::lock_guard<TMMutex> lock(asset->readerLock());
        gains = rawGains(*asset->cameraReader(), options, kelvin, tint);
    }
    if (gains)
        applyLayerGains(tile, layer, *gains);
}

void WhiteBalanceFilter::runWbRendered(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                                       SettingsLayer *layer, const MString &fallbackProfile) const
{
    if (!layer || !layer->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), 1002);
    AutoUser user;
    CameraReaderAsset *asset = filterassetwait::awaitCameraReader(pipe, user);
    const Options options = readOptions(*layer->options());
    // Presets and the temperature mode are for raw files; only a picked neutral changes these.
    if (options.whiteType != kWbNeutral || !options.whiteAuto)
        return;
    int kelvin = 0, tint = 0;
    temperatureAndTint(settings, *layer->options(), kelvin, tint);
    // A kelvin of 0 means that no temperature is set, so the tile stays as it is.
    if (kelvin == 0)
        return;
    MString name;
    QByteArray bytes;
    {
        // Name and profile data are read under one lock so that they belong together. The data is
        // fetched only for a named profile; the fallback name is therefore loaded with a null data
        // pointer.
        std::lock_guard<TMMutex> lock(asset->readerLock());
        name = asset->cameraReader()->getCameraProfile();
        if (!name.isEmpty())
            bytes = asset->cameraReader()->profileData();
    }
    if (name.isEmpty())
        name = fallbackProfile;
    const QSharedPointer<ICCProfile> profile = loadWbProfile(name, bytes.isEmpty() ? nullptr : &bytes);
    applyLayerGains(tile, layer, renderedGains(*profile, kelvin, tint));
}

WhiteBalanceFilter::Options WhiteBalanceFilter::readOptions(const OptionList &list)
{
    Options options;
    bool found = false;
    options.whiteAuto = list.getBool(optionid::whiteauto, kWbGroup, found);
    options.whiteType = wbInt(list, optionid::whitetype);
    options.lastType = wbInt(list, optionid::lwhitetype);
    // rawGains divides by the picked red and blue, so a 0 is raised to 1 here.
    auto picked = [&](int id) {
        const int v = wbInt(list, id);
        return v == 0 ? 1 : v;
    };
    options.red = picked(optionid::whitered);
    options.green = picked(optionid::whitegreen);
    options.blue = picked(optionid::whiteblue);
    return options;
}

void WhiteBalanceFilter::temperatureAndTint(const ProcessingSettings &settings, const OptionList &options, int &kelvin,
                                            int &tint)
{
    const SettingsLayer *main = settings.layerByID(0);
    const OptionList *mainOptions = main ? main->options() : nullptr;
    // Kelvin and tint fall back separately: a layer that holds only a tint takes its kelvin from
    // the main layer. Without main options the layer's own list is read even if it lacks the
    // value.
    auto read = [&](int id) {
        const OptionList *source = options.contains(id, kWbGroup) || !mainOptions ? &options : mainOptions;
        return wbInt(*source, id);
    };
    kelvin = read(optionid::kelvin);
    tint = read(optionid::tint);
}

std::optional<WhiteBalanceFilter::Gains> WhiteBalanceFilter::rawGains(CameraReader &reader, const Options &options,
                                                                      int kelvin, int tint)
{
    const float baseRed = reader.oWbRed(), baseGreen = reader.oWbGreen(), baseBlue = reader.oWbBlue();
    Gains gains;
    // A preset's multipliers are divided by those already in the samples, then scaled so that
    // green stays 1. Preset 2.2, 1, 1.5 over base 2, 1, 1.5 gives red 1.1 and blue 1.
    if (options.whiteAuto && options.whiteType != kWbNeutral && options.whiteType != kWbTemperature) {
        float pr, pg, pb;
        reader.getWB(pr, pg, pb, options.whiteType);
        float qr = baseRed, qb = baseBlue;
        // When the previous mode was a picked neutral, the divisors come from that pick and the
        // as-shot gains instead. A pick of red 20000 and green 30000 makes the red divisor 1.5
        // times the as-shot red gain.
        if (options.lastType == kWbNeutral) {
            float ar, ab;
            reader.getAsShotWBGains(ar, ab);
            qr = float(options.green) / float(options.red) * ar;
            qb = float(options.green) / float(options.blue) * ab;
        }
        const float r = pr / qr, g = pg / baseGreen, b = pb / qb;
        gains.red = r / g;
        gains.blue = b / g;
        return gains;
    }
    // The temperature mode needs whiteAuto as well; the neutral mode does not. Combinations that
    // match neither branch reach the end and leave the tile unchanged.
    if (options.whiteType == kWbNeutral || (options.whiteType == kWbTemperature && options.whiteAuto)) {
        if (kelvin == 0)
            return std::nullopt;
        // The samples arrive balanced as shot: the gains take them from the as-shot multipliers
        // to those the camera's matrices give the light of this white point.
        float red = 1.0f, green = 1.0f, blue = 1.0f;
        if (!reader.multipliersFor(double(kelvin), double(tint), red, green, blue)) {
            qDebug().noquote() << QStringLiteral("WhiteBalance: the camera gives %1 K, tint %2 no multipliers")
                                      .arg(kelvin)
                                      .arg(tint);
            return std::nullopt;
        }
        // The as-shot white point in whole kelvin and tint units stands for the as-shot
        // multipliers, so that setting it gives back exactly what was shot; the rounding moves
        // every other white point by less than a unit of the controls.
        float shotRed = baseRed / baseGreen, shotBlue = baseBlue / baseGreen;
        int shotKelvin = 0, shotTint = 0;
        float r = 1.0f, g = 1.0f, b = 1.0f;
        // If either call fails, the reader's own as-shot ratios set above remain the divisors.
        if (reader.calcTemp(baseRed, baseGreen, baseBlue, &shotKelvin, &shotTint) &&
            reader.multipliersFor(double(shotKelvin), double(shotTint), r, g, b)) {
            shotRed = r / g;
            shotBlue = b / g;
        }
        // Wanted ratios of 2.4 and 1.2 over as-shot ratios of 2.0 and 1.5 give gains of 1.2 and
        // 0.8.
        gains.red = (red / green) / shotRed;
        gains.blue = (blue / green) / shotBlue;
        return gains;
    }
    return std::nullopt;
}

WhiteBalanceFilter::Gains WhiteBalanceFilter::renderedGains(ICCProfile &profile, int kelvin, int tint)
{
    // A failed conversion comes back as three zeros, and 0 / 0 is NaN in floating point.
    // applyLayerGains rejects that, so a profile that cannot be used leaves the tile unchanged
    // rather than black.
    const std::array<int, 3> rgb = illuminantInProfileRgb(profile, kelvin, tint);
    return {float(rgb[0]) / float(rgb[1]), float(rgb[2]) / float(rgb[1])};
}

std::array<int, 3> WhiteBalanceFilter::illuminantInProfileRgb(ICCProfile &profile, int kelvin, int tint)
{
    auto *lcms = dynamic_cast<LCMSICCProfile *>(&profile);
    if (!lcms)
        return {0, 0, 0};
    ChromaticityXy white, red, green, blue;
    // The tags are read through the shared handle, so the profile stays locked until the
    // chromaticities are copied into locals. The matrix work needs only those copies.
    profile.lock();
    if (cmsHPROFILE handle = lcms->handle()) {
        red = tagChromaticity(handle, cmsSigRedColorantTag);
        green = tagChromaticity(handle, cmsSigGreenColorantTag);
        blue = tagChromaticity(handle, cmsSigBlueColorantTag);
        white = tagChromaticity(handle, cmsSigMediaWhitePointTag);
    }
    profile.unlock();
    return illuminantFromPrimaries(white, red, green, blue, kelvin, tint);
}

std::array<int, 3> WhiteBalanceFilter::illuminantFromPrimaries(const ChromaticityXy &white, const ChromaticityXy &red,
                                                               const ChromaticityXy &green,
                                                               const ChromaticityXy &blue, int kelvin, int tint)
{
    const std::optional<Matrix3> m = buildRgbToXyzMatrix(white, red, green, blue);
    const std::optional<Matrix3> inverse = m ? invertMatrix3(*m) : std::nullopt;
    if (!inverse)
        return {0, 0, 0};
    double x = 0.0, y = 0.0;
    DngWhitePoint::get_xy_coord(double(kelvin), double(tint), x, y);
    // y is the divisor in the next step, so a zero has to leave here.
    if (y == 0.0)
        return {0, 0, 0};
    // Converts xy to XYZ with Y = 1: x 0.3127 and y 0.3290 give about 0.950, 1 and 1.089.
    const Vector3 xyz = {x / y, 1.0, (1.0 - x - y) / y};
    const Vector3 rgb = applyMatrix3(*inverse, xyz);
    return {truncatedCode(rgb[0]), truncatedCode(rgb[1]), truncatedCode(rgb[2])};
}

void WhiteBalanceFilter::applyGains(const MImage &source, MImage &destination, const Gains &gains)
{
    const std::ptrdiff_t plane = source.planeWords();
    for (int y = 0; y < source.paddedHeight(); ++y) {
        const uint16_t *in = source.data16() + std::ptrdiff_t(y) * source.rowWords();
        // The destination is walked with the source's row, plane and pixel steps, so both images
        // must have the same size, pad and layout.
        uint16_t *out = destination.data16() + std::ptrdiff_t(y) * source.rowWords();
        for (int x = 0; x < source.paddedWidth(); ++x) {
            const std::ptrdiff_t i = std::ptrdiff_t(x) * source.nextPixel16();
            // The limit comes before the conversion, since a float above 65535 does not fit
            // uint16_t: 60000 times 1.2 is stored as 65535, and 1001 times 1.5 as 1501. Each
            // sample is read before the same position is written, which is what allows working in
            // place.
            out[i] = uint16_t(std::min(float(in[i]) * gains.red, 65535.0f));
            out[i + plane] = in[i + plane];
            out[i + 2 * plane] = uint16_t(std::min(float(in[i + 2 * plane]) * gains.blue, 65535.0f));
        }
    }
}

void WhiteBalanceFilter::applyLayerGains(StackTile &tile, SettingsLayer *layer, const Gains &gains)
{
    // Last gate for both paths. applyGains converts its products to uint16_t, which is undefined
    // for NaN and for results of -1 or less, and a gain of 0 would wipe out a channel.
    if (!std::isfinite(gains.red) || !std::isfinite(gains.blue) || gains.red <= 0.0f || gains.blue <= 0.0f) {
        qDebug().noquote() << QStringLiteral("WhiteBalance: unusable gains %1, %2; layer %3 left unchanged")
                                  .arg(gains.red)
                                  .arg(gains.blue)
                                  .arg(layer->layerID());
        return;
    }
    MImage *image = tile.image();
    if (!image)
        THROW_MERROR(QStringLiteral("image is NULL"), 1003);
    if (layer->layerID() == 0) {
        applyGains(*image, *image, gains);
        return;
    }
    // A further layer starts from the main-layer copy, not from the tile's current image, so its
    // gains do not build on what other layers have done. The result goes to the scratch image, and
    // the flag marks the tile for blending.
    tile.setAlphaBlending(true);
    applyGains(*tile.mainLayerImage(), *tile.tempImage(), gains);
}
