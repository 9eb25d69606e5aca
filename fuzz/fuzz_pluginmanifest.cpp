// Plug-in manifests ("Info.lmpxml"), as a bundle folder holds them and as an archive's entry
// gives them to the installer: read into the descriptor, checked as the loader checks it, and
// written and read again.
#include "FuzzSupport.h"
#include "PluginFileData.h"

#include <QBuffer>
#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Removed at the process's end, which libFuzzer reaches through exit.
    static QTemporaryDir folder;
    static const bool initialised = [] {
        lumorafuzz::silenceMessages();
        return folder.isValid();
    }();
    if (!initialised || size > std::size_t(PluginFileData::kMaxManifestBytes))
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    PluginFileData descriptor;
    if (!descriptor.load(&device))
        return 0;
    QStringList messages;
    (void)descriptor.isValid(messages);
    const QString path = folder.filePath(PluginFileData::kManifestName);
    if (descriptor.save(path)) {
        PluginFileData read;
        if (!read.load(path))
            __builtin_trap();
    }
    return 0;
}
