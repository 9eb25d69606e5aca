// Where a JPEG stream ends, walked over outside bytes from their first byte: the end is inside the
// bytes and just after an end-of-image marker, or there is none.
#include "FuzzSupport.h"
#include "JpegStreamEnd.h"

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
    const qint64 end = jpegStreamEnd(device, 0, qint64(size));
    if (end != -1 && (end < 2 || end > qint64(size) || quint8(bytes[end - 2]) != 0xFF || quint8(bytes[end - 1]) != 0xD9))
        __builtin_trap();
    return 0;
}
