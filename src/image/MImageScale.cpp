/*
 * Resamples a rectangle of one image to the full size of another and, separately, marks very dark
 * and very bright pixels in place. The scaling entry point chooses between a plain copy, cubetile
 * and area averaging. Area averaging makes one destination row at a time: a vertical pass blends
 * source rows into a row buffer, then a horizontal pass spreads that buffer over the destination
 * row. Both passes use integer weights that add up to one unit per output sample, and source rows
 * are read in ascending order, none of them twice.
 */
#include "MImage.h"

#include "MSample.h"

#include <QDebug>
#include <QRect>

#include <algorithm>
#include <vector>

namespace {

bool isThreeChannel16(const MImage *image)
{
    return image && !image->isNull() && image->bytesPerChannel() == 2 && image->numChannels() >= 3;
}

// The weight of source column (or row) j when a region of n samples is spread over `out`
// destination samples of `unit` each: the differences of floor(j x unit x out / n), so every
// column weighs unit x out / n up to one unit and together they weigh exactly unit x out.
// A constant, truncated step would lose up to n units: the last destination columns would stay
// unwritten, rows would drift, and a step truncated to 0 would never fill a row.
struct StepTable {
    int64_t perSample; // unit x out
    int n;
    int unit;
    int operator()(int j) const
    {
        if (j >= n)
            return unit; // past the region: the last sample is read again, one unit at a time
        // With 3 rows going to 2 and a unit of 2048, the running floors are 1365, 2730 and 4096,
        // so the weights are 1365, 1365 and 1366: exactly two units.
        return int((int64_t(j) + 1) * perSample / n - int64_t(j) * perSample / n);
    }
};

} // namespace

// Takes the largest power-of-two multiple of cols that stays within 2048: 300 columns give k = 4
// and a unit of 1200. Up to 2048 columns the unit is a multiple of cols, so all column steps come
// out equal. The cap keeps the sums in 32 bits: 2048 x 65535 plus the rounding half is about 134
// million.
int MImage::pnmScaleUnit(int cols)
{
    if (cols > 2048)
        return 2048;
    int k = 8192;
    while (k > 1 && int64_t(cols) * k > 2048)
        k /= 2;
    return cols * k;
}

bool MImage::scale(const MImage *source, QRect &rect)
{
    if (!source || source->isNull() || isNull()) {
        qDebug("MImage::scale: no image");
        return false;
    }
    if (rect.width() == 0 && rect.height() == 0)
        rect = QRect(0, 0, source->width(), source->height());
    // Equal image sizes with a smaller rectangle do not stop here: both ratios are then 1 and
    // cubetile does the work.
    if (m_width == source->width() && m_width == rect.width() && m_height == source->height()
        && m_height == rect.height())
        return copy(source);
    if (source->width() < 1 || source->height() < 1) {
        qDebug("MImage::scale: the source has no pixels");
        return false;
    }
    // The whole source's size decides, not the rectangle's.
    const float widthRatio = float(m_width) / float(source->width());
    const float heightRatio = float(m_height) / float(source->height());
    // One shrinking side is enough: 4000 x 1000 into 2000 x 3000 is area-averaged in both
    // directions, although the height grows.
    if (widthRatio < 1.0f || heightRatio < 1.0f)
        return areaScale(source, this, rect);
    return cubetile(source, this, rect);
}

// Drops the result, so a refused format or rectangle shows only as a debug message.
void MImage::pnmscale(const MImage *source, MImage *destination, QRect &rect)
{
    areaScale(source, destination, rect);
}

bool MImage::areaScale(const MImage *source, MImage *destination, QRect &rect)
{
    if (!isThreeChannel16(source) || !isThreeChannel16(destination)) {
        qDebug("MImage::pnmscale: only 16-bit buffers of three or more channels are scaled");
        return false;
    }
    if (rect.width() < 1)
        rect = QRect(0, 0, source->width(), source->height());
    // Clips a local copy; the caller's rect changes only when it had no width and was replaced by
    // the whole source above.
    const QRect region = rect & QRect(0, 0, source->width(), source->height());
    if (region.isEmpty()) {
        qDebug("MImage::pnmscale: the rectangle lies outside the source");
        return false;
    }
    const int cols = region.width(), rows = region.height();
    const int left = region.left(), top = region.top();
    const int newcols = destination->width(), newrows = destination->height();
    if (newcols < 1 || newrows < 1)
        return true;

    qDebug("rows %d, Cols %d x,y %d,%d", rows, cols, left, top);

    const int unit = pnmScaleUnit(cols);
    const int half = unit / 2;
    const StepTable rowStep{int64_t(unit) * newrows, rows, unit};
    const StepTable colStepOf{int64_t(unit) * newcols, cols, unit};
    std::vector<int> colStep(static_cast<std::size_t>(cols));
    for (int x = 0; x < cols; ++x)
        colStep[std::size_t(x)] = colStepOf(x);

    const int sp = source->nextPixel16();
    const std::ptrdiff_t splane = source->planeWords();
    const int dp = destination->nextPixel16();
    const std::ptrdiff_t dplane = destination->planeWords();

    std::vector<uint16_t> rowBuffer(std::size_t(cols) * 3);
    // Starting each sum at half a unit turns the truncating division by unit into rounding to
    // nearest.
    std::vector<int32_t> accumulator(std::size_t(cols) * 3, half);

    int rowsRead = 0;
    const uint16_t *current = nullptr; // the last source row read, at column `left`
    auto readNext = [&] {
        current = source->scanLine16(top + rowsRead) + std::ptrdiff_t(left) * sp;
        ++rowsRead;
    };
    // Pixel step and plane distance together address interleaved and planar buffers alike. Only
    // the first three channels are read and written.
    auto sample = [&](int k, int x) { return int32_t(current[std::ptrdiff_t(x) * sp + k * splane]); };

    // True while rowLeft belongs to a source row that has not been read yet; false while it is the
    // unused remainder of `current`.
    bool readPending = true;
    int rowLeft = rowStep(0);
    int rowFill = unit;

    for (int row = 0; row < newrows; ++row) {
        // Vertical pass into the row buffer.
        if (newrows == rows) {
            readNext();
            for (int k = 0; k < 3; ++k)
                for (int x = 0; x < cols; ++x)
                    rowBuffer[std::size_t(k) * cols + x] = uint16_t(sample(k, x));
        } else {
            // Uses up source rows that fit wholly into this output row. For 4 rows to 3 with unit
            // 2048, each row weighs 1536: output 0 takes 1536 of row 0 here and 512 of row 1
            // below, leaving 1024 of row 1 for output 1.
            while (rowLeft < rowFill) {
                if (readPending && rowsRead < rows)
                    readNext();
                for (int k = 0; k < 3; ++k) {
                    int32_t *acc = accumulator.data() + std::size_t(k) * cols;
                    for (int x = 0; x < cols; ++x)
                        acc[x] += rowLeft * sample(k, x);
                }
                rowFill -= rowLeft;
                // Rows 0 to rowsRead - 1 have been read, so rowsRead is the index of the next one.
                rowLeft = rowStep(rowsRead);
                readPending = true;
            }
            // The row that completes this output must be loaded before blending. Once the region
            // is used up, `current` stays on its last row.
            if (readPending && rowsRead < rows) {
                readNext();
                readPending = false;
            }
            for (int k = 0; k < 3; ++k) {
                int32_t *acc = accumulator.data() + std::size_t(k) * cols;
                uint16_t *out = rowBuffer.data() + std::size_t(k) * cols;
                for (int x = 0; x < cols; ++x) {
                    out[x] = uint16_t(std::min((acc[x] + rowFill * sample(k, x)) / unit, 65535));
                    acc[x] = half;
                }
            }
            rowLeft -= rowFill;
            if (rowLeft == 0) {
                rowLeft = rowStep(rowsRead);
                readPending = true;
            }
            rowFill = unit;
        }

        // Horizontal pass into the destination row.
        uint16_t *dstRow = destination->scanLine16(row);
        for (int k = 0; k < 3; ++k) {
            const uint16_t *in = rowBuffer.data() + std::size_t(k) * cols;
            uint16_t *out = dstRow + k * dplane;
            if (newcols == cols) {
                for (int x = 0; x < cols; ++x)
                    out[std::ptrdiff_t(x) * dp] = in[x];
                continue;
            }
            int32_t sum = half;
            int colFill = unit;
            bool outputDone = false;
            int pos = 0;
            auto store = [&] { out[std::ptrdiff_t(pos) * dp] = uint16_t(std::min(sum / unit, 65535)); };
            for (int x = 0; x < cols; ++x) {
                int colLeft = colStep[std::size_t(x)];
                const int32_t s = in[x];
                // A wide column can finish several outputs. For 2 columns to 3 with unit 2048,
                // each weighs 3072, giving the first sample, the mean of both, and the second
                // sample.
                while (colLeft >= colFill) {
                    if (outputDone) {
                        ++pos;
                        sum = half;
                    }
                    M_ASSERT(pos < newcols, "pnmscale wrote past the destination row");
                    sum += colFill * s;
                    store();
                    colLeft -= colFill;
                    colFill = unit;
                    outputDone = true;
                }
                if (colLeft > 0) {
                    // pos moves on only when more weight arrives, so a last column that exactly
                    // fills the last output does not step past the row.
                    if (outputDone) {
                        ++pos;
                        sum = half;
                        outputDone = false;
                    }
                    M_ASSERT(pos < newcols, "pnmscale wrote past the destination row");
                    sum += colLeft * s;
                    colFill -= colLeft;
                }
            }
            if (colFill > 0) {
                sum += colFill * int32_t(in[cols - 1]);
                if (!outputDone)
                    store();
            }
        }
    }
    return true;
}

void MImage::warnImage(int low, int high)
{
    if (!isThreeChannel16(this)) {
        qDebug("MImage::warnImage: only 16-bit buffers of three or more channels are marked");
        return;
    }
    const int np = m_nextPixel16;
    const std::ptrdiff_t plane = planeWords();
    for (int y = 0; y < m_height; ++y) {
        uint16_t *p = scanLine16(y);
        for (int x = 0; x < m_width; ++x, p += np) {
            uint16_t *c[3] = {p, p + plane, p + 2 * plane};
            // Both tests use the high bytes saved here, so a mark set by the first cannot trigger
            // the second. With low 5 and high 250, high bytes 252, 100, 3 become 0, unchanged and
            // 0xFF00.
            const int h[3] = {*c[0] >> 8, *c[1] >> 8, *c[2] >> 8};
            uint16_t v[3] = {*c[0], *c[1], *c[2]};
            if (h[0] > high && h[1] > high && h[2] > high) {
                v[0] = 0;
                v[1] = 0;
                v[2] = 0x8000;
            } else {
                for (int k = 0; k < 3; ++k)
                    if (h[k] > high)
                        v[k] = 0;
            }
            // Runs second, so where low exceeds high and a channel meets both tests, the low mark
            // wins.
            if (h[0] < low && h[1] < low && h[2] < low) {
                v[0] = 0x8000;
                v[1] = 0;
                v[2] = 0;
            } else {
                for (int k = 0; k < 3; ++k)
                    if (h[k] < low)
                        v[k] = 0xFF00;
            }
            for (int k = 0; k < 3; ++k)
                *c[k] = v[k];
        }
    }
}
