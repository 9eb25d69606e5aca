// The program's TIFF directory reader on outside bytes: the header and directory chain at a base
// taken from the input, every tag of every directory parsed and read (plain and strip-buffered),
// the sub-directories, EXIF and maker-note directories that the entries point to, and a mini
// directory. Errors of the reader are MErrors; anything else is a finding.
#include "BufferedPointer.h"
#include "MError.h"
#include "Tiffer.h"

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void readAll(Tiffer::IfdBase &ifd)
{
    ifd.parse({}, true);
    const QList<unsigned short> tags = ifd.tagData().keys();
    for (unsigned short tag : tags) {
        QByteArray bytes;
        try {
            ifd.read(tag, bytes, true);
            TBufferedPointer<unsigned char> buffered;
            ifd.read(tag, buffered, 16, true);
        } catch (const MError &) {
        }
        (void)ifd.value(tag);
        (void)ifd.tagData().value(tag)->debugString();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;
    if (size < 2)
        return 0;
    const unsigned int base = data[0] % 16;
    QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    try {
        Tiffer structure(device, base);
        for (int i = 0; i < structure.numIfds(); ++i) {
            Tiffer::Ifd &ifd = *structure.ifd(i);
            readAll(ifd);
            // Directories the entries point to: sub-directories, EXIF, GPS, maker note.
            for (unsigned short pointer : {330, 34665, 34853, 37500}) {
                if (!ifd.contains(pointer))
                    continue;
                const unsigned int offset = ifd.value(pointer).isValid() ? ifd.value(pointer).toUInt() : ifd.offset(pointer);
                try {
                    Tiffer::Ifd sub(device, offset, structure.baseOffset(), structure.littleEndian(), 0);
                    readAll(sub);
                    sub.rebase(offset + 12, structure.baseOffset(), !structure.littleEndian(), offset);
                    readAll(sub);
                } catch (const MError &) {
                }
            }
        }
        structure.rebase(base + 1);
    } catch (const MError &) {
    }
    try {
        Tiffer::MiniIfd mini(device, base, 0, (data[0] & 0x10) != 0, 0);
        mini.parse({}, true);
        for (unsigned short tag : mini.tagData().keys())
            mini.setType(tag, Tiffer::kUShort);
        readAll(mini);
    } catch (const MError &) {
    }
    return 0;
}
