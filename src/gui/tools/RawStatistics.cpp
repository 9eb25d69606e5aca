/*
 * Measures the raw samples of a version and formats medians as a series. measureVersion drops the
 * cached raw data, waits for a new decode, copies the sensor geometry and hands measure a reader
 * that delivers one row at a time. measure sorts the samples into colour planes, and figuresOf
 * reduces each set to its figures. A shared atomic flag is polled between these steps, and a
 * raised flag discards the partial table.
 */
#include "RawStatistics.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "ImageMasterAsset.h"
#include "RawDataAsset.h"
#include "VersionAsset.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>
#include <map>

namespace rawstats {

Region regionOf(int rawWidth, int rawHeight, bool centre)
{
    Region region{0, 0, std::max(rawWidth, 0), std::max(rawHeight, 0)};
    if (!centre)
        return region;
    // The corner is rounded down and the size up to multiples of 4. For 4290 x 2856 the corner
    // 1073, 714 becomes 1072, 712 and the size 1072 x 714 becomes 1072 x 716. The even corner
    // matters: measure counts the colour pattern's parity from the region's corner, so an odd one
    // would swap the planes.
    region.x0 = (rawWidth / 2 - rawWidth / 4) & ~3;
    region.y0 = (rawHeight / 2 - rawHeight / 4) & ~3;
    region.w = (rawWidth / 4 + 3) & ~3;
    region.h = (rawHeight / 4 + 3) & ~3;
    // A sensor a few pixels wide would otherwise reach past its edge.
    region.w = std::max(0, std::min(region.w, rawWidth - region.x0));
    region.h = std::max(0, std::min(region.h, rawHeight - region.y0));
    return region;
}

qint64 scaled(qint64 value, int bits)
{
    const int shift = bits - 14;
    // Both limits keep the shift count below the 64 bits of the type, beyond which a shift is
    // undefined. A 16-bit sample shifted left by 46 stays under 2^62; above that count the result
    // saturates whatever the value.
    if (shift <= 0)
        return shift < -62 ? 0 : value >> -shift;
    // 16-bit samples at most four times over: far from the range, but keep it honest.
    return shift > 46 ? std::numeric_limits<qint64>::max() : value << shift;
}

Figures figuresOf(std::vector<uint16_t> &samples, int bits)
{
    Figures figures;
    // An empty set has to leave here, since the median would index past the end and the average
    // would divide by zero.
    if (samples.empty())
        return figures;
    uint16_t low = 65535;
    uint16_t high = 0;
    quint64 sum = 0;
    for (const uint16_t v : samples) {
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
    }
    // For 10, 20, 30, 41 the index is 2 and the median 30; the sum 101 gives the average 25, as
    // the division drops the fraction before scaling.
    const std::size_t middle = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(middle), samples.end());
    figures.values[Min] = scaled(low, bits);
    figures.values[Max] = scaled(high, bits);
    figures.values[Median] = scaled(samples[middle], bits);
    figures.values[Average] = scaled(qint64(sum / samples.size()), bits);
    figures.empty = false;
    return figures;
}

// Rows outside the raster are not read, because the region's far edges are clipped to the plane.
// The samples are kept in memory, as the median needs the whole set.
std::optional<Table> measure(const Plane &plane, const Region &region, const RowReader &rows,
                             const std::atomic<bool> *cancel, const Progress &progress)
{
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const int gx = plane.grx & 1;
    const int gy = plane.gry & 1;
    const int x1 = std::min(region.x0 + region.w, plane.width);
    const int y1 = std::min(region.y0 + region.h, plane.height);
    // An upper bound for one colour plane, with one extra row and column for odd sizes, so the
    // vectors need not grow during the pass.
    const std::size_t quarter = std::size_t(std::max(region.w, 0) / 2 + 1) * std::size_t(std::max(region.h, 0) / 2 + 1);

    // One pass over the rows collects the four planes; G* and ALL are their unions, and the
    // figures of a set do not depend on the order of its samples.
    std::array<std::vector<uint16_t>, 4> planes;
    for (auto &samples : planes)
        samples.reserve(quarter);
    std::vector<uint16_t> line(std::size_t(std::max(plane.width, 0)));
    for (int y = std::max(region.y0, 0); y < y1; ++y) {
        // The flag is looked at once in 64 rows, which keeps the check cheap while cancelling
        // still takes effect during the pass.
        if ((y & 63) == 0 && cancelled())
            return std::nullopt;
        rows(y, line.data());
        // With grx 1 and gry 0, the region's first row puts its even columns in R1 and its odd
        // ones in G1; the next row puts even columns in G2 and odd ones in B1, counted from the
        // corner.
        const bool redRow = ((y - region.y0) & 1) == gy;
        // Red rows: red in the column other than gx's, green (G1) in gx's; blue rows: green (G2)
        // in the other column, blue in gx's.
        std::vector<uint16_t> &other = planes[redRow ? R1 : G2];
        std::vector<uint16_t> &inGx = planes[redRow ? G1 : B1];
        for (int x = region.x0 + 1 - gx; x < x1; x += 2)
            other.push_back(line[std::size_t(x)]);
        for (int x = region.x0 + gx; x < x1; x += 2)
            inGx.push_back(line[std::size_t(x)]);
    }

    Table table;
    int done = 0;
    auto finished = [&] {
        if (progress)
            progress(++done);
    };
    std::vector<uint16_t> greens;
    greens.reserve(planes[G1].size() + planes[G2].size());
    greens.insert(greens.end(), planes[G1].begin(), planes[G1].end());
    greens.insert(greens.end(), planes[G2].begin(), planes[G2].end());
    // R1 to B1 are 0 to 3, so one index serves both the planes and the table; reordering the enum
    // would break this.
    for (int row = R1; row <= B1; ++row) {
        if (cancelled())
            return std::nullopt;
        table[std::size_t(row)] = figuresOf(planes[std::size_t(row)], plane.bits);
        finished();
    }
    if (cancelled())
        return std::nullopt;
    table[GStar] = figuresOf(greens, plane.bits);
    finished();
    // Swapping with an empty vector gives the memory back, which clear would not do; the union of
    // all planes is built next.
    std::vector<uint16_t>().swap(greens);

    std::vector<uint16_t> all;
    all.reserve(planes[0].size() * 4 + 4);
    for (auto &samples : planes) {
        all.insert(all.end(), samples.begin(), samples.end());
        // Each plane is released as soon as it is copied, so the samples are not held twice over
        // until the end.
        std::vector<uint16_t>().swap(samples);
    }
    if (cancelled())
        return std::nullopt;
    table[All] = figuresOf(all, plane.bits);
    finished();
    return table;
}

namespace {

QString statsText(const char *text)
{
    return QCoreApplication::translate("DevelStats", text);
}

// Drops both raw data assets of the master, so that the next wait decodes anew.
void dropRawData(const AssetPtr<ImageMasterAsset> &master)
{
    // The pointers hold the assets while they are dropped: a temporary one could be the last.
    const BaseAssetPtr decodedAsset = master->unCompressedRawDataAsset();
    if (auto *decoded = dynamic_cast<UnCompressedRawDataAsset *>(decodedAsset.asset()))
        decoded->invalidate();
    const BaseAssetPtr bytesAsset = master->rawDataAsset();
    if (auto *bytes = dynamic_cast<RawDataAsset *>(bytesAsset.asset()))
        bytes->invalidate();
}

// Waits for the version before asking it for its master, then for the master itself. A null result
// covers a missing asset and a failed wait alike.
AssetPtr<ImageMasterAsset> readyMaster(const AssetPtr<VersionAsset> &version, AutoUser &user)
{
    if (version.isNull() || version->waitBlock(user) != 0)
        return {};
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (master.isNull() || master->waitBlock(user) != 0)
        return {};
    return master;
}

} // namespace

int isoOf(const AssetPtr<VersionAsset> &version)
{
    AutoUser user;
    const AssetPtr<ImageMasterAsset> master = readyMaster(version, user);
    if (master.isNull())
        return 0;
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (exif.isNull() || exif->waitBlock(user) != 0 || !exif->exifList())
        return 0;
    bool found = false;
    const int iso = exif->exifList()->getInt(QStringLiteral("TIFFTAG_ISO"), 0, found);
    // A missing tag and a stored 0 both come out as 0, so callers can treat 0 as unknown.
    return found ? iso : 0;
}

// The result has three outcomes: error is set, cancelled is set, or the table is filled. Check the
// first two before using the table. The iso field stays 0 here; isoOf supplies it.
VersionFigures measureVersion(const AssetPtr<VersionAsset> &version, bool centre, const std::atomic<bool> *cancel,
                              const Progress &progress)
{
    VersionFigures out;
    AssetPtr<ImageMasterAsset> master;
    {
        AutoUser user;
        master = readyMaster(version, user);
    }
    if (master.isNull()) {
        out.error = statsText("The image could not be loaded.");
        return out;
    }
    dropRawData(master);
    {
        AutoUser user;
        const BaseAssetPtr decodedAsset = master->unCompressedRawDataAsset();
        auto *decoded = dynamic_cast<UnCompressedRawDataAsset *>(decodedAsset.asset());
        const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
        if (!decoded || readerAsset.isNull() || readerAsset->waitBlock(user) != 0 || decoded->waitBlock(user) != 0) {
            out.error = statsText("The image has no raw data to measure.");
        } else {
            Plane plane;
            {
                // The geometry is copied under the reader's lock and the lock released before the
                // long measurement. Without a reader the sizes stay 0 and the check below reports
                // the error.
                std::lock_guard<TMMutex> lock(readerAsset->readerLock());
                if (const CameraReader *reader = readerAsset->cameraReader()) {
                    plane.width = reader->rawWidth();
                    plane.height = reader->rawHeight();
                    plane.grx = reader->grx();
                    plane.gry = reader->gry();
                }
            }
            plane.bits = decoded->bits();
            out.bits = plane.bits;
            TBufferedPointer<unsigned short> samples = decoded->rawBufferedPointer();
            // Guarantees that every row the reader seeks to lies wholly inside the buffer. The
            // factors are widened before multiplying so the product does not overflow int.
            if (plane.width <= 0 || plane.height <= 0 ||
                samples.size() < std::size_t(plane.width) * std::size_t(plane.height)) {
                out.error = statsText("The image has no raw data to measure.");
            } else {
                auto rows = [&samples, &plane](int y, uint16_t *line) {
                    samples.seek(std::size_t(y) * std::size_t(plane.width));
                    samples.copyTo(line, std::size_t(plane.width));
                };
                const std::optional<Table> table =
                    measure(plane, regionOf(plane.width, plane.height, centre), rows, cancel, progress);
                if (table)
                    out.table = *table;
                else
                    out.cancelled = true;
            }
        }
    }
    // Reached after success, failure and cancelling alike, once the sample buffer and the asset
    // pointers of the block above are gone.
    dropRawData(master);
    return out;
}

QString seriesText(const std::vector<std::pair<int, qint64>> &isoMedians)
{
    // The map sorts by ISO and the last median given for an ISO wins: (400, 30), (100, 10), (400,
    // 32) gives "100,10 400,32 " with the trailing space inside the quotes. An empty list gives
    // just the two quotes.
    std::map<int, qint64> byIso;
    for (const auto &pair : isoMedians)
        byIso[pair.first] = pair.second;
    QString text = QStringLiteral("\"");
    for (const auto &[iso, median] : byIso)
        text += QStringLiteral("%1,%2 ").arg(iso).arg(median);
    return text + QStringLiteral("\"");
}

} // namespace rawstats
