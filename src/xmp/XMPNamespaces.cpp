#include "XMPNamespaces.h"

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

} // namespace

const QMap<MString, MString> &g_schemas = s_schemas;

bool registerXMP(TXMPMeta<XQString> &)
{
    for (const Schema &schema : kRegistered) {
        XQString registered;
        TXMPMeta<XQString>::RegisterNamespace(schema.uri, schema.prefix, &registered);
    }
    std::call_once(s_schemasFilled, [] {
        for (const Schema &schema : kResolved)
            s_schemas.insert(MString(schema.prefix), MString(schema.uri));
    });
    return true;
}
