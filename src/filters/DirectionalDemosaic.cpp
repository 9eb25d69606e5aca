#include "DirectionalDemosaic.h"

#include "CameraReader.h"
#include "MError.h"
#include "MImage.h"
#include "MImageTile.h"
#include "PipeSettings.h"
#include "RawDataAsset.h"
#include "StackTile.h"
#include "T2DBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Every ring keeps 12 elements and lines of pad on each side. The stages compute their lines
// over shrinking extents beyond the window (the raw lines 12, the estimates and differences 10,
// the gradients 8, the classifiers and green 6, red and blue 5 and 4, refined green 3, refined
// red and blue 2 and 1), each reading only what the stage before made exactly, so the finished
// lines hold one column before the window: the column a window that starts a column late needs.
constexpr int kPad = 12;
using Lines16 = T2DBuffer<uint16_t, kPad, kPad, kPad, kPad, 16u>;
using LinesS32 = T2DBuffer<int, kPad, kPad, kPad, kPad, 16u>;
using LinesU32 = T2DBuffer<uint32_t, kPad, kPad, kPad, kPad, 16u>;

// Lines behind the newest raw line that each ring's line 0 holds.
enum Lag : int {
    kLagRaw = 0,
    kLagEstimate = 2,
    kLagGradient = 4,
    kLagClassifier = 6,
    kLagRedBlue = 7,
    kLagRedBlueFilled = 8,
    kLagGreen = 9,
    kLagRefined = 10,
    kLagFinal = 11,
};
// The first row counter: the raw lines from 14 rows above the window on are loaded before the
// first finished row, which reaches 11 rows up.
constexpr int kFirstCounter = -24;
// Classifiers closer than this count as no direction.
constexpr int64_t kDirectionless = 50;

int clamp16(int v)
{
    return std::clamp(v, 0, 65535);
}

// The ratio estimates: single precision, truncated toward zero, limited to 0 .. 65535.
int clampRatio(float v)
{
    return int(std::clamp(v, 0.0f, 65535.0f));
}

bool nonGreen(int x, int y)
{
    return ((x + y) & 1) == 0;
}

// The first x at or after from whose site (x, y) is red or blue.
int firstNonGreen(int from, int y)
{
    return nonGreen(from, y) ? from : from + 1;
}

bool redRow(int y)
{
    return (y & 1) == 0;
}

// The green estimate from two neighbours a, b one site away and two sites away (a2, b2).
int greenEstimate(int i, int a, int b, int a2, int b2)
{
    int g = clamp16(((i + a + b) * 2 - a2 - b2) / 4);
    if ((i + a2) / 2 != 0 && (i + b2) / 2 != 0 && (g < (a + b) / 3 || ((a + b) * 9) >> 4 < g))
        g = clampRatio((float(a) / (float(a2 + i) * 0.5f) + float(b) / (float(b2 + i) * 0.5f)) * float(i) * 0.5f);
    return g;
}

// A colour from the colour differences of two neighbours A and B (colour ia, ib; reference ga,
// gb) about the reference g of the site, with the ratio estimate when the difference estimate
// leaves the band between a third and nine sixteenths of the neighbours' sum.
int differenceEstimate(int g, int ia, int ga, int ib, int gb)
{
    int v = clamp16(g + ((ia - ga) + (ib - gb)) / 2);
    if (ga > 100 && gb > 100 && (v < (ia + ib) / 3 || ((ia + ib) * 9) >> 4 < v))
        v = clampRatio((float(ia) / float(ga) + float(ib) / float(gb)) * float(g) * 0.5f);
    return v;
}

int64_t directionGap(uint32_t kv, uint32_t kh)
{
    return std::abs(int64_t(kv) - int64_t(kh));
}

// The rings of one run and its stages. Line k of an input, read by a stage for its own row plus
// dy, is line dy + (input's lag - stage's lag).
struct Run
{
    TBufferedPointer<unsigned short> raw;
    DirectionalSensor sensor;
    CDirectionalDemosaic::Window window;
    int width = 0;    // window columns
    int originX = 0;  // sensor position of the image's padded corner
    int originY = 0;
    int counter = 0;
    MImage *image = nullptr;
    std::vector<uint16_t> span;

    Lines16 O, GH, GV;
    LinesS32 DH, DV;
    Lines16 CH, CV;
    LinesU32 KH, KV;
    Lines16 G1, P, Q, G2, R3, B3;

    bool size()
    {
        bool ok = true;
        const auto prepare = [&](auto &lines) {
            lines.setSize(width, 1);
            if (lines.isNull()) {
                ok = false;
                return;
            }
            for (int i = 0; i < 1 + 2 * kPad; ++i)
                std::memset(lines.fullLine(i), 0, sizeof(*lines.fullLine(i)) * std::size_t(lines.stride()));
        };
        prepare(O), prepare(GH), prepare(GV), prepare(DH), prepare(DV), prepare(CH), prepare(CV);
        prepare(KH), prepare(KV), prepare(G1), prepare(P), prepare(Q), prepare(G2), prepare(R3), prepare(B3);
        return ok;
    }

    template <typename Lines>
    static void newLine(Lines &lines)
    {
        lines.nextLine(1);
        std::memset(lines.fullLine(0), 0, sizeof(*lines.fullLine(0)) * std::size_t(lines.stride()));
    }

    // The window row that a stage of the given lag computes at this counter.
    int rowAt(int lag) const { return counter + 10 - lag; }

    void doOrig()
    {
        newLine(O);
        const int r = window.startRow + counter + 10;
        uint16_t *line = O.line(0);
        if (r < 0 || r >= sensor.rawHeight)
            return;
        const int first = window.startColumn - kPad, count = width + 2 * kPad;
        int low = sensor.rawWidth, high = -1;
        for (int k = 0; k < count; ++k) {
            const int column = first + k;
            if (column < 0)
                continue;
            const int source = column < sensor.rawWidth ? column : reflectWithoutRepeat(column, sensor.rawWidth);
            low = std::min(low, source);
            high = std::max(high, source);
        }
        if (high < 0)
            return;
        span.resize(std::size_t(high - low + 1));
        raw.seek(std::size_t(r) * std::size_t(sensor.rawWidth) + std::size_t(low));
        raw.copyTo(span.data(), span.size());
        for (int k = 0; k < count; ++k) {
            const int column = first + k;
            if (column < 0)
                continue;
            const int source = column < sensor.rawWidth ? column : reflectWithoutRepeat(column, sensor.rawWidth);
            line[k - kPad] = span[std::size_t(source - low)];
        }
    }

    void doGHorz()
    {
        newLine(GH);
        const int y = rowAt(kLagEstimate);
        const uint16_t *o = O.line(kLagRaw - kLagEstimate);
        uint16_t *out = GH.line(0);
        for (int x = -10; x < width + 10; ++x)
            out[x] = uint16_t(nonGreen(x, y) ? greenEstimate(o[x], o[x - 1], o[x + 1], o[x - 2], o[x + 2]) : o[x]);
    }

    void doGVert()
    {
        newLine(GV);
        const int y = rowAt(kLagEstimate);
        const int c = kLagRaw - kLagEstimate;
        const uint16_t *n2 = O.line(c - 2), *n = O.line(c - 1), *i = O.line(c), *s = O.line(c + 1), *s2 = O.line(c + 2);
        uint16_t *out = GV.line(0);
        for (int x = -10; x < width + 10; ++x)
            out[x] = uint16_t(nonGreen(x, y) ? greenEstimate(i[x], n[x], s[x], n2[x], s2[x]) : i[x]);
    }

    void doChromaDiff()
    {
        newLine(DH);
        newLine(DV);
        const int y = rowAt(kLagEstimate);
        const uint16_t *o = O.line(kLagRaw - kLagEstimate), *gh = GH.line(0), *gv = GV.line(0);
        int *dh = DH.line(0), *dv = DV.line(0);
        for (int x = firstNonGreen(-10, y); x < width + 10; x += 2) {
            dh[x] = int(o[x]) - gh[x];
            dv[x] = int(o[x]) - gv[x];
        }
    }

    void doChromaGrad()
    {
        newLine(CH);
        newLine(CV);
        const int y = rowAt(kLagGradient);
        const int c = kLagEstimate - kLagGradient;
        const int *dh = DH.line(c), *dv = DV.line(c), *n2 = DV.line(c - 2), *s2 = DV.line(c + 2);
        uint16_t *ch = CH.line(0), *cv = CV.line(0);
        for (int x = firstNonGreen(-8, y); x < width + 8; x += 2) {
            ch[x] = uint16_t(std::min(65535, (std::abs(dh[x] - dh[x + 2]) + std::abs(dh[x] - dh[x - 2])) / 2));
            cv[x] = uint16_t(std::min(65535, (std::abs(dv[x] - s2[x]) + std::abs(dv[x] - n2[x])) / 2));
        }
    }

    void doClassifiers()
    {
        newLine(KH);
        newLine(KV);
        const int y = rowAt(kLagClassifier);
        const int c = kLagGradient - kLagClassifier;
        uint32_t *kh = KH.line(0), *kv = KV.line(0);
        // The thirteen red and blue sites of the 5 x 5 neighbourhood: weight 3 on the centre row and
        // column, 1 on the diagonals.
        // The thirteen red and blue sites of the 5 x 5 neighbourhood: weight 3 on the centre row
        // and column, 1 on the diagonals.
        const uint16_t *h[5], *v[5];
        for (int k = 0; k < 5; ++k) {
            h[k] = CH.line(c - 2 + k);
            v[k] = CV.line(c - 2 + k);
        }
        const auto classify = [](const uint16_t *const *r, int x) {
            return 3u * (uint32_t(r[2][x]) + r[2][x - 2] + r[2][x + 2] + r[0][x] + r[4][x]) + r[1][x - 1] + r[1][x + 1] +
                   r[3][x - 1] + r[3][x + 1] + r[0][x - 2] + r[0][x + 2] + r[4][x - 2] + r[4][x + 2];
        };
        for (int x = firstNonGreen(-6, y); x < width + 6; x += 2) {
            kh[x] = classify(h, x);
            kv[x] = classify(v, x);
        }
    }

    void doGreenInter()
    {
        newLine(G1);
        const int y = rowAt(kLagClassifier);
        const uint16_t *o = O.line(kLagRaw - kLagClassifier);
        const uint16_t *gh = GH.line(kLagEstimate - kLagClassifier), *gv = GV.line(kLagEstimate - kLagClassifier);
        const uint32_t *kh = KH.line(0), *kv = KV.line(0);
        uint16_t *g1 = G1.line(0);
        for (int x = -6; x < width + 6; ++x) {
            if (!nonGreen(x, y))
                g1[x] = o[x];
            else if (directionGap(kv[x], kh[x]) < kDirectionless)
                g1[x] = uint16_t((gh[x] + gv[x]) / 2);
            else
                g1[x] = kv[x] < kh[x] ? gv[x] : gh[x];
        }
    }

    void doRedBlueDiff()
    {
        newLine(P);
        newLine(Q);
        const int y = rowAt(kLagRedBlue);
        const int co = kLagRaw - kLagRedBlue, cg = kLagClassifier - kLagRedBlue;
        const uint16_t *on = O.line(co - 1), *o = O.line(co), *os = O.line(co + 1);
        const uint16_t *gn = G1.line(cg - 1), *g = G1.line(cg), *gs = G1.line(cg + 1);
        uint16_t *p = P.line(0), *q = Q.line(0);
        const bool red = redRow(y);
        for (int x = -5; x < width + 5; ++x) {
            if (nonGreen(x, y)) {
                (red ? p : q)[x] = o[x];
                continue;
            }
            const int across = differenceEstimate(g[x], o[x + 1], g[x + 1], o[x - 1], g[x - 1]);
            const int down = differenceEstimate(g[x], os[x], gs[x], on[x], gn[x]);
            p[x] = uint16_t(red ? across : down);
            q[x] = uint16_t(red ? down : across);
        }
    }

    void doRedBlueInter()
    {
        const int y = rowAt(kLagRedBlueFilled);
        const int c = kLagRedBlue - kLagRedBlueFilled;
        const uint32_t *kh = KH.line(kLagClassifier - kLagRedBlueFilled), *kv = KV.line(kLagClassifier - kLagRedBlueFilled);
        const bool red = redRow(y);
        // The missing colour X at red sites is blue, at blue sites red; Y is the site's own.
        Lines16 &xs = red ? Q : P, &ys = red ? P : Q;
        const uint16_t *xn = xs.line(c - 1), *xsRow = xs.line(c + 1), *yn = ys.line(c - 1), *y0 = ys.line(c),
                       *ysRow = ys.line(c + 1);
        uint16_t *x0 = xs.line(c);
        for (int x = -4; x < width + 4; ++x) {
            if (!nonGreen(x, y))
                continue;
            const int own = y0[x];
            int v;
            if (directionGap(kv[x], kh[x]) < kDirectionless)
                v = clamp16((own + ((x0[x + 1] - y0[x + 1]) + (x0[x - 1] - y0[x - 1])) / 2 + own +
                             ((xsRow[x] - ysRow[x]) + (xn[x] - yn[x])) / 2) / 2);
            else if (kv[x] < kh[x])
                v = differenceEstimate(own, xsRow[x], ysRow[x], xn[x], yn[x]);
            else
                v = differenceEstimate(own, x0[x + 1], y0[x + 1], x0[x - 1], y0[x - 1]);
            x0[x] = uint16_t(v);
        }
    }

    // The means of a plane about x of the direction the classifiers choose: six taps without
    // one, three down the column or along the row with one.
    static int directedMean(int64_t gap, bool vertical, const uint16_t *n, const uint16_t *c, const uint16_t *s, int x)
    {
        if (gap < kDirectionless)
            return (c[x + 1] + c[x - 1] + s[x] + n[x] + 2 * c[x]) / 6;
        if (vertical)
            return (s[x] + c[x] + n[x]) / 3;
        return (c[x + 1] + c[x] + c[x - 1]) / 3;
    }

    void doRefineGreen()
    {
        newLine(G2);
        const int y = rowAt(kLagGreen);
        const int cg = kLagClassifier - kLagGreen, cc = kLagRedBlue - kLagGreen;
        const uint32_t *kh = KH.line(cg), *kv = KV.line(cg);
        const uint16_t *gn = G1.line(cg - 1), *g = G1.line(cg), *gs = G1.line(cg + 1);
        const Lines16 &known = redRow(y) ? P : Q;
        const uint16_t *cn = known.line(cc - 1), *c = known.line(cc), *cs = known.line(cc + 1);
        uint16_t *g2 = G2.line(0);
        for (int x = -3; x < width + 3; ++x) {
            if (!nonGreen(x, y)) {
                g2[x] = g[x];
                continue;
            }
            const int64_t gap = directionGap(kv[x], kh[x]);
            const bool vertical = kv[x] < kh[x];
            const int gm = directedMean(gap, vertical, gn, g, gs, x);
            const int cm = directedMean(gap, vertical, cn, c, cs, x);
            g2[x] = uint16_t(clamp16(gm + c[x] - cm));
        }
    }

    void doRefineRedBlueInGreen()
    {
        newLine(R3);
        newLine(B3);
        const int y = rowAt(kLagRefined);
        const int cg = kLagGreen - kLagRefined, cc = kLagRedBlue - kLagRefined;
        const uint16_t *gn = G2.line(cg - 1), *g = G2.line(cg), *gs = G2.line(cg + 1);
        const uint16_t *pn = P.line(cc - 1), *p = P.line(cc), *ps = P.line(cc + 1);
        const uint16_t *qn = Q.line(cc - 1), *q = Q.line(cc), *qs = Q.line(cc + 1);
        uint16_t *r3 = R3.line(0), *b3 = B3.line(0);
        const bool red = redRow(y);
        for (int x = -2; x < width + 2; ++x) {
            if (nonGreen(x, y)) {
                r3[x] = p[x];
                b3[x] = q[x];
                continue;
            }
            const int gh = (g[x + 1] + g[x] + g[x - 1]) / 3, gv = (gs[x] + g[x] + gn[x]) / 3;
            const int pAcross = (p[x + 1] + p[x] + p[x - 1]) / 3, pDown = (ps[x] + p[x] + pn[x]) / 3;
            const int qAcross = (q[x + 1] + q[x] + q[x - 1]) / 3, qDown = (qs[x] + q[x] + qn[x]) / 3;
            r3[x] = uint16_t(clamp16(red ? pAcross + g[x] - gh : pDown + g[x] - gv));
            b3[x] = uint16_t(clamp16(red ? qDown + g[x] - gv : qAcross + g[x] - gh));
        }
    }

    void doRefineRedInBlue_BlueInRed()
    {
        const int y = rowAt(kLagFinal);
        const int c = kLagRefined - kLagFinal;
        const uint32_t *kh = KH.line(kLagClassifier - kLagFinal), *kv = KV.line(kLagClassifier - kLagFinal);
        const bool red = redRow(y);
        Lines16 &xs = red ? B3 : R3, &ys = red ? R3 : B3;
        const uint16_t *xn = xs.line(c - 1), *xsRow = xs.line(c + 1), *yn = ys.line(c - 1), *y0 = ys.line(c),
                       *ysRow = ys.line(c + 1);
        uint16_t *x0 = xs.line(c);
        for (int x = -1; x < width + 1; ++x) {
            if (!nonGreen(x, y))
                continue;
            const int64_t gap = directionGap(kv[x], kh[x]);
            const bool vertical = kv[x] < kh[x];
            const int xm = directedMean(gap, vertical, xn, x0, xsRow, x);
            const int ym = directedMean(gap, vertical, yn, y0, ysRow, x);
            x0[x] = uint16_t(clamp16(xm + y0[x] - ym));
        }
    }

    void doFinal()
    {
        const int sensorRow = window.startRow + rowAt(kLagFinal);
        const int row = sensorRow - originY;
        if (row < 0 || row >= image->paddedHeight() || sensorRow < 0 || sensorRow >= sensor.rawHeight)
            return;
        const int c = kLagRefined - kLagFinal;
        const uint16_t *planes[3] = {R3.line(c), G2.line(kLagGreen - kLagFinal), B3.line(c)};
        const int step = image->nextPixel16();
        for (int k = 0; k < 3; ++k) {
            uint16_t *out = image->data16() + k * image->planeWords() + std::ptrdiff_t(row) * image->rowWords();
            for (int x = -1; x < width; ++x) {
                const int sensorColumn = window.startColumn + x, column = sensorColumn - originX;
                if (column >= 0 && column < image->paddedWidth() && sensorColumn >= 0 && sensorColumn < sensor.rawWidth)
                    out[std::ptrdiff_t(column) * step] = planes[k][x];
            }
        }
    }

    // The thirteen stages for one more row, the first rows only filling the rings.
    void prime()
    {
        for (counter = kFirstCounter; counter < 0; ++counter)
            stages(false);
    }
    void processNugget()
    {
        stages(true);
        ++counter;
    }
    // The last row of the image's padded area is written.
    bool finished() const { return window.startRow + counter - 1 >= originY + image->paddedHeight(); }

    void stages(bool write)
    {
        doOrig();
        doGHorz();
        doGVert();
        doChromaDiff();
        doChromaGrad();
        doClassifiers();
        doGreenInter();
        doRedBlueDiff();
        doRedBlueInter();
        doRefineGreen();
        doRefineRedBlueInGreen();
        doRefineRedInBlue_BlueInRed();
        if (write)
            doFinal();
    }
};

const struct FormerDemosaicEntry {
    FormerDemosaicEntry()
    {
        CameraReader::setDemosaicHook([](CameraReader &reader, BaseTileAsset *tile, int mode) {
            auto *former = dynamic_cast<MImageTileAsset *>(tile);
            const AssetPtr<UnCompressedRawDataAsset> none;
            if (mode == 1)
                CDirectionalDemosaic().runDemosaic(none, &reader, former, nullptr, nullptr, nullptr, nullptr);
            else
                CDemosaic().runDemosaic(none, &reader, former, nullptr, nullptr, nullptr, nullptr);
        });
    }
} s_formerDemosaicEntry;

} // namespace

CDirectionalDemosaic::CDirectionalDemosaic() = default;
CDirectionalDemosaic::~CDirectionalDemosaic() = default;

bool CDirectionalDemosaic::runDemosaic(const AssetPtr<UnCompressedRawDataAsset> &, CameraReader *, MImageTileAsset *,
                                       SettingsLayer *, MImage *, MImage *, MImage *)
{
    return false;
}

CDirectionalDemosaic::Window CDirectionalDemosaic::windowOf(const DirectionalSensor &sensor, int tileX, int tileY,
                                                            const QSize &tileSize, int pad)
{
    const int x = tileX + sensor.clipX, y = tileY + sensor.clipY;
    // The phase of the padded corner: o is 1 when its column holds red sites, u is 1 when its row
    // holds none.
    const int o = (x & 1) ? (sensor.grx == 0 ? 1 : 0) : (sensor.grx != 0 ? 1 : 0);
    const int u = (y & 1) ? (sensor.gry == 0 ? 1 : 0) : (sensor.gry != 0 ? 1 : 0);
    Window window;
    window.startColumn = x - pad + (o == 0 ? 1 : 0);
    window.startRow = y - pad + u;
    window.endColumn = window.startColumn + tileSize.width() + 2 * pad;
    window.endRow = window.startRow + tileSize.height() + 2 * pad;
    return window;
}

bool CDirectionalDemosaic::runDemosaic(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader,
                                       StackTile *tile)
{
    if (!tile || !tile->image() || raw.isNull() || !reader)
        return false;
    if (!raw->hasBufferedPointer())
        return false;
    MImage *image = tile->image();
    const QSize size = tile->pipeSettings().tileSize();
    if (!image->isFormat(1, size.width(), size.height(), 3, 2, true, image->pad()))
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    DirectionalSensor sensor;
    sensor.rawWidth = reader->rawWidth();
    sensor.rawHeight = reader->rawHeight();
    sensor.clipX = reader->rawClipRect().x();
    sensor.clipY = reader->rawClipRect().y();
    sensor.grx = reader->grx();
    sensor.gry = reader->gry();
    return runDemosaic(raw->rawBufferedPointer(), sensor, *image, tile->x(), tile->y(), size);
}

bool CDirectionalDemosaic::runDemosaic(TBufferedPointer<unsigned short> raw, const DirectionalSensor &sensor,
                                       MImage &image, int tileX, int tileY, const QSize &tileSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (sensor.rawWidth <= 0 || sensor.rawHeight <= 0 ||
        raw.size() < std::size_t(sensor.rawWidth) * std::size_t(sensor.rawHeight))
        return false;
    const int pad = image.pad();
    Run run;
    run.raw = raw;
    run.sensor = sensor;
    run.window = windowOf(sensor, tileX, tileY, tileSize, pad);
    run.width = run.window.endColumn - run.window.startColumn;
    run.originX = tileX + sensor.clipX - pad;
    run.originY = tileY + sensor.clipY - pad;
    run.image = &image;
    if (!run.size())
        THROW_MERROR(QStringLiteral("No memory for the demosaic lines"), -1);
    // Samples outside the sensor are not written below; they read 0.
    std::memset(image.data16(), 0, std::size_t(image.totalBytes()));
    run.prime();
    while (!run.finished())
        run.processNugget();
    return true;
}
