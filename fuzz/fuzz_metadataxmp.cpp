// Standard metadata of sidecars and embedded packets, and the catalog's metadata texts: read into
// an image's metadata list and a version's options, and written again.
#include "ExifList.h"
#include "MModulator.h"
#include "OptionList.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"
#include "XmpValueConverter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool initialised = [] {
        if (!SXMPMeta::Initialize())
            return false;
        SXMPMeta meta;
        registerXMP(meta);
        XmpValueConverter::install(new MModulator);
        OptionList::buildFactoryDefaults(false);
        ExifList::buildFactoryDefaults();
        return true;
    }();
    if (!initialised)
        return 0;
    const XQString text(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    ExifList catalog;
    if (catalog.decodeXMP(text)) {
        XQString again;
        catalog.encodeXMP(again);
    }
    ExifList standard;
    standard.readStandardXMP(text);
    try {
        SXMPMeta meta;
        const QByteArray bytes = text.toUtf8();
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        OptionList version(true);
        version.importExternalMeta(meta, false, true);
        version.copyMetaData(&standard);
        standard.copyMetaData(&version);
        SXMPMeta out;
        version.encodeStandardXMP(out);
        standard.encodeStandardXMP(out);
    } catch (const XMP_Error &) {
        // A packet the toolkit refuses, or a GPS write it refuses; both reach callers as errors.
    }
    return 0;
}
