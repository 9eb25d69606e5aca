#pragma once

// The XMP schemas of the program: its own namespaces (all below the maker namespace base, so
// their URIs never change: sidecars and catalogs depend on them) and the published schemas whose
// properties the option model reads and writes by "prefix:name" paths.

#include "MString.h"
#include "MakerNamespace.h"
#include "XMPToolkit.h"

#include <QMap>

#include <string_view>

// The program's own schemas, registered under the prefix named beside each.
inline constexpr char kXMP_NS_MasterFile[] = "http://ns.lumora-pro.org/DigitalMasterFile/1.0/";              // dmf
inline constexpr char kXMP_NS_CameraProperties[] = "http://ns.lumora-pro.org/PrivateCameraProperties/1.0/"; // cprops
inline constexpr char kXMP_NS_MasterFileVersion[] = "http://ns.lumora-pro.org/DigitalMasterFileVersion/1.0/"; // dmfversion
inline constexpr char kXMP_NS_TopLevel[] = "http://ns.lumora-pro.org/MarletToplevel/5.0/";  // mib
inline constexpr char kXMP_NS_Private[] = "http://ns.lumora-pro.org/MarletPrivate/5.0/";    // mibp
inline constexpr char kXMP_NS_Settings[] = "http://ns.lumora-pro.org/MarletSettings/5.0/";  // mset
inline constexpr char kXMP_NS_Options[] = "http://ns.lumora-pro.org/MarletOpt/5.0/";        // mopt
inline constexpr char kXMP_NS_Layers[] = "http://ns.lumora-pro.org/MarletLayers/5.0/";      // mlay
inline constexpr char kXMP_NS_Regions[] = "http://ns.lumora-pro.org/MarletRegions/5.0/";    // mreg
inline constexpr char kXMP_NS_History[] = "http://ns.lumora-pro.org/MarletHistory/5.0/";    // mhis
// Every field of an image's metadata list, exactly, in the catalog's metadata text.
inline constexpr char kXMP_NS_MetadataFields[] = "http://ns.lumora-pro.org/MetadataFields/1.0/"; // mfld

static_assert(std::string_view(kXMP_NS_MasterFile).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_CameraProperties).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_MasterFileVersion).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_TopLevel).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_Private).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_Settings).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_Options).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_Layers).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_Regions).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_History).starts_with(kMakerNamespaceBase)
                  && std::string_view(kXMP_NS_MetadataFields).starts_with(kMakerNamespaceBase),
              "the program's schemas hang below the maker namespace base");

// Registers the program's own schemas and the published schemas it uses with the toolkit's
// process-wide registry, under the prefixes the program's paths use ("mib", "mset", "mlay",
// "mopt", "mfld", ...), and fills g_schemas on the first call. The registrations are made once a
// start of the toolkit, and again only after a stop (which may have emptied the registry). The
// packet is not used; the answer is always true. Any thread may call it, any number of times,
// once the toolkit is initialised; start-up calls it right after SXMPMeta::Initialize(). Toolkit
// errors are thrown.
bool registerXMP(TXMPMeta<XQString> &meta);

// Prefix to namespace URI of the published schemas that option descriptions name (Iptc4xmpCore,
// xap, photoshop, dc, exif, tiff, lr, xmpRights), in that order. Empty until the first
// registerXMP(); filled once and read-only afterwards, so readers need no lock. The program's
// own prefixes are not in it.
extern const QMap<MString, MString> &g_schemas;
