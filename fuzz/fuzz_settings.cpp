// Queue, batch and layout files in the settings file format.
#include "MSettings.h"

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
    MSettingsHeading heading;
    heading.read(file.fileName());
    (void)heading.serialize();
    return 0;
}
