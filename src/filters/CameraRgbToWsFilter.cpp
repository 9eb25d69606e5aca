#include "CameraRgbToWsFilter.h"

#include "CM14To16BitFilter.h"
#include "CMRgbToLabFilter.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CameraToWsCL.h"
#include "CameraToneCurve.h"
#include "FilterAssetWait.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTransform.h"
#include "LabFilterSupport.h"
#include "MError.h"
#include "MImage.h"
#include "MipFilter.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "StackTile.h"
#include "TonnixConversion.h"
#include "TonnixParam.h"

#include <QDebug>
#include <QSet>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr int kCameraRawWhite = 16383;

const struct CameraRgbToWsRegistration {
    CameraRgbToWsRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("CameraRgbToWorkingspace_Raw"), [](bool openCL) -> PipeFilter * {
            if (openCL)
                return new CameraToWsCL(CameraRgbToWsFilter::Raw);
            return new CameraRgbToWsFilter(CameraRgbToWsFilter::Raw);
        });
        PipeFilterMakers::registerMaker(QStringLiteral("CameraRgbToWorkingspace_Rendered"), [](bool) -> PipeFilter * {
            return new CameraRgbToWsFilter(CameraRgbToWsFilter::Rendered);
        });
    }
} s_cameraRgbToWsRegistration;

QSharedPointer<ICCProfile> namedProfile(const MString &name)
{
    return ICCManager::instance()->getProfile(name, nullptr, kDefaultColorManager);
}

// What the matrix path reads of the camera reader, under its lock.
struct ReaderRendering
{
    int toneCurve = 10;
    double exposureBias = 0;
};

ReaderRendering readerRendering(const PipeSettings &pipe)
{
    AutoUser user;
    CameraReaderAsset *asset = filterassetwait::awaitCameraReader(pipe, user);
    std::lock_guard<TMMutex> lock(asset->readerLock());
    const CameraReader *reader = asset->cameraReader();
    return {reader->toneCurve(), reader->exposureBias()};
}

// The chain from the source profile object itself through the named profiles: the source may
// have been opened from bytes that no file holds.
void applyChain(const QSharedPointer<ICCProfile> &source, const MString &to, MImage *image)
{
    const QSharedPointer<ICCProfile> chain[3] = {source, namedProfile(to), QSharedPointer<ICCProfile>()};
    const QSharedPointer<ICCTransform> transform = chain[0] && chain[1]
        ? ICCManager::instance()->getTransform(2, chain, true, iccflags::kPipeline, nullptr)
        : QSharedPointer<ICCTransform>();
    if (!transform)
        THROW_MERROR(QStringLiteral("Missing ICC transform"), MError::eIccTransform);
    volatile bool cancel = false;
    const bool ok = transform->Apply(image, cancel, 0, 0, false, 0);
    transform->releaseTransform();
    if (!ok)
        THROW_MERROR(QStringLiteral("Applying the ICC transform failed"), MError::eRgbToLab);
}

// An 8-bit tile (the mip step left it so) converted into a new tile image of the working format
// in one pass, its image's own part and the pads around it (the rest of a tile at the picture's
// right or bottom edge holds no picture; about a quarter of a camera JPEG preview's tiles' samples
// with 256-pixel tiles); false, with the tile as it was, when the transform has no 8-bit form or
// the image does not fit it.
bool convertEightBits(const QSharedPointer<ICCProfile> &source, const MString &to, StackTile &tile,
                      const PipeSettings &pipe)
{
    MImage *image = tile.image();
    if (!image || image->bytesPerChannel() != 1)
        return false;
    const QSharedPointer<ICCProfile> chain[3] = {source, namedProfile(to), QSharedPointer<ICCProfile>()};
    const QSharedPointer<ICCTransform> transform = chain[0] && chain[1]
        ? ICCManager::instance()->getTransform(2, chain, true, iccflags::kPipeline, nullptr)
        : QSharedPointer<ICCTransform>();
    if (!transform)
        return false;
    const QSize size = pipe.tileSize();
    auto converted = std::make_unique<MImage>(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
    const bool ok = transform->ApplyFrom8(image, converted.get(), tile.activeSize());
    transform->releaseTransform();
    if (!ok)
        return false;
    tile.setImage(converted.release(), true);
    delete image;
    return true;
}

bool profilerMode()
{
    return globals && globals->profilerMode();
}

} // namespace

CameraRgbToWsFilter::CameraRgbToWsFilter(eType type) : m_type(type) {}

QString CameraRgbToWsFilter::name() const
{
    return m_type == Raw ? QStringLiteral("CameraRgbToWorkingspace_Raw") : QStringLiteral("CameraRgbToWorkingspace_Rendered");
}

bool CameraRgbToWsFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    const int fileType = pipe.fileType();
    if (m_type == Rendered ? fileType != PipeSettings::JpegFile && fileType != PipeSettings::TiffFile
                           : fileType != PipeSettings::RawFile)
        return false;
    const OptionList &options = labfilters::mainOptions(settings);
    bool found = false;
    return !(options.contains(optionid::colormode, 0) && options.getInt(optionid::colormode, 0, found) == 0);
}

quint16 CameraRgbToWsFilter::whitePoint(const ProcessingSettings &, const PipeSettings &) const
{
    return 65535;
}

bool CameraRgbToWsFilter::takesMatrixPath(ICCProfile &profile)
{
    if (profile.isErimm() || !profile.isMatrixOnly())
        return false;
    const STonnixParam *param = profile.rgbToXyzParam();
    // Bounds included: the gamma is estimated from the curve, so a curve of gamma 0.9 may read a
    // hair below it; the margin stays far from 0.89 and 1.11.
    constexpr float kMargin = 1e-3f;
    return param && param->fGamma >= 0.9f - kMargin && param->fGamma <= 1.1f + kMargin;
}

void CameraRgbToWsFilter::conversionMatrix(FMatrixType &matrix, ICCProfile &source, ICCProfile &destination,
                                           double bias)
{
    CTonnixConversion::CreateRgbToRgbMatrix(matrix, source.rgbToXyzParam(), destination.rgbToXyzParam());
    const double gain = std::exp2(bias);
    for (auto &row : matrix.m)
        for (int k = 0; k < 3; ++k)
            row[k] = float(double(row[k]) * gain);
}

void CameraRgbToWsFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    const QSharedPointer<ICCProfile> source = CMRgbToLabFilter::getInputProfile(settings, pipe);
    const OptionList &options = labfilters::mainOptions(settings);
    const bool converts = options.getInt(QStringLiteral("colormode")) != 0;
    // A rendered file's 8-bit tile: through the source's transform in one pass where it has that
    // form; every other way starts from the tile in the working format.
    if (m_type == Rendered && converts && source && !takesMatrixPath(*source) && !source->isErimm()
        && convertEightBits(source, ICCManager::workingSpace(-1), tile, pipe))
        return;
    if (tile.image() && tile.image()->bytesPerChannel() == 1)
        MipFilter::bringToWorkingFormat(tile, pipe);
    if (!converts)
        return;
    if (!source) {
        scaleToWhite(pipe, tile, "no input profile");
        return;
    }
    if (!takesMatrixPath(*source)) {
        runLegacy(settings, pipe, tile, source);
        return;
    }
    FMatrixType matrix;
    const uint16_t *toneTable = nullptr;
    if (!matrixPathInputs(pipe, *source, matrix, toneTable)) {
        scaleToWhite(pipe, tile, "the working space does not load");
        return;
    }
    MImage *image = tile.image();
    if (!image)
        return;
    const bool raw = pipe.fileType() == PipeSettings::RawFile;
    const QSize active = tile.activeSize();
    CTonnixConversion::matrixLinearRgbToRgb_P16(image, matrix, toneTable, raw ? kCameraRawWhite : 65535, 65535,
                                                active.width(), active.height());
}

bool CameraRgbToWsFilter::matrixPathInputs(const PipeSettings &pipe, ICCProfile &source, FMatrixType &matrix,
                                           const uint16_t *&toneTable) const
{
    const QSharedPointer<ICCProfile> working = namedProfile(ICCManager::workingSpace(-1));
    if (!working || !working->rgbToXyzParam())
        return false;
    const ReaderRendering rendering = readerRendering(pipe);
    const bool profiling = profilerMode();
    const CameraToneCurve::CurveLut *curve = profiling ? nullptr : CameraToneCurve::instance()->curve(rendering.toneCurve);
    conversionMatrix(matrix, source, *working, profiling ? 0.0 : rendering.exposureBias);
    toneTable = curve ? curve->lut() : nullptr;
    return true;
}

void CameraRgbToWsFilter::runLegacy(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile,
                                    QSharedPointer<ICCProfile> source) const
{
    MImage *image = tile.image();
    if (!image || !source)
        return;
    if (pipe.fileType() == PipeSettings::RawFile)
        CM14To16BitFilter::scaleImageSse(*image);
    const MString working = ICCManager::workingSpace(-1);
    if (source->isErimm()) {
        // Little CMS takes an ERIMM source only in a chain of two: into Lab through the look,
        // then from Lab into the working space.
        bool flag = false;
        applyChain(source, CMRgbToLabFilter::lookProfile(4, flag), image);
        applyChain(namedProfile(MString("zovid.icm")), working, image);
        return;
    }
    applyChain(source, working, image);
}

void CameraRgbToWsFilter::scaleToWhite(const PipeSettings &pipe, StackTile &tile, const char *why) const
{
    MImage *image = tile.image();
    if (pipe.fileType() != PipeSettings::RawFile || !image)
        return;
    {
        // Once per version: every tile of it takes this path.
        static std::mutex s_lock;
        static QSet<const void *> s_logged;
        std::lock_guard<std::mutex> lock(s_lock);
        if (!s_logged.contains(pipe.version().asset())) {
            s_logged.insert(pipe.version().asset());
            qWarning().noquote() << QStringLiteral("%1: %2; the camera colours pass unconverted.").arg(name(), QLatin1String(why));
        }
    }
    FMatrixType identity{};
    for (int k = 0; k < 3; ++k)
        identity.m[k][k] = 1.0f;
    const QSize active = tile.activeSize();
    CTonnixConversion::matrixLinearRgbToRgb_P16(image, identity, nullptr, kCameraRawWhite, 65535, active.width(),
                                                active.height());
}
