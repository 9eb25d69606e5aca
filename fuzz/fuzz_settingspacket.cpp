// Settings packets from the clipboard, presets and sidecars: read, and written again.
#include "Settings.h"
#include "OptionList.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool initialised = [] {
        if (!SXMPMeta::Initialize())
            return false;
        SXMPMeta meta;
        registerXMP(meta);
        OptionList::buildFactoryDefaults(false);
        return true;
    }();
    if (!initialised)
        return 0;
    XQString text(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    Settings settings(false);
    if (settings.readFromString(text)) {
        XQString again;
        settings.writeToString(again);
        Settings copy(&settings);
        Settings delta(false);
        delta.diff(&copy, &settings);
        copy.update(&delta, true);
    }
    return 0;
}
