// The Multi-Picture index of a camera JPEG on outside bytes, and the choice of the large
// thumbnail it names: the index segment, the thumbnail's header, orientation and last bytes. The
// bytes are tried as a whole file (through the marker walk) and as a segment's payload alone.
#include "FuzzSupport.h"
#include "JpegMarkerWalk.h"
#include "JpegMultiPicture.h"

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
    const jpegmultipicture::LargeThumbnail thumbnail = jpegmultipicture::findLargeThumbnail(device, walk);
    if (thumbnail.found()
        && (thumbnail.position <= 0 || thumbnail.position + thumbnail.length > qint64(size) || thumbnail.size.isEmpty()))
        __builtin_trap();
    const jpegmultipicture::Index index = jpegmultipicture::parseIndex(bytes, 0, qint64(size));
    for (const jpegmultipicture::Picture &picture : index.pictures)
        if (picture.position < 0 || picture.length <= 0 || picture.position + picture.length > qint64(size))
            __builtin_trap();
    const int orientation = jpegmultipicture::exifOrientation(bytes);
    if (orientation < 0 || orientation > 8)
        __builtin_trap();
    return 0;
}
