/*
 * Compares texts loosely by narrowing views at both ends and then testing byte by byte with ASCII
 * letters folded, so no text is copied. The overloads differ only in how they make their views.
 */
#include "LensRecords.h"

#include <string_view>

namespace {

bool isProfileSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmedView(std::string_view text)
{
    while (!text.empty() && isProfileSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isProfileSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool matchesView(std::string_view a, std::string_view b)
{
    a = trimmedView(a);
    b = trimmedView(b);
    // Equal lengths also keep b[i] in range below: " Canon " and "canon" both come to five bytes
    // here.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

std::string_view textView(const char *text)
{
    // A string_view must not be built from a null pointer, so null becomes the empty view and
    // matches a text of white space alone.
    return text ? std::string_view(text) : std::string_view();
}

std::string_view textView(const QByteArray &text)
{
    return std::string_view(text.constData(), size_t(text.size()));
}

} // namespace

bool strMatches(const char *a, const char *b)
{
    return matchesView(textView(a), textView(b));
}

bool strMatches(const QByteArray &a, const char *b)
{
    return matchesView(textView(a), textView(b));
}

bool strMatches(const QByteArray &a, const QByteArray &b)
{
    return matchesView(textView(a), textView(b));
}
