#include "Demosaic.h"

#include "CImage.h"
#include "CameraReader.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "PipeSettings.h"
#include "RawDataAsset.h"
#include "RawTileKernels.h"
#include "StackTile.h"
#include "TileStack.h"

#include <cstdlib>
#include <mutex>
#include <vector>

// The row kernels are built twice, for the baseline and for AVX2 (eight 32-bit lanes, and the
// 32-bit minimum, maximum and packing SSE2 lacks); the loader picks the form the processor runs.
// Not under ThreadSanitizer: the loader runs the choosing function before the sanitizer's runtime
// exists, and its instrumented entry then crashes the process.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define LUMORA_ROW_KERNEL __attribute__((target_clones("default", "avx2")))
#else
#define LUMORA_ROW_KERNEL
#endif

namespace {

inline uint16_t clampSample(int v)
{
    return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// The first index from `from` on whose parity is `parity`.
inline int firstOfParity(int from, int parity)
{
    return ((from & 1) == parity) ? from : from + 1;
}

int phaseProperty(const QMap<QString, QVariant> &properties, const char *key)
{
    return properties.value(QLatin1String(key), 0).toInt();
}

// One row of gradient strengths, x from 2 to width - 3; r points at the row's first sample, the
// rows above and below lie rs apart. Written for the compiler's vectoriser: no aliasing, no
// branches.
LUMORA_ROW_KERNEL void gradientRow(const uint16_t *__restrict r, std::ptrdiff_t rs, uint16_t *__restrict h, std::ptrdiff_t gp, int width)
{
    uint16_t *__restrict v = h + gp;
    const uint16_t *__restrict n1 = r - rs, *__restrict n2 = r - 2 * rs, *__restrict s1 = r + rs, *__restrict s2 = r + 2 * rs;
    for (int x = 2; x <= width - 3; ++x) {
        const int c = r[x], w1 = r[x - 1], e1 = r[x + 1], w2 = r[x - 2], e2 = r[x + 2];
        const int gh = std::abs((325 * w1 - 325 * e1 + 36 * e2 - 36 * w2) >> 8);
        const int gv = std::abs((325 * int(n1[x]) - 325 * int(s1[x]) + 36 * int(s2[x]) - 36 * int(n2[x])) >> 8);
        const int lh = std::abs(2 * c - w1 - e1);
        const int lv = std::abs(2 * c - int(n1[x]) - int(s1[x]));
        // Smooth areas add the second difference; along strong edges only the slope counts.
        const int smooth = gh + gv < 800 ? 1 : 0;
        h[x] = uint16_t((gh + smooth * lh) >> 4);
        v[x] = uint16_t((gv + smooth * lv) >> 4);
    }
}

// Three-sums of one row of gradients from two positions before the row's first on: H along the
// row, V down the column. h points at the row's first H, its V plane lies gp further.
LUMORA_ROW_KERNEL void threeSums(const uint16_t *__restrict h, std::ptrdiff_t gs, std::ptrdiff_t gp, uint16_t *__restrict hs,
               uint16_t *__restrict vs, int count)
{
    const uint16_t *__restrict v = h + gp;
    for (int k = 0; k < count; ++k) {
        const int j = k - 2;
        hs[k] = uint16_t(h[j - 1] + h[j] + h[j + 1]);
        vs[k] = uint16_t(v[j - gs] + v[j] + v[j + gs]);
    }
}

// Green at a row's red and blue sites (j from `first` to `last`, every second): the four-neighbour
// average where the 3 x 3 sums of the two gradients lie within the threshold of each other, else
// the average across the stronger gradient. The H sums come per row (above, the row's, below), the
// V sums as the row's column sums.
LUMORA_ROW_KERNEL void greenEstimates(const uint16_t *__restrict r, std::ptrdiff_t rs, const uint16_t *__restrict hsAbove,
                    const uint16_t *__restrict hs, const uint16_t *__restrict hsBelow, const uint16_t *__restrict vs,
                    uint16_t *__restrict g, int threshold, int first, int last)
{
    for (int j = first; j <= last; j += 2) {
        const int hBox = int(hsAbove[j]) + hs[j] + hsBelow[j];
        const int vBox = int(vs[j - 1]) + vs[j] + vs[j + 1];
        // Sums of samples are never negative: the divisions are shifts.
        const unsigned north = r[j - rs], south = r[j + rs], west = r[j - 1], east = r[j + 1];
        if (std::abs(hBox - vBox) < threshold)
            g[j] = uint16_t((north + south + west + east) >> 2);
        else if (hBox > vBox)
            g[j] = uint16_t((north + south) >> 1);
        else
            g[j] = uint16_t((west + east) >> 1);
    }
}

// The missing colours of a row's green sites: the colour of the sites above and below
// (toVertical) and of those beside (toHorizontal), each corrected by the green difference along
// its direction. g is the green row, its neighbours gs apart. Every column is computed, so the
// loop runs over contiguous samples; diagonalSites then writes the other sites' columns over.
LUMORA_ROW_KERNEL void greenSites(const uint16_t *__restrict r, std::ptrdiff_t rs, const uint16_t *__restrict g, std::ptrdiff_t gs,
                uint16_t *__restrict toVertical, uint16_t *__restrict toHorizontal, int width)
{
    for (int j = 0; j < width; ++j) {
        const int c2 = 2 * int(g[j]);
        const int vertical = int((unsigned(r[j - rs]) + r[j + rs]) >> 1), horizontal = int((unsigned(r[j - 1]) + r[j + 1]) >> 1);
        toVertical[j] = clampSample(vertical + (c2 - int(g[j - gs]) - int(g[j + gs])) / 2);
        toHorizontal[j] = clampSample(horizontal + (c2 - int(g[j - 1]) - int(g[j + 1])) / 2);
    }
}

// A row's red or blue sites: the site's own colour copied to toSite, the colour on its four
// diagonal neighbours to toDiagonal, along the weaker diagonal gradient or from all four.
LUMORA_ROW_KERNEL void diagonalSites(const uint16_t *__restrict r, std::ptrdiff_t rs, const uint16_t *__restrict g, std::ptrdiff_t gs,
                   const uint16_t *__restrict hs, const uint16_t *__restrict vs, uint16_t *__restrict toDiagonal,
                   uint16_t *__restrict toSite, int first, int width)
{
    for (int j = first; j < width; j += 2) {
        toSite[j] = r[j];
        const int d = int(hs[j]) - int(vs[j]);
        const int c2 = 2 * int(g[j]);
        const unsigned nw = r[j - rs - 1], ne = r[j - rs + 1], sw = r[j + rs - 1], se = r[j + rs + 1];
        const int gne = c2 - g[j - gs + 1] - g[j + gs - 1], gnw = c2 - g[j - gs - 1] - g[j + gs + 1];
        int value;
        if (d > -343 && d < 343)
            value = int((nw + ne + sw + se) >> 2) + (gne + gnw) / 4;
        else if (d > 0)
            value = int((ne + sw) >> 1) + gne / 2;
        else
            value = int((nw + se) >> 1) + gnw / 2;
        toDiagonal[j] = clampSample(value);
    }
}

} // namespace

IDemosaic::~IDemosaic() = default;

bool CDemosaic::runDemosaic(const AssetPtr<UnCompressedRawDataAsset> &, CameraReader *reader, MImageTileAsset *,
                            SettingsLayer *, MImage *, MImage *, MImage *)
{
    m_reader = reader;
    return false;
}

bool CDemosaic::extractRawData(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader, StackTile *tile)
{
    m_reader = reader;
    return raw && raw->hasBufferedPointer() && extractRawData(raw->rawBufferedPointer(), reader, tile);
}

bool CDemosaic::extractRawDataCL(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader, StackTile *tile)
{
    m_reader = reader;
    return raw && raw->hasBufferedPointer() && extractRawDataCL(raw->rawBufferedPointer(), reader, tile);
}

bool CDemosaic::extractRawDataCL(TBufferedPointer<unsigned short> raw, CameraReader *reader, StackTile *tile)
{
    m_reader = reader;
    CImage *buffer = tile ? tile->buffer() : nullptr;
    if (!buffer || !reader || raw.size() == 0 || buffer->channels() != 1 || buffer->bytesPerChannel() != 2
        || buffer->location() != Host || !buffer->data<uint16_t>())
        return false;
    // The window reaches twice the tile pad past the tile, as the host's raw image does.
    const int pad = 2 * tile->pipeSettings().tilePad();
    const QSize size = tile->pipeSettings().tileSize();
    if (buffer->width() != size.width() + 2 * pad || buffer->height() != size.height() + 2 * pad)
        return false;
    rawtile::WindowTarget target;
    target.origin = buffer->data<uint16_t>();
    target.width = buffer->width();
    target.height = buffer->height();
    target.rowStep = std::ptrdiff_t(buffer->rowPixels());
    target.pixelStep = std::ptrdiff_t(buffer->nextPixel());
    rawtile::extractWindow(raw, rawtile::geometryOf(*reader), target, tile->x(), tile->y(), pad);
    return true;
}

bool CDemosaic::extractRawData(TBufferedPointer<unsigned short> raw, CameraReader *reader, StackTile *tile)
{
    m_reader = reader;
    MImage *image = tile ? tile->image() : nullptr;
    if (!image || !reader || raw.size() == 0 || image->numChannels() != 1 || image->bytesPerChannel() != 2)
        return false;
    rawtile::extractWindow(raw, rawtile::geometryOf(*reader), *image, tile->x(), tile->y());
    return true;
}

bool CDemosaic::runDemosaic(CameraReader *reader, StackTile *tile, MImage *raw)
{
    m_reader = reader;
    MImage *out = tile ? tile->image() : nullptr;
    int grx = 0, gry = 0;
    if (tile) {
        std::lock_guard<TMMutex> lock(*tile->propertyLock());
        grx = phaseProperty(tile->properties(), "grx");
        gry = phaseProperty(tile->properties(), "gry");
    }
    if (!out)
        return false;
    const QSize size = tile->pipeSettings().tileSize();
    const bool fits = raw && raw->numChannels() == 1 && raw->bytesPerChannel() == 2 && raw->planer()
        && raw->width() == size.width() && raw->height() == size.height() && raw->pad() >= out->pad() + 4
        && out->isFormat(1, size.width(), size.height(), 3, 2, true, out->pad());
    if (!fits)
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    MImage gradient(1, size.width(), size.height(), 2, 2, true, raw->pad());
    calcD(raw, &gradient);
    rawInterpPlanar(out, raw, &gradient, grx, gry);
    return true;
}

bool CDemosaic::calcD(const MImage *raw, MImage *gradient)
{
    if (!raw || !gradient)
        return false;
    const int d = gradient->pad() - raw->pad();
    M_ASSERT(d >= 0, "Not enough pad in the gradiant image");
    const int Wp = raw->paddedWidth(), Hp = raw->paddedHeight();
    const std::ptrdiff_t rs = raw->rowWords(), gs = gradient->rowWords(), gp = gradient->planeWords();
    for (int y = 2; y <= Hp - 3; ++y) {
        gradientRow(raw->data16() + y * rs, rs, gradient->data16() + (y + d) * gs + d, gp, Wp);
    }
    return true;
}

bool CDemosaic::rawInterpPlanar(MImage *out, MImage *raw, MImage *gradient, int grx, int gry)
{
    const int W = out->paddedWidth(), H = out->paddedHeight();
    const int dR = raw->pad() - out->pad(), dG = gradient->pad() - out->pad();
    M_ASSERT(dR >= 4 && dG >= 4, "The raw and gradient pads exceed the output's by 4");
    grx = grx > 0 ? 1 : 0;
    gry = gry > 0 ? 1 : 0;
    const int threshold = m_reader ? m_reader->demosaicThreshold() : kDefaultThreshold;
    const std::ptrdiff_t rs = raw->rowWords(), gs = gradient->rowWords(), gp = gradient->planeWords();

    // Green over the output's padded area and one ring more: the colour differences of the
    // outermost ring read green one position beyond it.
    const int gw = W + 2;
    const std::ptrdiff_t ggs = gw;
    std::vector<uint16_t> green(std::size_t(gw) * std::size_t(H + 2));
    auto greenRow = [&](int i) { return green.data() + std::ptrdiff_t(i + 1) * ggs + 1; };
    auto rawRow = [&](int i) { return raw->data16() + std::ptrdiff_t(i + dR) * rs + dR; };
    auto hRowAt = [&](int i) { return gradient->data16() + std::ptrdiff_t(i + dG) * gs + dG; };

    // Three-sums of the gradients, made once: H along each row and V down each column over rows
    // and columns -2 .. W + 1 (H + 1). The green estimate sums three of them for its 3 x 3 boxes;
    // the diagonal rule reads one of each.
    const int sw = W + 4;
    // H and V stay below 8242 (a smooth site's slope is under 800), so a three-sum fits 16 bits.
    std::vector<uint16_t> hSums(std::size_t(sw) * std::size_t(H + 4)), vSums(hSums.size());
    auto hSumRow = [&](int i) { return hSums.data() + std::ptrdiff_t(i + 2) * sw + 2; };
    auto vSumRow = [&](int i) { return vSums.data() + std::ptrdiff_t(i + 2) * sw + 2; };
    for (int i = -2; i <= H + 1; ++i)
        threeSums(hRowAt(i), gs, gp, hSumRow(i) - 2, vSumRow(i) - 2, sw);

    for (int i = -1; i <= H; ++i) {
        const uint16_t *r = rawRow(i);
        const uint16_t *hsAbove = hSumRow(i - 1), *hs = hSumRow(i), *hsBelow = hSumRow(i + 1);
        const uint16_t *vs = vSumRow(i);
        uint16_t *g = greenRow(i);
        const int rowParity = (i + gry) & 1;
        // Green sites: (j + grx) has the row's parity.
        for (int j = firstOfParity(-1, (rowParity + grx) & 1); j <= W; j += 2)
            g[j] = r[j];
        greenEstimates(r, rs, hsAbove, hs, hsBelow, vs, g, threshold, firstOfParity(-1, (rowParity + grx + 1) & 1), W);
    }

    const std::ptrdiff_t os = out->rowWords(), op = out->planeWords();
    for (int i = 0; i < H; ++i) {
        const uint16_t *r = rawRow(i);
        const uint16_t *hs = hSumRow(i), *vs = vSumRow(i);
        const uint16_t *g = greenRow(i);
        uint16_t *red = out->data16() + std::ptrdiff_t(i) * os;
        uint16_t *outGreen = red + op;
        uint16_t *blue = red + 2 * op;
        for (int j = 0; j < W; ++j)
            outGreen[j] = g[j];
        const bool redRow = ((i + gry) & 1) == 0;
        const int greenStart = ((i + gry + grx) & 1);
        // Red rows: blue above and below a green site, red beside it; blue rows the other way.
        greenSites(r, rs, g, ggs, redRow ? blue : red, redRow ? red : blue, W);
        diagonalSites(r, rs, g, ggs, hs, vs, redRow ? blue : red, redRow ? red : blue, greenStart ^ 1, W);
    }
    return true;
}
