// Sidecars that other software wrote, as the program's own sidecar writer splices its properties
// into them. Seeds: fuzz/seeds/fuzz_sidecarsplice (several descriptions with attributes and
// elements, the old unqualified about, a prefix bound to two namespaces, an empty rdf:RDF).
#include "XMPNamespaces.h"
#include "XMPSidecarSplice.h"
#include "XMPToolkit.h"
#include "XQString.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool initialised = [] {
        if (!SXMPMeta::Initialize())
            return false;
        SXMPMeta schemas;
        registerXMP(schemas);
        return true;
    }();
    if (!initialised)
        return 0;
    try {
        const std::string old = xmpsplice::normalisedDocument(std::string_view(reinterpret_cast<const char *>(data), size));
        SXMPMeta merged;
        if (!old.empty())
            merged.ParseFromBuffer(old.data(), XMP_StringLen(old.size()));
        merged.SetProperty(kXMP_NS_MasterFile, "dmf:versionCount", "1");
        merged.AppendArrayItem(kXMP_NS_MasterFile, "dmf:versions", kXMP_PropArrayIsOrdered, "", kXMP_PropValueIsStruct);
        merged.SetStructField(kXMP_NS_MasterFile, "dmf:versions[last()]", kXMP_NS_MasterFileVersion, "software",
                              "marlet");
        // The result is parsed by the toolkit again inside; a splice it cannot read throws.
        xmpsplice::sidecarText(old, merged,
                               [](std::string_view uri, std::string_view) { return uri == kXMP_NS_MasterFile; });
    } catch (const XMP_Error &) {
    }
    return 0;
}
