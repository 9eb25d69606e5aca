// The maker-note parser on outside bytes: a directory at an offset and byte order taken from the
// input, the buffer's file position known or not, entries outside the buffer read from a file
// holding the same bytes. It never throws; a crash, an overflow or a huge allocation is a finding.
// The same bytes are also a TIFF structure (a CR2, a JPEG's EXIF block) whose Canon maker note's
// lens name is read, as the raw and JPEG readers read it.
#include "CanonLensModel.h"
#include "FuzzSupport.h"
#include "MakerData.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::silenceMessages();
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_makerdata_%1.bin").arg(getpid()));
    if (size < 4)
        return 0;
    const unsigned int directoryOffset = data[0];
    const bool swap = (data[1] & 1) != 0;
    const unsigned int filePosition = (data[1] & 2) ? MakerData::kUnknownPosition : unsigned(data[2]) * 16;
    const uint8_t *buffer = data + 4;
    const unsigned int length = unsigned(size - 4);
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QSet<unsigned short> wanted;
    for (unsigned short tag = 0; tag < 64; ++tag)
        wanted.insert(tag);
    wanted.insert(data[3]);
    wanted.insert(0x927C);
    MakerData parser(wanted);
    parser.parse(buffer, length, filePosition, swap, path, directoryOffset);
    for (MakerData::TagData *tag : parser.tagData()) {
        (void)tag->variant();
        (void)tag->size();
        tag->fixEndianness(true);
    }
    QBuffer structure;
    structure.setData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (structure.open(QIODevice::ReadOnly) && canonLensModel(structure, 0).size() > 127)
        __builtin_trap();
    return 0;
}
