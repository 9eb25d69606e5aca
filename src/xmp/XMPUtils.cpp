// TXMPUtils: property paths and the text forms of booleans and numbers, in the C locale.

#include "XMPToolkit.h"
#include "XMPToolkitCalls.h"

#include <charconv>
#include <cmath>
#include <limits>

using namespace xmptoolkit;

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

template class TXMPUtils<XQString>;
template class TXMPUtils<std::string>;
