// Both lossless JPEG decoders on outside bytes: a raster whose size, colour-filter phase and
// slices the first bytes choose, the stream after them through the Canon decoder and the DNG
// decoder's memory and buffered entries (the buffered ones over strips of a few bytes). Refusals
// are false, bad entropy-coded data MError 1014; a crash, an overflow, a write outside the raster
// or a hang is a finding.
#include "FuzzRawFile.h"
#include "BufferedPointer.h"
#include "CLosslessJpegDngDecoder.h"
#include "CameraReader.h"
#include "LosslessJpegDecoder.h"
#include "MError.h"
#include "TMTask.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class FuzzReader : public CameraReader
{
public:
    FuzzReader(int width, int height, int grx, int gry) : CameraReader(MString("fuzz.raw"))
    {
        m_rawWidth = width;
        m_rawHeight = height;
        m_grx = grx;
        m_gry = gry;
    }
};

TBufferedPointer<unsigned char> bytesIn(const uint8_t *data, std::size_t size, std::size_t strip)
{
    TBufferedPointer<unsigned char>::setStripElementsForTesting(strip);
    TBufferedPointer<unsigned char> buffer;
    buffer.allocate(size, -1);
    TBufferedPointer<unsigned char>::setStripElementsForTesting(0);
    buffer.copy(data, size);
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::silenceMessages();
    if (size < 5)
        return 0;
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const unsigned short slices[3] = {uint16_t(data[2] % 3), uint16_t(1 + data[3] % 16), uint16_t(1 + data[3] / 16)};
    const bool sliced = (data[4] & 1) != 0;
    FuzzReader reader(width, height, (data[4] >> 1) & 1, (data[4] >> 2) & 1);
    const std::size_t strip = 1 + (data[4] >> 3);
    data += 5;
    size -= 5;
    if (size == 0)
        return 0;
    lumorafuzz::FuzzTask task;
    const float gains[4] = {1.0f, 0.5f, 0.75f, 2.0f};
    try {
        TBufferedPointer<unsigned short> raster;
        raster.allocate(std::size_t(width) * std::size_t(height), width);
        LosslessJpegDecoder canon(&reader);
        canon.setWb(16, -1, gains);
        if (sliced)
            canon.setCr2Slice(slices);
        canon.decode(raster, bytesIn(data, size, strip), &task);
    } catch (const MError &) {
    }
    CLosslessJpegDngDecoder dng(&reader);
    std::vector<uint8_t> stream(data, data + size);
    std::vector<uint16_t> plain(std::size_t(width) * std::size_t(height));
    dng.decode(stream.data(), int(stream.size()), reinterpret_cast<unsigned char *>(plain.data()), int(plain.size() * 2),
               nullptr);
    try {
        TBufferedPointer<unsigned short> raster;
        raster.allocate(std::size_t(width) * std::size_t(height), width);
        if (sliced)
            dng.setCr2Slice(slices);
        dng.decode(raster, bytesIn(data, size, strip), &task, nullptr);
    } catch (const MError &) {
    }
    return 0;
}
