#pragma once

// The program's XMP toolkit: the client interface of the XMP Toolkit (TXMPMeta, TXMPUtils,
// TXMPIterator over a string type, XMP_Error and the kXMP_ constants), built on exempi's C
// interface. Code written against the toolkit's client templates compiles against this header
// unchanged; the templates are instantiated for XQString (the program's string type) and
// std::string.
//
// Behaviour that callers rely on:
// - SXMPMeta::Initialize() must have succeeded before any packet is made or any namespace is
//   looked up; every Initialize() is paired with a Terminate().
// - Copies of a TXMPMeta share one packet (as in the toolkit): a change made through one copy
//   is seen through every other. Clone() makes an independent packet.
// - Every failure of the toolkit is thrown as XMP_Error, whose GetID() is the toolkit's error
//   number (kXMPErr_...) and whose GetErrMsg() reads "XMP error <number> (<name>): <the
//   toolkit's own text> in <call>(<namespace>, <path>)". The toolkit's text is kept from
//   exempi's error output, which therefore does not reach stderr. "Not found" is never an
//   error: the Get... and Does... calls answer false then.
// - Known limits of exempi's reading: in a language alternative that holds x-default and exactly
//   one other language, the other language takes the text of x-default when the packet is
//   parsed or serialised; and alias properties are merged into their base properties
//   (exif:DateTimeDigitized into xmp:CreateDate, tiff:Artist into dc:creator, ...). A user's
//   sidecar is therefore never written back from a parsed packet as a whole.
// - ParseFromBuffer either replaces the packet's contents with the parsed ones or, on a
//   malformed packet, throws and leaves the packet as it was.
// - Property names are XMP paths as the toolkit takes them ("dc:subject[2]",
//   "Iptc4xmpCore:CreatorContactInfo/Iptc4xmpCore:CiAdrCity"); the Compose... helpers of
//   TXMPUtils build them.
// - Property and struct forms that exempi cannot express directly (struct items of arrays,
//   item counts, struct fields, qualifiers) are built from its path-based calls.

#include "XQString.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

using XMP_Int8 = std::int8_t;
using XMP_Int16 = std::int16_t;
using XMP_Int32 = std::int32_t;
using XMP_Int64 = std::int64_t;
using XMP_Uns8 = std::uint8_t;
using XMP_Uns16 = std::uint16_t;
using XMP_Uns32 = std::uint32_t;
using XMP_Uns64 = std::uint64_t;
using XMP_Bool = bool;
using XMP_Index = std::int32_t;
using XMP_OptionBits = std::uint32_t;
using XMP_StringPtr = const char *;
using XMP_StringLen = std::uint32_t;

// Length value meaning "the text is NUL-terminated".
inline constexpr XMP_StringLen kXMP_UseNullTermination = 0xFFFFFFFFu;
// Item index meaning "the last item of the array".
inline constexpr XMP_Index kXMP_ArrayLastItem = -1;

// Error numbers, as the toolkit numbers them.
enum : XMP_Int32 {
    kXMPErr_Unknown = 0,
    kXMPErr_TBD = 1,
    kXMPErr_Unavailable = 2,
    kXMPErr_BadObject = 3,
    kXMPErr_BadParam = 4,
    kXMPErr_BadValue = 5,
    kXMPErr_AssertFailure = 6,
    kXMPErr_EnforceFailure = 7,
    kXMPErr_Unimplemented = 8,
    kXMPErr_InternalFailure = 9,
    kXMPErr_Deprecated = 10,
    kXMPErr_ExternalFailure = 11,
    kXMPErr_UserAbort = 12,
    kXMPErr_StdException = 13,
    kXMPErr_UnknownException = 14,
    kXMPErr_NoMemory = 15,
    kXMPErr_BadSchema = 101,
    kXMPErr_BadXPath = 102,
    kXMPErr_BadOptions = 103,
    kXMPErr_BadIndex = 104,
    kXMPErr_BadIterPosition = 105,
    kXMPErr_BadParse = 106,
    kXMPErr_BadSerialize = 107,
    kXMPErr_BadFileFormat = 108,
    kXMPErr_NoFileHandler = 109,
    kXMPErr_TooLargeForJPEG = 110,
    kXMPErr_BadXML = 201,
    kXMPErr_BadRDF = 202,
    kXMPErr_BadXMP = 203,
    kXMPErr_EmptyIterator = 204,
    kXMPErr_BadUnicode = 205,
    kXMPErr_BadTIFF = 206,
    kXMPErr_BadJPEG = 207,
    kXMPErr_BadPSD = 208,
    kXMPErr_BadPSIR = 209,
    kXMPErr_BadIPTC = 210,
    kXMPErr_BadMPEG = 211,
};

// Property option bits.
enum : XMP_OptionBits {
    kXMP_NoOptions = 0x00000000u,
    kXMP_PropValueIsURI = 0x00000002u,
    kXMP_PropHasQualifiers = 0x00000010u,
    kXMP_PropIsQualifier = 0x00000020u,
    kXMP_PropHasLang = 0x00000040u,
    kXMP_PropHasType = 0x00000080u,
    kXMP_PropValueIsStruct = 0x00000100u,
    kXMP_PropValueIsArray = 0x00000200u,
    kXMP_PropArrayIsUnordered = kXMP_PropValueIsArray,
    kXMP_PropArrayIsOrdered = 0x00000400u,
    kXMP_PropArrayIsAlternate = 0x00000800u,
    kXMP_PropArrayIsAltText = 0x00001000u,
    kXMP_InsertBeforeItem = 0x00004000u,
    kXMP_InsertAfterItem = 0x00008000u,
    kXMP_PropIsAlias = 0x00010000u,
    kXMP_PropHasAliases = 0x00020000u,
    kXMP_PropIsInternal = 0x00040000u,
    kXMP_PropIsStable = 0x00100000u,
    kXMP_PropIsDerived = 0x00200000u,
    kXMP_SchemaNode = 0x80000000u,
    kXMP_PropArrayFormMask = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered
                             | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText,
    kXMP_PropCompositeMask = kXMP_PropValueIsStruct | kXMP_PropArrayFormMask,
};

// Parse options.
enum : XMP_OptionBits {
    kXMP_RequireXMPMeta = 0x0001u,
    kXMP_ParseMoreBuffers = 0x0002u,
    kXMP_StrictAliasing = 0x0004u,
};

// Serialisation options.
enum : XMP_OptionBits {
    kXMP_OmitPacketWrapper = 0x0010u,
    kXMP_ReadOnlyPacket = 0x0020u,
    kXMP_UseCompactFormat = 0x0040u,
    kXMP_IncludeThumbnailPad = 0x0100u,
    kXMP_ExactPacketLength = 0x0200u,
    kXMP_WriteAliasComments = 0x0400u,
    kXMP_OmitAllFormatting = 0x0800u,
    kXMP_EncodeUTF8 = 0x0000u,
    kXMP_EncodeUTF16Big = 0x0002u,
    kXMP_EncodeUTF16Little = 0x0003u,
    kXMP_EncodeUTF32Big = 0x0004u,
    kXMP_EncodeUTF32Little = 0x0005u,
};

// Iteration options.
enum : XMP_OptionBits {
    kXMP_IterClassMask = 0x00FFu,
    kXMP_IterProperties = 0x0000u,
    kXMP_IterJustChildren = 0x0100u,
    kXMP_IterJustLeafNodes = 0x0200u,
    kXMP_IterJustLeafName = 0x0400u,
    kXMP_IterIncludeAliases = 0x0800u,
    kXMP_IterOmitQualifiers = 0x1000u,
    kXMP_IterSkipSubtree = 0x0001u,
    kXMP_IterSkipSiblings = 0x0002u,
};

inline constexpr bool XMP_PropIsSimple(XMP_OptionBits opt) { return (opt & kXMP_PropCompositeMask) == 0; }
inline constexpr bool XMP_PropIsStruct(XMP_OptionBits opt) { return (opt & kXMP_PropValueIsStruct) != 0; }
inline constexpr bool XMP_PropIsArray(XMP_OptionBits opt) { return (opt & kXMP_PropValueIsArray) != 0; }
inline constexpr bool XMP_ArrayIsUnordered(XMP_OptionBits opt) { return (opt & kXMP_PropArrayIsOrdered) == 0; }
inline constexpr bool XMP_ArrayIsOrdered(XMP_OptionBits opt) { return (opt & kXMP_PropArrayIsOrdered) != 0; }
inline constexpr bool XMP_ArrayIsAlternate(XMP_OptionBits opt) { return (opt & kXMP_PropArrayIsAlternate) != 0; }
inline constexpr bool XMP_ArrayIsAltText(XMP_OptionBits opt) { return (opt & kXMP_PropArrayIsAltText) != 0; }
inline constexpr bool XMP_PropHasQualifiers(XMP_OptionBits opt) { return (opt & kXMP_PropHasQualifiers) != 0; }
inline constexpr bool XMP_PropIsQualifier(XMP_OptionBits opt) { return (opt & kXMP_PropIsQualifier) != 0; }
inline constexpr bool XMP_PropHasLang(XMP_OptionBits opt) { return (opt & kXMP_PropHasLang) != 0; }
inline constexpr bool XMP_NodeIsSchema(XMP_OptionBits opt) { return (opt & kXMP_SchemaNode) != 0; }

// Namespaces of the published schemas the program reads and writes.
inline constexpr char kXMP_NS_XMP[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr char kXMP_NS_XMP_Rights[] = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr char kXMP_NS_XMP_MM[] = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr char kXMP_NS_DC[] = "http://purl.org/dc/elements/1.1/";
inline constexpr char kXMP_NS_Photoshop[] = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr char kXMP_NS_IPTCCore[] = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
inline constexpr char kXMP_NS_EXIF[] = "http://ns.adobe.com/exif/1.0/";
inline constexpr char kXMP_NS_EXIF_Aux[] = "http://ns.adobe.com/exif/1.0/aux/";
inline constexpr char kXMP_NS_TIFF[] = "http://ns.adobe.com/tiff/1.0/";
inline constexpr char kXMP_NS_Lightroom[] = "http://ns.adobe.com/lightroom/1.0/";
inline constexpr char kXMP_NS_CameraRaw[] = "http://ns.adobe.com/camera-raw-settings/1.0/";
inline constexpr char kXMP_NS_RDF[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr char kXMP_NS_XML[] = "http://www.w3.org/XML/1998/namespace";

// The toolkit's exception. Thrown by value, caught by reference.
class XMP_Error : public std::exception
{
public:
    XMP_Error(XMP_Int32 id, XMP_StringPtr message);
    XMP_Error(XMP_Int32 id, std::string message);

    XMP_Int32 GetID() const { return m_id; }
    XMP_StringPtr GetErrMsg() const { return m_message.c_str(); }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    XMP_Int32 m_id;
    std::string m_message;
};

namespace xmptoolkit {
struct Packet; // one exempi packet with the state of an unfinished parse
struct Cursor; // one exempi iterator
} // namespace xmptoolkit

template <class tStringObj> class TXMPIterator;

// An XMP packet. tStringObj needs assign(const char*, size) and c_str(), as XQString and
// std::string have.
template <class tStringObj>
class TXMPMeta
{
public:
    // Toolkit start and end, reference counted: start-up calls Initialize() once before any
    // XMP work and shut-down calls Terminate() once after it. Initialize() answers false when
    // the toolkit cannot start.
    static bool Initialize();
    static void Terminate();
    static bool IsInitialized();

    // Namespace registry (process-wide). RegisterNamespace answers whether the suggested
    // prefix was taken; the prefix actually registered (with its trailing ':') goes to
    // registeredPrefix either way. A namespace that is registered already keeps its prefix.
    static bool RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                  tStringObj *registeredPrefix = nullptr);
    // Prefix (with ':') of a registered namespace; false when it is not registered.
    static bool GetNamespacePrefix(XMP_StringPtr namespaceURI, tStringObj *namespacePrefix);
    // Namespace of a registered prefix (given with or without ':'); false when unknown.
    static bool GetNamespaceURI(XMP_StringPtr namespacePrefix, tStringObj *namespaceURI);

    TXMPMeta();
    // Parses the packet; see ParseFromBuffer.
    TXMPMeta(XMP_StringPtr buffer, XMP_StringLen length);
    TXMPMeta(const TXMPMeta &original);            // shares the packet
    TXMPMeta &operator=(const TXMPMeta &rhs);      // shares the packet
    virtual ~TXMPMeta();

    // Simple properties, and any node addressed by a path. GetProperty answers false when the
    // node does not exist; for an array or struct it answers true with an empty value and the
    // form in options. A null value or options pointer is allowed.
    bool GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, tStringObj *propValue,
                     XMP_OptionBits *options = nullptr) const;
    // Sets a simple value, or with kXMP_PropValueIsStruct / an array form and a null or empty
    // value creates an empty struct or array.
    void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                     XMP_OptionBits options = 0);
    void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, const tStringObj &propValue,
                     XMP_OptionBits options = 0);
    void DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName);
    bool DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const;

    // Typed simple properties. A value that is not of the type throws kXMPErr_BadValue or
    // kXMPErr_BadParam.
    bool GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool *propValue,
                          XMP_OptionBits *options = nullptr) const;
    bool GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 *propValue,
                         XMP_OptionBits *options = nullptr) const;
    bool GetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 *propValue,
                           XMP_OptionBits *options = nullptr) const;
    bool GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double *propValue,
                           XMP_OptionBits *options = nullptr) const;
    void SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue,
                          XMP_OptionBits options = 0);
    void SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                         XMP_OptionBits options = 0);
    void SetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 propValue,
                           XMP_OptionBits options = 0);
    void SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                           XMP_OptionBits options = 0);

    // Arrays; items count from 1, kXMP_ArrayLastItem addresses the last one.
    bool GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                      tStringObj *itemValue, XMP_OptionBits *options = nullptr) const;
    // Replaces item itemIndex, or with kXMP_InsertBeforeItem / kXMP_InsertAfterItem inserts a
    // new one there. Index count+1 appends.
    void SetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                      XMP_StringPtr itemValue, XMP_OptionBits options = 0);
    void SetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                      const tStringObj &itemValue, XMP_OptionBits options = 0);
    // Appends an item; the array is created with arrayOptions when it does not exist. With
    // kXMP_PropValueIsStruct (or an array form) in itemOptions the new item is an empty struct
    // (or array) whose fields are then set through its path.
    void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                         XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                         XMP_OptionBits itemOptions = 0);
    void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                         XMP_OptionBits arrayOptions, const tStringObj &itemValue,
                         XMP_OptionBits itemOptions = 0);
    void DeleteArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex);
    bool DoesArrayItemExist(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                            XMP_Index itemIndex) const;
    // Number of items; 0 when the array does not exist. A node that is not an array throws
    // kXMPErr_BadXPath.
    XMP_Index CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const;

    // Struct fields; the struct is created when a field is set in a struct that does not exist.
    bool GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                        XMP_StringPtr fieldName, tStringObj *fieldValue,
                        XMP_OptionBits *options = nullptr) const;
    void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                        XMP_StringPtr fieldName, XMP_StringPtr fieldValue,
                        XMP_OptionBits options = 0);
    void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                        XMP_StringPtr fieldName, const tStringObj &fieldValue,
                        XMP_OptionBits options = 0);
    void DeleteStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                           XMP_StringPtr fieldNS, XMP_StringPtr fieldName);
    bool DoesStructFieldExist(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                              XMP_StringPtr fieldNS, XMP_StringPtr fieldName) const;

    // Qualifiers of an existing property (SetQualifier throws kXMPErr_BadXPath when the
    // property does not exist).
    bool GetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                      XMP_StringPtr qualName, tStringObj *qualValue,
                      XMP_OptionBits *options = nullptr) const;
    void SetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                      XMP_StringPtr qualName, XMP_StringPtr qualValue, XMP_OptionBits options = 0);
    void DeleteQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                         XMP_StringPtr qualName);
    bool DoesQualifierExist(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                            XMP_StringPtr qualNS, XMP_StringPtr qualName) const;

    // Language alternatives. GetLocalizedText chooses the item as the toolkit does: the
    // specific language, else the first item of the generic language, else "x-default", else
    // the first item; the chosen item's language goes to actualLang.
    bool GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                          XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                          tStringObj *actualLang, tStringObj *itemValue,
                          XMP_OptionBits *options = nullptr) const;
    void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                          XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                          XMP_StringPtr itemValue, XMP_OptionBits options = 0);
    void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                          XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                          const tStringObj &itemValue, XMP_OptionBits options = 0);
    void DeleteLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                             XMP_StringPtr genericLang, XMP_StringPtr specificLang);

    // Replaces the packet's contents with the parsed packet (UTF-8, UTF-16 or UTF-32 RDF/XML,
    // with or without the x:xmpmeta element and the packet wrapper). With
    // kXMP_ParseMoreBuffers the buffer is kept and parsed with the following buffers; the call
    // without it ends the packet. length may be kXMP_UseNullTermination. A malformed packet
    // throws (kXMPErr_BadXML, kXMPErr_BadRDF, kXMPErr_BadXMP) and changes nothing. So do, before
    // the toolkit parses anything, a packet over 16 MiB, one whose elements nest deeper than 256
    // levels and one with a document type (kXMPErr_BadXML), and, after it, a packet whose
    // properties read as nothing (kXMPErr_BadXMP; with kXMP_RequireXMPMeta that includes a
    // packet without x:xmpmeta).
    void ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen length, XMP_OptionBits options = 0);
    // Serialises the packet. padding 0 gives the toolkit's default padding (none with
    // kXMP_OmitPacketWrapper).
    void SerializeToBuffer(tStringObj *rdfString, XMP_OptionBits options = 0,
                           XMP_StringLen padding = 0) const;
    void SerializeToBuffer(tStringObj *rdfString, XMP_OptionBits options, XMP_StringLen padding,
                           XMP_StringPtr newline, XMP_StringPtr indent = "",
                           XMP_Index baseIndent = 0) const;

    // An independent copy of the packet.
    TXMPMeta Clone(XMP_OptionBits options = 0) const;
    // Removes every property (in every copy that shares the packet).
    void Erase();

private:
    friend class TXMPIterator<tStringObj>;
    std::shared_ptr<xmptoolkit::Packet> m_packet;
};

// Path composition and value conversion. Each Compose... call checks its namespaces as the
// toolkit does: an unregistered namespace throws kXMPErr_BadSchema.
template <class tStringObj>
class TXMPUtils
{
public:
    // "arrayName[index]", or "arrayName[last()]" for kXMP_ArrayLastItem.
    static void ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                     XMP_Index itemIndex, tStringObj *fullPath);
    // "structName/prefix:fieldName" with the registered prefix of fieldNS.
    static void ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                       XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                       tStringObj *fullPath);
    // "propName/?prefix:qualName".
    static void ComposeQualifierPath(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                     XMP_StringPtr qualNS, XMP_StringPtr qualName,
                                     tStringObj *fullPath);

    // Text forms as the toolkit writes them: "True"/"False", printf formats with "%d",
    // "%lld" and "%f" as the defaults of a null or empty format.
    static void ConvertFromBool(bool binValue, tStringObj *strValue);
    static void ConvertFromInt(XMP_Int32 binValue, XMP_StringPtr format, tStringObj *strValue);
    static void ConvertFromInt64(XMP_Int64 binValue, XMP_StringPtr format, tStringObj *strValue);
    static void ConvertFromFloat(double binValue, XMP_StringPtr format, tStringObj *strValue);
    // Readers of those forms; text that is not of the type throws kXMPErr_BadParam
    // (kXMPErr_BadValue for an empty text). Booleans accept true/false, t/f and 1/0 in any
    // letter case; integers accept a sign, decimal digits or "0x" and hex digits, with blanks
    // around them; reals are read in the C locale.
    static bool ConvertToBool(XMP_StringPtr strValue);
    static XMP_Int32 ConvertToInt(XMP_StringPtr strValue);
    static XMP_Int64 ConvertToInt64(XMP_StringPtr strValue);
    static double ConvertToFloat(XMP_StringPtr strValue);
};

// Walks the nodes of a packet in document order. Iterating a packet does not keep the packet
// from being changed, but a parse or Erase() after the iterator was made is not seen by it.
template <class tStringObj>
class TXMPIterator
{
public:
    TXMPIterator(const TXMPMeta<tStringObj> &xmpObj, XMP_StringPtr schemaNS,
                 XMP_StringPtr propName, XMP_OptionBits options = 0);
    TXMPIterator(const TXMPMeta<tStringObj> &xmpObj, XMP_StringPtr schemaNS,
                 XMP_OptionBits options = 0);
    explicit TXMPIterator(const TXMPMeta<tStringObj> &xmpObj, XMP_OptionBits options = 0);
    TXMPIterator(const TXMPIterator &original);          // shares the position
    TXMPIterator &operator=(const TXMPIterator &rhs);    // shares the position
    virtual ~TXMPIterator();

    // The next node; false at the end. Any output may be null.
    bool Next(tStringObj *schemaNS = nullptr, tStringObj *propPath = nullptr,
              tStringObj *propValue = nullptr, XMP_OptionBits *options = nullptr);
    // kXMP_IterSkipSubtree or kXMP_IterSkipSiblings.
    void Skip(XMP_OptionBits options);

private:
    std::shared_ptr<xmptoolkit::Cursor> m_cursor;
};

extern template class TXMPMeta<XQString>;
extern template class TXMPMeta<std::string>;
extern template class TXMPUtils<XQString>;
extern template class TXMPUtils<std::string>;
extern template class TXMPIterator<XQString>;
extern template class TXMPIterator<std::string>;

using SXMPMeta = TXMPMeta<XQString>;
using SXMPUtils = TXMPUtils<XQString>;
using SXMPIterator = TXMPIterator<XQString>;
