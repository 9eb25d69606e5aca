// The unpackers the readers share: 12-bit packed and 16-bit samples, row by row through the
// white-balance table into a strip-buffered raster.
#include "CameraReader.h"

#include "BufferedPointer.h"
#include "MError.h"
#include "TMTask.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>
#include <vector>

// Turns packed 12-bit or 16-bit sensor data into a raster of 16-bit samples, and can also deliver
// sensor codes together with matching black and white levels. Both unpackers pass a per-row lambda
// to decodeRows, which checks the data size, allocates the raster, copies each source row into a
// flat buffer and calls the lambda. The raw dimensions and the white-balance table must be set
// before a decode starts. A cancel leaves by exception, from a poll made between rows.
void CameraReader::channelBlackLevels(unsigned int black[4]) const
{
    std::fill(black, black + 4, unsigned(std::max(m_blackLevel, 0)));
}

bool CameraReader::decodeSensorCodes(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                     TmTask *task, SensorLevels &levels)
{
    // The identity holds for this decode only, whatever leaves it.
    struct SensorCodesScope {
        CWbLut &lut;
        explicit SensorCodesScope(CWbLut &table) : lut(table) { lut.setSensorCodes(true); }
        // Runs on the failed return and on a cancel's exception too. It sets false rather than an
        // earlier value, so these scopes must not be nested.
        ~SensorCodesScope() { lut.setSensorCodes(false); }
    } scope(m_wbLut);
    int bits = 0;
    if (!decompressRawData(samples, data, &bits, task))
        return false;
    // The table's own bit depth takes precedence; the depth reported by the decoder counts only
    // when the table has none.
    const int tableBits = m_wbLut.bits() > 0 ? m_wbLut.bits() : bits;
    const unsigned int scale = CWbLut::levelScale(tableBits, m_whiteLevel);
    unsigned int black[4];
    channelBlackLevels(black);
    for (int c = 0; c < 4; ++c)
        levels.black[c] = std::min(black[c] * scale, 65535u);
    // A negative white level becomes 0 before the unsigned conversion, which would otherwise turn
    // -1 into a huge number and clamp it to 65535. With a scale of 16, 4095 gives 65520.
    levels.white = int(std::min(unsigned(std::max(m_whiteLevel, 0)) * scale, 65535u));
    return true;
}

int CameraReader::lutChannelOffset(int x, int y) const
{
    return m_wbLut.channelOffset(x, y, m_grx, m_gry);
}

void CameraReader::checkCancelled(TmTask *task, TBufferedPointer<unsigned short> &samples) const
{
    if (!m_abort && !(task && task->priority() < 0))
        return;
    // The caller holds this buffer by reference, so it is emptied before the throw and no
    // half-decoded raster remains.
    samples = TBufferedPointer<unsigned short>();
    THROW_MERROR(QStringLiteral("decompressRawData cancelled"), MError::eDecompressCancelled);
}

void CameraReader::pollCancelled(TmTask *task, TBufferedPointer<unsigned short> &samples, int row) const
{
    // Polls on the last row of each group: with 64 poll rows, at rows 63, 127 and so on. The poll
    // count must not be zero.
    if (row % m_cancelPollRows == m_cancelPollRows - 1)
        checkCancelled(task, samples);
}

namespace {

// Decodes rows of the raster from rows of bytes: rowDecoder(source row, destination row, y).
template <typename RowDecoder>
bool decodeRows(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int width,
                int height, std::size_t rowBytes, const int *rowTable, RowDecoder rowDecoder,
                const std::function<void(int)> &checkCancelled)
{
    // Data too short for the raster is refused before the raster is allocated: a small file can
    // declare a sensor of gigabytes.
    std::size_t rowsNeeded = std::size_t(height);
    // With a row table the highest source row decides: entries 0, 2, 1 need three rows of data.
    if (rowTable) {
        rowsNeeded = 0;
        for (int y = 0; y < height; ++y)
            rowsNeeded = std::max(rowsNeeded, std::size_t(std::max(rowTable[y], 0)) + 1);
    }
    // Dividing the data size, rather than multiplying rows by bytes, keeps the test free of
    // overflow.
    if (rowsNeeded > data.size() / std::max<std::size_t>(rowBytes, 1)) {
        qDebug().noquote() << QStringLiteral("CameraReader: %1 bytes of raw data cannot fill %2 x %3 samples")
                                  .arg(data.size())
                                  .arg(width)
                                  .arg(height);
        return false;
    }
    samples.allocate(std::size_t(width) * std::size_t(height), width);
    std::vector<unsigned char> row(rowBytes);
    // False from here on still comes with a filled raster, unlike the refusal above, which leaves
    // samples untouched.
    bool complete = true;
    for (int y = 0; y < height; ++y) {
        checkCancelled(y);
        const int sourceRow = rowTable ? rowTable[y] : y;
        samples.seekSpan(std::size_t(y));
        unsigned short *out = samples;
        const std::size_t start = std::size_t(sourceRow) * rowBytes;
        // The sign test comes first because a negative row has already wrapped in start.
        if (sourceRow < 0 || sourceRow >= height || start + rowBytes > data.size()) {
            // A row the data does not hold stays black.
            std::fill(out, out + width, 0);
            complete = false;
            continue;
        }
        data.seek(start);
        data.copyTo(row.data(), rowBytes);
        // The decoder gets the output row y, not the source row, so the table's channel follows
        // the raster position.
        rowDecoder(row.data(), out, y);
    }
    samples.seek(0);
    return complete;
}

} // namespace

bool CameraReader::decodePacked12(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                  TmTask *task, bool mostSignificantFirst)
{
    const int width = m_rawWidth;
    if (width <= 0 || m_rawHeight <= 0)
        return false;
    const std::size_t rowBytes = (std::size_t(width) * 12 + 7) / 8;
    const bool useLut = !m_wbLut.isNull();
    auto decode = [&](const unsigned char *in, unsigned short *out, int y) {
        for (int x = 0; x < width; x += 2) {
            const unsigned char *p = in + std::size_t(x / 2) * 3;
            const unsigned b0 = p[0], b1 = p[1];
            // An odd row ends after two bytes of its last group: width 5 takes 8 bytes, and p[2]
            // at x = 4 would be byte 8, past the buffer.
            const unsigned b2 = x + 1 < width ? p[2] : 0;
            unsigned first, second;
            // Bytes AB CD EF give ABC and DEF in this order, DAB and EFC in the other.
            if (mostSignificantFirst) {
                first = b0 << 4 | b1 >> 4;
                second = (b1 & 0x0F) << 8 | b2;
            } else {
                first = b0 | (b1 & 0x0F) << 8;
                second = b1 >> 4 | b2 << 4;
            }
            out[x] = useLut ? m_wbLut.lookup(lutChannelOffset(x, y), first) : uint16_t(first);
            if (x + 1 < width)
                out[x + 1] = useLut ? m_wbLut.lookup(lutChannelOffset(x + 1, y), second) : uint16_t(second);
        }
    };
    return decodeRows(samples, data, width, m_rawHeight, rowBytes, nullptr, decode,
                      [&](int y) { pollCancelled(task, samples, y); });
}

bool CameraReader::decodeUncompressed16(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                        TmTask *task, bool bigEndian, const int *rowTable, unsigned valueMask)
{
    const int width = m_rawWidth;
    if (width <= 0 || m_rawHeight <= 0)
        return false;
    const bool useLut = !m_wbLut.isNull();
    auto decode = [&](const unsigned char *in, unsigned short *out, int y) {
        for (int x = 0; x < width; ++x) {
            // The mask applies after the byte order is resolved: bytes 12 34 under mask 0FFF give
            // 234 big-endian, 412 little-endian.
            const unsigned value =
                (bigEndian ? qFromBigEndian<quint16>(in + 2 * x) : qFromLittleEndian<quint16>(in + 2 * x)) & valueMask;
            out[x] = useLut ? m_wbLut.lookup(lutChannelOffset(x, y), value) : uint16_t(value);
        }
    };
    // A row table, when given, needs an entry for each of the m_rawHeight output rows.
    return decodeRows(samples, data, width, m_rawHeight, std::size_t(width) * 2, rowTable, decode,
                      [&](int y) { pollCancelled(task, samples, y); });
}
