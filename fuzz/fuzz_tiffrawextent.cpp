// Where a CR2, NEF or ORF keeps its image data and its preview, through the program's own reader
// of the directory chain (TiffRawExtent), which names a cut file and finds its preview when LibRaw
// refuses it. A crash, a hang on looping or deep directories, or an answer that points a preview
// outside the bytes given, is a finding.
#include "FuzzSupport.h"
#include "TiffRawExtent.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const TiffRawExtent extent = tiffRawExtent(buffer);
    if (extent.previewLength < 0 || extent.previewOffset < 0 ||
        (extent.previewLength > 0 && extent.previewOffset + extent.previewLength > qint64(size)))
        __builtin_trap();
    if (extent.pictureWidth < 0 || extent.pictureHeight < 0)
        __builtin_trap();
    return 0;
}
