/*
 * Turns RGB tiles into 16-bit Lab in place, through ICC transforms or by matrix arithmetic. The
 * normal path splits on the file type: other files go from their embedded or default profile to
 * Lab, while for raw files the kind of input profile decides between a look profile, a matrix
 * conversion and the plain chain. What the steps need of the shared camera reader is copied out
 * under its lock, and profiles are loaded after the lock is released. CMLabToRgbFilter relies on
 * the colour mode test and the input profile look-up defined here.
 */
#include "CMRgbToLabFilter.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "FilterAssetWait.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTransform.h"
#include "LabFilterSupport.h"
#include "LayerFilter.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "TonnixConversion.h"
#include "TonnixParam.h"

#include <QDebug>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

// Linear sRGB to XYZ (D65) and the D65 white, as dcraw has them.
constexpr double kXyzRgb[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};
// Each entry is the sum of the same row of kXyzRgb, that is the XYZ of RGB 1, 1, 1: 0.412453 +
// 0.357580 + 0.180423 = 0.950456. Change the two together.
constexpr double kD65White[3] = {0.950456, 1.0, 1.088754};

// The built-in camera matrix: the "Canon EOS 7D" row of dcraw's adobe_coeff (XYZ to camera,
// x 10000).
constexpr short kCanon7DCoefficients[12] = {6844, -996, -856, -3876, 11761, 2396, -593, 1772, 6198, 0, 0, 0};

// What the steps read of the camera reader, copied under its lock.
struct ReaderProfiles
{
    MString name;
    QByteArray bytes;
    // Taken by getEmbeddedProfile when the reader names no profile or the named one does not load.
    MString defaultName;
};

// The result is built before the locals are destroyed, so the copies are made with the lock still
// held. The lock is declared last and therefore released first, before the asset's user goes.
ReaderProfiles readerProfiles(const PipeSettings &pipe)
{
    AutoUser user;
    CameraReaderAsset *asset = filterassetwait::awaitCameraReader(pipe, user);
    std::lock_guard<TMMutex> lock(asset->readerLock());
    CameraReader *reader = asset->cameraReader();
    return {reader->profileName(), reader->profileData(), reader->defaultProfile()};
}

QSharedPointer<ICCProfile> loadProfile(const MString &name, const QByteArray *bytes = nullptr)
{
    return ICCManager::instance()->getProfile(name, bytes, kDefaultColorManager);
}

QSharedPointer<ICCProfile> pipeCameraProfile(const PipeSettings &pipe, int variant = 0)
{
    CMRgbToLabFilter::CameraProfileSource source;
    {
        // The inner scope ends the lock before the profile is loaded, so a slow load does not hold
        // up other users of the reader.
        AutoUser user;
        CameraReaderAsset *asset = filterassetwait::awaitCameraReader(pipe, user);
        std::lock_guard<TMMutex> lock(asset->readerLock());
        source = CMRgbToLabFilter::cameraProfileSource(*asset->cameraReader(), variant);
    }
    return CMRgbToLabFilter::loadCameraProfile(source);
}

using labfilters::mainOptions;

void requireTileImage(const StackTile &tile)
{
    if (!tile.image())
        THROW_MERROR(QStringLiteral("StackTile's image is NULL"), MError::eNullImage);
}

void applyToLab(const QSharedPointer<ICCTransform> &transform, StackTile &tile)
{
    // Callers pass an empty pointer when a profile or transform could not be had, so that failure
    // is reported in this one place.
    if (!transform)
        THROW_MERROR(QStringLiteral("Missing ICC transform"), MError::eIccTransform);
    volatile bool cancel = false;
    const bool ok = transform->Apply(tile.image(), cancel, 0, 0, false, 0);
    // Released before the result is tested, so that a failed Apply gives the transform back too
    // before the throw.
    transform->releaseTransform();
    if (!ok)
        THROW_MERROR(QStringLiteral("Apply RGB to Lab transform failed"), MError::eRgbToLab);
}

// The profile objects themselves, not their names: a profile opened from bytes has no file to
// be found by once it has left the cache.
void transformToLab(const QSharedPointer<ICCProfile> &first, const MString &second, StackTile &tile)
{
    const QSharedPointer<ICCProfile> chain[3] = {first, loadProfile(second), QSharedPointer<ICCProfile>()};
    // If either profile failed to load, no transform is requested and the empty pointer makes
    // applyToLab throw eIccTransform.
    applyToLab(chain[0] && chain[1] ? ICCManager::instance()->getTransform(2, chain, true, iccflags::kPipeline, nullptr)
                                    : QSharedPointer<ICCTransform>(),
               tile);
}

} // namespace

// Throws instead of returning null, with a separate code for a missing layer and for a missing
// option list. The reference points at the layer's own options, so it must not outlive them.
const OptionList &labfilters::mainOptions(const ProcessingSettings &settings)
{
    SettingsLayer *main = settings.mainLayer();
    if (!main)
        THROW_MERROR(QStringLiteral("Main layer is NULL"), MError::eNullLayer);
    if (!main->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    return *main->options();
}

void labfilters::convertToLab(const STonnixParam &param, StackTile &tile)
{
    const cmsCIEXYZ white{param.whiteXYZ[0], param.whiteXYZ[1], param.whiteXYZ[2]};
    cmsMAT3 matrix;
    for (int i = 0; i < 3; ++i)
        matrix.v[i] = {{param.matRGBToXYZ.m[i][0], param.matRGBToXYZ.m[i][1], param.matRGBToXYZ.m[i][2]}};
    // Only the active size is handed on, which may be smaller than the image the tile holds.
    const QSize active = tile.activeSize();
    CTonnixConversion::ConvertMatrixRgbToLab(tile.image(), white, matrix, active.width(), active.height());
}

// Unlike mainOptions this does not throw: needsToRun calls it, and settings without a layer or
// options simply count as not colour managed, as does an absent "colormode" through its default of
// 0.
bool labfilters::colourManaged(const ProcessingSettings &settings)
{
    SettingsLayer *main = settings.mainLayer();
    if (!main || !main->options())
        return false;
    bool found = false;
    return main->options()->getInt(optionid::colormode, 0, found) != 0;
}

// Tabulates the CIE Lab curve for matrixRgbToLab, one entry per 16-bit code, so that no cube root
// is taken per pixel. Index i stands for i / 65535.
CMRgbToLabFilter::CMRgbToLabFilter() : m_labTable(65536)
{
    const float step = 1.0f / 65535.0f;
    const float third = 1.0f / 3.0f;
    for (int i = 0; i < 65536; ++i) {
        const float t = float(i) * step;
        // The linear branch replaces the cube root near black, and 0.00862069 is 1/116. Entry 0 is
        // 16/116 = 0.137931, which gives L = 116 x 0.137931 - 16 = 0; entry 65535 is 1 and gives L
        // = 100.
        m_labTable[i] = t > 0.008856f ? std::pow(t, third) : (903.3f * t + 16.0f) * 0.00862069f;
    }
}

QString CMRgbToLabFilter::name() const
{
    return QStringLiteral("RgbToLab");
}

bool CMRgbToLabFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    return labfilters::colourManaged(settings);
}

void CMRgbToLabFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    if (pipe.fileType() == PipeSettings::RawFile)
        doRawRgbToLab(settings, pipe, tile);
    else
        doRgbToLab(settings, pipe, tile);
}

void CMRgbToLabFilter::doRgbToLab(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    SettingsLayer *main = settings.mainLayer();
    if (!main || !main->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    // Tested before the colour mode, so a tile without an image throws even when no conversion is
    // wanted.
    requireTileImage(tile);
    if (!labfilters::colourManaged(settings))
        return;
    // Goes straight to the embedded profile: the custom input profile option, which
    // getInputProfile honours, has no effect on this path.
    const QSharedPointer<ICCProfile> profile = getEmbeddedProfile(pipe);
    if (!profile)
        THROW_MERROR(QStringLiteral("Missing color profile"), MError::eMissingProfile);
    transformToLab(profile, MString("zovid.icm"), tile);
}

void CMRgbToLabFilter::doRawRgbToLab(const ProcessingSettings &settings, const PipeSettings &pipe,
                                     StackTile &tile) const
{
    const OptionList &options = mainOptions(settings);
    requireTileImage(tile);
    if (options.getInt(QStringLiteral("colormode")) == 0)
        return;
    const QSharedPointer<ICCProfile> profile = getInputProfile(settings, pipe);
    if (!profile)
        return;
    MString second("zovid.icm");
    // ERIMM is tested first, so an ERIMM profile that is also matrix-only still goes through the
    // look profile and not through the matrix.
    if (profile->isErimm()) {
        bool flag = false;
        // The look takes the place of zovid.icm as the chain's second profile; newTone 9 yields
        // zovid.icm again. The flag is only there because lookProfile requires it.
        second = lookProfile(options.getInt(QStringLiteral("newTone")), flag);
    } else if (profile->isMatrixOnly()) {
        doMatrixRgbToLab(settings, pipe, tile);
        return;
    }
    transformToLab(profile, second, tile);
}

// Maps settings 1 to 7 onto indexes 0 to 6, and 0 or a value out of range onto 4. So 1 gives 0 and
// 7 gives 6, while 8 would give 7 and falls back to 4; settings 0 and 5 share an index.
int CMRgbToLabFilter::toneIndex(int toneChange)
{
    const int index = toneChange == 0 ? 4 : toneChange - 1;
    return index < 0 || index > 6 ? 4 : index;
}

// Chooses one of three chains: a named camera profile followed by the look; without a camera name
// and without a tone, the reader's own profile or sRGB to Lab; with a tone, five profiles with the
// tone profile in the middle. A chain that cannot be made leaves the transform empty, and
// applyToLab throws.
void CMRgbToLabFilter::doRawRgbToLabGhetto(const ProcessingSettings &settings, const PipeSettings &pipe,
                                           StackTile &tile) const
{
    const OptionList &options = mainOptions(settings);
    requireTileImage(tile);
    if (options.getInt(QStringLiteral("colormode")) == 0)
        return;
    const int look = options.getInt(QStringLiteral("newTone"));
    const int tone = toneIndex(options.getInt(QStringLiteral("tonechange")));
    auto *asset = dynamic_cast<CameraReaderAsset *>(pipe.cameraReader().asset());
    AutoUser user;
    // The order matters: the cast result is tested before the wait, and the reader is asked for
    // only once the wait has succeeded.
    if (!asset || !filterassetwait::awaitAsset(pipe.cameraReader(), user) || !asset->cameraReader())
        THROW_MERROR(QStringLiteral("CameraReader is NULL"), MError::eNullCameraReader);

    bool found = false;
    CameraProfileSource camera;
    // A name from the settings carries no bytes, so it is loaded by name alone, and it keeps the
    // reader's camera profile from being asked for below.
    if (options.getBool(optionid::enableInputProfile, 0, found))
        camera.name = options.getString(optionid::inputProfile, 0, found);
    bool hasTone = false;
    QByteArray bytes;
    MString toneProfile;
    {
        // One lock spans all the reads, so name, bytes and tone belong to the same state of the
        // reader. Loading profiles and making transforms wait until it is released.
        std::lock_guard<TMMutex> lock(asset->readerLock());
        CameraReader *reader = asset->cameraReader();
        // Variant 1 here, where getInputProfile takes the default variant 0.
        if (camera.name.isEmpty())
            camera = cameraProfileSource(*reader, 1);
        hasTone = reader->hasTone();
        bytes = reader->profileData();
        toneProfile = reader->gettoneProfile(tone);
    }

    ICCManager *manager = ICCManager::instance();
    QSharedPointer<ICCTransform> transform;
    if (!camera.name.isEmpty()) {
        bool flag = false;
        const QSharedPointer<ICCProfile> chain[3] = {loadCameraProfile(camera), loadProfile(lookProfile(look, flag)),
                                                     QSharedPointer<ICCProfile>()};
        if (chain[0] && chain[1])
            transform = manager->getTransform(2, chain, true, iccflags::kPipeline, nullptr);
    } else if (!hasTone) {
        // The cache keys profiles by name and a digest of their bytes, so one name serves every
        // source: another source's bytes give their own profile.
        const QSharedPointer<ICCProfile> chain[3] = {
            bytes.isEmpty() ? loadProfile(MString("srgb.icm")) : loadProfile(MString("reader-profile"), &bytes),
            loadProfile(MString("zovid.icm")), QSharedPointer<ICCProfile>()};
        if (chain[0] && chain[1])
            transform = manager->getTransform(2, chain, true, iccflags::kPipeline, nullptr);
    } else {
        // The tone profile stands between two uses of er2.icm, and zovid.icm ends the chain. The
        // count passed must match the number of names.
        const MString names[5] = {MString("prec.icm"), MString("er2.icm"), toneProfile, MString("er2.icm"),
                                  MString("zovid.icm")};
        transform = manager->getTransform(5, names, true, iccflags::kPipeline, nullptr);
    }
    applyToLab(transform, tile);
}

// Returns true when the tile was left unconverted, for want of a profile or of its matrix
// parameters, and false once it has been converted.
bool CMRgbToLabFilter::doMatrixRgbToLab(const ProcessingSettings &settings, const PipeSettings &pipe,
                                        StackTile &tile) const
{
    const QSharedPointer<ICCProfile> profile = getInputProfile(settings, pipe);
    if (!profile) {
        qDebug() << "CMRgbToLabFilter::doMatrixRgbToLab - input profile is NULL.";
        return true;
    }
    // The local shared pointer keeps the profile alive while its parameters are in use.
    const STonnixParam *param = profile->rgbToXyzParam();
    if (!param) {
        qDebug() << "CMRgbToLabFilter::doMatrixRgbToLab - couldn't load tonnix param.";
        return true;
    }
    labfilters::convertToLab(*param, tile);
    return false;
}

// Per pixel: scale to 0..1, multiply by the matrix, divide by the white, look up the Lab curve,
// then encode. White components must not be zero, since their reciprocals are taken.
void CMRgbToLabFilter::matrixRgbToLab(const cmsCIEXYZ &white, const cmsMAT3 &matrix, StackTile &tile) const
{
    MImage *image = tile.image();
    if (!image)
        return;
    // Must precede the pointer arithmetic below, which assumes 16-bit samples in three planes.
    requirePlanarRgb16(image);
    const int pad = image->pad();
    // The active area plus the padding on both sides, but never more than the image holds: active
    // 1000 with pad 8 asks for 1016, and a padded width of 1008 cuts that to 1008.
    const int width = std::min(tile.activeSize().width() + 2 * pad, image->paddedWidth());
    const int height = std::min(tile.activeSize().height() + 2 * pad, image->paddedHeight());
    float m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = float(matrix.v[i].n[j]);
    const float wx = float(1.0 / white.X), wy = float(1.0 / white.Y), wz = float(1.0 / white.Z);
    const float scale = 1.0f / 65535.0f;
    const auto lookUp = [this](float v) {
        // Rounds to the nearest entry and clamps, since the matrix can give values outside 0..1:
        // 0.5 reads entry 32768, -0.1 reads entry 0 and 1.2 reads entry 65535. The clamp is what
        // keeps the index inside the table.
        const int index = std::clamp(int(v * 65535.0f + 0.5f), 0, 65535);
        return m_labTable[index];
    };
    for (int y = 0; y < height; ++y) {
        quint16 *p0 = image->data16() + std::ptrdiff_t(y) * image->rowWords();
        quint16 *p1 = p0 + image->planeWords();
        quint16 *p2 = p1 + image->planeWords();
        for (int x = 0; x < width; ++x) {
            // All three samples are read before one is written, because the Lab values replace
            // them in the same planes.
            const float r = float(p0[x]) * scale, g = float(p1[x]) * scale, b = float(p2[x]) * scale;
            const float fx = lookUp((m[0][0] * r + m[0][1] * g + m[0][2] * b) * wx);
            const float fy = lookUp((m[1][0] * r + m[1][1] * g + m[1][2] * b) * wy);
            const float fz = lookUp((m[2][0] * r + m[2][1] * g + m[2][2] * b) * wz);
            const float l = std::clamp(116.0f * fy - 16.0f, 0.0f, 100.0f);
            // The upper limit keeps the code in 16 bits: (127.996 + 128) x 256 + 0.5 truncates to
            // 65535, where 128 would give 65536 and wrap to 0.
            const float a = std::clamp(500.0f * (fx - fy), -128.0f, 127.996f);
            const float bb = std::clamp(200.0f * (fy - fz), -128.0f, 127.996f);
            // L 100 becomes 65280, not 65535, and L 50 becomes 32640. Neutral a and b become
            // 32768.
            p0[x] = quint16(int(l * 652.8f + 0.5f));
            p1[x] = quint16(int((a + 128.0f) * 256.0f + 0.5f));
            p2[x] = quint16(int((bb + 128.0f) * 256.0f + 0.5f));
        }
    }
}

void CMRgbToLabFilter::dcrawRgbToLab(StackTile &tile) const
{
    double camXyz[4][3];
    // Three columns to a row: entry 4, 11761, lands in row 1, column 1 as 1.1761. The last three
    // entries fill the fourth row with zeros, which cam_xyz_coeff does not read.
    for (int i = 0; i < 12; ++i)
        camXyz[i / 3][i % 3] = double(float(kCanon7DCoefficients[i]) * 0.0001f);
    // Zeroed here because cam_xyz_coeff writes only the first three of the four columns.
    double rgbCam[3][4] = {};
    cam_xyz_coeff(camXyz, rgbCam);
    cmsMAT3 matrix;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += kXyzRgb[i][k] * rgbCam[k][j] / kD65White[i];
            matrix.v[i].n[j] = sum;
        }
    matrixRgbToLab(*cmsD50_XYZ(), matrix, tile);
}

// The caller must hold the reader's lock, as both callers in this file do. The result holds a name
// and bytes of its own, to be used after the lock is gone.
CMRgbToLabFilter::CameraProfileSource CMRgbToLabFilter::cameraProfileSource(CameraReader &reader, int variant)
{
    CameraProfileSource source{reader.cameraProfileFor(variant), QByteArray()};
    // The reader's bytes describe the profile it names itself, so they are attached only when that
    // is the one chosen; otherwise the name goes alone.
    if (!source.name.isEmpty() && reader.profileName() == source.name)
        source.bytes = reader.profileData();
    return source;
}

QSharedPointer<ICCProfile> CMRgbToLabFilter::loadCameraProfile(const CameraProfileSource &source)
{
    if (source.name.isEmpty())
        return {};
    // The carried bytes first: no file holds a profile made in memory, and a look-up by name
    // would try one (and log it missing) whenever the profile has left the cache.
    return loadProfile(source.name, source.bytes.isEmpty() ? nullptr : &source.bytes);
}

QSharedPointer<ICCProfile> CMRgbToLabFilter::getInputProfile(const ProcessingSettings &settings,
                                                             const PipeSettings &pipe)
{
    // Order of preference: the custom profile if enabled and loadable, then the camera profile for
    // raw files or the embedded one for others. The result can be null, which callers must test.
    const OptionList &options = mainOptions(settings);
    bool found = false;
    if (options.getBool(optionid::enableInputProfile, 0, found)) {
        QString path = options.getString(optionid::inputProfile, 0, found);
        if (!found)
            path.clear();
        if (!path.isEmpty()) {
            // A relative path is taken from the user's profile folder; without globals it is
            // passed on as it is.
            if (QDir::isRelativePath(path) && globals)
                path = QDir(globals->userProfilesFolder()).filePath(path);
            // A custom profile that does not load is no error: control falls through to the file's
            // own profile.
            if (QSharedPointer<ICCProfile> custom = loadProfile(MString(path)))
                return custom;
        }
    }
    if (pipe.fileType() == PipeSettings::RawFile)
        return pipeCameraProfile(pipe);
    return getEmbeddedProfile(pipe);
}

QSharedPointer<ICCProfile> CMRgbToLabFilter::getEmbeddedProfile(const PipeSettings &pipe)
{
    ReaderProfiles reader = readerProfiles(pipe);
    QSharedPointer<ICCProfile> profile;
    // Bytes are used only together with a name. With a name alone the profile is looked up by it,
    // and with bytes alone the default profile is taken.
    if (!reader.name.isEmpty() && !reader.bytes.isEmpty()) {
        const QByteArray copy = reader.bytes;
        profile = loadProfile(reader.name, &copy);
        if (!profile) {
            qDebug().noquote() << QStringLiteral("Problem loading embedded profile ") + reader.name.qstring();
            // Clearing the name is the signal for the fallback below, so a profile that failed to
            // load ends in the default one.
            reader.name = MString();
        }
    } else if (!reader.name.isEmpty()) {
        profile = loadProfile(reader.name);
        if (!profile) {
            qDebug().noquote() << QStringLiteral("Problem loading profile ") + reader.name.qstring();
            reader.name = MString();
        }
    }
    if (reader.name.isEmpty()) {
        profile = loadProfile(reader.defaultName);
        if (!profile)
            qDebug().noquote() << QStringLiteral("Problem loading default profile ") + reader.defaultName.qstring();
    }
    return profile;
}

// Looks 0 to 8 index the table, 9 means plain Lab, and other values give the same profile as look
// 4. The flag is false for 9 alone.
MString CMRgbToLabFilter::lookProfile(int look, bool &flag)
{
    static const char *const kLooks[] = {"DCSPortraitLook.icm",      "DCSProductLook.icm",      "DCSWeddingLook.icm",
                                         "DCSEventLook.icm",         "REZEduravoDivaZad.ivu",   "DCSProductGrayscale.icm",
                                         "DCSPortraitLookRed.icm",   "DCSPortraitGrayscale.icm", "DCSHiContrast.icm"};
    flag = look != 9;
    if (look == 9)
        return MString("zovid.icm");
    // Guards the table access; the limit must follow the table, which has nine names.
    if (look < 0 || look > 8)
        return MString("REZEduravoDivaZad.ivu");
    return MString(kLooks[look]);
}

// Computes in x inverse(transposed in x in), the transpose of the pseudo-inverse, by Gauss-Jordan
// elimination; with size 3 that is the transposed inverse. The three columns of the input must be
// independent, since the elimination divides by the diagonal.
void pseudoinverse(double (*in)[3], double (*out)[3], int size)
{
    double work[3][6];
    for (int i = 0; i < 3; ++i) {
        // Starts with zeros on the left and the identity on the right; the loop below adds the
        // product of the transposed input and the input to the left half.
        for (int j = 0; j < 6; ++j)
            work[i][j] = j == i + 3;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < size; ++k)
                work[i][j] += in[k][i] * in[k][j];
    }
    for (int i = 0; i < 3; ++i) {
        // Kept in a variable because the loop overwrites this very element when j reaches i. The
        // same holds for the factor taken from row k below.
        double num = work[i][i];
        for (int j = 0; j < 6; ++j)
            work[i][j] /= num;
        for (int k = 0; k < 3; ++k) {
            if (k == i)
                continue;
            num = work[k][i];
            for (int j = 0; j < 6; ++j)
                work[k][j] -= work[i][j] * num;
        }
    }
    // The left half is now the identity and the right half, columns 3 to 5, holds the inverse.
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                out[i][j] += work[j][k + 3] * in[i][k];
        }
}

// Forms the RGB to camera matrix, normalises its rows and inverts it, which gives camera to RGB.
// Three camera colours are handled.
void cam_xyz_coeff(const double (*cam_xyz)[3], double (*rgb_cam)[4])
{
    double cam_rgb[3][3];
    double inverse[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            cam_rgb[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                cam_rgb[i][j] += cam_xyz[i][k] * kXyzRgb[k][j];
        }
    for (int i = 0; i < 3; ++i) {
        // Each row is scaled to sum to 1, so RGB white gives equal camera values and the inverse
        // turns equal camera values back into a neutral. For the built-in matrix the first row's
        // sum is about 0.458. A sum must not be zero.
        double sum = 0;
        for (int j = 0; j < 3; ++j)
            sum += cam_rgb[i][j];
        for (int j = 0; j < 3; ++j)
            cam_rgb[i][j] /= sum;
    }
    pseudoinverse(cam_rgb, inverse, 3);
    // The indexes are swapped because pseudoinverse delivers the transpose.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rgb_cam[i][j] = inverse[j][i];
}
