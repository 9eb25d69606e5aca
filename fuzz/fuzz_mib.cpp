// ".mib" sidecars of the earlier product generation.
#include "OptionList.h"
#include "utils.h"

#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initialiser builds the defaults once per process, before the first OptionList
    // exists.
    static const bool built = [] {
        OptionList::buildFactoryDefaults(false);
        return true;
    }();
    (void)built;
    QTemporaryFile file;
    if (!file.open())
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    // Closing flushes the buffered bytes before the loader gets the name; the file itself stays
    // until the object is destroyed.
    file.close();
    OptionList list(true);
    marlet::loadMibFile(file.fileName(), &list);
    return 0;
}
