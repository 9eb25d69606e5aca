// Preset files as the presets folder holds them, which other software or a damaged disk may have
// written: read through the preset item, and written again when they held settings.
#include "CPresetsItem.h"
#include "OptionList.h"
#include "Settings.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir *folder = nullptr;
    static const bool initialised = [] {
        if (!SXMPMeta::Initialize())
            return false;
        SXMPMeta meta;
        registerXMP(meta);
        OptionList::buildFactoryDefaults(false);
        folder = new QTemporaryDir;
        return folder->isValid();
    }();
    if (!initialised)
        return 0;
    const QString base = folder->filePath(QStringLiteral("preset"));
    QFile file(base + QStringLiteral(".xmp"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    std::unique_ptr<Settings> settings(CPresetsItem::loadSettings(base));
    if (settings) {
        XQString text;
        settings->writeToString(text);
    }
    return 0;
}
