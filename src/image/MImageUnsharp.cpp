#include "MImage.h"

#include "MImageKernels.h"

#include <QDebug>

#include <cstring>
#include <vector>

namespace {

// The buffers the masks serve: 16-bit samples, an existing channel and pads wide enough for
// every neighbour the kernel reads.
bool usableFor(const MImage *image, int plane, int kernel, int minPad, const char *who)
{
    if (!image || image->isNull() || image->bytesPerChannel() != 2) {
        qDebug("%s: only 16-bit buffers are sharpened", who);
        return false;
    }
    if (plane < 0 || plane >= image->numChannels()) {
        qDebug("%s: the buffer has no channel %d", who, plane);
        return false;
    }
    if (kernel != 1) {
        qDebug("%s: unknown kernel %d", who, kernel);
        return false;
    }
    if (image->pad() < minPad) {
        qDebug("%s: a pad of at least %d is needed", who, minPad);
        return false;
    }
    return true;
}

} // namespace

void MImage::newunsharpenPlane(int plane, int mip, int amount, int threshold, int kernel, volatile bool &cancel, int pass)
{
    if (cancel)
        return;
    if (m_strips > 1) {
        for (int i = 0; i < m_strips; ++i)
            m_subImages[i]->newunsharpenPlane(plane, mip, amount, threshold, kernel, cancel, pass);
        return;
    }
    if (!usableFor(this, plane, kernel, 2, "MImage::newunsharpenPlane"))
        return;
    unsharpenStrip(plane, mip, amount, threshold, cancel, false);
}

void MImage::newunsharpenPlaneSIMD(int plane, int mip, int amount, int threshold, int kernel, volatile bool &cancel,
                                   int pass)
{
    if (m_snSIMDVersion < 2 || !mimagekernels::vectorKernelsEnabled() || kernel != 1 || !m_planar) {
        newunsharpenPlane(plane, mip, amount, threshold, kernel, cancel, pass);
        return;
    }
    if (cancel)
        return;
    if (m_strips > 1) {
        for (int i = 0; i < m_strips; ++i)
            m_subImages[i]->newunsharpenPlaneSIMD(plane, mip, amount, threshold, kernel, cancel, pass);
        return;
    }
    if (!usableFor(this, plane, kernel, 2, "MImage::newunsharpenPlaneSIMD"))
        return;
    unsharpenStrip(plane, mip, amount, threshold, cancel, true);
}

void MImage::unsharpenStrip(int plane, int mip, int amount, int threshold, volatile bool &cancel, bool vectors)
{
    // Results go into the rows still to be read as neighbours, so each row is saved before it is
    // overwritten, in a ring of three: the rows y - 2, y - 1 and y as they were. The pad rows
    // above row 0 are read where they are and never written, since they hold the rows of the
    // neighbouring strip or tile (or the repeated edge): a tiled result then equals the result
    // over the whole image. Whole rows with their pads are saved, so the kernel finds its side
    // neighbours in the ring as well.
    const mimagekernels::UnsharpParams params = mimagekernels::unsharpParams(amount, threshold, mip);
    const int rw = rowWords();
    const std::ptrdiff_t channelOffset = plane * planeWords();
    // The channel's first sample within a whole padded row (of its plane, or of all channels).
    const std::ptrdiff_t sampleInRow = m_planar ? m_padWidth : std::ptrdiff_t(m_padWidth) * m_numChannels + plane;
    auto row = [&](int r) { return m_origin16 + std::ptrdiff_t(r) * rw + channelOffset; };
    std::vector<uint16_t> ring(3 * std::size_t(rw));
    auto saved = [&](int r) { return ring.data() + std::size_t(r % 3) * std::size_t(rw) + sampleInRow; };
    const std::size_t bytes = std::size_t(m_rowBytes);
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(saved(y) - sampleInRow, row(y) - sampleInRow, bytes);
        const uint16_t *const rows[5] = {y >= 2 ? saved(y - 2) : row(y - 2), y >= 1 ? saved(y - 1) : row(y - 1), saved(y),
                                         row(y + 1), row(y + 2)};
        if (vectors)
            mimagekernels::unsharpRowSse2(rows, row(y), m_width, params);
        else
            mimagekernels::unsharpRowScalar(rows, m_nextPixel16, row(y), m_width, params);
        if (cancel)
            return;
    }
}

void MImage::newunsharpenPlaneAlpha(int plane, int mip, int amount, int threshold, int kernel, volatile bool &cancel,
                                    int pass, MImage *alpha, MImage *source)
{
    (void)pass;
    if (cancel)
        return;
    const char *who = "MImage::newunsharpenPlaneAlpha";
    if (!usableFor(this, plane, kernel, 0, who) || !usableFor(source, plane, kernel, 2, who))
        return;
    if (!source->isFormat(m_strips, m_width, m_height, m_numChannels, m_bytesPerChannel, m_planar, pad())) {
        qDebug("%s: the source must have this buffer's format", who);
        return;
    }
    if (!alpha || alpha->isNull() || alpha->bytesPerChannel() != 2 || alpha->width() != m_width
        || alpha->height() != m_height) {
        qDebug("%s: the alpha must be a 16-bit buffer of this size", who);
        return;
    }
    // Rows through the row tables, so a multi-strip buffer is worked strip by strip: the
    // neighbours of a strip's edge rows come from that strip's pads, as in the in-place form.
    const mimagekernels::UnsharpParams params = mimagekernels::unsharpParams(amount, threshold, mip);
    const int np = m_nextPixel16;
    const int rw = source->rowWords();
    const int alphaStep = alpha->nextPixel16();
    for (int y = 0; y < m_height; ++y) {
        uint16_t *d = scanLine16(y) + plane * planeWords();
        const uint16_t *a = alpha->scanLine16(y);
        const uint16_t *s = source->scanLine16(y) + plane * source->planeWords();
        const uint16_t *const rows[5] = {s - 2 * rw, s - rw, s, s + rw, s + 2 * rw};
        for (int x = 0; x < m_width; ++x) {
            const uint32_t weight = a[std::ptrdiff_t(x) * alphaStep];
            if (weight == 0)
                continue;
            const std::ptrdiff_t at = std::ptrdiff_t(x) * np;
            const int32_t blur = mimagekernels::unsharpBlurSum(rows, x, np) / 52;
            const uint32_t sharp = uint32_t(mimagekernels::unsharpSample(s[at], blur, params));
            d[at] = uint16_t((uint32_t(d[at]) * (65535u - weight) + sharp * weight) >> 16);
        }
        if (cancel)
            return;
    }
}
