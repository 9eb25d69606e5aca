/*
 * Reads a DNG's directories into a DngStructure and decides whether its raw image can be handled.
 * The constructor walks the top-level directories and their SubIFDs through readDirectory, which
 * takes camera tags from the first directory, the raw image from the first full-resolution one,
 * and the largest usable JPEG as preview. readRawDirectory fills in the raw image's layout and
 * levels, relying on the size and bit depth stored just before it is called. judgeRaw runs last
 * and, if nothing has been refused, passes on to judgeSegments. A refusal is recorded as text in
 * unsupported, while directory errors are logged and whatever was read before them is kept.
 */
#include "DngStructure.h"

#include "ExifReading.h"
#include "MError.h"
#include "Tiffer.h"

#include <QDebug>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

enum : unsigned short {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kSubIfds = 330,
    kJpegOffset = 513,
    kJpegLength = 514,
    kCfaRepeatPatternDim = 33421,
    kCfaPattern = 33422,
    kDngVersion = 50706,
    kUniqueCameraModel = 50708,
    kCfaPlaneColor = 50710,
    kCfaLayout = 50711,
    kLinearizationTable = 50712,
    kBlackLevelRepeatDim = 50713,
    kBlackLevel = 50714,
    kWhiteLevel = 50717,
    kDefaultCropOrigin = 50719,
    kDefaultCropSize = 50720,
    kColorMatrix1 = 50721,
    kColorMatrix2 = 50722,
    kCameraCalibration1 = 50723,
    kCameraCalibration2 = 50724,
    kAnalogBalance = 50727,
    kAsShotNeutral = 50728,
    kCalibrationIlluminant1 = 50778,
    kCalibrationIlluminant2 = 50779,
    kActiveArea = 50829,
    kCameraCalibrationSignature = 50931,
    kProfileCalibrationSignature = 50932,
};

// The set handed to parse in readDirectory; a tag newly looked up by the helpers below has to be
// added here as well as to the enum.
const QSet<unsigned short> kDirectoryTags = {
    kNewSubfileType, kImageWidth, kImageLength, kBitsPerSample, kCompression, kPhotometric, kStripOffsets,
    kOrientation, kSamplesPerPixel, kRowsPerStrip, kStripByteCounts, kTileWidth, kTileLength, kTileOffsets,
    kTileByteCounts, kSubIfds, kJpegOffset, kJpegLength, kCfaRepeatPatternDim, kCfaPattern, kDngVersion,
    kUniqueCameraModel, kCfaPlaneColor, kCfaLayout, kLinearizationTable, kBlackLevelRepeatDim, kBlackLevel, kWhiteLevel,
    kDefaultCropOrigin, kDefaultCropSize, kColorMatrix1, kColorMatrix2, kCameraCalibration1, kCameraCalibration2,
    kAnalogBalance, kAsShotNeutral, kCalibrationIlluminant1, kCalibrationIlluminant2, kActiveArea,
    kCameraCalibrationSignature, kProfileCalibrationSignature,
};

constexpr int kMaxSide = DngStructure::kMaxSide;

// The values of a numeric entry in host order, whatever its type; empty when it is absent.
std::vector<double> dngNumbers(const Tiffer::Ifd &directory, unsigned short tag)
{
    if (!directory.contains(tag))
        return {};
    // A valid single value is returned directly; otherwise the raw bytes are decoded according to
    // the entry's type.
    const QVariant single = directory.value(tag);
    if (single.isValid())
        return {single.toDouble()};
    QByteArray bytes;
    directory.read(tag, bytes, true);
    const int type = directory.tagData().value(tag)->type();
    const char *data = bytes.constData();
    std::vector<double> values;
    // Walks the bytes in steps of one value's width and drops an incomplete tail: 10 bytes of
    // 4-byte values give two numbers.
    auto each = [&](int width, auto convert) {
        for (qsizetype at = 0; at + width <= bytes.size(); at += width)
            values.push_back(convert(data + at));
    };
    // Copied with memcpy because the byte array promises no alignment for wider types.
    auto word = [](const char *p) {
        quint32 v;
        std::memcpy(&v, p, 4);
        return v;
    };
    switch (type) {
    case Tiffer::kUByte:
    case Tiffer::kUndefined:
        each(1, [](const char *p) { return double(uchar(*p)); });
        break;
    case Tiffer::kSByte:
        each(1, [](const char *p) { return double(qint8(*p)); });
        break;
    case Tiffer::kUShort:
        each(2, [](const char *p) { quint16 v; std::memcpy(&v, p, 2); return double(v); });
        break;
    case Tiffer::kSShort:
        each(2, [](const char *p) { qint16 v; std::memcpy(&v, p, 2); return double(v); });
        break;
    case Tiffer::kUInt:
    case 13:
        each(4, [&](const char *p) { return double(word(p)); });
        break;
    case Tiffer::kSInt:
        each(4, [&](const char *p) { return double(qint32(word(p))); });
        break;
    case Tiffer::kURational:
        // A zero denominator reads as 0, so no infinity arises from a rational.
        each(8, [&](const char *p) { return word(p + 4) ? double(word(p)) / double(word(p + 4)) : 0.0; });
        break;
    case Tiffer::kSRational:
        // Both halves are reinterpreted as signed before dividing: 0xFFFFFFFF over 2 is -0.5, not
        // about two thousand million.
        each(8, [&](const char *p) {
            return word(p + 4) ? double(qint32(word(p))) / double(qint32(word(p + 4))) : 0.0;
        });
        break;
    case Tiffer::kFloat:
        each(4, [](const char *p) { float v; std::memcpy(&v, p, 4); return double(v); });
        break;
    case Tiffer::kDouble:
        each(8, [](const char *p) { double v; std::memcpy(&v, p, 8); return v; });
        break;
    default:
        break;
    }
    // Float and double entries can hold NaN or infinity; they become 0 in place, so the count and
    // the positions of the other values stay as stored.
    for (double &v : values)
        if (!std::isfinite(v))
            v = 0.0;
    return values;
}

// The first value as an int held to [low, high]; fallback when absent.
int dngInteger(const Tiffer::Ifd &directory, unsigned short tag, int fallback, int low = 0, int high = INT_MAX)
{
    const std::vector<double> values = dngNumbers(directory, tag);
    // The fallback is returned without being held to the range. readDirectory relies on this for
    // the photometric interpretation, where -1 marks an absent tag while a stored value cannot
    // fall below 0.
    if (values.empty())
        return fallback;
    return std::clamp(exifreading::truncatedInt(values.front()), low, high);
}

// An absent tag and one that yields no bytes both give an empty string, which makes them equal
// when the calibration signatures are compared.
QString dngText(const Tiffer::Ifd &directory, unsigned short tag)
{
    QByteArray bytes;
    if (!directory.contains(tag) || directory.read(tag, bytes, false) <= 0)
        return {};
    return exifreading::latin1Text(bytes.constData(), std::size_t(bytes.size())).trimmed();
}

// A calibration corrects one unit's small departures from its model's matrices, so one far from
// the identity (an entry beyond 4 in size, a diagonal that is not positive, a determinant outside
// 1/16..16, a singular one among them) is damage, and the identity stands for it.
std::vector<double> dngCalibration(const std::vector<double> &values)
{
    // An absent calibration is the normal case and returns empty without the log message that a
    // damaged one causes.
    if (values.empty())
        return {};
    const auto plausible = [&] {
        if (values.size() != 9)
            return false;
        for (double v : values)
            if (!std::isfinite(v) || std::fabs(v) > 4.0)
                return false;
        if (!(values[0] > 0.0 && values[4] > 0.0 && values[8] > 0.0))
            return false;
        const double determinant = values[0] * (values[4] * values[8] - values[5] * values[7]) -
                                   values[1] * (values[3] * values[8] - values[5] * values[6]) +
                                   values[2] * (values[3] * values[7] - values[4] * values[6]);
        // The identity has determinant 1. A diagonal of 0.5, 0.5, 0.5 gives 0.125 and passes; 0.3,
        // 0.3, 0.3 gives 0.027 and is rejected.
        return determinant >= 1.0 / 16.0 && determinant <= 16.0;
    };
    if (plausible())
        return values;
    qDebug().noquote() << QStringLiteral("DngStructure: a CameraCalibration that is no plausible 3 x 3 matrix is taken as the identity");
    return {};
}

// AnalogBalance: the gains the camera gave its channels before digitising them, which stay
// within a few stops of each other; others are damage, and no gain stands for them.
std::array<double, 3> dngAnalogBalance(const std::vector<double> &values)
{
    if (values.empty())
        return {1.0, 1.0, 1.0};
    // The limits are reciprocal, four stops either way. Gains of 2, 1, 1.5 are kept; 0, 1, 1 fails
    // as a whole, because replacing one gain alone would shift the colour balance. NaN fails both
    // comparisons.
    const bool plausible = values.size() == 3 && std::all_of(values.begin(), values.end(), [](double v) {
                               return v >= 1.0 / 16.0 && v <= 16.0;
                           });
    if (plausible)
        return {values[0], values[1], values[2]};
    qDebug().noquote() << QStringLiteral("DngStructure: an AnalogBalance that is not three plausible gains is taken as 1, 1, 1");
    return {1.0, 1.0, 1.0};
}

// Whether the byte range holds a JPEG stream's start inside the device.
bool dngJpegAt(QIODevice &device, quint32 offset, quint32 length)
{
    char start[2] = {};
    // The end is computed in 64 bits, since offset plus length can exceed 32 bits and wrap to a
    // small number. The check moves the device's position.
    return length >= 2 && qint64(offset) + qint64(length) <= device.size() && device.seek(offset) &&
           device.read(start, 2) == 2 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8;
}

// Whether a number of the file can be a byte offset or count: SLONG and SRATIONAL entries can
// hold negative ones, which must not become large unsigned ones.
bool dngFileOffset(double value)
{
    // NaN fails the first comparison, so a value accepted here can be cast to quint32 without
    // undefined behaviour.
    return value >= 0.0 && value <= double(std::numeric_limits<quint32>::max());
}

// A number of a file held to a side's range.
int dngSide(double value)
{
    // The clamp is done in double before the cast, because converting a double outside int's range
    // is undefined. Fractions are cut off.
    return int(std::clamp(value, 0.0, double(kMaxSide)));
}

// The raw image's segments, colour filter, areas and levels.
void readRawDirectory(DngStructure &raw, QIODevice &device, const Tiffer::Ifd &directory)
{
    // The caller has already stored a width and height above 0 and the bit depth. The strip height
    // below is clamped to 1..height, which is a valid range only for a positive height, and the
    // default white level comes from the bit depth.
    int &width = raw.width, &height = raw.height;
    std::vector<DngSegment> &segments = raw.segments;
    // Segments: tiles when the directory has tiles, else strips of RowsPerStrip rows.
    const bool tiled = directory.contains(kTileOffsets);
    const std::vector<double> offsets = dngNumbers(directory, tiled ? kTileOffsets : kStripOffsets);
    const std::vector<double> lengths = dngNumbers(directory, tiled ? kTileByteCounts : kStripByteCounts);
    // A raster larger than a side may be is refused later; its segments are not laid out, so the
    // arithmetic below stays within int.
    const bool sizeInRange = width <= kMaxSide && height <= kMaxSide;
    // A missing tile size becomes 0, which skips the layout below and leaves no segments; judgeRaw
    // then refuses the image as having no raw data. Strips always span the full width.
    const int segmentWidth = tiled ? dngInteger(directory, kTileWidth, 0, 0, kMaxSide) : width;
    // RowsPerStrip is held to the image height, so 5000 rows for an image of 3000 means one strip,
    // as does an absent tag.
    const int segmentHeight = tiled ? dngInteger(directory, kTileLength, 0, 0, kMaxSide)
                                    : dngInteger(directory, kRowsPerStrip, height, 1, height);
    if (sizeInRange && segmentWidth > 0 && segmentHeight > 0) {
        // Rounded up so that a partly used segment at the edge counts: a width of 6000 in tiles of
        // 256 needs (6000 + 255) / 256 = 24.
        const int across = (width + segmentWidth - 1) / segmentWidth;
        const int down = (height + segmentHeight - 1) / segmentHeight;
        // Surplus offsets or lengths are ignored. Too few of them simply give fewer segments here,
        // and judgeSegments refuses the shortfall.
        const std::size_t count = std::min({offsets.size(), lengths.size(), std::size_t(across) * std::size_t(down)});
        for (std::size_t i = 0; i < count; ++i) {
            if (!dngFileOffset(offsets[i]) || !dngFileOffset(lengths[i])) {
                qDebug().noquote() << QStringLiteral("DngStructure: segment %1 has a negative or oversized place").arg(i);
                // One bad place discards the whole list, so the image is refused instead of being
                // read with a gap.
                segments.clear();
                break;
            }
            DngSegment segment;
            segment.offset = quint32(offsets[i]);
            segment.length = quint32(lengths[i]);
            // Segments run left to right, then down: with 24 tiles of 256 across, number 25 lies
            // at x = 256 and y one tile height down.
            segment.x = int(i % std::size_t(across)) * segmentWidth;
            segment.y = int(i / std::size_t(across)) * segmentHeight;
            // The full nominal size is kept even where a tile reaches past the raster's edge;
            // judgeSegments depends on the sizes being equal.
            segment.width = segmentWidth;
            segment.height = segmentHeight;
            if (qint64(segment.offset) + qint64(segment.length) > device.size()) {
                qDebug().noquote() << QStringLiteral("DngStructure: segment %1 lies outside the file").arg(i);
                segments.clear();
                break;
            }
            segments.push_back(segment);
        }
    }

    const std::vector<double> dims = dngNumbers(directory, kCfaRepeatPatternDim);
    const std::vector<double> pattern = dngNumbers(directory, kCfaPattern);
    std::vector<double> planes = dngNumbers(directory, kCfaPlaneColor);
    // Without CFAPlaneColor the planes are red, green and blue, in that order.
    if (planes.empty())
        planes = {0, 1, 2};
    // The cell count must match the stated dimensions exactly; otherwise no pattern is taken over
    // and isBayer turns the image down.
    if (dims.size() == 2 && dims[0] >= 1 && dims[1] >= 1 && dims[0] * dims[1] == double(pattern.size())) {
        raw.cfaRows = int(dims[0]);
        raw.cfaColumns = int(dims[1]);
        for (double cell : pattern) {
            // A cell is an index into the planes, not a colour itself. An index beyond them
            // becomes 255, which occurs in none of the patterns isBayer accepts.
            const std::size_t plane = std::size_t(std::clamp(cell, 0.0, 255.0));
            raw.cfaPattern.push_back(plane < planes.size() ? uint8_t(std::clamp(planes[plane], 0.0, 255.0)) : 255);
        }
    }
    // Layout 1, the rectangular one, is assumed when the tag is absent and is the one isBayer
    // accepts.
    raw.cfaLayout = dngInteger(directory, kCfaLayout, 1);

    raw.activeArea = QRect(0, 0, width, height);
    const std::vector<double> area = dngNumbers(directory, kActiveArea);
    // ActiveArea is stored as top, left, bottom, right with the last two exclusive, whereas
    // QRect's corner points are inclusive, hence the - 1. The values 16, 32, 3016, 4032 give a
    // rectangle at (32, 16) of 4000 x 3000. The intersection keeps it within the raster.
    if (area.size() == 4 && area[1] < area[3] && area[0] < area[2])
        raw.activeArea = QRect(QPoint(dngSide(area[1]), dngSide(area[0])), QPoint(dngSide(area[3]) - 1, dngSide(area[2]) - 1)) & raw.activeArea;
    raw.defaultCrop = raw.activeArea;
    const std::vector<double> cropOrigin = dngNumbers(directory, kDefaultCropOrigin);
    const std::vector<double> cropSize = dngNumbers(directory, kDefaultCropSize);
    if (cropOrigin.size() == 2 && cropSize.size() == 2 && cropSize[0] >= 1 && cropSize[1] >= 1) {
        // The crop origin counts from the active area's corner, not the raster's: origin (12, 8)
        // in an area at (32, 16) starts at (44, 24). Origin and size are stored horizontal first,
        // unlike ActiveArea.
        const QRect crop(raw.activeArea.left() + dngSide(cropOrigin[0]), raw.activeArea.top() + dngSide(cropOrigin[1]),
                         dngSide(cropSize[0]), dngSide(cropSize[1]));
        raw.defaultCrop = crop & raw.activeArea;
    }

    const std::vector<double> repeat = dngNumbers(directory, kBlackLevelRepeatDim);
    // The limit of 64 positions keeps the integer product below small whatever the file states; a
    // larger pattern is ignored.
    if (repeat.size() == 2 && repeat[0] >= 1 && repeat[1] >= 1 && repeat[0] * repeat[1] <= 64) {
        raw.blackRows = int(repeat[0]);
        raw.blackColumns = int(repeat[1]);
    }
    raw.blackLevels = dngNumbers(directory, kBlackLevel);
    // Runs after the pattern size is settled, so that the two always agree afterwards. When there
    // is no first value, the resize supplies a single level of 0.
    if (raw.blackLevels.size() != std::size_t(raw.blackRows * raw.blackColumns)) {
        // A count that does not fit the pattern: its first value for every position.
        raw.blackLevels.resize(1, 0.0);
        raw.blackRows = raw.blackColumns = 1;
    }
    // The white level assumed when the file gives none is the largest value of the bit depth: 4095
    // for 12 bits, 16383 for 14. A depth outside 1 to 16 gets 65535.
    int maximum = raw.bitsPerSample >= 1 && raw.bitsPerSample <= 16 ? (1 << raw.bitsPerSample) - 1 : 65535;
    if (directory.contains(kLinearizationTable)) {
        const std::vector<double> table = dngNumbers(directory, kLinearizationTable);
        // At most one entry per 16-bit sample value, and whole numbers within 16 bits, so that the
        // entries convert without rounding.
        const bool wellFormed = !table.empty() && table.size() <= 65536 &&
                                std::all_of(table.begin(), table.end(), [](double v) {
                                    return v >= 0.0 && v <= 65535.0 && v == std::floor(v);
                                });
        if (!wellFormed) {
            // Set before judgeRaw runs, so this reason is the one that stays.
            raw.unsupported = QStringLiteral("a malformed LinearizationTable");
        } else {
            raw.linearization.assign(table.begin(), table.end());
            // With a table the samples are its outputs, so the default white is its last entry. It
            // is kept at 1 or more here because dngInteger does not clamp its fallback.
            maximum = std::max<int>(raw.linearization.back(), 1);
        }
    }
    raw.whiteLevel = dngInteger(directory, kWhiteLevel, maximum, 1, 65535);
}

} // namespace

DngStructure::DngStructure(QIODevice &device)
{
    // Shared by the whole walk, so a directory reached both from the top-level chain and as a
    // SubIFD is read once.
    std::vector<unsigned int> visited;
    try {
        Tiffer structure(device, 0);
        // The top-level directories are opened again by offset, so they and SubIFDs go through the
        // same code. Index 0 alone supplies the camera tags.
        for (int i = 0; i < structure.numIfds(); ++i)
            readDirectory(device, structure.ifd(i)->directoryOffset(), structure.littleEndian(), 0, i == 0, visited);
    } catch (const MError &error) {
        qDebug().noquote() << QStringLiteral("DngStructure: the file's directories end early");
        error.printMessage();
    }
    // Outside the try block, so a file whose directories end early is still judged on what was
    // found.
    judgeRaw();
}

void DngStructure::readDirectory(QIODevice &device, unsigned int offset, bool fileLittleEndian, int depth, bool first,
                                 std::vector<unsigned int> &visited)
{
    // Offsets come from the file and may point back to a parent. The list of visited ones breaks
    // such loops, and its size limit bounds the work for a file with very many directories.
    if (int(visited.size()) >= kMaxDirectories || std::find(visited.begin(), visited.end(), offset) != visited.end())
        return;
    visited.push_back(offset);
    // Declared outside the try block so that the recursion happens after the directory object is
    // gone. It stays empty if reading throws, and then no children are followed.
    std::vector<double> subIfds;
    try {
        Tiffer::Ifd directory(device, offset, 0, fileLittleEndian, 0);
        directory.parse(kDirectoryTags, false);
        if (first) {
            const std::vector<double> v = dngNumbers(directory, kDngVersion);
            for (std::size_t i = 0; i < std::min<std::size_t>(v.size(), 4); ++i)
                version[i] = uint8_t(std::clamp(v[i], 0.0, 255.0));
            uniqueCameraModel = dngText(directory, kUniqueCameraModel);
            orientation = dngInteger(directory, kOrientation, 1, 1, 8);
            // The matrices are stored with whatever number of values they have; dngMatrixProfile
            // is what insists on nine.
            colorMatrix1 = dngNumbers(directory, kColorMatrix1);
            colorMatrix2 = dngNumbers(directory, kColorMatrix2);
            illuminant1 = dngInteger(directory, kCalibrationIlluminant1, 0, 0, 65535);
            illuminant2 = dngInteger(directory, kCalibrationIlluminant2, 0, 0, 65535);
            // Fewer than three values leave the default neutral untouched.
            const std::vector<double> neutral = dngNumbers(directory, kAsShotNeutral);
            if (neutral.size() >= 3)
                asShotNeutral = {neutral[0], neutral[1], neutral[2]};
            analogBalance = dngAnalogBalance(dngNumbers(directory, kAnalogBalance));
            // A calibration made for another profile than the one the file carries does not
            // apply to it; absent signatures are equal.
            if (dngText(directory, kCameraCalibrationSignature) == dngText(directory, kProfileCalibrationSignature)) {
                cameraCalibration1 = dngCalibration(dngNumbers(directory, kCameraCalibration1));
                cameraCalibration2 = dngCalibration(dngNumbers(directory, kCameraCalibration2));
            }
        }
        // An absent subfile type counts as 0, the full-resolution image.
        const int subfileType = dngInteger(directory, kNewSubfileType, 0);
        const int width = dngInteger(directory, kImageWidth, 0);
        const int height = dngInteger(directory, kImageLength, 0);
        const int compression = dngInteger(directory, kCompression, 1);
        const int photometric = dngInteger(directory, kPhotometric, -1);
        // The first match wins. Parents are examined before their SubIFDs, and a top-level
        // directory's whole subtree before the next one. Later full-resolution directories fall
        // through to the preview test.
        if (subfileType == 0 && !haveRaw && width > 0 && height > 0) {
            haveRaw = true;
            this->width = width;
            this->height = height;
            this->compression = compression;
            this->photometric = photometric;
            littleEndian = fileLittleEndian;
            bitsPerSample = dngInteger(directory, kBitsPerSample, 1);
            samplesPerPixel = dngInteger(directory, kSamplesPerPixel, 1);
            // Called only after size and bit depth are stored, since it reads them from the
            // structure.
            readRawDirectory(*this, device, directory);
        } else if ((compression == 6 || compression == 7) && (photometric == 2 || photometric == 6) &&
                   qint64(width) * height > qint64(previewWidth) * previewHeight) {
            // The stream is located either by the JPEG interchange tags or, without them, by the
            // strip tags.
            const bool interchange = directory.contains(kJpegOffset);
            const std::vector<double> offsets = dngNumbers(directory, interchange ? kJpegOffset : kStripOffsets);
            const std::vector<double> lengths = dngNumbers(directory, interchange ? kJpegLength : kStripByteCounts);
            // Exactly one offset and length are required, because a JPEG split over strips is not
            // one contiguous stream. The preview fields change together and only after this check,
            // so a larger candidate that fails leaves the earlier preview in place.
            if (offsets.size() == 1 && lengths.size() == 1 && dngFileOffset(offsets[0]) && dngFileOffset(lengths[0]) &&
                dngJpegAt(device, quint32(offsets[0]), quint32(lengths[0]))) {
                previewOffset = quint32(offsets[0]);
                previewLength = quint32(lengths[0]);
                previewWidth = width;
                previewHeight = height;
            }
        }
        // Children are followed from depths 0 and 1, so the recursion ends at depth 2.
        if (depth < 2)
            subIfds = dngNumbers(directory, kSubIfds);
    } catch (const MError &error) {
        qDebug().noquote() << QStringLiteral("DngStructure: a directory at %1 does not read").arg(offset);
        error.printMessage();
    }
    for (double sub : subIfds)
        if (dngFileOffset(sub))
            readDirectory(device, quint32(sub), fileLittleEndian, depth + 1, false, visited);
}

bool DngStructure::isBayer() const
{
    // With 0 red, 1 green and 2 blue, row after row, these are RGGB, GRBG, GBRG and BGGR.
    // Comparing whole vectors also rejects a pattern of another length.
    static const std::vector<uint8_t> kBayers[] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    return cfaLayout == 1 && cfaRows == 2 && cfaColumns == 2 &&
           std::find(std::begin(kBayers), std::end(kBayers), cfaPattern) != std::end(kBayers);
}

void DngStructure::judgeRaw()
{
    // Keeps the first reason, so the order of the checks decides which one is reported. An empty
    // text at the end means the image is accepted.
    const auto refuse = [this](const QString &reason) {
        if (unsupported.isEmpty())
            unsupported = reason;
    };
    if (!isDng())
        refuse(QStringLiteral("no DNGVersion"));
    if (!haveRaw) {
        refuse(QStringLiteral("no raw image"));
        // Nothing below has meaningful values without a raw image, so the checks stop here.
        return;
    }
    if (width > kMaxSide || height > kMaxSide)
        refuse(QStringLiteral("a raw image of %1 x %2").arg(width).arg(height));
    // Uncompressed data and JPEG, codes 1 and 7, can pass. The other named codes are refused like
    // the default, only with a clearer reason.
    switch (compression) {
    case 1:
        if (bitsPerSample < 8 || bitsPerSample > 16)
            refuse(QStringLiteral("%1 bits per sample").arg(bitsPerSample));
        break;
    case 7:
        // JPEG allows depths below 8 that uncompressed data does not.
        if (bitsPerSample < 1 || bitsPerSample > 16)
            refuse(QStringLiteral("%1 bits per sample").arg(bitsPerSample));
        break;
    case 8:
        refuse(QStringLiteral("compression 8 (deflate)"));
        break;
    case 9:
        refuse(QStringLiteral("compression 9 (VC-5)"));
        break;
    case 34892:
        refuse(QStringLiteral("compression 34892 (lossy JPEG)"));
        break;
    default:
        refuse(QStringLiteral("compression %1").arg(compression));
        break;
    }
    // Only 32803, the colour filter array interpretation, goes through.
    if (photometric == 34892)
        refuse(QStringLiteral("photometric interpretation 34892 (LinearRaw)"));
    else if (photometric != 32803)
        refuse(QStringLiteral("photometric interpretation %1").arg(photometric));
    if (samplesPerPixel != 1)
        refuse(QStringLiteral("%1 samples per pixel").arg(samplesPerPixel));
    if (!isBayer())
        refuse(QStringLiteral("a colour filter other than a 2 x 2 Bayer pattern"));
    if (segments.empty()) {
        refuse(QStringLiteral("no raw data"));
        // judgeSegments takes the first segment without looking, so an empty list must not get
        // there.
        return;
    }
    // Also guarantees that the compression is 1 or 7 and the bit depth within range, which the
    // size calculation there builds on.
    if (unsupported.isEmpty())
        judgeSegments();
}

void DngStructure::judgeSegments()
{
    // Every segment has the first one's size; the set must cover the raster, since a part no
    // segment fills would reach the pipeline as made-up black.
    const std::size_t segmentWidth = std::size_t(segments.front().width);
    const std::size_t segmentHeight = std::size_t(segments.front().height);
    const std::size_t across = (std::size_t(width) + segmentWidth - 1) / segmentWidth;
    const std::size_t down = (std::size_t(height) + segmentHeight - 1) / segmentHeight;
    // A 6000 x 4000 raster in tiles of 256 needs 24 x 16 = 384 segments; 383 are refused. More
    // cannot occur, since readRawDirectory stops at that number.
    if (segments.size() < across * down) {
        unsupported = QStringLiteral("%1 strips or tiles for a raster that needs %2").arg(segments.size()).arg(across * down);
        return;
    }
    // Each segment must be able to hold the samples of its part of the raster, checked here so
    // that a small file declaring a huge raster is refused before anything is allocated. A
    // lossless JPEG stream spends at least one bit on every sample.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const DngSegment &segment = segments[i];
        // The last row of segments counts only the rows inside the raster: a tile of 256 at y =
        // 3840 in a height of 4000 has 160. The width is not reduced, as rows are stored at full
        // tile width.
        const std::size_t rows = std::size_t(std::min(segment.height, height - segment.y));
        // Uncompressed rows are padded to whole bytes one by one: 5 samples of 12 bits are 60 bits
        // and take 8 bytes. For JPEG the bound is one bit per sample over the whole segment, so a
        // full 256 x 256 tile needs at least 8192 bytes.
        const std::size_t needed = compression == 1
                                       ? (segmentWidth * std::size_t(bitsPerSample) + 7) / 8 * rows
                                       : (segmentWidth * rows + 7) / 8;
        if (segment.length < needed) {
            unsupported = QStringLiteral("strip or tile %1 holds %2 bytes, too few for its samples").arg(i).arg(segment.length);
            return;
        }
    }
}
