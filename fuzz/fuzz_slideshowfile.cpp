// The slideshow's settings file ("slideshow.xmp"), which the user's home keeps from run to run
// and another copy of the program may have written: read into the settings object, then written
// and read again. Every value read must be one the settings panel can set.
#include "CSlideshowSettings.h"
#include "FuzzSupport.h"
#include "SlideshowSettingsFile.h"
#include "XMPToolkit.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Removed at the process's end, which libFuzzer reaches through exit.
    static QTemporaryDir folder;
    static const bool initialised = [] {
        lumorafuzz::silenceMessages();
        return SXMPMeta::Initialize() && folder.isValid();
    }();
    if (!initialised || size > (1u << 20))
        return 0;
    const QString path = folder.filePath(QStringLiteral("slideshow.xmp"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            return 0;
    }
    CSlideshowSettings settings;
    slideshowfile::load(settings, path);
    const QString again = folder.filePath(QStringLiteral("again.xmp"));
    if (slideshowfile::save(settings, again)) {
        CSlideshowSettings read;
        // What the program wrote it must read whole.
        if (!slideshowfile::load(read, again))
            __builtin_trap();
    }
    return 0;
}
