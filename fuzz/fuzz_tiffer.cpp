// TIFF structures through the program's directory reader: the chain, every entry of every
// directory, the data of each read in both forms, and mini directories at the structure's start.
// Failures are MErrors of kind 1019 (or 1035); nothing may crash, hang or allocate past the file.
#include "FuzzSupport.h"
#include "BufferedPointer.h"
#include "MError.h"
#include "Tiffer.h"

#include <QBuffer>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void readEveryEntry(Tiffer::IfdBase &directory)
{
    directory.parse({}, true);
    const QList<unsigned short> tags = directory.tagData().keys();
    for (unsigned short tag : tags) {
        try {
            QByteArray data;
            directory.read(tag, data, true);
            TBufferedPointer<unsigned char> buffered;
            directory.read(tag, buffered, 4096, true);
        } catch (const MError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QBuffer device;
    device.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        Tiffer structure(device, 0);
        for (int i = 0; i < structure.numIfds(); ++i) {
            try {
                readEveryEntry(*structure.ifd(i));
            } catch (const MError &) {
            }
        }
        // A sub-directory at each directory's first LONG value, as the readers follow pointers.
        for (int i = 0; i < structure.numIfds(); ++i) {
            const Tiffer::Ifd &directory = *structure.ifd(i);
            for (auto it = directory.tagData().cbegin(); it != directory.tagData().cend(); ++it) {
                if (it.value()->type() != Tiffer::kUInt || it.value()->size() != 0)
                    continue;
                try {
                    Tiffer::Ifd sub(device, it.value()->value().toUInt(), structure.baseOffset(), structure.littleEndian(), 0);
                    readEveryEntry(sub);
                } catch (const MError &) {
                }
                break;
            }
        }
    } catch (const MError &) {
    }
    try {
        Tiffer::MiniIfd mini(device, 0, 0, false, 0);
        readEveryEntry(mini);
    } catch (const MError &) {
    }
    return 0;
}
