#include "XMPNamespaces.h"

#include "XMPToolkitCalls.h"

#include <mutex>

namespace {

struct Schema
{
    const char *prefix;
    const char *uri;
};

// Registered on every call, in this order.
constexpr Schema kRegistered[] = {
    {"dmf", kXMP_NS_MasterFile},
    {"cprops", kXMP_NS_CameraProperties},
    {"dmfversion", kXMP_NS_MasterFileVersion},
    {"mib", kXMP_NS_TopLevel},
    {"mibp", kXMP_NS_Private},
    {"mset", kXMP_NS_Settings},
    {"mopt", kXMP_NS_Options},
    {"mlay", kXMP_NS_Layers},
    {"mreg", kXMP_NS_Regions},
    {"mhis", kXMP_NS_History},
    {"mfld", kXMP_NS_MetadataFields},
    {"Iptc4xmpCore", kXMP_NS_IPTCCore},
    {"xap", kXMP_NS_XMP},
    {"photoshop", kXMP_NS_Photoshop},
    {"dc", kXMP_NS_DC},
    {"lr", kXMP_NS_Lightroom},
    {"xmpRights", kXMP_NS_XMP_Rights},
};

// The prefixes that option descriptions use. The toolkit knows exif and tiff by itself, so
// they are resolved here without being registered.
constexpr Schema kResolved[] = {
    {"Iptc4xmpCore", kXMP_NS_IPTCCore},
    {"xap", kXMP_NS_XMP},
    {"photoshop", kXMP_NS_Photoshop},
    {"dc", kXMP_NS_DC},
    {"exif", kXMP_NS_EXIF},
    {"tiff", kXMP_NS_TIFF},
    {"lr", kXMP_NS_Lightroom},
    {"xmpRights", kXMP_NS_XMP_Rights},
};

QMap<MString, MString> s_schemas;
std::once_flag s_schemasFilled;
// The toolkit's count of stops when the schemas were last registered; -1 before the first time.
std::atomic<int> s_registeredAtStop{-1};

} // namespace

const QMap<MString, MString> &g_schemas = s_schemas;

bool registerXMP(TXMPMeta<XQString> &)
{
    // The registry is the toolkit's, process-wide, and keeps what was registered until a stop
    // empties it; every call of the toolkit takes its one lock, which a folder import's readers
    // (each file's EXIF encoded as XMP) and the preview items (their EXIF decoded) share, so the
    // seventeen registrations are made once a start rather than once a packet.
    const int stops = xmptoolkit::g_stops.load(std::memory_order_acquire);
    if (s_registeredAtStop.load(std::memory_order_acquire) == stops && TXMPMeta<XQString>::IsInitialized())
        return true;
    for (const Schema &schema : kRegistered) {
        XQString registered;
        TXMPMeta<XQString>::RegisterNamespace(schema.uri, schema.prefix, &registered);
    }
    s_registeredAtStop.store(stops, std::memory_order_release);
    std::call_once(s_schemasFilled, [] {
        for (const Schema &schema : kResolved)
            s_schemas.insert(MString(schema.prefix), MString(schema.uri));
    });
    return true;
}
