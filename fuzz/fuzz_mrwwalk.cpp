// The MRW block walk on outside bytes: the MRM container and its PRD, WBG and TTW children, the
// TIFF block's EXIF fields and maker note. It never throws; a crash, an overflow, a huge
// allocation or a hang is a finding.
#include "FuzzSupport.h"
#include "ExifList.h"
#include "MinoltaReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    ExifList::buildFactoryDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    MinoltaReader reader{MString("fuzz.mrw")};
    ExifList exif;
    (void)reader.parseMRW(device, 0, 0, 0, 0, &exif, qint64(size));
    return 0;
}
