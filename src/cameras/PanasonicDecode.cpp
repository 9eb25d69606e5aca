// The Panasonic decoders: the uncompressed 12-bit (padded) and 16-bit layouts, and the compressed
// format of 14 samples in 128 bits.
#include "PanasonicReader.h"

#include "BufferedPointer.h"
#include "MError.h"
#include "TMTask.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Input bytes per block. Its 0x20000 bits are why getBits wraps its counter with 0x1FFFF.
constexpr int kPanasonicBlock = 0x4000;
constexpr unsigned kPanasonicMaxSample = 4095;

// Throws the cancellation after the raster is released.
void panasonicPoll(TmTask *task, TBufferedPointer<unsigned short> &samples)
{
    // A negative priority is the cancel signal.
    if (task->priority() >= 0)
        return;
    samples.dealloc();
    THROW_MERROR(QStringLiteral("decompressRawData cancelled"), MError::eDecompressCancelled);
}

// The table offsets of the even and odd columns of a row.
void panasonicRowOffsets(const CWbLut &lut, int row, int grx, int gry, int &even, int &odd)
{
    // Colours repeat every two columns, so two offsets serve a whole row.
    even = lut.channelOffset(0, row, grx, gry);
    odd = lut.channelOffset(1, row, grx, gry);
}

} // namespace

bool PanasonicReader::decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                        int *bits, TmTask *task)
{
    if (!task)
        return false;
    if (m_bCompressed)
        return decompressRW2(samples, data, bits, task);
    // An odd width is refused because both layouts are decoded in pairs of samples.
    if (data.size() == 0 || m_rawWidth <= 0 || m_rawHeight <= 0 || m_rawWidth % 2 != 0 || m_abort)
        return false;
    if (bits)
        *bits = 12;
    // The 16-bit layout is shifted down by two bits while decoding, which leaves 14-bit table
    // indices.
    if (!m_wbLut.init(m_nBitsPerSample == 12 ? 12 : 14, m_blackLevel, m_whiteLevel, m_channelGain))
        return false;
    try {
        return decodeUncompressedRows(samples, data, task) && !m_abort;
    } catch (const std::bad_alloc &) {
        samples.dealloc();
        throw;
    }
}

bool PanasonicReader::decodeUncompressedRows(TBufferedPointer<unsigned short> &samples,
                                             TBufferedPointer<unsigned char> &data, TmTask *task)
{
    const int width = m_rawWidth, height = m_rawHeight;
    const bool packed = m_nBitsPerSample == 12;
    // Ten samples fill 16 bytes, so a packed row of 4000 samples takes 6400.
    const std::size_t rowBytes = packed ? std::size_t(width) * 16 / 10 : std::size_t(width) * 2;
    samples.allocate(std::size_t(width) * std::size_t(height) + 10, width);
    std::vector<unsigned char> scratch(rowBytes);
    const uint16_t *lut = m_wbLut.lut();
    for (int row = 0; row < height; ++row) {
        if (row % 256 == 255)
            panasonicPoll(task, samples);
        samples.seek(std::size_t(row) * std::size_t(width));
        unsigned short *out = samples;
        const std::size_t start = std::size_t(row) * rowBytes;
        if (start + rowBytes > data.size()) {
            // A row the data does not hold stays black.
            std::fill(out, out + width, 0);
            continue;
        }
        data.seek(start);
        const unsigned char *in = data;
        // The buffered window may end inside the row; the row is then gathered in scratch, so the
        // loops below can index it as one piece.
        if (data.available() < rowBytes) {
            data.copyTo(scratch.data(), rowBytes);
            in = scratch.data();
        }
        int even, odd;
        panasonicRowOffsets(m_wbLut, row, m_grx, m_gry, even, odd);
        if (packed) {
            // Ten samples in every 16 bytes; the 16th is padding.
            std::size_t at = 0;
            for (int x = 0; x < width; x += 2) {
                // Five pairs use bytes 0 to 14, so the position reaches 15 and moves on to 16.
                if (at % 16 == 15)
                    ++at;
                const unsigned b0 = in[at], b1 = in[at + 1], b2 = in[at + 2];
                at += 3;
                // Bytes 34 12 AB (hex) give 0x234 and 0xAB1.
                out[x] = lut[even + int((b1 & 0x0F) << 8 | b0)];
                out[x + 1] = lut[odd + int(b2 << 4 | b1 >> 4)];
            }
        } else {
            for (int x = 0; x < width; x += 2) {
                // Little-endian words with the sample in the upper 14 bits: 0xFFFC becomes 0x3FFF.
                const unsigned first = unsigned(in[2 * x] | in[2 * x + 1] << 8) >> 2;
                const unsigned second = unsigned(in[2 * x + 2] | in[2 * x + 3] << 8) >> 2;
                out[x] = lut[even + int(first)];
                out[x + 1] = lut[odd + int(second)];
            }
        }
    }
    samples.seek(0);
    if (m_abort) {
        samples.dealloc();
        return false;
    }
    return true;
}

// Returns the next n bits, loading a new block when the counter is at 0. Two bytes are combined,
// so n may be at most 9 at the worst bit position; the decoder asks for 2, 4 or 8.
int PanasonicReader::getBits(int n, TBufferedPointer<unsigned char> &data)
{
    if (!m_pBitBuffer) {
        m_pBitBuffer = new unsigned char[kPanasonicBlock + 1];
        m_nBitCount = 0;
        m_nInputPosition = 0;
    }
    if (m_nBitCount == 0) {
        // A block is stored rotated at the split point; bytes past the input stay 0.
        const std::size_t size = data.size();
        std::size_t &at = m_nInputPosition;
        const auto load = [&](int to, int count) {
            const std::size_t take = at < size ? std::min<std::size_t>(std::size_t(count), size - at) : 0;
            std::memset(m_pBitBuffer + to + take, 0, std::size_t(count) - take);
            if (take) {
                data.seek(at);
                data.copyTo(m_pBitBuffer + to, take);
            }
            at += std::size_t(count);
        };
        // With a split of 0x2008, the first 0x1FF8 input bytes go to the buffer's end and the next
        // 0x2008 to its start.
        load(m_nSplitOffset, kPanasonicBlock - m_nSplitOffset);
        load(0, m_nSplitOffset);
        // The last byte of the block is read together with the one after it, so this extra byte
        // must exist and be 0.
        m_pBitBuffer[kPanasonicBlock] = 0;
    }
    // The counter runs down while the XOR keeps the 16-byte groups in rising order, read backwards
    // inside: the first 8 bits give counter 0x1FFF8 and byte 15, the next 8 byte 14, and the
    // second group starts at byte 31.
    m_nBitCount = (m_nBitCount - n) & 0x1FFFF;
    const int byte = (m_nBitCount >> 3) ^ 0x3FF0;
    return (m_pBitBuffer[byte] | m_pBitBuffer[byte + 1] << 8) >> (m_nBitCount & 7) & ((1 << n) - 1);
}

bool PanasonicReader::decompressRW2(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data,
                                    int *bits, TmTask *task)
{
    if (!task || data.size() == 0 || m_rawWidth <= 0 || m_rawHeight <= 0 || m_abort)
        return false;
    // Keeps both parts of the rotated load inside the buffer.
    if (m_nSplitOffset < 0 || m_nSplitOffset > kPanasonicBlock)
        return false;
    const int width = m_rawWidth, height = m_rawHeight;
    if (bits)
        *bits = 12;
    if (!m_wbLut.init(12, m_blackLevel, m_whiteLevel, m_channelGain))
        return false;
    const uint16_t *lut = m_wbLut.lut();
    try {
        data.seek(0);
        m_nInputPosition = 0;
        samples.allocate(std::size_t(width) * std::size_t(height) + 10, width);
        delete[] m_pBitBuffer;
        m_pBitBuffer = new unsigned char[kPanasonicBlock + 1];
        // Together with the input position of 0, this makes the first getBits call load the first
        // block.
        m_nBitCount = 0;
        int sh = 0;
        for (int row = 0; row < height; ++row) {
            if (row % 256 == 0)
                panasonicPoll(task, samples);
            samples.seekSpan(std::size_t(row));
            unsigned short *out = samples;
            int offsets[2];
            panasonicRowOffsets(m_wbLut, row, m_grx, m_gry, offsets[0], offsets[1]);
            // One predictor for even and one for odd columns, since neighbours of one colour are
            // two columns apart. Both restart with every row and every group of 14.
            int pred[2] = {0, 0}, nonzero[2] = {0, 0};
            int i = 0;
            for (int column = 0; column < width; ++column, ++i) {
                if (i == 14) {
                    i = 0;
                    pred[0] = pred[1] = nonzero[0] = nonzero[1] = 0;
                }
                // Read at samples 2, 5, 8 and 11; the codes 0, 1, 2, 3 give shifts of 0, 1, 2, 4.
                if (i % 3 == 2 && i < 12)
                    sh = 4 >> (3 - getBits(2, data));
                const int parity = i & 1;
                if (nonzero[parity]) {
                    const int code = getBits(8, data);
                    // Code 0 repeats the previous value of this colour.
                    if (code != 0) {
                        // The code is a difference biased by 0x80: from 1000 with shift 1, code
                        // 0x85 gives 1000 - 256 + 266 = 1010.
                        pred[parity] -= 0x80 << sh;
                        // With shift 4 the code supplies the upper bits outright and just the low
                        // four survive: 1000 keeps 8, and code 0x85 makes it 2136. A negative
                        // result is cut the same way.
                        if (pred[parity] < 0 || sh == 4)
                            pred[parity] &= (1 << sh) - 1;
                        pred[parity] += code << sh;
                    }
                } else if ((nonzero[parity] = getBits(8, data)) != 0 || i > 11) {
                    // A first value has 8 high and 4 low bits: 0x5A and 3 give 0x5A3. From sample
                    // 12 on the low bits are read even after a zero, so a full group uses 128 bits
                    // in every case.
                    pred[parity] = nonzero[parity] << 4 | getBits(4, data);
                }
                // A corrupt stream can climb past the 12-bit range; the table ends there.
                const unsigned value = std::min(unsigned(pred[parity]), kPanasonicMaxSample);
                out[column] = lut[offsets[parity] + int(value)];
            }
        }
    } catch (...) {
        // Reached on cancellation and on failed allocation; clearing the pointer keeps the freed
        // buffer from being used again.
        delete[] m_pBitBuffer;
        m_pBitBuffer = nullptr;
        samples.dealloc();
        throw;
    }
    delete[] m_pBitBuffer;
    m_pBitBuffer = nullptr;
    samples.seek(0);
    if (m_abort) {
        samples.dealloc();
        return false;
    }
    return true;
}
