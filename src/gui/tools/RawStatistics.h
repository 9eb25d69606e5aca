#pragma once

#include "AssetPtr.h"
#include "DbID.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class VersionAsset;

// The figures of the raw statistics panel: for each plane of the sensor's 2 x 2 colour-filter
// pattern (R1, G1 the green in the red rows, G2 the green in the blue rows, B1), for both greens
// (G*) and for every pixel (ALL), the minimum, maximum, median and average sample of the whole
// sensor or of a region near its centre. Values are brought to a 14-bit scale: multiplied by
// 2^(bits - 14), so 12-bit data is divided by 4 and 16-bit data multiplied by 4.
namespace rawstats {

enum Row { R1, G1, G2, B1, GStar, All, kRows };
enum Column { Min, Max, Median, Average, kColumns };

struct Region
{
    int x0 = 0;
    int y0 = 0;
    int w = 0;
    int h = 0;
};

// The whole sensor, or with centre the quarter-size region about its middle, its corner and
// size on multiples of 4 (6000 x 4000 gives 1500, 1000, 1500, 1000).
Region regionOf(int rawWidth, int rawHeight, bool centre);

// One row of the table; empty when the set held no sample (shown as "-").
struct Figures
{
    std::array<qint64, kColumns> values{};
    bool empty = true;
};
using Table = std::array<Figures, kRows>;

// The figures of one sample set, scaled for the bit depth. The median is the sample at index
// n / 2 of the sorted set (the upper middle one when n is even), found by nth_element, which
// reorders the samples.
Figures figuresOf(std::vector<uint16_t> &samples, int bits);

// A value of bits bits on the 14-bit scale, saturating rather than wrapping.
qint64 scaled(qint64 value, int bits);

// Fills row y of the raster into out (rawWidth samples).
using RowReader = std::function<void(int y, uint16_t *out)>;
// Told after each finished row of the table (1 ... 6).
using Progress = std::function<void(int rowsDone)>;

struct Plane
{
    int width = 0;
    int height = 0;
    // Column parity of the green on the red rows, row parity of the red rows.
    int grx = 0;
    int gry = 0;
    int bits = 14;
};

// Measures the region of a raster read row by row. None when cancel was raised meanwhile.
std::optional<Table> measure(const Plane &plane, const Region &region, const RowReader &rows,
                             const std::atomic<bool> *cancel = nullptr, const Progress &progress = {});

// What a measurement of a version gives: its table and bit depth, its ISO speed, or the reason
// it could not be measured.
struct VersionFigures
{
    Table table{};
    int bits = 14;
    int iso = 0;
    bool cancelled = false;
    QString error;
};

// Decodes the version's raw data anew (so that the current raw-development flags apply) and
// measures it. Blocks on the version's assets: call it from a worker thread, never the GUI
// thread. The decoded data is dropped again afterwards, so the next development decodes with
// the flags as they are then.
VersionFigures measureVersion(const AssetPtr<VersionAsset> &version, bool centre, const std::atomic<bool> *cancel,
                              const Progress &progress = {});
// The ISO speed of the version's EXIF, 0 when it has none. Blocks as measureVersion.
int isoOf(const AssetPtr<VersionAsset> &version);

// The series text: a double quote, "ISO,median " for each ISO ascending, a double quote.
QString seriesText(const std::vector<std::pair<int, qint64>> &isoMedians);

} // namespace rawstats
