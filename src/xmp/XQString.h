#pragma once

#include <QByteArray>
#include <QString>

// The string type of the XMP toolkit binding: a Qt string that also keeps the UTF-8 form the
// toolkit reads. Every Qt string operation applies to it directly and it converts to and from
// QString without loss.
//
// The toolkit hands every text it returns (values, array items, prefixes, serialised packets)
// to assign(), and reads every string object it is given through c_str(). c_str() re-encodes
// the current text each time it is called, so the bytes are never stale even after the text
// was changed through a QString operation; the pointer stays valid until the next c_str() on
// this string, a change of the string or its end. The cache is not guarded: one XQString is
// not read through c_str() from two threads at once.
class XQString : public QString
{
public:
    XQString();
    XQString(const QString &text); // implicit on purpose: Qt strings pass where XQString is asked
    XQString(const XQString &other);
    XQString(XQString &&other) noexcept;
    ~XQString();

    XQString &operator=(const QString &text);
    XQString &operator=(const XQString &other);
    XQString &operator=(XQString &&other) noexcept;

    // The text as NUL-terminated UTF-8, refreshed on every call.
    const char *c_str() const;
    // Replaces the text with exactly `length` bytes of UTF-8 at `utf8` (no terminator needed;
    // a null pointer gives an empty text).
    void assign(const char *utf8, unsigned long length);

private:
    mutable QByteArray m_utf8;
};
