// The Panasonic decoders on outside bytes: a raster whose size, layout (compressed, 12-bit
// packed, 16-bit), split point and colour-filter phase the first bytes choose, the data after
// them over strips of a few bytes. A corrupt compressed stream climbs past 12 bits and a short
// one ends inside a block; a crash, a read outside the table or the input, or a hang is a finding.
#include "FuzzRawFile.h"
#include "PanasonicReader.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

class PanasonicFuzzReader : public PanasonicReader
{
public:
    PanasonicFuzzReader(const uint8_t *head) : PanasonicReader(MString("fuzz.rw2"))
    {
        m_rawWidth = 2 * (1 + head[0] % 64);
        m_rawHeight = 1 + head[1] % 64;
        m_bCompressed = (head[2] & 1) != 0;
        m_nSplitOffset = (head[2] & 2) != 0 ? 0x2008 : head[3] * 64;
        m_nBitsPerSample = (head[2] & 4) != 0 ? 16 : 12;
        m_grx = (head[2] >> 3) & 1;
        m_gry = (head[2] >> 4) & 1;
        m_blackLevel = head[4];
        m_whiteLevel = 4095 - head[4];
        m_channelGain[0] = 1.0f + float(head[5] % 16) / 4.0f;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::silenceMessages();
    if (size < 7)
        return 0;
    PanasonicFuzzReader reader(data);
    const std::size_t strip = 1 + data[6] % 97;
    data += 7;
    size -= 7;
    if (size == 0)
        return 0;
    TBufferedPointer<unsigned char>::setStripElementsForTesting(strip);
    TBufferedPointer<unsigned char> bytes;
    bytes.allocate(size, -1);
    TBufferedPointer<unsigned char>::setStripElementsForTesting(0);
    bytes.copy(data, size);
    lumorafuzz::FuzzTask task;
    TBufferedPointer<unsigned short> samples;
    int bits = 0;
    try {
        (void)reader.decompressRawData(samples, bytes, &bits, &task);
    } catch (const MError &) {
    }
    return 0;
}
