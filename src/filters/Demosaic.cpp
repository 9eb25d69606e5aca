#include "Demosaic.h"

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

bool CDemosaic::extractRawDataCL(const AssetPtr<UnCompressedRawDataAsset> &, CameraReader *reader, StackTile *)
{
    m_reader = reader;
    return false;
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
        const uint16_t *r = raw->data16() + y * rs;
        const uint16_t *n1 = r - rs, *n2 = r - 2 * rs, *s1 = r + rs, *s2 = r + 2 * rs;
        uint16_t *h = gradient->data16() + (y + d) * gs + d;
        uint16_t *v = h + gp;
        for (int x = 2; x <= Wp - 3; ++x) {
            const int c = r[x];
            const int gh = std::abs((325 * int(r[x - 1]) - 325 * int(r[x + 1]) + 36 * int(r[x + 2]) - 36 * int(r[x - 2])) >> 8);
            const int gv = std::abs((325 * int(n1[x]) - 325 * int(s1[x]) + 36 * int(s2[x]) - 36 * int(n2[x])) >> 8);
            const int lh = std::abs(2 * c - int(r[x - 1]) - int(r[x + 1]));
            const int lv = std::abs(2 * c - int(n1[x]) - int(s1[x]));
            // Smooth areas add the second difference; along strong edges only the slope counts.
            const bool smooth = gh + gv < 800;
            h[x] = uint16_t((smooth ? gh + lh : gh) >> 4);
            v[x] = uint16_t((smooth ? gv + lv : gv) >> 4);
        }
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

    for (int i = -1; i <= H; ++i) {
        const uint16_t *r = rawRow(i);
        const uint16_t *h = hRowAt(i);
        const uint16_t *v = h + gp;
        uint16_t *g = greenRow(i);
        const int rowParity = (i + gry) & 1;
        // Green sites: (j + grx) has the row's parity.
        for (int j = firstOfParity(-1, (rowParity + grx) & 1); j <= W; j += 2)
            g[j] = r[j];
        for (int j = firstOfParity(-1, (rowParity + grx + 1) & 1); j <= W; j += 2) {
            const int hs = h[j - gs - 1] + h[j - gs] + h[j - gs + 1] + h[j - 1] + h[j] + h[j + 1] + h[j + gs - 1]
                + h[j + gs] + h[j + gs + 1];
            const int vs = v[j - gs - 1] + v[j - gs] + v[j - gs + 1] + v[j - 1] + v[j] + v[j + 1] + v[j + gs - 1]
                + v[j + gs] + v[j + gs + 1];
            const int north = r[j - rs], south = r[j + rs], west = r[j - 1], east = r[j + 1];
            if (std::abs(hs - vs) < threshold)
                g[j] = uint16_t((north + south + west + east) / 4);
            else if (hs > vs)
                g[j] = uint16_t((north + south) / 2);
            else
                g[j] = uint16_t((west + east) / 2);
        }
    }

    const std::ptrdiff_t os = out->rowWords(), op = out->planeWords();
    for (int i = 0; i < H; ++i) {
        const uint16_t *r = rawRow(i);
        const uint16_t *h = hRowAt(i);
        const uint16_t *v = h + gp;
        const uint16_t *g = greenRow(i);
        uint16_t *red = out->data16() + std::ptrdiff_t(i) * os;
        uint16_t *outGreen = red + op;
        uint16_t *blue = red + 2 * op;
        for (int j = 0; j < W; ++j)
            outGreen[j] = g[j];
        const bool redRow = ((i + gry) & 1) == 0;
        // Vertical and horizontal colour differences at a green site.
        auto vertical = [&](int j) {
            return (int(r[j - rs]) + int(r[j + rs])) / 2 + (2 * int(g[j]) - int(g[j - ggs]) - int(g[j + ggs])) / 2;
        };
        auto horizontal = [&](int j) {
            return (int(r[j - 1]) + int(r[j + 1])) / 2 + (2 * int(g[j]) - int(g[j - 1]) - int(g[j + 1])) / 2;
        };
        // The colour on the four diagonal neighbours of a red or blue site.
        auto diagonal = [&](int j) {
            const int d = (h[j - 1] + h[j] + h[j + 1]) - (v[j - gs] + v[j] + v[j + gs]);
            const int c2 = 2 * int(g[j]);
            const int nw = r[j - rs - 1], ne = r[j - rs + 1], sw = r[j + rs - 1], se = r[j + rs + 1];
            const int gne = c2 - g[j - ggs + 1] - g[j + ggs - 1], gnw = c2 - g[j - ggs - 1] - g[j + ggs + 1];
            if (d > -343 && d < 343)
                return (nw + ne + sw + se) / 4 + (gne + gnw) / 4;
            if (d > 0)
                return (ne + sw) / 2 + gne / 2;
            return (nw + se) / 2 + gnw / 2;
        };
        const int greenStart = ((i + gry + grx) & 1), otherStart = greenStart ^ 1;
        if (redRow) {
            for (int j = greenStart; j < W; j += 2) {
                blue[j] = clampSample(vertical(j));
                red[j] = clampSample(horizontal(j));
            }
            for (int j = otherStart; j < W; j += 2) {
                blue[j] = clampSample(diagonal(j));
                red[j] = r[j];
            }
        } else {
            for (int j = greenStart; j < W; j += 2) {
                blue[j] = clampSample(horizontal(j));
                red[j] = clampSample(vertical(j));
            }
            for (int j = otherStart; j < W; j += 2) {
                blue[j] = r[j];
                red[j] = clampSample(diagonal(j));
            }
        }
    }
    return true;
}
