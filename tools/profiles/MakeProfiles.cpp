// Writes the ICC profiles the program ships: the working spaces, the linear working space, the
// Lab profile, the fallback monitor profile and the camera looks, each made with Little CMS from the published
// primaries, white point and tone curve of its space (docs/decisions/ names the sources).
//
// The build runs it once into the build tree's Profiles folder; the install copies that folder.
// Every run writes the same bytes: the creation date is a fixed one and the profile ID is the
// MD5 of the profile, so a profile's ID names its contents.
//
// Usage: lumora-make-profiles <folder>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Chromaticity
{
    double x;
    double y;
};

// A published tone curve, decoding (encoded to linear): type 1 is Y = X^g, type 4 is
// Y = (aX + b)^g for X >= d, else Y = cX, with params {g, a, b, c, d}.
struct Curve
{
    int type;
    double params[5];
};

struct RgbSpace
{
    const char *fileName;
    const char *description;
    Chromaticity white;
    Chromaticity red;
    Chromaticity green;
    Chromaticity blue;
    Curve curve;
};

// Standard illuminants, CIE 1931 2-degree observer, to four places (CIE 15:2004), as the
// colour-space standards below quote them.
constexpr Chromaticity kD50{0.3457, 0.3585};
constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kC{0.3101, 0.3162};
constexpr Chromaticity kE{1.0 / 3.0, 1.0 / 3.0};

constexpr Curve gamma(double g) { return Curve{1, {g, 0, 0, 0, 0}}; }

// IEC 61966-2-1: the sRGB decoding.
constexpr Curve kSrgbCurve{4, {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045}};
// ISO 22028-2 (ROMM RGB): C = C'^1.8, with a linear segment of slope 1/16 below C' = 16 / 512.
constexpr Curve kRommCurve{4, {1.8, 1.0, 0.0, 1.0 / 16.0, 1.0 / 32.0}};
// ISO 22028-3 (RIMM RGB): C' = (1.099 C^0.45 - 0.099) / 1.402, and 4.5 C / 1.402 below
// C = 0.018. Values above the scene white are clipped to it, as ICC curves end at 1.0.
constexpr Curve kRimmCurve{4, {1.0 / 0.45, 1.402 / 1.099, 0.099 / 1.099, 1.402 / 4.5, 0.081 / 1.402}};
// CIE 15:2004 L*: Y = ((L* + 16) / 116)^3 above L* = 8, else L* / kappa, kappa = 24389 / 27;
// L* runs over 0..100 as the code runs over 0..1.
constexpr Curve kLStarCurve{4, {3.0, 1.0 / 1.16, 0.16 / 1.16, 100.0 * 27.0 / 24389.0, 0.08}};

constexpr Chromaticity kRommRed{0.7347, 0.2653};
constexpr Chromaticity kRommGreen{0.1596, 0.8404};
constexpr Chromaticity kRommBlue{0.0366, 0.0001};

// In the order of the program's working-space numbers, then the linear working space.
const RgbSpace kRgbSpaces[] = {
    {"Adobe.icm", "Adobe RGB (1998) compatible", kD65, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, gamma(563.0 / 256.0)},
    {"srgb.icm", "sRGB IEC61966-2.1", kD65, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kSrgbCurve},
    {"ProPhotoRGB.icm", "ProPhoto RGB (ROMM RGB)", kD50, kRommRed, kRommGreen, kRommBlue, kRommCurve},
    {"LStar-RGB.icc", "L*-RGB (eciRGB v2)", kD50, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, kLStarCurve},
    {"Apple.icm", "Apple RGB", kD65, {0.625, 0.340}, {0.280, 0.595}, {0.155, 0.070}, gamma(1.8)},
    {"CIE.icm", "CIE RGB", kE, {0.735, 0.265}, {0.274, 0.717}, {0.167, 0.009}, gamma(2.2)},
    {"ColorMatch.icm", "ColorMatch RGB", kD50, {0.630, 0.340}, {0.295, 0.605}, {0.150, 0.075}, gamma(1.8)},
    {"NTSC.icm", "NTSC (1953) RGB", kC, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, gamma(2.2)},
    {"PAL.icm", "PAL/SECAM RGB", kD65, {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, gamma(2.2)},
    {"SMPTE-C.icm", "SMPTE-C RGB", kD65, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, gamma(2.2)},
    {"WideGamut.icm", "Wide Gamut RGB", kD50, {0.735, 0.265}, {0.115, 0.826}, {0.157, 0.018}, gamma(2.2)},
    {"bruce.icm", "Bruce RGB", kD65, {0.64, 0.33}, {0.28, 0.65}, {0.15, 0.06}, gamma(2.2)},
    {"EktaSpacePS5.icm", "Ekta Space PS 5", kD50, {0.695, 0.305}, {0.260, 0.700}, {0.110, 0.005}, gamma(2.2)},
    {"rimm.icm", "RIMM RGB", kD50, kRommRed, kRommGreen, kRommBlue, kRimmCurve},
    {"Lumora Linear RGB.icc", "Lumora Linear RGB", kD50, kRommRed, kRommGreen, kRommBlue, gamma(1.0)},
    // The tone chain of raw files: the wide linear space the camera data enters in, and the
    // perceptually even space in which the reader's tone-curve profiles act.
    {"prec.icm", "Lumora Wide Linear Input RGB", kD50, kRommRed, kRommGreen, kRommBlue, gamma(1.0)},
    {"er2.icm", "Lumora Tone Intermediate RGB", kD50, kRommRed, kRommGreen, kRommBlue, kRommCurve},
    {"DefaultMonitor.icm", "Default Monitor (sRGB)", kD65, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kSrgbCurve},
};

const char *const kLabFileName = "zovid.icm";
const char *const kLabDescription = "Lumora Lab D50";
const char *const kCopyright = "No copyright, use freely";

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const char *text)
{
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    const bool ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

// The published decoding of a curve at x in 0..1 (encoded to linear), limited to 0..1 as ICC
// curves are.
double evaluate(const Curve &curve, double x)
{
    const double *p = curve.params;
    const double y = curve.type == 1 ? std::pow(x, p[0]) : (x >= p[4] ? std::pow(p[1] * x + p[2], p[0]) : p[3] * x);
    return std::min(std::max(y, 0.0), 1.0);
}

// Version 2 profiles store a curve as one gamma of 8 fractional bits or as a table of 16-bit
// samples. A gamma that the 8 bits hold exactly is written as such; any other curve as 1024
// samples of its published formula, which lie within 1 / 131070 of it.
cmsToneCurve *buildCurve(const Curve &curve)
{
    if (curve.type == 1 && curve.params[0] * 256.0 == std::floor(curve.params[0] * 256.0))
        return cmsBuildGamma(nullptr, curve.params[0]);
    constexpr int kSamples = 1024;
    cmsUInt16Number table[kSamples];
    for (int i = 0; i < kSamples; ++i)
        table[i] = cmsUInt16Number(std::lround(65535.0 * evaluate(curve, double(i) / (kSamples - 1))));
    return cmsBuildTabulatedToneCurve16(nullptr, kSamples, table);
}

cmsHPROFILE makeRgb(const RgbSpace &space)
{
    const cmsCIExyY white{space.white.x, space.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries{{space.red.x, space.red.y, 1.0},
                                    {space.green.x, space.green.y, 1.0},
                                    {space.blue.x, space.blue.y, 1.0}};
    cmsToneCurve *curve = buildCurve(space.curve);
    if (!curve)
        return nullptr;
    // One curve object for the three channels: Little CMS then writes one tag and links the others.
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    // Version 2 throughout: every reader takes it, and it is what the program embeds in files.
    if (profile)
        cmsSetProfileVersion(profile, 2.1);
    return profile;
}

// The camera looks. A look renders the scene-referred RGB that an ERIMM camera profile's own
// table (K063) delivers: the colour engine runs that table and then the look's device-to-PCS
// table, so a look is an RGB input profile, in the RIMM RGB encoding (ROMM primaries, D50, the
// ISO 22028-3 curve), whose 33-point table gives each colour's Lab with the look applied: a
// warmth first moves the white from 5000 K to `warmTo` K (a higher target white leaves neutrals
// yellower, as Little CMS's BCHSW temperature pair does); then L is stretched about mid grey
// (L' = 50 + contrast (L - 50)), chroma scaled by `chroma` and hue turned by `hue` degrees, the
// arithmetic of Little CMS's BCHSW abstract profiles except that chroma is scaled: BCHSW adds to
// C*, which gives neutral greys a colour.
struct Look
{
    const char *fileName;
    const char *description;
    double contrast;
    double chroma;
    double hue;
    int warmTo;
};

const Look kLooks[] = {
    {"DCSPortraitLook.icm", "Lumora Portrait Look", 0.96, 0.92, 0.0, 5400},
    {"DCSProductLook.icm", "Lumora Product Look", 1.08, 1.12, 0.0, 5000},
    {"DCSWeddingLook.icm", "Lumora Wedding Look", 0.92, 0.88, 0.0, 5200},
    {"DCSEventLook.icm", "Lumora Event Look", 1.04, 1.06, 0.0, 5000},
    // The neutral rendering, which ERIMM sources pass on their way into Lab.
    {"REZEduravoDivaZad.ivu", "Lumora Neutral Look", 1.0, 1.0, 0.0, 5000},
    {"DCSProductGrayscale.icm", "Lumora Product Greyscale Look", 1.08, 0.0, 0.0, 5000},
    {"DCSPortraitLookRed.icm", "Lumora Portrait Look (Warm Red)", 0.96, 1.0, -4.0, 5800},
    {"DCSPortraitGrayscale.icm", "Lumora Portrait Greyscale Look", 0.96, 0.0, 0.0, 5000},
    {"DCSHiContrast.icm", "Lumora High Contrast Look", 1.2, 1.1, 0.0, 5000},
};

constexpr int kLookGridPoints = 33;

struct LookCargo
{
    const Look *look;
    cmsHTRANSFORM toLab;
    cmsCIEXYZ warmWhite;
};

cmsInt32Number lookSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const LookCargo &c = *static_cast<const LookCargo *>(cargo);
    const double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
    cmsCIELab lab;
    cmsDoTransform(c.toLab, rgb, &lab, 1);
    if (c.look->warmTo != 5000) {
        cmsCIEXYZ xyz;
        cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
        cmsXYZ2Lab(&c.warmWhite, &lab, &xyz);
    }
    cmsCIELCh lch;
    cmsLab2LCh(&lch, &lab);
    lch.L = std::min(std::max(50.0 + c.look->contrast * (lch.L - 50.0), 0.0), 100.0);
    lch.C *= c.look->chroma;
    lch.h += c.look->hue;
    cmsLCh2Lab(&lab, &lch);
    cmsFloat2LabEncodedV2(out, &lab);
    return TRUE;
}

cmsHPROFILE makeLook(const Look &look, const RgbSpace &encoding)
{
    cmsCIExyY white;
    if (!cmsWhitePointFromTemp(&white, look.warmTo))
        return nullptr;
    LookCargo cargo{&look, nullptr, {}};
    cmsxyY2XYZ(&cargo.warmWhite, &white);
    cmsHPROFILE rgb = makeRgb(encoding);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cargo.toLab = rgb && lab ? cmsCreateTransform(rgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0) : nullptr;
    if (rgb)
        cmsCloseProfile(rgb);
    if (lab)
        cmsCloseProfile(lab);
    cmsHPROFILE profile = cargo.toLab ? cmsCreateProfilePlaceholder(nullptr) : nullptr;
    cmsPipeline *table = profile ? cmsPipelineAlloc(nullptr, 3, 3) : nullptr;
    cmsStage *grid = table ? cmsStageAllocCLut16bit(nullptr, kLookGridPoints, 3, 3, nullptr) : nullptr;
    bool ok = grid && cmsStageSampleCLut16bit(grid, lookSampler, &cargo, 0);
    // Identity curves around the grid, the layout of a lut16Type table.
    if (cargo.toLab)
        cmsDeleteTransform(cargo.toLab);
    if (profile) {
        // Version 2, as the other shipped profiles, with the table in version 2's Lab encoding,
        // the encoding of the program's Lab tiles: the colour engine's ERIMM chain evaluates the
        // table as it is stored.
        cmsSetProfileVersion(profile, 2.1);
        cmsSetDeviceClass(profile, cmsSigInputClass);
        cmsSetColorSpace(profile, cmsSigRgbData);
        cmsSetPCS(profile, cmsSigLabData);
        cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    }
    ok = ok && cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr))
        && cmsPipelineInsertStage(table, cmsAT_END, grid);
    if (!ok && grid)
        cmsStageFree(grid);
    ok = ok && cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr))
        && cmsWriteTag(profile, cmsSigAToB0Tag, table) && cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    if (table)
        cmsPipelineFree(table);
    if (!ok && profile) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

// The profile's bytes with the fixed creation date and its MD5 profile ID.
bool finalBytes(cmsHPROFILE profile, std::vector<unsigned char> &bytes)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size))
        return false;
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return false;

    // The header's date and time (bytes 24 to 35, six big-endian 16-bit numbers): 2000-01-01,
    // 00:00:00. Little CMS stamps the current time and offers no setter, so the bytes are
    // patched and read back, and the ID is computed over the patched header.
    const unsigned char fixedDate[12] = {0x07, 0xd0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 24, fixedDate, sizeof fixedDate);
    cmsHPROFILE reread = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!reread)
        return false;
    bool ok = cmsMD5computeID(reread) && cmsSaveProfileToMem(reread, nullptr, &size);
    if (ok) {
        bytes.resize(size);
        ok = cmsSaveProfileToMem(reread, bytes.data(), &size);
    }
    cmsCloseProfile(reread);
    return ok;
}

bool writeProfile(cmsHPROFILE profile, const std::string &folder, const char *fileName, const char *description)
{
    if (!profile) {
        std::fprintf(stderr, "lumora-make-profiles: cannot build %s\n", fileName);
        return false;
    }
    std::vector<unsigned char> bytes;
    bool ok = setText(profile, cmsSigProfileDescriptionTag, description) && setText(profile, cmsSigCopyrightTag, kCopyright)
        && finalBytes(profile, bytes);
    cmsCloseProfile(profile);
    if (!ok) {
        std::fprintf(stderr, "lumora-make-profiles: cannot encode %s\n", fileName);
        return false;
    }
    // Written beside the target and renamed over it, so an interrupted build leaves no half file.
    const std::string path = folder + "/" + fileName;
    const std::string temporary = path + ".part";
    FILE *file = std::fopen(temporary.c_str(), "wb");
    ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file)
        ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "lumora-make-profiles: cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumora-make-profiles <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (const RgbSpace &space : kRgbSpaces)
        ok = writeProfile(makeRgb(space), folder, space.fileName, space.description) && ok;
    // Lab as ICC version 2 encodes it (L 0..100 over 0..65280), the encoding of the program's
    // 16-bit Lab images.
    ok = writeProfile(cmsCreateLab2Profile(cmsD50_xyY()), folder, kLabFileName, kLabDescription) && ok;
    const RgbSpace *rimm = nullptr;
    for (const RgbSpace &space : kRgbSpaces)
        if (std::strcmp(space.fileName, "rimm.icm") == 0)
            rimm = &space;
    for (const Look &look : kLooks)
        ok = writeProfile(makeLook(look, *rimm), folder, look.fileName, look.description) && ok;
    return ok ? 0 : 1;
}
