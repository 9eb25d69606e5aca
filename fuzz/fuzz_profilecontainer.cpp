// Noise profile containers (".mzp"): the reader of all levels and the reader of one level.
#include "MError.h"
#include "NoiseProfileContainer.h"

#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryFile file;
    if (!file.open())
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    try {
        readNoiseProfileContainer(file.fileName());
    } catch (const MError &) {
    }
    for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level)
        readNoiseProfileLevel(file.fileName(), level);
    return 0;
}
