// The CIFF (CRW) heap walk on outside bytes: the heaps nested in the root, their entry tables,
// the make and model record and the shot information. It runs in the program's own process while
// a folder is scanned, so a crash, an overflow, a huge allocation or a walk that does not end at
// once is a finding.
#include "CiffRecords.h"
#include "FuzzSupport.h"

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
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)ciffRecords(bytes);
    return 0;
}
