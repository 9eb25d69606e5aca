#pragma once

// What the files of the XMP toolkit over exempi share (XMPToolkit.cpp: errors, messages and paths;
// XMPMeta.cpp, XMPUtils.cpp, XMPIterator.cpp: the three classes): the packet and cursor records,
// the calls that turn exempi's failures into XMP_Error, and the path and text helpers.

#include "XMPToolkit.h"

#include <exempi/xmp.h>
#include <exempi/xmperrors.h>

#include <QString>

#include <atomic>
#include <memory>
#include <string>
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

// How many starts of the toolkit have not been matched by a stop.
extern std::atomic<int> g_initCount;
// How many stops the toolkit has had: the last may have emptied its namespace registry.
extern std::atomic<int> g_stops;

// exempi writes the toolkit's own message for every failure to std::cerr. While an exempi call
// of ours runs, that text is kept for the thread's exception instead (see installMessageFilter).
extern thread_local std::string *t_messages;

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

[[noreturn]] void fail(XMP_Int32 id, const std::string &what, const char *operation,
                       const char *first = nullptr, const char *second = nullptr);

// Installed once, at the first start of the toolkit, and kept to the end of the process (so
// that std::cerr never points at a destroyed buffer). Output of anything else passes through.
void installMessageFilter();

[[noreturn]] void failLast(const Captured &captured, const char *operation, const char *first,
                           const char *second);

void requireToolkit(const char *operation);

void requireSchema(XMP_StringPtr schemaNS, const char *operation);

void requireName(XMP_StringPtr name, const char *operation, XMP_StringPtr schemaNS);

XmpHandle newEmpty(const char *operation);

bool isEmptyPacket(XmpPtr xmp);

// Where the packet's XML declaration ends (after a byte-order mark and blanks), or 0 without one.
size_t declarationEnd(const std::string &data);

// exempi parses as if the packet had to hold an x:xmpmeta element, which silently drops a packet
// that starts at rdf:RDF (older writers produce those). Such a packet is parsed again inside an
// x:xmpmeta element.
std::string wrapInXmpMeta(const std::string &data);

std::string prefixOf(XMP_StringPtr namespaceURI, const char *operation);

// A field or qualifier name given plainly or with its namespace's own prefix.
std::string qualifiedName(XMP_StringPtr ns, XMP_StringPtr name, const char *operation);

std::string arrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index index,
                          const char *operation);

std::string structFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                            XMP_StringPtr fieldName, const char *operation);

std::string qualifierPath(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr qualNS,
                          XMP_StringPtr qualName, const char *operation);

// The toolkit takes an alt-text form as implying the alternate, ordered and array forms; exempi
// only recognises a struct or array by the struct and array bits themselves.
XMP_OptionBits withImpliedForm(XMP_OptionBits options);

std::string trimmed(XMP_StringPtr text);

XMP_Int64 parseInteger(XMP_StringPtr text, XMP_Int64 lo, XMP_Int64 hi, const char *operation);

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

} // namespace xmptoolkit
