/*
 * Turns a DNG colour matrix into the bytes of an ICC profile. dngCalibratedMatrix can first fold a
 * unit's calibration and channel gains into the matrix; dngMatrixProfile then inverts it, takes
 * the white from dngIlluminantWhite, and has Little CMS adapt the colorants to D50 and serialise
 * the result. The functions share no state beyond the constant table of whites. Input that cannot
 * give a profile is turned away before a Little CMS handle exists, so those early returns have
 * nothing to release.
 */
#include "DngMatrixProfile.h"

#include "DngWhitePoint.h"

#include <lcms2.h>

#include <array>
#include <cmath>

namespace {

// Whites by EXIF LightSource code: the CIE standard illuminants by their chromaticities, the
// others by their correlated colour temperatures on the Planckian locus.
struct IlluminantWhite
{
    int code;
    double x;
    double y;
    double temperature; // used when x is 0
};

const IlluminantWhite kIlluminantWhites[] = {
    {1, 0.33242, 0.34743, 0},  // daylight: D55
    {2, 0, 0, 4150},           // fluorescent
    {3, 0.44757, 0.40745, 0},  // tungsten: A
    {4, 0.33242, 0.34743, 0},  // flash: D55
    {9, 0.33242, 0.34743, 0},  // fine weather: D55
    {10, 0.31271, 0.32902, 0}, // cloudy: D65
    {11, 0.29902, 0.31485, 0}, // shade: D75
    {12, 0, 0, 6430},          // daylight fluorescent
    {13, 0, 0, 5000},          // day white fluorescent
    {14, 0, 0, 4150},          // cool white fluorescent
    {15, 0, 0, 3450},          // white fluorescent
    {17, 0.44757, 0.40745, 0}, // standard light A
    {18, 0.34842, 0.35161, 0}, // B
    {19, 0.31006, 0.31616, 0}, // C
    {20, 0.33242, 0.34743, 0}, // D55
    {21, 0.31271, 0.32902, 0}, // D65
    {22, 0.29902, 0.31485, 0}, // D75
    {23, 0.34567, 0.35850, 0}, // D50
    {24, 0, 0, 3200},          // ISO studio tungsten
};

using Matrix3 = std::array<double, 9>;

// The inverse by cofactors; false for a singular matrix.
bool invert3(const Matrix3 &m, Matrix3 &inverse)
{
    // Cofactors of the first row: they give the determinant here and, divided by it, the first
    // column of the inverse.
    const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
    const double determinant = m[0] * c00 + m[1] * c01 + m[2] * c02;
    // A NaN determinant would pass the size comparison, so finiteness is tested separately.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12)
        return false;
    const double f = 1.0 / determinant;
    inverse = {c00 * f, (m[2] * m[7] - m[1] * m[8]) * f, (m[1] * m[5] - m[2] * m[4]) * f,
               c01 * f, (m[0] * m[8] - m[2] * m[6]) * f, (m[2] * m[3] - m[0] * m[5]) * f,
               c02 * f, (m[1] * m[6] - m[0] * m[7]) * f, (m[0] * m[4] - m[1] * m[3]) * f};
    return true;
}

} // namespace

void dngIlluminantWhite(int illuminant, double &x, double &y)
{
    // D65 is set before the search, so a code that is not in the table, such as 0, leaves with a
    // usable white.
    x = 0.31271;
    y = 0.32902;
    for (const IlluminantWhite &white : kIlluminantWhites) {
        if (white.code != illuminant)
            continue;
        if (white.x > 0) {
            x = white.x;
            y = white.y;
        } else {
            // Entries with x at 0 carry only a temperature: code 2 is looked up at 4150 K, with no
            // offset from the locus.
            DngWhitePoint::get_xy_coord(white.temperature, 0.0, x, y);
        }
        return;
    }
}

std::vector<double> dngCalibratedMatrix(const std::vector<double> &colorMatrix, const std::vector<double> &calibration,
                                        const std::array<double, 3> &analogBalance)
{
    if (colorMatrix.size() != 9 || (!calibration.empty() && calibration.size() != 9))
        return colorMatrix;
    std::vector<double> product(9, 0.0);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k)
                sum += (calibration.empty() ? double(r == k) : calibration[3 * r + k]) * colorMatrix[3 * k + c];
            // The balance is a diagonal matrix on the left, so it scales whole rows: a gain of 2
            // for channel 0 doubles the first three entries and leaves the rest.
            product[3 * r + c] = analogBalance[r] * sum;
        }
    return product;
}

QByteArray dngMatrixProfile(const std::vector<double> &colorMatrix, int illuminant, const QString &description)
{
    if (colorMatrix.size() != 9)
        return {};
    Matrix3 toCamera, toXyz;
    std::copy(colorMatrix.begin(), colorMatrix.end(), toCamera.begin());
    if (!invert3(toCamera, toXyz))
        return {};
    double x = 0, y = 0;
    dngIlluminantWhite(illuminant, x, y);
    // xyY to XYZ with Y at 1: D65 gives about (0.9504, 1, 1.0889).
    const cmsCIEXYZ white{x / y, 1.0, (1.0 - x - y) / y};
    // The camera's samples of the white; white-balancing divides them out.
    double neutral[3];
    for (int r = 0; r < 3; ++r) {
        neutral[r] = toCamera[std::size_t(3 * r)] * white.X + toCamera[std::size_t(3 * r + 1)] * white.Y +
                     toCamera[std::size_t(3 * r + 2)] * white.Z;
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // samples.
        if (!(neutral[r] > 0.0) || !std::isfinite(neutral[r]))
            return {};
    }

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    if (!profile)
        return {};
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    // Colorant c: the XYZ of the white-balanced sample with channel c at 1 and the others at 0,
    // adapted to D50.
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        // A balanced 1 in channel c is a camera sample of neutral[c], so column c of the inverse
        // is scaled by it. The three colorants then add up to the white itself, which is why
        // balanced (1, 1, 1) lands on D50 after adaptation.
        const cmsCIEXYZ primary{toXyz[std::size_t(c)] * neutral[c], toXyz[std::size_t(3 + c)] * neutral[c],
                                toXyz[std::size_t(6 + c)] * neutral[c]};
        cmsCIEXYZ adapted;
        cmsAdaptToIlluminant(&adapted, &white, cmsD50_XYZ(), &primary);
        cmsWriteTag(profile, colorants[c], &adapted);
    }
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsWriteTag(profile, cmsSigRedTRCTag, linear);
    // Green and blue refer to the red curve, so a change to that curve applies to all three
    // channels.
    cmsLinkTag(profile, cmsSigGreenTRCTag, cmsSigRedTRCTag);
    cmsLinkTag(profile, cmsSigBlueTRCTag, cmsSigRedTRCTag);
    // cmsWriteTag keeps its own duplicate of what it is given, so the curve, and the text further
    // down, are freed here without harming the profile.
    cmsFreeToneCurve(linear);
    cmsMLU *text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(text, "en", "US", description.toStdWString().c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);

    QByteArray bytes;
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size; the second fills the bytes. A
    // failure in either gives an empty array, and the profile is closed in both cases.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}
