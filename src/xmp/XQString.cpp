#include "XQString.h"

XQString::XQString() = default;
XQString::XQString(const QString &text) : QString(text) {}
XQString::XQString(const XQString &other) = default;
XQString::XQString(XQString &&other) noexcept = default;
XQString::~XQString() = default;

XQString &XQString::operator=(const QString &text)
{
    QString::operator=(text);
    return *this;
}

XQString &XQString::operator=(const XQString &other) = default;
XQString &XQString::operator=(XQString &&other) noexcept = default;

const char *XQString::c_str() const
{
    m_utf8 = toUtf8();
    // A QByteArray is always NUL-terminated, also when it is empty.
    return m_utf8.constData();
}

void XQString::assign(const char *utf8, unsigned long length)
{
    if (!utf8)
        length = 0;
    QString::operator=(QString::fromUtf8(utf8 ? utf8 : "", qsizetype(length)));
}
