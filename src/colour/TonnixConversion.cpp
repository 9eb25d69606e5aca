/*
 * Converts 16-bit images between Lab and RGB in place and builds the lookup tables this needs. For
 * Lab to RGB, convertLabToRgb walks the strips and picks a planar or chunky worker, scalar or
 * vector; the scalar workers shown here prepare the output table and convert pixel by pixel. The
 * current strip and row range travel to the workers in members, so one object must not convert two
 * images at the same time. The table for the opposite direction is static, filled once and shared
 * by all objects.
 */
#include "TonnixConversion.h"

#include "MAssert.h"
#include "MImage.h"
#include "SIMDUtils.h"
#include "TonnixLabToRgb.h"

#include <QDebug>


#include <algorithm>
#include <cmath>
#include <mutex>

// The CIE constants in single precision, as every conversion here uses them.
namespace {

constexpr float kEpsilon = 0.008856f;
constexpr float kKappa = 903.3f;
// 1 / 116.
constexpr float kInv116 = 0.00862069f;
// 1 / 65535 as a float.
constexpr float kInv65535 = 0.000015259022f;

std::once_flag g_xyzLutFilled;

// A float to a table index: truncated, limited to 0..65535 (nothing else reaches the table).
inline int tableIndex(float v)
{
    // NaN fails the first comparison and gives 0. The limits come before the cast because
    // converting an out-of-range float to int is undefined.
    return v > 0.0f ? (v < 65535.0f ? int(v) : 65535) : 0;
}

} // namespace

float CTonnixConversion::m_xyzLut[65536];
bool CTonnixConversion::m_sbHasSIMD = CTonnixConversion::CheckSIMD(false);
int CTonnixConversion::s_nSIMDVersion = CSIMDUtils::getSIMDVersion();
bool CTonnixConversion::m_sbHasSSE2 = CTonnixConversion::CheckSIMD(true);

bool CTonnixConversion::CheckSIMD(bool sse2)
{
    return sse2 ? CSIMDUtils::getSIMDVersion() >= CSIMDUtils::kSSE2 : CSIMDUtils::checkSIMD();
}

CTonnixConversion::CTonnixConversion()
{
    fillXyzLut();
}

CTonnixConversion::~CTonnixConversion()
{
    // m_pOutLut is not deleted: it points either to this table or to one borrowed from the
    // parameters.
    delete[] m_ownLut;
}

void CTonnixConversion::fillXyzLut()
{
    // call_once lets several threads construct converters together: one fills the table and the
    // others wait until it is complete.
    std::call_once(g_xyzLutFilled, [] {
        for (int i = 0; i < 65536; ++i) {
            const float t = float(i) * kInv65535;
            // The Lab function f(t): a cube root with a straight line near black. Both give about
            // 0.2069 at kEpsilon, so the table has no visible step there.
            m_xyzLut[i] = t > kEpsilon ? std::pow(t, 0.33333334f) : (kKappa * t + 16.0f) * kInv116;
        }
    });
}

// An own table is kept, since InitGammaLut compares its gamma and sRGB flag before using it again.
void CTonnixConversion::SetParams(const STonnixParam &params)
{
    m_params = params;
    // A table borrowed from the old parameters went with them.
    if (m_pOutLut != m_ownLut)
        m_pOutLut = nullptr;
}

// Points m_pOutLut at a table of 65536 entries, from linear value to encoded 16-bit value. A table
// supplied with the parameters goes first, then the own one if it was built for the same gamma and
// sRGB flag; otherwise the own one is refilled.
void CTonnixConversion::InitGammaLut()
{
    if (m_params.bProfileLut && m_params.pGammaLut) {
        m_pOutLut = m_params.pGammaLut;
        return;
    }
    if (m_ownLut && m_fLutGamma == m_params.fGamma && m_bLutSRGB == m_params.bSRGB) {
        m_pOutLut = m_ownLut;
        return;
    }
    // Allocated once and refilled in place when the gamma changes.
    if (!m_ownLut)
        m_ownLut = new uint16_t[65536];
    // x runs over i / 65536, summed in steps of 2^-16, which floats hold exactly.
    float x = 0.0f;
    const float step = 1.0f / 65536.0f;
    if (m_params.bSRGB) {
        // x ends at 65535 / 65536, below 1, so the encoded value plus the rounding half still fits
        // 16 bits.
        for (int i = 0; i < 65536; ++i, x += step) {
            const double encoded = x > 0.0031308f ? 1.055 * double(std::pow(x, 0.41666666f)) - 0.055 : 12.92 * double(x);
            m_ownLut[i] = uint16_t(0.5 + 65535.0 * encoded);
        }
    } else {
        // For a gamma of 2 the exponent is 0.5: entry 16384 stands for x = 0.25, encodes to 0.5
        // and is stored as 32768.
        const float exponent = 1.0f / m_params.fGamma;
        for (int i = 0; i < 65536; ++i, x += step)
            m_ownLut[i] = uint16_t(0.5 + 65535.0 * double(std::pow(x, exponent)));
    }
    // Gamma and flag are recorded after the fill, as the key that the reuse test above compares.
    m_pOutLut = m_ownLut;
    m_fLutGamma = m_params.fGamma;
    m_bLutSRGB = m_params.bSRGB;
}

void CTonnixConversion::Lab16ToLabF(const UPixel16 &lab, UPixelF *out)
{
    if (!out)
        return;
    // L spans 0 ... 100 over 0 ... 65280; a and b have 256 steps per unit and an offset of 128, so
    // 32768 means 0 and 65535 about 127.996.
    out->c[0] = float(lab.c[0]) * 100.0f / 65280.0f;
    out->c[1] = float(lab.c[1]) / 256.0f - 128.0f;
    out->c[2] = float(lab.c[2]) / 256.0f - 128.0f;
}

void CTonnixConversion::ConvertLabToRGBSingle(MImage *image)
{
    convertLabToRgb(image, m_sbHasSIMD);
}

// The same walk with the scalar workers, whatever the processor offers.
void CTonnixConversion::ConvertLabToRGBScalar(MImage *image)
{
    convertLabToRgb(image, false);
}

void CTonnixConversion::convertLabToRgb(MImage *image, bool vectors)
{
    if (!image)
        return;
    M_ASSERT(image->bytesPerChannel() == 2 && image->numChannels() >= 3, "A 16-bit Lab image of three channels");
    m_pImage = image;
    // The step equals the full padded height, so the row loop below runs once per strip.
    m_nStripRows = image->paddedHeight();
    for (int s = 0; s < image->strips(); ++s) {
        m_pImage = image->subImages()[s];
        for (m_nStripRow = 0; m_nStripRow < image->paddedHeight(); m_nStripRow += m_nStripRows) {
            // The layout is asked of each strip, not of the whole image.
            if (m_pImage->planer())
                vectors ? DoLabToRGBPlanarSIMD() : DoLabToRGBSinglePlanar();
            else
                vectors ? DoLabToRGBChunkySIMD() : DoLabToRGBSingleChunky();
        }
    }
}

void CTonnixConversion::DoLabToRGBSinglePlanar()
{
    // Must come before setupFor, which takes m_pOutLut: SetParams may have cleared it.
    InitGammaLut();
    const tonnixlab::Setup setup = tonnixlab::setupFor(m_params, m_pOutLut);
    // The row range comes from the whole image, so it is cut to the height of this strip.
    const int lastRow = std::min(m_nStripRow + m_nStripRows, m_pImage->paddedHeight());
    const int columns = m_pImage->paddedWidth();
    const std::ptrdiff_t plane = m_pImage->planeWords();
    for (int row = m_nStripRow; row < lastRow; ++row) {
        // The row is widened before the multiplication, so the offset is not computed in int.
        uint16_t *p = m_pImage->data16() + std::ptrdiff_t(row) * m_pImage->rowWords();
        for (int x = 0; x < columns; ++x)
            tonnixlab::convertPixel(setup, p[x], p[x + plane], p[x + 2 * plane]);
    }
}

void CTonnixConversion::DoLabToRGBSingleChunky()
{
    InitGammaLut();
    const tonnixlab::Setup setup = tonnixlab::setupFor(m_params, m_pOutLut);
    const int lastRow = std::min(m_nStripRow + m_nStripRows, m_pImage->paddedHeight());
    const int columns = m_pImage->paddedWidth();
    // The distance between pixels in samples; with more than three channels, the extra ones are
    // stepped over.
    const int step = m_pImage->nextPixel16();
    for (int row = m_nStripRow; row < lastRow; ++row) {
        uint16_t *p = m_pImage->data16() + std::ptrdiff_t(row) * m_pImage->rowWords();
        for (int x = 0; x < columns; ++x, p += step)
            tonnixlab::convertPixel(setup, p[0], p[1], p[2]);
    }
}

// Takes linear RGB through the matrix to XYZ, divides by the white and encodes as Lab over the
// same samples. If the matrix maps RGB (1, 1, 1) to the white, full-scale input gives ratios of 1,
// hence L = 100 (65280) and a = b = 0 (32768). The parts of the white must not be 0, since their
// reciprocals are taken.
void CTonnixConversion::ConvertMatrixRgbToLab(MImage *image, const cmsCIEXYZ &white, const cmsMAT3 &matrix, int width,
                                              int height)
{
    if (!image)
        return;
    M_ASSERT(image->planer() && image->bytesPerChannel() == 2 && image->numChannels() >= 3 && image->strips() == 1,
             "A planar 16-bit RGB image of one strip");
    fillXyzLut();
    // A width or height of 0 or less means the whole padded image. Otherwise the size is cut to
    // the image and the padding of both sides added: 100 with a pad of 2 gives 104.
    const int columns = width > 0 ? std::min(width, image->width()) + 2 * image->pad() : image->paddedWidth();
    const int rows = height > 0 ? std::min(height, image->height()) + 2 * image->pad() : image->paddedHeight();
    const float inverseWhite[3] = {float(1.0 / white.X), float(1.0 / white.Y), float(1.0 / white.Z)};
    float m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = float(matrix.v[r].n[c]);
    const std::ptrdiff_t plane = image->planeWords();
    for (int row = 0; row < rows; ++row) {
        uint16_t *p = image->data16() + std::ptrdiff_t(row) * image->rowWords();
        for (int x = 0; x < columns; ++x) {
            const float rgb[3] = {float(p[x]) * kInv65535, float(p[x + plane]) * kInv65535,
                                  float(p[x + 2 * plane]) * kInv65535};
            float f[3];
            for (int k = 0; k < 3; ++k) {
                const float v = (m[k][0] * rgb[0] + m[k][1] * rgb[1]) + m[k][2] * rgb[2];
                // The added 0.5 rounds to the nearest entry. Negative ratios use entry 0 and those
                // above the white the last one, so L cannot pass 100 for overbright colours.
                f[k] = m_xyzLut[tableIndex(v * inverseWhite[k] * 65535.0f + 0.5f)];
            }
            const float L = std::clamp(116.0f * f[1] - 16.0f, 0.0f, 100.0f);
            // The upper limit is the largest value the encoding holds: (127.996 + 128) * 256
            // rounds to 65535, while 128 would overflow.
            const float a = std::clamp(500.0f * (f[0] - f[1]), -128.0f, 127.996f);
            const float b = std::clamp(200.0f * (f[1] - f[2]), -128.0f, 127.996f);
            // 652.8 is 65280 / 100, the inverse of the scale in Lab16ToLabF.
            p[x] = uint16_t(double(L) * 652.8 + 0.5);
            p[x + plane] = uint16_t((double(a) + 128.0) * 256.0 + 0.5);
            p[x + 2 * plane] = uint16_t((double(b) + 128.0) * 256.0 + 0.5);
        }
    }
}

void CTonnixConversion::CreateRgbToRgbMatrix(FMatrixType &out, const STonnixParam *source,
                                             const STonnixParam *destination)
{
    if (!source || !destination)
        qDebug("CTonnixConversion::CreateRgbToRgbMatrix - parameters must not be NULL.");
    M_ASSERT(source && destination, "Parameters must not be NULL.");
    cmsMAT3 toXYZ, toRGB, product;
    STonnixParam::toCmsMAT3(toXYZ, source->matRGBToXYZ);
    STonnixParam::toCmsMAT3(toRGB, destination->matXYZToRGB);
    // The right-hand factor acts first: source RGB to XYZ, then XYZ to destination RGB. Swapping
    // the two would give a different matrix.
    _cmsMAT3per(&product, &toRGB, &toXYZ);
    STonnixParam::toFMatrix(out, product);
}
