#pragma once

#include <string>

// The engine's small stand-ins for the Qt classes its code was written against. The library
// does not use Qt: these are plain 8-bit byte strings, never converted between encodings (texts
// from callers are stored as given, in practice UTF-8).
namespace qtless {

class QString
{
public:
    QString() = default;
    // A null pointer gives the empty string.
    QString(const char *text);
    // At most n bytes from bytes, ending early at a NUL among them.
    QString(const char *bytes, unsigned n);

    QString &operator+=(const QString &other);
    QString &operator+=(const char *text);
    QString &operator+=(char c);

    void reserve(unsigned n) { m_bytes.reserve(n); }
    char at(int i) const { return m_bytes[std::size_t(i)]; }
    int length() const { return int(m_bytes.size()); }
    bool isEmpty() const { return m_bytes.empty(); }

    // The stored bytes, NUL-terminated and unconverted; valid while the string is unchanged.
    const char *utf8() const { return m_bytes.c_str(); }
    const char *ascii() const { return m_bytes.c_str(); }
    operator const char *() const { return m_bytes.c_str(); }

    static QString number(int value);    // "%d"
    static QString number(double value); // "%f", six decimals

    // A new string formatted as printf would; this string is not changed.
    QString sprintf(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    // A copy in which the first '%' and the character after it are replaced by a. Callers that
    // fill "%1" and "%2" call it twice, in that order.
    QString arg(const QString &a) const;

    bool operator==(const char *text) const;
    bool operator!=(const char *text) const { return !(*this == text); }

private:
    std::string m_bytes;
};

QString operator+(const QString &a, const QString &b);

// The base of engine classes that have user-visible texts. Texts pass through tr unchanged: the
// engine has no translations.
class QObject
{
public:
    // A null text gives the empty string; comment is ignored.
    static QString tr(const char *text, const char *comment = nullptr);
};

} // namespace qtless
