#include "XMPToolkit.h"

#include "XMPPacketScan.h"

#include <exempi/xmp.h>
#include <exempi/xmperrors.h>

#include <QString>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <streambuf>
#include <type_traits>

using XmpHandle = std::shared_ptr<std::remove_pointer_t<XmpPtr>>;

namespace xmptoolkit {

struct Packet
{
    XmpHandle xmp;
    std::string pending; // buffers of a parse that is not finished yet
};

struct Cursor
{
    XmpHandle xmp; // keeps the walked packet alive as long as the walk
    XmpIteratorPtr iterator = nullptr;

    Cursor() = default;
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;
    ~Cursor()
    {
        if (iterator)
            xmp_iterator_free(iterator);
    }
};

} // namespace xmptoolkit

using xmptoolkit::Cursor;
using xmptoolkit::Packet;

XMP_Error::XMP_Error(XMP_Int32 id, XMP_StringPtr message) : m_id(id), m_message(message ? message : "") {}
XMP_Error::XMP_Error(XMP_Int32 id, std::string message) : m_id(id), m_message(std::move(message)) {}

namespace {

std::atomic<int> g_initCount{0};

// Short name of an error number, as the toolkit's constants name it.
const char *category(XMP_Int32 id)
{
    switch (id) {
    case kXMPErr_TBD: return "not yet done";
    case kXMPErr_Unavailable: return "unavailable";
    case kXMPErr_BadObject: return "bad object";
    case kXMPErr_BadParam: return "bad parameter";
    case kXMPErr_BadValue: return "bad value";
    case kXMPErr_AssertFailure: return "assertion failed";
    case kXMPErr_EnforceFailure: return "check failed";
    case kXMPErr_Unimplemented: return "not implemented";
    case kXMPErr_InternalFailure: return "internal failure";
    case kXMPErr_Deprecated: return "deprecated";
    case kXMPErr_ExternalFailure: return "external failure";
    case kXMPErr_UserAbort: return "aborted";
    case kXMPErr_StdException: return "standard exception";
    case kXMPErr_UnknownException: return "unknown exception";
    case kXMPErr_NoMemory: return "out of memory";
    case kXMPErr_BadSchema: return "bad schema";
    case kXMPErr_BadXPath: return "bad XPath";
    case kXMPErr_BadOptions: return "bad options";
    case kXMPErr_BadIndex: return "bad index";
    case kXMPErr_BadIterPosition: return "bad iterator position";
    case kXMPErr_BadParse: return "bad parse";
    case kXMPErr_BadSerialize: return "bad serialisation";
    case kXMPErr_BadFileFormat: return "bad file format";
    case kXMPErr_NoFileHandler: return "no file handler";
    case kXMPErr_TooLargeForJPEG: return "too large for JPEG";
    case kXMPErr_BadXML: return "bad XML";
    case kXMPErr_BadRDF: return "bad RDF";
    case kXMPErr_BadXMP: return "bad XMP";
    case kXMPErr_EmptyIterator: return "empty iterator";
    case kXMPErr_BadUnicode: return "bad Unicode";
    case kXMPErr_BadTIFF: return "bad TIFF";
    case kXMPErr_BadJPEG: return "bad JPEG";
    case kXMPErr_BadPSD: return "bad PSD";
    case kXMPErr_BadPSIR: return "bad PSIR";
    case kXMPErr_BadIPTC: return "bad IPTC";
    case kXMPErr_BadMPEG: return "bad MPEG";
    default: return "unknown";
    }
}

std::string context(const char *operation, const char *first, const char *second)
{
    std::string where = operation;
    where += '(';
    if (first)
        where += '"' + std::string(first) + '"';
    if (second) {
        where += ", \"";
        where += second;
        where += '"';
    }
    where += ')';
    return where;
}

[[noreturn]] void fail(XMP_Int32 id, const std::string &what, const char *operation,
                       const char *first = nullptr, const char *second = nullptr)
{
    throw XMP_Error(id, "XMP error " + std::to_string(id) + " (" + category(id) + "): " + what + " in "
                            + context(operation, first, second));
}

// exempi writes the toolkit's own message for every failure to std::cerr. While an exempi call
// of ours runs, that text is kept for the thread's exception instead (see installMessageFilter).
thread_local std::string *t_messages = nullptr;

class Captured
{
public:
    Captured() : m_previous(t_messages) { t_messages = &m_text; }
    Captured(const Captured &) = delete;
    Captured &operator=(const Captured &) = delete;
    ~Captured() { t_messages = m_previous; }
    // The last line written, without its line end.
    std::string message() const
    {
        std::string text = m_text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t lineStart = text.rfind('\n');
        return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
    }

private:
    std::string *m_previous;
    std::string m_text;
};

class MessageFilter : public std::streambuf
{
public:
    explicit MessageFilter(std::streambuf *out) : m_out(out) {}

protected:
    int overflow(int c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        if (t_messages) {
            t_messages->push_back(char(c));
            return c;
        }
        return m_out->sputc(char(c));
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        if (t_messages) {
            t_messages->append(s, size_t(n));
            return n;
        }
        return m_out->sputn(s, n);
    }
    int sync() override { return t_messages ? 0 : m_out->pubsync(); }

private:
    std::streambuf *m_out;
};

// Installed once, at the first start of the toolkit, and kept to the end of the process (so
// that std::cerr never points at a destroyed buffer). Output of anything else passes through.
void installMessageFilter()
{
    static std::once_flag once;
    std::call_once(once, [] { std::cerr.rdbuf(new MessageFilter(std::cerr.rdbuf())); });
}

[[noreturn]] void failLast(const Captured &captured, const char *operation, const char *first,
                           const char *second)
{
    const int code = xmp_get_error();
    const XMP_Int32 id = code < 0 ? -code : code;
    const std::string detail = captured.message();
    fail(id, detail.empty() ? std::string("the toolkit call failed") : detail, operation, first, second);
}

// For calls whose false result is a failure.
template <class Call>
void check(Call &&call, const char *operation, const char *first = nullptr, const char *second = nullptr)
{
    Captured captured;
    if (!call())
        failLast(captured, operation, first, second);
}

// For calls whose false result may also mean "not there".
template <class Call>
bool found(Call &&call, const char *operation, const char *first = nullptr, const char *second = nullptr)
{
    Captured captured;
    const bool ok = call();
    if (!ok && xmp_get_error() != 0)
        failLast(captured, operation, first, second);
    return ok;
}

void requireToolkit(const char *operation)
{
    if (g_initCount.load() <= 0)
        fail(kXMPErr_BadObject, "the XMP toolkit is not initialised", operation);
}

void requireSchema(XMP_StringPtr schemaNS, const char *operation)
{
    if (!schemaNS || !*schemaNS)
        fail(kXMPErr_BadSchema, "empty schema namespace URI", operation);
}

void requireName(XMP_StringPtr name, const char *operation, XMP_StringPtr schemaNS)
{
    if (!name || !*name)
        fail(kXMPErr_BadXPath, "empty property name", operation, schemaNS);
}

// An exempi string for one call's output.
class Text
{
public:
    Text() : m_s(xmp_string_new()) {}
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() { xmp_string_free(m_s); }
    operator XmpStringPtr() const { return m_s; }
    const char *data() const { return xmp_string_cstr(m_s); }
    size_t size() const { return xmp_string_len(m_s); }
    std::string str() const { return std::string(data(), size()); }
    template <class S> void copyTo(S *out) const
    {
        if (out)
            out->assign(data(), size());
    }

private:
    XmpStringPtr m_s;
};

XmpHandle newEmpty(const char *operation)
{
    requireToolkit(operation);
    XmpPtr raw = nullptr;
    check([&] { return (raw = xmp_new_empty()) != nullptr; }, operation);
    return XmpHandle(raw, [](XmpPtr p) { xmp_free(p); });
}

bool isEmptyPacket(XmpPtr xmp)
{
    Captured quiet;
    XmpIteratorPtr it = xmp_iterator_new(xmp, nullptr, nullptr, XMP_ITER_PROPERTIES);
    if (!it)
        return true;
    const bool any = xmp_iterator_next(it, nullptr, nullptr, nullptr, nullptr);
    xmp_iterator_free(it);
    return !any;
}

// Where the packet's XML declaration ends (after a byte-order mark and blanks), or 0 without one.
size_t declarationEnd(const std::string &data)
{
    size_t start = 0;
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    while (start < data.size() && std::isspace(static_cast<unsigned char>(data[start])))
        ++start;
    if (data.compare(start, 5, "<?xml") != 0)
        return 0;
    const size_t end = data.find("?>", start);
    return end == std::string::npos ? 0 : end + 2;
}

// exempi parses as if the packet had to hold an x:xmpmeta element, which silently drops a packet
// that starts at rdf:RDF (older writers produce those). Such a packet is parsed again inside an
// x:xmpmeta element.
std::string wrapInXmpMeta(const std::string &data)
{
    const size_t insertAt = declarationEnd(data);
    return data.substr(0, insertAt) + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + data.substr(insertAt)
           + "</x:xmpmeta>";
}

std::string prefixOf(XMP_StringPtr namespaceURI, const char *operation)
{
    requireToolkit(operation);
    requireSchema(namespaceURI, operation);
    Text prefix;
    if (!found([&] { return xmp_namespace_prefix(namespaceURI, prefix); }, operation, namespaceURI))
        fail(kXMPErr_BadSchema, "unregistered schema namespace URI", operation, namespaceURI);
    std::string p = prefix.str();
    if (p.empty() || p.back() != ':')
        p += ':';
    return p;
}

// A field or qualifier name given plainly or with its namespace's own prefix.
std::string qualifiedName(XMP_StringPtr ns, XMP_StringPtr name, const char *operation)
{
    const std::string prefix = prefixOf(ns, operation);
    if (!name || !*name)
        fail(kXMPErr_BadXPath, "empty field name", operation, ns);
    const std::string n = name;
    if (n.find_first_of("/[]?*@\"'") != std::string::npos)
        fail(kXMPErr_BadXPath, "the name must be simple", operation, ns, name);
    const size_t colon = n.find(':');
    if (colon == std::string::npos)
        return prefix + n;
    if (n.substr(0, colon + 1) != prefix)
        fail(kXMPErr_BadXPath, "schema namespace URI and prefix mismatch", operation, ns, name);
    return n;
}

std::string arrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index index,
                          const char *operation)
{
    requireSchema(schemaNS, operation);
    requireName(arrayName, operation, schemaNS);
    if (index < 0 && index != kXMP_ArrayLastItem)
        fail(kXMPErr_BadParam, "array index out of bounds", operation, schemaNS, arrayName);
    std::string path = arrayName;
    if (index == kXMP_ArrayLastItem)
        path += "[last()]";
    else
        path += '[' + std::to_string(index) + ']';
    return path;
}

std::string structFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                            XMP_StringPtr fieldName, const char *operation)
{
    requireSchema(schemaNS, operation);
    requireName(structName, operation, schemaNS);
    return std::string(structName) + '/' + qualifiedName(fieldNS, fieldName, operation);
}

std::string qualifierPath(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                          XMP_StringPtr qualName, const char *operation)
{
    requireSchema(schemaNS, operation);
    requireName(propName, operation, schemaNS);
    return std::string(propName) + "/?" + qualifiedName(qualNS, qualName, operation);
}

// The toolkit takes an alt-text form as implying the alternate, ordered and array forms; exempi
// only recognises a struct or array by the struct and array bits themselves.
XMP_OptionBits withImpliedForm(XMP_OptionBits options)
{
    if (options & kXMP_PropArrayIsAltText)
        options |= kXMP_PropArrayIsAlternate;
    if (options & kXMP_PropArrayIsAlternate)
        options |= kXMP_PropArrayIsOrdered;
    if (options & kXMP_PropArrayIsOrdered)
        options |= kXMP_PropValueIsArray;
    return options;
}

std::string trimmed(XMP_StringPtr text)
{
    std::string s = text ? text : "";
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

XMP_Int64 parseInteger(XMP_StringPtr text, XMP_Int64 lo, XMP_Int64 hi, const char *operation)
{
    if (!text || !*text)
        fail(kXMPErr_BadValue, "empty convert-from string", operation);
    const std::string s = trimmed(text);
    size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        negative = s[pos++] == '-';
    int base = 10;
    if (s.compare(pos, 2, "0x") == 0 || s.compare(pos, 2, "0X") == 0) {
        base = 16;
        pos += 2;
    }
    XMP_Uns64 magnitude = 0;
    const char *first = s.data() + pos;
    const char *last = s.data() + s.size();
    const auto [end, ec] = std::from_chars(first, last, magnitude, base);
    if (first == last || ec != std::errc() || end != last)
        fail(kXMPErr_BadParam, "invalid integer string \"" + std::string(text) + '"', operation);
    const XMP_Uns64 limit = negative ? XMP_Uns64(-(lo + 1)) + 1 : XMP_Uns64(hi);
    if (magnitude > limit)
        fail(kXMPErr_BadParam, "integer out of range \"" + std::string(text) + '"', operation);
    return negative ? XMP_Int64(0 - magnitude) : XMP_Int64(magnitude);
}

template <class S> void assignText(S *out, const QString &text)
{
    if (!out)
        return;
    const QByteArray utf8 = text.toUtf8();
    out->assign(utf8.constData(), size_t(utf8.size()));
}

QString formatted(XMP_StringPtr format, XMP_StringPtr fallback, auto value)
{
    // QString::asprintf formats in the C locale: an XMP number never gets a decimal comma.
    return QString::asprintf(format && *format ? format : fallback, value);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXMPMeta

template <class S> bool TXMPMeta<S>::Initialize()
{
    installMessageFilter();
    Captured captured; // a failed start is answered by the result
    if (!xmp_init())
        return false;
    ++g_initCount;
    return true;
}

template <class S> void TXMPMeta<S>::Terminate()
{
    int count = g_initCount.load();
    while (count > 0 && !g_initCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count > 0)
        xmp_terminate();
}

template <class S> bool TXMPMeta<S>::IsInitialized() { return g_initCount.load() > 0; }

template <class S>
bool TXMPMeta<S>::RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                    S *registeredPrefix)
{
    static const char op[] = "RegisterNamespace";
    requireToolkit(op);
    requireSchema(namespaceURI, op);
    if (!suggestedPrefix || !*suggestedPrefix)
        fail(kXMPErr_BadParam, "empty suggested prefix", op, namespaceURI);
    Text prefix;
    const bool asSuggested = found([&] { return xmp_register_namespace(namespaceURI, suggestedPrefix, prefix); }, op,
                                   namespaceURI, suggestedPrefix);
    prefix.copyTo(registeredPrefix);
    return asSuggested;
}

template <class S> bool TXMPMeta<S>::GetNamespacePrefix(XMP_StringPtr namespaceURI, S *namespacePrefix)
{
    static const char op[] = "GetNamespacePrefix";
    requireToolkit(op);
    requireSchema(namespaceURI, op);
    Text prefix;
    if (!found([&] { return xmp_namespace_prefix(namespaceURI, prefix); }, op, namespaceURI))
        return false;
    prefix.copyTo(namespacePrefix);
    return true;
}

template <class S> bool TXMPMeta<S>::GetNamespaceURI(XMP_StringPtr namespacePrefix, S *namespaceURI)
{
    static const char op[] = "GetNamespaceURI";
    requireToolkit(op);
    if (!namespacePrefix || !*namespacePrefix)
        fail(kXMPErr_BadParam, "empty namespace prefix", op);
    Text uri;
    if (!found([&] { return xmp_prefix_namespace_uri(namespacePrefix, uri); }, op, namespacePrefix))
        return false;
    uri.copyTo(namespaceURI);
    return true;
}

template <class S> TXMPMeta<S>::TXMPMeta() : m_packet(std::make_shared<Packet>())
{
    m_packet->xmp = newEmpty("TXMPMeta");
}

template <class S> TXMPMeta<S>::TXMPMeta(XMP_StringPtr buffer, XMP_StringLen length) : TXMPMeta()
{
    ParseFromBuffer(buffer, length);
}

template <class S> TXMPMeta<S>::TXMPMeta(const TXMPMeta &original) = default;
template <class S> TXMPMeta<S> &TXMPMeta<S>::operator=(const TXMPMeta &rhs) = default;
template <class S> TXMPMeta<S>::~TXMPMeta() = default;

template <class S>
bool TXMPMeta<S>::GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, S *propValue,
                              XMP_OptionBits *options) const
{
    static const char op[] = "GetProperty";
    requireSchema(schemaNS, op);
    requireName(propName, op, schemaNS);
    Text value;
    uint32_t bits = 0;
    if (!found([&] { return xmp_get_property(m_packet->xmp.get(), schemaNS, propName, value, &bits); }, op, schemaNS,
               propName))
        return false;
    value.copyTo(propValue);
    if (options)
        *options = bits;
    return true;
}

template <class S>
void TXMPMeta<S>::SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                              XMP_OptionBits options)
{
    static const char op[] = "SetProperty";
    requireSchema(schemaNS, op);
    requireName(propName, op, schemaNS);
    if ((options & kXMP_PropCompositeMask) && propValue && *propValue)
        fail(kXMPErr_BadOptions, "structs and arrays can't have string values", op, schemaNS, propName);
    // exempi turns an empty value with a struct or array form into the toolkit's "no value";
    // it must never be given a null pointer.
    check([&] { return xmp_set_property(m_packet->xmp.get(), schemaNS, propName, propValue ? propValue : "",
                           withImpliedForm(options)); },
          op, schemaNS, propName);
}

template <class S>
void TXMPMeta<S>::SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, const S &propValue,
                              XMP_OptionBits options)
{
    SetProperty(schemaNS, propName, propValue.c_str(), options);
}

template <class S> void TXMPMeta<S>::DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName)
{
    static const char op[] = "DeleteProperty";
    requireSchema(schemaNS, op);
    requireName(propName, op, schemaNS);
    check([&] { return xmp_delete_property(m_packet->xmp.get(), schemaNS, propName); }, op, schemaNS, propName);
}

template <class S>
bool TXMPMeta<S>::DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const
{
    static const char op[] = "DoesPropertyExist";
    requireSchema(schemaNS, op);
    requireName(propName, op, schemaNS);
    return found([&] { return xmp_has_property(m_packet->xmp.get(), schemaNS, propName); }, op, schemaNS, propName);
}

// The typed forms go through the text forms of TXMPUtils, which do not depend on the C locale
// the way the toolkit's own number formatting does.
namespace {
template <class S>
bool simpleText(const TXMPMeta<S> &meta, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                std::string *text, XMP_OptionBits *options, const char *op)
{
    S value;
    XMP_OptionBits bits = 0;
    if (!meta.GetProperty(schemaNS, propName, &value, &bits))
        return false;
    if (!XMP_PropIsSimple(bits))
        fail(kXMPErr_BadXPath, "property must be simple", op, schemaNS, propName);
    *text = value.c_str();
    if (options)
        *options = bits;
    return true;
}
} // namespace

template <class S>
bool TXMPMeta<S>::GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool *propValue,
                                   XMP_OptionBits *options) const
{
    std::string text;
    if (!simpleText(*this, schemaNS, propName, &text, options, "GetProperty_Bool"))
        return false;
    const bool value = TXMPUtils<S>::ConvertToBool(text.c_str());
    if (propValue)
        *propValue = value;
    return true;
}

template <class S>
bool TXMPMeta<S>::GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 *propValue,
                                  XMP_OptionBits *options) const
{
    std::string text;
    if (!simpleText(*this, schemaNS, propName, &text, options, "GetProperty_Int"))
        return false;
    const XMP_Int32 value = TXMPUtils<S>::ConvertToInt(text.c_str());
    if (propValue)
        *propValue = value;
    return true;
}

template <class S>
bool TXMPMeta<S>::GetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 *propValue,
                                    XMP_OptionBits *options) const
{
    std::string text;
    if (!simpleText(*this, schemaNS, propName, &text, options, "GetProperty_Int64"))
        return false;
    const XMP_Int64 value = TXMPUtils<S>::ConvertToInt64(text.c_str());
    if (propValue)
        *propValue = value;
    return true;
}

template <class S>
bool TXMPMeta<S>::GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double *propValue,
                                    XMP_OptionBits *options) const
{
    std::string text;
    if (!simpleText(*this, schemaNS, propName, &text, options, "GetProperty_Float"))
        return false;
    const double value = TXMPUtils<S>::ConvertToFloat(text.c_str());
    if (propValue)
        *propValue = value;
    return true;
}

template <class S>
void TXMPMeta<S>::SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue,
                                   XMP_OptionBits options)
{
    std::string text;
    TXMPUtils<std::string>::ConvertFromBool(propValue, &text);
    SetProperty(schemaNS, propName, text.c_str(), options);
}

template <class S>
void TXMPMeta<S>::SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                                  XMP_OptionBits options)
{
    std::string text;
    TXMPUtils<std::string>::ConvertFromInt(propValue, nullptr, &text);
    SetProperty(schemaNS, propName, text.c_str(), options);
}

template <class S>
void TXMPMeta<S>::SetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 propValue,
                                    XMP_OptionBits options)
{
    std::string text;
    TXMPUtils<std::string>::ConvertFromInt64(propValue, nullptr, &text);
    SetProperty(schemaNS, propName, text.c_str(), options);
}

template <class S>
void TXMPMeta<S>::SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                                    XMP_OptionBits options)
{
    std::string text;
    TXMPUtils<std::string>::ConvertFromFloat(propValue, nullptr, &text);
    SetProperty(schemaNS, propName, text.c_str(), options);
}

template <class S>
bool TXMPMeta<S>::GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                               S *itemValue, XMP_OptionBits *options) const
{
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, "GetArrayItem");
    return GetProperty(schemaNS, path.c_str(), itemValue, options);
}

template <class S>
void TXMPMeta<S>::SetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                               XMP_StringPtr itemValue, XMP_OptionBits options)
{
    static const char op[] = "SetArrayItem";
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, op);
    const XMP_OptionBits insert = options & (kXMP_InsertBeforeItem | kXMP_InsertAfterItem);
    if (!(options & kXMP_PropCompositeMask)) {
        check([&] { return xmp_set_array_item(m_packet->xmp.get(), schemaNS, arrayName, itemIndex,
                                 itemValue ? itemValue : "", options); },
              op, schemaNS, path.c_str());
        return;
    }
    if (itemValue && *itemValue)
        fail(kXMPErr_BadOptions, "structs and arrays can't have string values", op, schemaNS, path.c_str());
    // exempi hands the item value on as text, which the toolkit refuses for a struct or array
    // item. An inserted item is placed first as an empty simple item; the item then gets its
    // form through its path.
    std::string target = path;
    if (insert) {
        const XMP_Index countBefore = CountArrayItems(schemaNS, arrayName);
        check([&] { return xmp_set_array_item(m_packet->xmp.get(), schemaNS, arrayName, itemIndex, "", insert); }, op,
              schemaNS, path.c_str());
        XMP_Index at = itemIndex == kXMP_ArrayLastItem ? countBefore : itemIndex;
        if (insert & kXMP_InsertAfterItem)
            ++at;
        target = arrayItemPath(schemaNS, arrayName, at, op);
    }
    check([&] { return xmp_set_property(m_packet->xmp.get(), schemaNS, target.c_str(), "", withImpliedForm(options & ~insert)); },
          op, schemaNS, target.c_str());
}

template <class S>
void TXMPMeta<S>::SetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                               const S &itemValue, XMP_OptionBits options)
{
    SetArrayItem(schemaNS, arrayName, itemIndex, itemValue.c_str(), options);
}

template <class S>
void TXMPMeta<S>::AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_OptionBits arrayOptions, XMP_StringPtr itemValue,
                                  XMP_OptionBits itemOptions)
{
    static const char op[] = "AppendArrayItem";
    requireSchema(schemaNS, op);
    requireName(arrayName, op, schemaNS);
    if (!(itemOptions & kXMP_PropCompositeMask)) {
        check([&] { return xmp_append_array_item(m_packet->xmp.get(), schemaNS, arrayName, arrayOptions,
                                    itemValue ? itemValue : "", itemOptions); },
              op, schemaNS, arrayName);
        return;
    }
    if (itemValue && *itemValue)
        fail(kXMPErr_BadOptions, "structs and arrays can't have string values", op, schemaNS, arrayName);
    // A struct or array item is made through its path (see SetArrayItem).
    XMP_OptionBits existing = 0;
    if (!GetProperty(schemaNS, arrayName, static_cast<S *>(nullptr), &existing)) {
        if (!(arrayOptions & kXMP_PropArrayFormMask))
            fail(kXMPErr_BadOptions, "explicit array options required to create a new array", op,
                 schemaNS, arrayName);
        SetProperty(schemaNS, arrayName, "", arrayOptions & kXMP_PropArrayFormMask);
    } else if (!XMP_PropIsArray(existing)) {
        fail(kXMPErr_BadXPath, "the named property is not an array", op, schemaNS, arrayName);
    }
    const XMP_Index count = CountArrayItems(schemaNS, arrayName);
    const std::string path = arrayItemPath(schemaNS, arrayName, count + 1, op);
    SetProperty(schemaNS, path.c_str(), "", itemOptions);
}

template <class S>
void TXMPMeta<S>::AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_OptionBits arrayOptions, const S &itemValue,
                                  XMP_OptionBits itemOptions)
{
    AppendArrayItem(schemaNS, arrayName, arrayOptions, itemValue.c_str(), itemOptions);
}

template <class S>
void TXMPMeta<S>::DeleteArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex)
{
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, "DeleteArrayItem");
    DeleteProperty(schemaNS, path.c_str());
}

template <class S>
bool TXMPMeta<S>::DoesArrayItemExist(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                     XMP_Index itemIndex) const
{
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, "DoesArrayItemExist");
    return DoesPropertyExist(schemaNS, path.c_str());
}

template <class S>
XMP_Index TXMPMeta<S>::CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const
{
    static const char op[] = "CountArrayItems";
    XMP_OptionBits bits = 0;
    if (!GetProperty(schemaNS, arrayName, static_cast<S *>(nullptr), &bits))
        return 0;
    if (!XMP_PropIsArray(bits))
        fail(kXMPErr_BadXPath, "the named property is not an array", op, schemaNS, arrayName);
    Cursor cursor;
    check([&] {
        cursor.iterator = xmp_iterator_new(m_packet->xmp.get(), schemaNS, arrayName,
                                           XmpIterOptions(XMP_ITER_JUSTCHILDREN | XMP_ITER_OMITQUALIFIERS));
        return cursor.iterator != nullptr;
    }, op, schemaNS, arrayName);
    XMP_Index count = 0;
    while (found([&] { return xmp_iterator_next(cursor.iterator, nullptr, nullptr, nullptr, nullptr); }, op,
                 schemaNS, arrayName))
        ++count;
    return count;
}

template <class S>
bool TXMPMeta<S>::GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                 XMP_StringPtr fieldName, S *fieldValue, XMP_OptionBits *options) const
{
    const std::string path = structFieldPath(schemaNS, structName, fieldNS, fieldName, "GetStructField");
    return GetProperty(schemaNS, path.c_str(), fieldValue, options);
}

template <class S>
void TXMPMeta<S>::SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                 XMP_StringPtr fieldName, XMP_StringPtr fieldValue, XMP_OptionBits options)
{
    const std::string path = structFieldPath(schemaNS, structName, fieldNS, fieldName, "SetStructField");
    SetProperty(schemaNS, path.c_str(), fieldValue, options);
}

template <class S>
void TXMPMeta<S>::SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                 XMP_StringPtr fieldName, const S &fieldValue, XMP_OptionBits options)
{
    SetStructField(schemaNS, structName, fieldNS, fieldName, fieldValue.c_str(), options);
}

template <class S>
void TXMPMeta<S>::DeleteStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                    XMP_StringPtr fieldNS, XMP_StringPtr fieldName)
{
    const std::string path = structFieldPath(schemaNS, structName, fieldNS, fieldName, "DeleteStructField");
    DeleteProperty(schemaNS, path.c_str());
}

template <class S>
bool TXMPMeta<S>::DoesStructFieldExist(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                       XMP_StringPtr fieldNS, XMP_StringPtr fieldName) const
{
    const std::string path =
        structFieldPath(schemaNS, structName, fieldNS, fieldName, "DoesStructFieldExist");
    return DoesPropertyExist(schemaNS, path.c_str());
}

template <class S>
bool TXMPMeta<S>::GetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                               XMP_StringPtr qualName, S *qualValue, XMP_OptionBits *options) const
{
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, "GetQualifier");
    return GetProperty(schemaNS, path.c_str(), qualValue, options);
}

template <class S>
void TXMPMeta<S>::SetQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                               XMP_StringPtr qualName, XMP_StringPtr qualValue, XMP_OptionBits options)
{
    static const char op[] = "SetQualifier";
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, op);
    if (!DoesPropertyExist(schemaNS, propName))
        fail(kXMPErr_BadXPath, "specified property does not exist", op, schemaNS, propName);
    SetProperty(schemaNS, path.c_str(), qualValue, options);
}

template <class S>
void TXMPMeta<S>::DeleteQualifier(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                                  XMP_StringPtr qualName)
{
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, "DeleteQualifier");
    DeleteProperty(schemaNS, path.c_str());
}

template <class S>
bool TXMPMeta<S>::DoesQualifierExist(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                     XMP_StringPtr qualNS, XMP_StringPtr qualName) const
{
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, "DoesQualifierExist");
    return DoesPropertyExist(schemaNS, path.c_str());
}

template <class S>
bool TXMPMeta<S>::GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                                   XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                                   S *actualLang, S *itemValue, XMP_OptionBits *options) const
{
    static const char op[] = "GetLocalizedText";
    requireSchema(schemaNS, op);
    requireName(altTextName, op, schemaNS);
    if (!specificLang || !*specificLang)
        fail(kXMPErr_BadParam, "empty specific language", op, schemaNS, altTextName);
    Text lang, value;
    uint32_t bits = 0;
    if (!found([&] { return xmp_get_localized_text(m_packet->xmp.get(), schemaNS, altTextName,
                                      genericLang ? genericLang : "", specificLang, lang, value, &bits); },
               op, schemaNS, altTextName))
        return false;
    lang.copyTo(actualLang);
    value.copyTo(itemValue);
    if (options)
        *options = bits;
    return true;
}

template <class S>
void TXMPMeta<S>::SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                                   XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                                   XMP_StringPtr itemValue, XMP_OptionBits options)
{
    static const char op[] = "SetLocalizedText";
    requireSchema(schemaNS, op);
    requireName(altTextName, op, schemaNS);
    if (!specificLang || !*specificLang)
        fail(kXMPErr_BadParam, "empty specific language", op, schemaNS, altTextName);
    check([&] { return xmp_set_localized_text(m_packet->xmp.get(), schemaNS, altTextName, genericLang ? genericLang : "",
                                 specificLang, itemValue ? itemValue : "", options); },
          op, schemaNS, altTextName);
}

template <class S>
void TXMPMeta<S>::SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                                   XMP_StringPtr genericLang, XMP_StringPtr specificLang,
                                   const S &itemValue, XMP_OptionBits options)
{
    SetLocalizedText(schemaNS, altTextName, genericLang, specificLang, itemValue.c_str(), options);
}

template <class S>
void TXMPMeta<S>::DeleteLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName,
                                      XMP_StringPtr genericLang, XMP_StringPtr specificLang)
{
    static const char op[] = "DeleteLocalizedText";
    requireSchema(schemaNS, op);
    requireName(altTextName, op, schemaNS);
    if (!specificLang || !*specificLang)
        fail(kXMPErr_BadParam, "empty specific language", op, schemaNS, altTextName);
    check([&] { return xmp_delete_localized_text(m_packet->xmp.get(), schemaNS, altTextName,
                                    genericLang ? genericLang : "", specificLang); },
          op, schemaNS, altTextName);
}

template <class S>
void TXMPMeta<S>::ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen length, XMP_OptionBits options)
{
    static const char op[] = "ParseFromBuffer";
    Packet &packet = *m_packet;
    if (!buffer && length != 0) {
        packet.pending.clear();
        fail(kXMPErr_BadParam, "null buffer", op);
    }
    const size_t size = length == kXMP_UseNullTermination ? std::strlen(buffer) : size_t(length);
    if (size > xmppacket::kMaxBytes - packet.pending.size()) {
        const std::string bytes = std::to_string(packet.pending.size() + size) + " bytes";
        packet.pending.clear();
        fail(kXMPErr_BadXML, "packet larger than " + std::to_string(xmppacket::kMaxBytes >> 20) + " MiB", op,
             bytes.c_str());
    }
    if (size)
        packet.pending.append(buffer, size);
    if (options & kXMP_ParseMoreBuffers)
        return;

    std::string data;
    data.swap(packet.pending);
    // Parsed into a new packet, so that a malformed packet leaves this one untouched (the
    // toolkit stops halfway and would leave a partial tree).
    XmpHandle parsed = newEmpty(op);
    if (!data.empty()) {
        const std::string bytes = std::to_string(data.size()) + " bytes";
        // UTF-16 and UTF-32 packets are parsed as UTF-8 (exempi reads no UTF-32), without the XML
        // declaration that names their old encoding.
        bool converted = false;
        std::string text = xmppacket::asUtf8(data, &converted);
        if (converted)
            text.erase(0, declarationEnd(text));
        const xmppacket::Shape shape = xmppacket::scan(text);
        if (shape.doctype)
            fail(kXMPErr_BadXML, "DOCTYPE is not allowed", op, bytes.c_str());
        if (shape.depth > xmppacket::kMaxDepth)
            fail(kXMPErr_BadXML,
                 "elements nest deeper than " + std::to_string(xmppacket::kMaxDepth) + " levels", op,
                 bytes.c_str());
        check([&] { return xmp_parse(parsed.get(), text.data(), text.size()); }, op, bytes.c_str());
        if (isEmptyPacket(parsed.get())) {
            if (shape.rootIsRdf && !(options & kXMP_RequireXMPMeta)) {
                const std::string wrapped = wrapInXmpMeta(text);
                XmpHandle again = newEmpty(op);
                check([&] { return xmp_parse(again.get(), wrapped.data(), wrapped.size()); }, op,
                      bytes.c_str());
                parsed = again;
            }
            // An empty read of a packet that holds properties would have a later write-back
            // wipe them.
            if (shape.properties && isEmptyPacket(parsed.get()))
                fail(kXMPErr_BadXMP,
                     shape.xmpMeta ? "the packet's properties could not be read" : "no x:xmpmeta element around rdf:RDF",
                     op, bytes.c_str());
            // Well-formed XML of another kind: the toolkit finds nothing in it and says nothing,
            // but it is no XMP packet.
            if (shape.anyElement && !shape.xmpMeta && !shape.rootIsRdf && !shape.properties)
                fail(kXMPErr_BadXMP, "no x:xmpmeta or rdf:RDF element in the buffer", op, bytes.c_str());
        }
    }
    packet.xmp = parsed;
}

template <class S>
void TXMPMeta<S>::SerializeToBuffer(S *rdfString, XMP_OptionBits options, XMP_StringLen padding) const
{
    Text out;
    check([&] { return xmp_serialize(m_packet->xmp.get(), out, options, padding); }, "SerializeToBuffer");
    out.copyTo(rdfString);
}

template <class S>
void TXMPMeta<S>::SerializeToBuffer(S *rdfString, XMP_OptionBits options, XMP_StringLen padding,
                                    XMP_StringPtr newline, XMP_StringPtr indent, XMP_Index baseIndent) const
{
    Text out;
    check([&] { return xmp_serialize_and_format(m_packet->xmp.get(), out, options, padding, newline ? newline : "",
                                   indent ? indent : "", baseIndent); },
          "SerializeToBuffer");
    out.copyTo(rdfString);
}

template <class S> TXMPMeta<S> TXMPMeta<S>::Clone(XMP_OptionBits) const
{
    // exempi's xmp_copy shares the toolkit's packet instead of copying it; a serialised copy is
    // a true one (the data model survives serialisation unchanged).
    static const char op[] = "Clone";
    Text text;
    check([&] { return xmp_serialize(m_packet->xmp.get(), text, XMP_SERIAL_OMITPACKETWRAPPER, 0); }, op);
    TXMPMeta<S> copy;
    check([&] { return xmp_parse(copy.m_packet->xmp.get(), text.data(), text.size()); }, op);
    return copy;
}

template <class S> void TXMPMeta<S>::Erase()
{
    m_packet->xmp = newEmpty("Erase");
    m_packet->pending.clear();
}

// ---------------------------------------------------------------------------------------------
// TXMPUtils

template <class S>
void TXMPUtils<S>::ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                        XMP_Index itemIndex, S *fullPath)
{
    const std::string path = arrayItemPath(schemaNS, arrayName, itemIndex, "ComposeArrayItemPath");
    if (fullPath)
        fullPath->assign(path.data(), path.size());
}

template <class S>
void TXMPUtils<S>::ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                          XMP_StringPtr fieldNS, XMP_StringPtr fieldName, S *fullPath)
{
    const std::string path =
        structFieldPath(schemaNS, structName, fieldNS, fieldName, "ComposeStructFieldPath");
    if (fullPath)
        fullPath->assign(path.data(), path.size());
}

template <class S>
void TXMPUtils<S>::ComposeQualifierPath(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                        XMP_StringPtr qualNS, XMP_StringPtr qualName, S *fullPath)
{
    const std::string path = qualifierPath(schemaNS, propName, qualNS, qualName, "ComposeQualifierPath");
    if (fullPath)
        fullPath->assign(path.data(), path.size());
}

template <class S> void TXMPUtils<S>::ConvertFromBool(bool binValue, S *strValue)
{
    assignText(strValue, binValue ? QStringLiteral("True") : QStringLiteral("False"));
}

template <class S> void TXMPUtils<S>::ConvertFromInt(XMP_Int32 binValue, XMP_StringPtr format, S *strValue)
{
    assignText(strValue, formatted(format, "%d", int(binValue)));
}

template <class S>
void TXMPUtils<S>::ConvertFromInt64(XMP_Int64 binValue, XMP_StringPtr format, S *strValue)
{
    assignText(strValue, formatted(format, "%lld", static_cast<long long>(binValue)));
}

template <class S> void TXMPUtils<S>::ConvertFromFloat(double binValue, XMP_StringPtr format, S *strValue)
{
    assignText(strValue, formatted(format, "%f", binValue));
}

template <class S> bool TXMPUtils<S>::ConvertToBool(XMP_StringPtr strValue)
{
    static const char op[] = "ConvertToBool";
    if (!strValue || !*strValue)
        fail(kXMPErr_BadValue, "empty convert-from string", op);
    std::string s = trimmed(strValue);
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true" || s == "t" || s == "1")
        return true;
    if (s == "false" || s == "f" || s == "0")
        return false;
    fail(kXMPErr_BadParam, "invalid Boolean string \"" + std::string(strValue) + '"', op);
}

template <class S> XMP_Int32 TXMPUtils<S>::ConvertToInt(XMP_StringPtr strValue)
{
    return XMP_Int32(parseInteger(strValue, std::numeric_limits<XMP_Int32>::min(),
                                  std::numeric_limits<XMP_Int32>::max(), "ConvertToInt"));
}

template <class S> XMP_Int64 TXMPUtils<S>::ConvertToInt64(XMP_StringPtr strValue)
{
    return parseInteger(strValue, std::numeric_limits<XMP_Int64>::min(),
                        std::numeric_limits<XMP_Int64>::max(), "ConvertToInt64");
}

template <class S> double TXMPUtils<S>::ConvertToFloat(XMP_StringPtr strValue)
{
    static const char op[] = "ConvertToFloat";
    if (!strValue || !*strValue)
        fail(kXMPErr_BadValue, "empty convert-from string", op);
    std::string s = trimmed(strValue);
    size_t pos = s.size() > 0 && s[0] == '+' ? 1 : 0; // from_chars takes no '+'
    double value = 0;
    const char *first = s.data() + pos;
    const char *last = s.data() + s.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || end != last)
        fail(kXMPErr_BadParam, "invalid float string \"" + std::string(strValue) + '"', op);
    return value;
}

// ---------------------------------------------------------------------------------------------
// TXMPIterator

namespace {
std::shared_ptr<Cursor> openCursor(const XmpHandle &xmp, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                   XMP_OptionBits options)
{
    static const char op[] = "TXMPIterator";
    if (propName && *propName && (!schemaNS || !*schemaNS))
        fail(kXMPErr_BadSchema, "a property iteration needs its schema", op, nullptr, propName);
    auto cursor = std::make_shared<Cursor>();
    cursor->xmp = xmp;
    check([&] {
        cursor->iterator = xmp_iterator_new(xmp.get(), schemaNS && *schemaNS ? schemaNS : nullptr,
                                            propName && *propName ? propName : nullptr, XmpIterOptions(options));
        return cursor->iterator != nullptr;
    }, op, schemaNS, propName);
    return cursor;
}
} // namespace

template <class S>
TXMPIterator<S>::TXMPIterator(const TXMPMeta<S> &xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                              XMP_OptionBits options)
    : m_cursor(openCursor(xmpObj.m_packet->xmp, schemaNS, propName, options))
{
}

template <class S>
TXMPIterator<S>::TXMPIterator(const TXMPMeta<S> &xmpObj, XMP_StringPtr schemaNS, XMP_OptionBits options)
    : m_cursor(openCursor(xmpObj.m_packet->xmp, schemaNS, nullptr, options))
{
}

template <class S>
TXMPIterator<S>::TXMPIterator(const TXMPMeta<S> &xmpObj, XMP_OptionBits options)
    : m_cursor(openCursor(xmpObj.m_packet->xmp, nullptr, nullptr, options))
{
}

template <class S> TXMPIterator<S>::TXMPIterator(const TXMPIterator &original) = default;
template <class S> TXMPIterator<S> &TXMPIterator<S>::operator=(const TXMPIterator &rhs) = default;
template <class S> TXMPIterator<S>::~TXMPIterator() = default;

template <class S> bool TXMPIterator<S>::Next(S *schemaNS, S *propPath, S *propValue, XMP_OptionBits *options)
{
    Text schema, path, value;
    uint32_t bits = 0;
    if (!found([&] { return xmp_iterator_next(m_cursor->iterator, schema, path, value, &bits); }, "TXMPIterator::Next"))
        return false;
    schema.copyTo(schemaNS);
    path.copyTo(propPath);
    value.copyTo(propValue);
    if (options)
        *options = bits;
    return true;
}

template <class S> void TXMPIterator<S>::Skip(XMP_OptionBits options)
{
    check([&] { return xmp_iterator_skip(m_cursor->iterator, XmpIterSkipOptions(options)); }, "TXMPIterator::Skip");
}

template class TXMPMeta<XQString>;
template class TXMPMeta<std::string>;
template class TXMPUtils<XQString>;
template class TXMPUtils<std::string>;
template class TXMPIterator<XQString>;
template class TXMPIterator<std::string>;
