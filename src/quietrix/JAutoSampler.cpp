/*
 * Searches an image for windows of even colour and keeps at most one per palette entry. sample
 * walks the image tile by tile: calcCellStats reduces a tile to per-cell means and variances, and
 * findCandidates judges windows from those figures alone, so the statistics must come first.
 * Windows that pass compete in m_index, which lives through the whole run and so also settles
 * conflicts between tiles. Only after the last tile does selectSamples copy the survivors into
 * m_samples; a cancelled run stops before that and leaves every slot unused. m_chart switches off
 * the directional test and reverses which window wins a slot.
 */
#include "JAutoSampler.h"

#include "JColorPalette.h"
#include "JImageAdapter.h"
#include "JPixel.h"
#include "JStatus.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The variance of five values along a line, in single precision.
float varianceOf5(float s1, float s2, float s3, float s4, float s5)
{
    // The values 0, 1, 0, 1, 0 have mean 0.4 and variance (3 * 0.16 + 2 * 0.36) / 5 = 0.24.
    const float m = (s1 + s2 + s3 + s4 + s5) * 0.2f;
    const float d1 = s1 - m, d2 = s2 - m, d3 = s3 - m, d4 = s4 - m, d5 = s5 - m;
    return (d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4 + d5 * d5) * 0.2f;
}

int cellCount(const JRect<int> &cells)
{
    return cells.width() * cells.height();
}

} // namespace

JAutoSampler::JAutoSampler()
    : m_samples(std::size_t(JColorPalette::getPalette()->ncols() * JColorPalette::getPalette()->nrows()))
{
    // The position cell must be no smaller than the largest window, 16 cells of 8 pixels, because
    // findOverlapping looks only one cell above and to the left. Colours closer than 10 count as
    // the same.
    m_index.init(32771, 128, 10.0f);
    clear();
}

JAutoSampler::~JAutoSampler() = default;

void JAutoSampler::clear()
{
    m_index.clear();
    // Only the flag is reset. The other fields keep old values, so a slot may be read only when
    // used is set.
    for (JAutoSampleRec &slot : m_samples)
        slot.used = false;
}

bool JAutoSampler::sample(JImageAdapter *image, bool chart, JStatus *status)
{
    clear();
    // Must be set before the first tile, since it decides whether directional variances are
    // computed at all.
    m_chart = chart;
    const std::int64_t width = image->width();
    const std::int64_t height = image->height();
    // Progress counts pixels; an image of more than INT_MAX pixels counts them in larger units.
    const std::int64_t total = width * height;
    // 3,000,000,000 pixels give a unit of 2 and a range of 1,500,000,000, which fits an int.
    const std::int64_t unit = total / INT_MAX + 1;
    if (status)
        status->begin(qtless::QObject::tr("Profiling image..."), int(total / unit));

    JPixelRect tile(3);
    for (std::int64_t y = 0; y < height; y += TileStep)
        for (std::int64_t x = 0; x < width; x += TileStep) {
            if (status) {
                status->setProgress(int((width * y + x) / unit));
                if (status->queryCancelled())
                    return false;
            }
            // Tiles are clipped to the image at its right and bottom edges.
            const JRect<int> rect{int(x), int(y), int(std::min(width, x + TileSize)),
                                  int(std::min(height, y + TileSize))};
            // A strip at the right or bottom edge too narrow for the largest window is skipped.
            if (rect.width() < 128 || rect.height() < 128)
                continue;
            tile.loadYCrCb(image, rect);
            calcCellStats(tile);
            findCandidates(rect.left, rect.top);
        }
    selectSamples();
    if (status)
        status->end();
    return true;
}

void JAutoSampler::calcCellStats(const JPixelRect &tile)
{
    // The last complete cell row and column are left out: the directional variances of a cell
    // look two pixels beyond it.
    const int columns = tile.width / CellSize - 1;
    const int rows = tile.height / CellSize - 1;
    m_cellMean.setDimensions(columns, rows);
    m_cellVar.setDimensions(columns, rows);
    // A chart needs no directional planes, as isOriented returns before reading them.
    if (!m_chart)
        m_cellDirVar.setDimensions(columns, rows);
    for (int channel = 0; channel < 3; ++channel)
        calcCellPlaneStats(tile, channel);
}

void JAutoSampler::calcCellPlaneStats(const JPixelRect &tile, int channel)
{
    const int columns = m_cellMean.width;
    const int rows = m_cellMean.height;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            double sum = 0.0, sumOfSquares = 0.0;
            for (int y = r * CellSize; y < (r + 1) * CellSize; ++y)
                for (int x = c * CellSize; x < (c + 1) * CellSize; ++x) {
                    const float v = tile.at(channel, x, y);
                    sum += v;
                    sumOfSquares += v * v;
                }
            const float mean = float(sum * (1.0 / 64.0));
            // Mean of squares minus square of the mean: a cell half 0.4 and half 0.6 gives 0.26 -
            // 0.25 = 0.01. Rounding can push the difference for a flat cell to zero or below,
            // hence the floor. The factor 1/64 assumes cells of 8 x 8 pixels.
            const double variance = std::max(sumOfSquares * (1.0 / 64.0) - double(mean * mean), 1e-6);
            const std::size_t cell = std::size_t(r) * std::size_t(columns) + std::size_t(c);
            m_cellMean.plane(channel)[cell] = mean;
            m_cellVar.plane(channel)[cell] = float(variance);
            // Direction is judged on luminance alone, so one set of four values per cell is
            // enough.
            if (channel == 0 && !m_chart) {
                float h, v, d, a;
                calcDVars(tile, r, c, h, v, d, a);
                m_cellDirVar.plane(0)[cell] = h;
                m_cellDirVar.plane(1)[cell] = v;
                m_cellDirVar.plane(2)[cell] = d;
                m_cellDirVar.plane(3)[cell] = a;
            }
        }
}

void JAutoSampler::calcDVars(const JPixelRect &tile, int row, int col, float &horizontal, float &vertical,
                             float &diagonal, float &antiDiagonal) const
{
    // Cells of the first row and column borrow the pixels of the second, so every line stays
    // inside the tile.
    const int top = std::max(row, 1) * CellSize;
    const int left = std::max(col, 1) * CellSize;
    const auto p = [&](int x, int y) { return tile.at(0, x, y); };
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int y = top; y < top + 7; ++y)
        for (int x = left; x < left + 7; ++x) {
            // Each pixel is the centre of four five-pixel lines. Vertical stripes one pixel wide
            // give a high horizontal variance and a vertical one of 0.
            sums[0] += varianceOf5(p(x - 2, y), p(x - 1, y), p(x, y), p(x + 1, y), p(x + 2, y));
            sums[1] += varianceOf5(p(x, y - 2), p(x, y - 1), p(x, y), p(x, y + 1), p(x, y + 2));
            sums[2] += varianceOf5(p(x - 2, y - 2), p(x - 1, y - 1), p(x, y), p(x + 1, y + 1), p(x + 2, y + 2));
            sums[3] += varianceOf5(p(x + 2, y - 2), p(x + 1, y - 1), p(x, y), p(x - 1, y + 1), p(x - 2, y + 2));
        }
    horizontal = sums[0] * 0.015625f;
    vertical = sums[1] * 0.015625f;
    diagonal = sums[2] * 0.015625f;
    antiDiagonal = sums[3] * 0.015625f;
}

bool JAutoSampler::isUniformChannel(int channel, const JRect<int> &cells, float a, float b, float &measure,
                                    float &meanOfMeans, float &meanOfVars) const
{
    float minMean = 1e6f, maxMean = -1e6f, minVar = 1e6f, maxVar = -1e6f;
    double sumOfMeans = 0.0, sumOfVars = 0.0;
    const float *means = m_cellMean.plane(channel);
    const float *vars = m_cellVar.plane(channel);
    for (int r = cells.top; r < cells.bottom; ++r)
        for (int c = cells.left; c < cells.right; ++c) {
            const std::size_t cell = std::size_t(r) * std::size_t(m_cellMean.width) + std::size_t(c);
            minMean = std::min(minMean, means[cell]);
            maxMean = std::max(maxMean, means[cell]);
            minVar = std::min(minVar, vars[cell]);
            maxVar = std::max(maxVar, vars[cell]);
            sumOfMeans += means[cell];
            sumOfVars += vars[cell];
        }
    // Scaling by 100 puts the spread of the means in percent of the 0 .. 1 range. It applies to
    // the extremes only; the two averages returned stay unscaled.
    minMean *= 100.0f;
    maxMean *= 100.0f;
    minVar *= 100.0f;
    maxVar *= 100.0f;
    const float range = maxMean - minMean;
    // When the quietest cell's unscaled variance is below 1e-4, VAR_FLOOR takes its place as the
    // divisor.
    const float ratio = maxVar / (minVar >= 0.01f ? minVar : VAR_FLOOR);
    measure = range * range + ratio * ratio;
    const double perCell = 1.0 / double(cellCount(cells));
    meanOfMeans = float(sumOfMeans * perCell);
    meanOfVars = float(sumOfVars * perCell);
    // a and b are not separate limits but share one budget. With 6 and 2 the budget is 40: a range
    // of 4 and a ratio of 2 measure 20 and pass, while a range of 6 and a ratio of 2.5 measure
    // 42.25 and fail.
    return measure < a * a + b * b;
}

bool JAutoSampler::isUniform(const JRect<int> &cells, JAutoSampleRec &out) const
{
    float measureY, means[3], vars[3], measure;
    // Luminance is tested first and the chain stops at the first channel that fails. The chroma
    // measures only decide acceptance and do not enter the score. out is written only once all
    // three channels pass.
    if (!isUniformChannel(0, cells, 6.0f, 2.0f, measureY, means[0], vars[0]) ||
        !isUniformChannel(1, cells, 5.0f, 10.0f, measure, means[1], vars[1]) ||
        !isUniformChannel(2, cells, 5.0f, 10.0f, measure, means[2], vars[2]))
        return false;
    // Dividing by the cell count favours larger windows: a measure of 20 scores 1.25 over 16 cells
    // but 0.3125 over 64.
    out.score = measureY / float(cellCount(cells));
    out.lumaVar = vars[0];
    // The window's mean colour is converted to L*a*b*, the space in which the index compares
    // colours and the palette entry is looked up.
    JPixel pixel;
    pixel.fromYCrCb(means[0], means[1], means[2]);
    out.color.fromPixel(pixel);
    return true;
}

bool JAutoSampler::isOriented(const JRect<int> &cells) const
{
    if (m_chart)
        return false;
    // The tiny start value keeps every sum above zero.
    float sums[4] = {1e-6f, 1e-6f, 1e-6f, 1e-6f};
    for (int r = cells.top; r < cells.bottom; ++r)
        for (int c = cells.left; c < cells.right; ++c) {
            const std::size_t cell = std::size_t(r) * std::size_t(m_cellDirVar.width) + std::size_t(c);
            for (int d = 0; d < 4; ++d)
                sums[d] += m_cellDirVar.plane(d)[cell];
        }
    const float n = float(cellCount(cells));
    const float lo = *std::min_element(sums, sums + 4) / n;
    const float hi = *std::max_element(sums, sums + 4) / n;
    // Lines, edges and directional texture vary far more across than along themselves.
    return hi / (lo > 1e-6f ? lo : DIRECTIONAL_FLOOR) > 2.0f;
}

void JAutoSampler::findCandidates(int x0, int y0)
{
    // Sizes are in cells, so the windows measure 32, 64 and 128 pixels a side.
    for (int size : {4, 8, 16})
        findCandidatesAux(size, x0, y0);
}

void JAutoSampler::findCandidatesAux(int size, int x0, int y0)
{
    const int columns = m_cellMean.width;
    const int rows = m_cellMean.height;
    // Windows start at every second cell and so overlap their neighbours; addCandidate sorts out
    // which stay. With 15 rows and a size of 8, r takes the values 0, 2, 4 and 6.
    for (int r = 0; r < rows - size; r += 2)
        for (int c = 0; c < columns - size; c += 2) {
            const JRect<int> cells{c, r, c + size, r + size};
            JAutoSampleRec record;
            if (!isUniform(cells, record) || isOriented(cells))
                continue;
            record.used = true;
            // Cell numbers are relative to the tile; adding its origin gives image pixels, so
            // windows from different tiles can be compared.
            record.rect = {x0 + CellSize * c, y0 + CellSize * r, x0 + CellSize * (c + size),
                           y0 + CellSize * (r + size)};
            addCandidate(record);
        }
}

void JAutoSampler::addCandidate(const JAutoSampleRec &record)
{
    // The index never holds two windows that overlap or share a colour: a newcomer enters only
    // when no such window scores better, and then replaces them all (on equal scores it wins).
    std::vector<JAutoSampleRec *> found;
    m_index.findOverlapping(record, found);
    for (const JAutoSampleRec *other : found)
        if (other->score < record.score)
            return;
    for (JAutoSampleRec *other : found)
        m_index.remove(other);
    // This search has to follow the removals above, or a window that both overlaps and shares the
    // colour would be removed twice. found still holds the deleted pointers here, but findSimilar
    // empties it before filling it.
    m_index.findSimilar(record, found);
    for (const JAutoSampleRec *other : found)
        if (other->score < record.score)
            return;
    for (JAutoSampleRec *other : found)
        m_index.remove(other);
    // The index takes ownership of this heap copy; the caller's record stays a local value.
    m_index.add(new JAutoSampleRec(record));
}

void JAutoSampler::selectSamples()
{
    for (JAutoSampleIndexIter it(m_index); it.hasMore();)
        addSample(*it.next());
}

void JAutoSampler::addSample(const JAutoSampleRec &record)
{
    const JColorPalette *palette = JColorPalette::getPalette();
    int row, col;
    // Several surviving windows can have the same nearest entry, so they compete for one slot,
    // numbered row by row.
    palette->findNearestEntry(record.color, row, col);
    JAutoSampleRec &slot = m_samples[std::size_t(row * palette->ncols() + col)];
    // A photograph's quietest window holds its noise alone; a chart's patches are flat by
    // design, so its noisiest window is the one least smoothed by the camera.
    const bool better = m_chart ? record.lumaVar > slot.lumaVar : record.lumaVar < slot.lumaVar;
    // An unused slot takes the first record whatever lumaVar an earlier run left in it. The
    // comparisons are strict, so on a tie the record visited first stays.
    if (!slot.used || better)
        slot = record;
    slot.used = true;
}
