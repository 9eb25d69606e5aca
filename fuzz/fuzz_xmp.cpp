// XMP packets from sidecars and embedded metadata.
#include "XMPToolkit.h"
#include "XQString.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool initialised = SXMPMeta::Initialize();
    (void)initialised;
    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(reinterpret_cast<const char *>(data), XMP_StringLen(size));
        XQString out;
        meta.SerializeToBuffer(&out, 0, 0);
    } catch (const XMP_Error &) {
    }
    return 0;
}
