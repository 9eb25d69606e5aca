// The generic JPEG reader's walk over a JPEG stream's marker segments on outside bytes: segments,
// frame size, the EXIF block's place, the XMP packet and the ICC profile joined from its segments.
#include "FuzzSupport.h"
#include "JpegMarkerWalk.h"

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::silenceMessages();
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const JpegMarkerWalk walk(device);
    qint64 position = 0, length = 0;
    if (walk.exifBlock(position, length) && (position < 0 || position + length > qint64(size)))
        __builtin_trap();
    (void)walk.xmpPacket();
    (void)walk.iccProfile();
    return 0;
}
