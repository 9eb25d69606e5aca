// The profiles the build generates, checked against the published values of their spaces through
// argyll's iccdump and Little CMS.

#include "ColourTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cmath>
#include <functional>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

struct Xy
{
    double x, y;
};

// The published decoding curve of a space, encoded value to linear value.
using Decoding = std::function<double(double)>;

// The exponent is captured by value, because the returned function outlives this call.
Decoding gammaCurve(double g)
{
    return [g](double v) { return std::pow(v, g); };
}

double srgbDecoding(double v)
{
    // The straight foot and the power curve meet at 0.04045, where both give about 0.00313.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// ISO 22028-2, ROMM RGB.
double rommDecoding(double v)
{
    // The pieces join exactly: 16/512 is 2^-5, and both 2^-5 / 16 and (2^-5)^1.8 are 2^-9.
    return v < 16.0 / 512.0 ? v / 16.0 : std::pow(v, 1.8);
}

// ISO 22028-3, RIMM RGB, up to the scene white.
double rimmDecoding(double v)
{
    // The encoding reaches beyond the scene white: v = 1 / 1.402, about 0.713, already decodes to
    // 1, and v = 1 would give about 2. The limit below cuts this upper part off.
    const double linear = v * 1.402 < 0.081 ? v * 1.402 / 4.5 : std::pow((v * 1.402 + 0.099) / 1.099, 1.0 / 0.45);
    return std::min(linear, 1.0);
}

// CIE L* over 0..1.
double lstarDecoding(double v)
{
    const double L = 100.0 * v;
    // At L* = 8 both branches give about 0.008856, so the curve has no step there.
    return L > 8.0 ? std::pow((L + 16.0) / 116.0, 3.0) : L * 27.0 / 24389.0;
}

struct PublishedSpace
{
    const char *file;
    const char *description;
    Xy white, red, green, blue;
    Decoding decoding;
    double gamma; // the stored gamma where the curve is one, else 0
};

constexpr Xy kD50{0.3457, 0.3585}, kD65{0.3127, 0.3290}, kC{0.3101, 0.3162}, kE{1.0 / 3.0, 1.0 / 3.0};
constexpr Xy kRommR{0.7347, 0.2653}, kRommG{0.1596, 0.8404}, kRommB{0.0366, 0.0001};

// The table is built on the first call and shared by the tests that walk it, so the returned
// reference stays valid between them.
const std::vector<PublishedSpace> &publishedSpaces()
{
    // A gamma of 0 does not mean that the space has no gamma. PAL decodes with 2.2, but its
    // profile is expected to hold a sampled table. Only the Adobe and Lumora Linear rows expect a
    // single stored number; 563/256 = 2.19921875 is the form version 2 profiles can hold exactly,
    // in steps of 1/256.
    static const std::vector<PublishedSpace> spaces = {
        {"Adobe.icm", "Adobe RGB (1998) compatible", kD65, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, gammaCurve(563.0 / 256.0), 563.0 / 256.0},
        {"srgb.icm", "sRGB IEC61966-2.1", kD65, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, srgbDecoding, 0},
        {"ProPhotoRGB.icm", "ProPhoto RGB (ROMM RGB)", kD50, kRommR, kRommG, kRommB, rommDecoding, 0},
        {"LStar-RGB.icc", "L*-RGB (eciRGB v2)", kD50, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, lstarDecoding, 0},
        {"Apple.icm", "Apple RGB", kD65, {0.625, 0.340}, {0.280, 0.595}, {0.155, 0.070}, gammaCurve(1.8), 0},
        {"CIE.icm", "CIE RGB", kE, {0.735, 0.265}, {0.274, 0.717}, {0.167, 0.009}, gammaCurve(2.2), 0},
        {"ColorMatch.icm", "ColorMatch RGB", kD50, {0.630, 0.340}, {0.295, 0.605}, {0.150, 0.075}, gammaCurve(1.8), 0},
        {"NTSC.icm", "NTSC (1953) RGB", kC, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, gammaCurve(2.2), 0},
        {"PAL.icm", "PAL/SECAM RGB", kD65, {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, gammaCurve(2.2), 0},
        {"SMPTE-C.icm", "SMPTE-C RGB", kD65, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, gammaCurve(2.2), 0},
        {"WideGamut.icm", "Wide Gamut RGB", kD50, {0.735, 0.265}, {0.115, 0.826}, {0.157, 0.018}, gammaCurve(2.2), 0},
        {"bruce.icm", "Bruce RGB", kD65, {0.64, 0.33}, {0.28, 0.65}, {0.15, 0.06}, gammaCurve(2.2), 0},
        {"EktaSpacePS5.icm", "Ekta Space PS 5", kD50, {0.695, 0.305}, {0.260, 0.700}, {0.110, 0.005}, gammaCurve(2.2), 0},
        {"rimm.icm", "RIMM RGB", kD50, kRommR, kRommG, kRommB, rimmDecoding, 0},
        {"Lumora Linear RGB.icc", "Lumora Linear RGB", kD50, kRommR, kRommG, kRommB, gammaCurve(1.0), 1.0},
        {"DefaultMonitor.icm", "Default Monitor (sRGB)", kD65, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, srgbDecoding, 0},
    };
    return spaces;
}

// --- an independent computation of the D50 colorants: the textbook RGB-to-XYZ matrix from the
// chromaticities, adapted from the space's white to D50 with the Bradford cone matrix ---

Matrix multiply(const Matrix &a, const Matrix &b)
{
    // The sums below accumulate into r, so it has to start at zero.
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

Vector transformed(const Matrix &a, const Vector &v)
{
    Vector r{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            r[i] += a[i][k] * v[k];
    return r;
}

// Inverts through cofactors divided by the determinant. The matrix must not be singular, since det
// is used as the divisor unchecked.
Matrix inverse(const Matrix &m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the indices cyclically gives each cofactor its sign without a separate
            // factor, and using j for rows and i for columns does the transposing. For i = 0, j =
            // 1 the result is (m[2][1] * m[0][2] - m[2][2] * m[0][1]) / det.
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// XYZ of a chromaticity at Y = 1, so y must not be 0. D65 (0.3127, 0.3290) becomes about (0.9505,
// 1, 1.0891).
Vector xyToXYZ(Xy c)
{
    return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y};
}

Matrix colorantsD50(const PublishedSpace &s)
{
    // Chromaticities say nothing about brightness, so all three primaries start at Y = 1 and get
    // their true weights from the white below.
    const Vector r = xyToXYZ(s.red), g = xyToXYZ(s.green), b = xyToXYZ(s.blue);
    Matrix primaries;
    for (int i = 0; i < 3; ++i)
        primaries[i] = {r[i], g[i], b[i]};
    const Vector white = xyToXYZ(s.white);
    // Solves primaries * scale = white, so that RGB (1, 1, 1) lands on the space's own white once
    // the columns are scaled.
    const Vector scale = transformed(inverse(primaries), white);
    Matrix toXYZ;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            toXYZ[i][k] = primaries[i][k] * scale[k];
    const Matrix bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Vector d50{0.9642, 1.0, 0.8249}; // the ICC connection space's white
    // The adaptation happens in cone space: both whites are converted, and their ratios become the
    // diagonal matrix. Even a D50 space gets ratios slightly off 1, as its xy gives Z of about
    // 0.8251 against 0.8249.
    const Vector from = transformed(bradford, white), to = transformed(bradford, d50);
    Matrix cone{};
    for (int i = 0; i < 3; ++i)
        cone[i][i] = to[i] / from[i];
    // Read from right to left: RGB to XYZ, XYZ to cone responses, scaling to D50, and back to XYZ.
    return multiply(multiply(multiply(inverse(bradford), cone), bradford), toXYZ);
}

// --- iccdump's report ---

struct DumpedProfile
{
    QString description;
    Matrix colorants{}; // column k: primary k
    double gamma = 0;
    std::vector<double> curve;
};

// Walks the report line by line and remembers which tag it is in, because the value lines look
// alike from tag to tag. A signature line switches the tag, and the lines after it are read by
// that tag's rules.
DumpedProfile readDump(const QString &path)
{
    DumpedProfile d;
    const QString text = QString::fromLatin1(colourtest::runTool(colourtest::tool("iccdump"), {QStringLiteral("-v3"), path}));
    const QStringList lines = text.split(u'\n');
    QString tag;
    bool inAscii = false;
    static const QRegularExpression xyz(QStringLiteral("^\\s*0:\\s+([-0-9.]+), ([-0-9.]+), ([-0-9.]+)"));
    static const QRegularExpression entry(QStringLiteral("^\\s*(\\d+):\\s+([-0-9.]+)$"));
    static const QRegularExpression gamma(QStringLiteral("Curve is gamma of ([0-9.]+)"));
    for (const QString &line : lines) {
        if (line.contains(QStringLiteral("sig      '"))) {
            // The signature is the text between the first two quotes, so a line with 'rXYZ' gives
            // rXYZ.
            tag = line.section(u'\'', 1, 1);
            continue;
        }
        if (tag == QStringLiteral("desc")) {
            // The description is on the row at offset 0x0000 that follows the ASCII heading. The
            // flag keeps a 0x0000 row elsewhere in the tag from being taken for it.
            if (line.contains(QStringLiteral("ASCII data")))
                inAscii = true;
            else if (inAscii && line.contains(QStringLiteral("0x0000:"))) {
                d.description = line.section(QStringLiteral("0x0000: "), 1).trimmed();
                inAscii = false;
            }
        }
        // Red, green and blue colorants fill columns 0, 1 and 2, as colorantsD50 lays them out.
        // Any other tag gives -1 and is passed over.
        const int column = tag == QStringLiteral("rXYZ") ? 0 : tag == QStringLiteral("gXYZ") ? 1 : tag == QStringLiteral("bXYZ") ? 2 : -1;
        if (column >= 0) {
            const auto m = xyz.match(line);
            if (m.hasMatch())
                for (int r = 0; r < 3; ++r)
                    d.colorants[r][column] = m.captured(r + 1).toDouble();
        }
        // Only the red curve is collected. It is either one gamma or a table, whose entries are
        // appended in printed order without looking at their printed index.
        if (tag == QStringLiteral("rTRC")) {
            if (const auto m = gamma.match(line); m.hasMatch())
                d.gamma = m.captured(1).toDouble();
            else if (const auto e = entry.match(line); e.hasMatch())
                d.curve.push_back(e.captured(2).toDouble());
        }
    }
    return d;
}

TEST(ShippedProfilesTest, MatchThePublishedSpaces)
{
    if (colourtest::tool("iccdump").isEmpty())
        GTEST_SKIP() << "iccdump (argyll) not installed";
    for (const PublishedSpace &space : publishedSpaces()) {
        SCOPED_TRACE(space.file);
        const DumpedProfile dump = readDump(colourtest::shippedProfile(QLatin1String(space.file)));
        EXPECT_EQ(dump.description, QLatin1String(space.description));

        // Colorant tags store steps of 1/65536, about 0.000015, so the limit of 1e-4 leaves room
        // for that rounding and for the printed digits.
        const Matrix expected = colorantsD50(space);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(dump.colorants[r][k], expected[r][k], 1e-4) << "row " << r << " primary " << k;

        // A space with a stored gamma must have no table, and there is nothing to sample after
        // that.
        if (space.gamma > 0) {
            EXPECT_TRUE(dump.curve.empty());
            EXPECT_NEAR(dump.gamma, space.gamma, 1e-6);
            continue;
        }
        // This also keeps the divisor size - 1 below from being 0. A failure here ends the test,
        // so the spaces after it are not compared.
        ASSERT_GE(dump.curve.size(), 256u);
        double worst = 0;
        // Entries are spread evenly over 0 to 1, the last one at exactly 1. Only the largest error
        // is kept, so a wrong curve gives one message and not one per entry.
        for (size_t i = 0; i < dump.curve.size(); ++i) {
            const double v = double(i) / double(dump.curve.size() - 1);
            worst = std::max(worst, std::abs(dump.curve[i] - space.decoding(v)));
        }
        EXPECT_LT(worst, 1e-4);
    }
}

// Little CMS reads every profile, and each one converts its white to the D50 white.
TEST(ShippedProfilesTest, LoadInLittleCms)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    for (const PublishedSpace &space : publishedSpaces()) {
        SCOPED_TRACE(space.file);
        cmsHPROFILE profile = cmsOpenProfileFromFile(colourtest::shippedProfile(QLatin1String(space.file)).toLocal8Bit().constData(), "r");
        ASSERT_TRUE(profile);
        EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
        EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
        // The encoded form of profile version 2.1.
        EXPECT_EQ(cmsGetEncodedICCversion(profile), 0x02100000u);
        // Relative colorimetric maps the profile's white onto the connection space's white, which
        // makes Lab (100, 0, 0) the right answer whatever the space's own white is.
        cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(t);
        const double white[3] = {1, 1, 1};
        cmsCIELab out;
        cmsDoTransform(t, white, &out, 1);
        EXPECT_NEAR(out.L, 100.0, 0.01);
        EXPECT_NEAR(out.a, 0.0, 0.01);
        EXPECT_NEAR(out.b, 0.0, 0.01);
        cmsDeleteTransform(t);
        cmsCloseProfile(profile);
    }
    cmsCloseProfile(lab);

    // The Lab profile: version 2 encoding, an identity of Lab.
    cmsHPROFILE zovid = cmsOpenProfileFromFile(colourtest::shippedProfile(QStringLiteral("zovid.icm")).toLocal8Bit().constData(), "r");
    ASSERT_TRUE(zovid);
    EXPECT_EQ(cmsGetColorSpace(zovid), cmsSigLabData);
    // Version 2 and version 4 encode Lab differently in 16 bits, so the version has to stay below
    // 4 for the tables to be read as meant.
    EXPECT_LT(cmsGetEncodedICCversion(zovid), 0x04000000u);
    cmsHPROFILE builtIn = cmsCreateLab2Profile(nullptr);
    // Lab goes in through the built-in version 2 profile and out through the file's, so an
    // identity has to return the colour it was given.
    cmsHTRANSFORM t = cmsCreateTransform(builtIn, TYPE_Lab_DBL, zovid, TYPE_Lab_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    ASSERT_TRUE(t);
    const cmsCIELab in{61.5, -10.9, 37.25};
    cmsCIELab out;
    cmsDoTransform(t, &in, &out, 1);
    // Its tables hold 16-bit codes: a and b in steps of 1/256.
    EXPECT_NEAR(out.L, in.L, 0.005);
    // Rounding to the nearest 1/256 moves a value by at most about 0.002, well within this limit.
    EXPECT_NEAR(out.a, in.a, 0.005);
    EXPECT_NEAR(out.b, in.b, 0.005);
    cmsDeleteTransform(t);
    cmsCloseProfile(builtIn);
    cmsCloseProfile(zovid);
}

// The generator writes the same bytes on every run, and each profile's ID is the MD5 of its bytes.
TEST(ShippedProfilesTest, SameBytesEveryBuild)
{
    // The path is relative to the test program, so the byte comparison runs only from a build tree
    // with this layout.
    const QString generator = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/profiles/lumora-make-profiles"));
    if (!QFileInfo(generator).isExecutable())
        GTEST_SKIP() << "the profile generator is not beside the tests";
    QTemporaryDir dir;
    colourtest::runTool(generator, {dir.path()});
    const QStringList names = QDir(colourtest::systemHome() + QStringLiteral("/Profiles")).entryList(QDir::Files);
    // Adding or removing a shipped profile means changing this number.
    EXPECT_EQ(names.size(), 28);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray shipped = lumoratest::readBytes(colourtest::shippedProfile(name));
        EXPECT_EQ(lumoratest::readBytes(dir.filePath(name)), shipped);

        cmsHPROFILE profile = cmsOpenProfileFromMem(shipped.constData(), cmsUInt32Number(shipped.size()));
        ASSERT_TRUE(profile);
        cmsUInt8Number id[16];
        // The stored ID has to be read first, because cmsMD5computeID writes its result into the
        // same header field of the open profile.
        cmsGetHeaderProfileID(profile, id);
        EXPECT_TRUE(cmsMD5computeID(profile));
        cmsUInt8Number recomputed[16];
        cmsGetHeaderProfileID(profile, recomputed);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(id), 16), QByteArray(reinterpret_cast<const char *>(recomputed), 16));
        // Sixteen zero bytes are how a profile says that no ID was computed.
        EXPECT_NE(QByteArray(reinterpret_cast<const char *>(id), 16), QByteArray(16, '\0'));
        cmsCloseProfile(profile);
    }
}

} // namespace

// The camera looks render RIMM RGB into Lab: the neutral look as the RIMM profile itself does
// (within its grid's interpolation), the greyscale looks without chroma, and each colour look
// doing what its title says to a neutral grey, a skin tone and a grey ramp.
TEST(ShippedProfilesTest, CameraLooksMatchTheirTitles)
{
    struct Look {
        const char *name;
        double contrast; // the spread of L over a grey ramp, relative to the RIMM profile's
        double chroma;   // the skin tone's C*, relative (looks without warmth)
        bool warm;       // a mid grey turns yellowish (b* > 0.5)
    };
    const Look looks[] = {
        {"REZEduravoDivaZad.ivu", 1.0, 1.0, false}, {"DCSPortraitLook.icm", 0.96, 0.92, true},
        {"DCSProductLook.icm", 1.08, 1.12, false},  {"DCSWeddingLook.icm", 0.92, 0.88, true},
        {"DCSEventLook.icm", 1.04, 1.06, false},    {"DCSProductGrayscale.icm", 1.08, 0.0, false},
        {"DCSPortraitLookRed.icm", 0.96, 1.0, true}, {"DCSPortraitGrayscale.icm", 0.96, 0.0, false},
        {"DCSHiContrast.icm", 1.2, 1.1, false},
    };
    // Lab of RIMM RGB colours through a profile.
    auto labOf = [](const QString &name, const std::vector<Vector> &rgb) {
        cmsHPROFILE profile = cmsOpenProfileFromFile(colourtest::shippedProfile(name).toLocal8Bit().constData(), "r");
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        std::vector<cmsCIELab> out(rgb.size());
        // A profile that did not open gives a null transform, which the check below reports by
        // name. It is an EXPECT because the lambda returns a value, and an ASSERT works only in
        // functions returning void. The colours then stay zero.
        cmsHTRANSFORM t = profile ? cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0) : nullptr;
        EXPECT_TRUE(t) << name.toStdString();
        if (t) {
            // Each Vector is three doubles in a row, so the array can be handed over directly as
            // packed RGB.
            cmsDoTransform(t, rgb.data(), out.data(), cmsUInt32Number(rgb.size()));
            cmsDeleteTransform(t);
        }
        if (profile)
            cmsCloseProfile(profile);
        cmsCloseProfile(lab);
        return out;
    };
    // RIMM RGB is scene-referred: 0.7 is near L* 100 already, so the ramp stays below.
    const std::vector<Vector> colours = {{0.15, 0.15, 0.15}, {0.4, 0.4, 0.4}, {0.3, 0.3, 0.3}, {0.42, 0.33, 0.28}};
    // The checks below pick colours by position: 0 and 1 are the ends of the grey ramp, 2 is the
    // grey tested for warmth, and 3 is the skin tone.
    const std::vector<cmsCIELab> rimm = labOf(QStringLiteral("rimm.icm"), colours);
    auto chroma = [](const cmsCIELab &lab) { return std::hypot(lab.a, lab.b); };
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        const std::vector<cmsCIELab> lab = labOf(QString::fromLatin1(look.name), colours);
        // Contrast is a ratio of L* spreads. If the RIMM profile gave a spread of 50, a look with
        // 0.96 should give 48, within 1.5.
        EXPECT_NEAR((lab[1].L - lab[0].L) / (rimm[1].L - rimm[0].L), look.contrast, 0.03);
        // A warmth moves the skin tone's chroma too.
        if (!look.warm) {
            EXPECT_NEAR(chroma(lab[3]) / chroma(rimm[3]), look.chroma, 0.05);
        }
        // This works in both directions: a look not marked warm fails if its grey turns yellowish.
        EXPECT_EQ(lab[2].b > 0.5, look.warm);
        if (look.chroma == 0.0) {
            // The ratio above covers the skin tone only. A greyscale look must also bring the
            // greys out neutral, so the chroma of all four colours is limited directly.
            for (const cmsCIELab &c : lab)
                EXPECT_LT(chroma(c), 0.05);
        }
    }
}
