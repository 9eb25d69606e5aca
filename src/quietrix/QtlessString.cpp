/*
 * Keeps the text in one std::string, so copying and freeing need no code here. The variable-length
 * formatters measure with a first pass that writes nothing, size the storage, then format.
 * Functions returning a new string work on a copy and leave their operands alone.
 */
#include "QtlessString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qtless {

QString::QString(const char *text)
{
    if (text)
        m_bytes = text;
}

// strnlen never looks past n bytes, so the source needs no NUL if it holds at least n.
QString::QString(const char *bytes, unsigned n) : m_bytes(bytes, strnlen(bytes, n)) {}

QString &QString::operator+=(const QString &other)
{
    m_bytes += other.m_bytes;
    return *this;
}

QString &QString::operator+=(const char *text)
{
    if (text)
        m_bytes += text;
    return *this;
}

QString &QString::operator+=(char c)
{
    m_bytes += c;
    return *this;
}

QString QString::number(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return QString(text);
}

QString QString::number(double value)
{
    // "%f" of a large double runs to over 300 digits; measure rather than guess.
    const int n = std::snprintf(nullptr, 0, "%f", value);
    std::string text(std::size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", value);
    return QString(text.c_str());
}

QString QString::sprintf(const char *format, ...) const
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring consumes a va_list; the copy leaves args unread for the second pass.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    QString result;
    // Empty output (0) and a formatting error (negative) both give the empty string.
    if (n > 0) {
        result.m_bytes.resize(std::size_t(n));
        // vsnprintf writes the NUL too; std::string keeps room for it past size().
        std::vsnprintf(result.m_bytes.data(), std::size_t(n) + 1, format, args);
    }
    va_end(args);
    return result;
}

QString QString::arg(const QString &a) const
{
    QString result(*this);
    const std::size_t marker = m_bytes.find('%');
    // With a = "x", "Error opening %1: %2" becomes "Error opening x: %2". A '%' ending the text is
    // replaced alone.
    if (marker != std::string::npos)
        result.m_bytes.replace(marker, marker + 1 < m_bytes.size() ? 2 : 1, a.m_bytes);
    return result;
}

bool QString::operator==(const char *text) const
{
    return m_bytes == (text ? text : "");
}

QString operator+(const QString &a, const QString &b)
{
    QString result(a);
    result += b;
    return result;
}

QString QObject::tr(const char *text, const char *)
{
    return QString(text);
}

} // namespace qtless
