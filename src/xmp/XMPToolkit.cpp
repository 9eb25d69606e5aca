/*
 * Supplies the helpers that calls into exempi lean on: argument checks, error texts, path
 * building, option bits and integer reading. Text written to std::cerr passes through a filter
 * that diverts it to a per-thread string while one is set, and failLast joins that text with
 * exempi's error number into an XMP_Error. The path builders test namespace and name first, then
 * append a prefix-qualified name or an index, working on strings alone apart from the prefix
 * lookup. Refusals made here go through fail, so their messages share one shape.
 */
#include "XMPToolkit.h"
#include "XMPToolkitCalls.h"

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


// A null message becomes an empty string, since std::string must not be built from a null pointer.
XMP_Error::XMP_Error(XMP_Int32 id, XMP_StringPtr message) : m_id(id), m_message(message ? message : "") {}
XMP_Error::XMP_Error(XMP_Int32 id, std::string message) : m_id(id), m_message(std::move(message)) {}

namespace xmptoolkit {

std::atomic<int> g_initCount{0};
std::atomic<int> g_stops{0};

// Short name of an error number, as the toolkit's constants name it.
const char *category(XMP_Int32 id)
{
    // Numbers without a case of their own, kXMPErr_Unknown (0) among them, end in the default.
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

// Renders the call for an error text: operation GetProperty with arguments "ns" and "dc:title"
// gives GetProperty("ns", "dc:title"). Null arguments are left out.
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

[[noreturn]] void fail(XMP_Int32 id, const std::string &what, const char *operation, const char *first,
                       const char *second)
{
    // An empty name, for example, reads "XMP error 102 (bad XPath): empty property name in ...",
    // where the end comes from context().
    throw XMP_Error(id, "XMP error " + std::to_string(id) + " (" + category(id) + "): " + what + " in "
                            + context(operation, first, second));
}

// Null means pass the output on. Being thread-local, it lets one thread collect its messages while
// the std::cerr output of other threads goes on as usual.
thread_local std::string *t_messages = nullptr;

// Sets up no put area, so characters arrive at overflow or xsputn at once and t_messages is
// consulted at the moment of writing. Buffered text would be shared by all threads and could land
// in the wrong place.
class MessageFilter : public std::streambuf
{
public:
    explicit MessageFilter(std::streambuf *out) : m_out(out) {}

protected:
    int overflow(int c) override
    {
        // An eof argument carries no character to write; returning eof would report failure, hence
        // not_eof.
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
            // The full count tells the stream that everything was written; a smaller one would set
            // its error state.
            return n;
        }
        return m_out->sputn(s, n);
    }
    // std::cerr flushes after each output operation, so this runs often; captured text needs no
    // flushing and reports success.
    int sync() override { return t_messages ? 0 : m_out->pubsync(); }

private:
    // Not owned: the filter only forwards to the buffer that std::cerr had before.
    std::streambuf *m_out;
};

// Installed once, at the first start of the toolkit, and kept to the end of the process (so
// that std::cerr never points at a destroyed buffer). Output of anything else passes through.
void installMessageFilter()
{
    static std::once_flag once;
    // The old buffer is read before the new one is set, so the filter forwards to it. A second
    // installation would stack one filter on another, which call_once prevents.
    std::call_once(once, [] { std::cerr.rdbuf(new MessageFilter(std::cerr.rdbuf())); });
}

[[noreturn]] void failLast(const Captured &captured, const char *operation, const char *first,
                           const char *second)
{
    const int code = xmp_get_error();
    // The sign is dropped to match the kXMPErr_ constants: -203 becomes 203, "bad XMP".
    const XMP_Int32 id = code < 0 ? -code : code;
    const std::string detail = captured.message();
    fail(id, detail.empty() ? std::string("the toolkit call failed") : detail, operation, first, second);
}

void requireToolkit(const char *operation)
{
    if (g_initCount.load() <= 0)
        fail(kXMPErr_BadObject, "the XMP toolkit is not initialised", operation);
}

// Tests only for null and empty; whether the namespace is registered shows later, in prefixOf.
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

XmpHandle newEmpty(const char *operation)
{
    requireToolkit(operation);
    XmpPtr raw = nullptr;
    check([&] { return (raw = xmp_new_empty()) != nullptr; }, operation);
    // From here the handle owns the packet and its deleter gives it back through xmp_free.
    return XmpHandle(raw, [](XmpPtr p) { xmp_free(p); });
}

bool isEmptyPacket(XmpPtr xmp)
{
    Captured quiet;
    // One step of the iterator answers the question, so no outputs are requested. A packet for
    // which no iterator can be made counts as empty.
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
    // The cast keeps bytes above 0x7F from reaching isspace as negative values, which is
    // undefined.
    while (start < data.size() && std::isspace(static_cast<unsigned char>(data[start])))
        ++start;
    if (data.compare(start, 5, "<?xml") != 0)
        return 0;
    const size_t end = data.find("?>", start);
    // With a byte-order mark (3 bytes) and a 21-byte declaration the result is 24. A declaration
    // that is never closed counts as none.
    return end == std::string::npos ? 0 : end + 2;
}

// exempi parses as if the packet had to hold an x:xmpmeta element, which silently drops a packet
// that starts at rdf:RDF (older writers produce those). Such a packet is parsed again inside an
// x:xmpmeta element.
std::string wrapInXmpMeta(const std::string &data)
{
    // XML allows the declaration only at the start of the document, so the opening tag has to go
    // in behind it.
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
    // Callers append the local name directly and compare prefixes with the colon included, so the
    // result must end in ':'.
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
    // These characters have meaning in a path; a name such as "a/b" would address a deeper node
    // instead of one field.
    if (n.find_first_of("/[]?*@\"'") != std::string::npos)
        fail(kXMPErr_BadXPath, "the name must be simple", operation, ns, name);
    const size_t colon = n.find(':');
    if (colon == std::string::npos)
        return prefix + n;
    // The colon is part of the comparison: with prefix "dc:", "dc:title" passes and "xmp:title" is
    // refused.
    if (n.substr(0, colon + 1) != prefix)
        fail(kXMPErr_BadXPath, "schema namespace URI and prefix mismatch", operation, ns, name);
    return n;
}

std::string arrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index index,
                          const char *operation)
{
    requireSchema(schemaNS, operation);
    requireName(arrayName, operation, schemaNS);
    // kXMP_ArrayLastItem is itself negative (-1) and must be exempt. The packet is not consulted,
    // so an index past the array's end goes unnoticed here.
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
    // The "/?" marks a qualifier, where a struct field has a plain "/".
    return std::string(propName) + "/?" + qualifiedName(qualNS, qualName, operation);
}

// The toolkit takes an alt-text form as implying the alternate, ordered and array forms; exempi
// only recognises a struct or array by the struct and array bits themselves.
XMP_OptionBits withImpliedForm(XMP_OptionBits options)
{
    // The order matters, as each step sets the bit that the next one tests: 0x1000 grows to
    // 0x1800, 0x1C00 and finally 0x1E00.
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
    // Stopping at b keeps the length from going below zero when the text is all blanks; the result
    // is then empty.
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Reads sign and magnitude separately and checks the magnitude against the bound on its side of
// zero, so it expects lo <= 0 <= hi. Empty text gives kXMPErr_BadValue, blanks alone
// kXMPErr_BadParam.
XMP_Int64 parseInteger(XMP_StringPtr text, XMP_Int64 lo, XMP_Int64 hi, const char *operation)
{
    if (!text || !*text)
        fail(kXMPErr_BadValue, "empty convert-from string", operation);
    const std::string s = trimmed(text);
    size_t pos = 0;
    bool negative = false;
    // from_chars takes no '+', and no '-' for an unsigned type, so the sign is consumed here; a
    // second sign is then refused.
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        negative = s[pos++] == '-';
    int base = 10;
    // from_chars does not accept the "0x" prefix even in base 16.
    if (s.compare(pos, 2, "0x") == 0 || s.compare(pos, 2, "0X") == 0) {
        base = 16;
        pos += 2;
    }
    XMP_Uns64 magnitude = 0;
    const char *first = s.data() + pos;
    const char *last = s.data() + s.size();
    const auto [end, ec] = std::from_chars(first, last, magnitude, base);
    // Refuses missing digits ("0x" alone), magnitudes beyond 64 bits and trailing characters
    // ("12a").
    if (first == last || ec != std::errc() || end != last)
        fail(kXMPErr_BadParam, "invalid integer string \"" + std::string(text) + '"', operation);
    // Adding 1 before negating avoids overflow at the lowest value: for lo = -2147483648 this
    // gives 2147483647 + 1 = 2147483648.
    const XMP_Uns64 limit = negative ? XMP_Uns64(-(lo + 1)) + 1 : XMP_Uns64(hi);
    if (magnitude > limit)
        fail(kXMPErr_BadParam, "integer out of range \"" + std::string(text) + '"', operation);
    // Negation happens in unsigned arithmetic, because a magnitude of 2^63 has no positive signed
    // counterpart.
    return negative ? XMP_Int64(0 - magnitude) : XMP_Int64(magnitude);
}

} // namespace xmptoolkit
