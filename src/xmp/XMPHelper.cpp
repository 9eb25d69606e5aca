/*
 * Moves single properties of one XMP namespace between the packet and Qt or C++ values. The typed
 * reads share readText, which fetches the text through GetProperty; they convert it only when the
 * property exists, so a false answer leaves the caller's variable as it was. setDomain has to come
 * first, because write and readText hand its pointer to the toolkit.
 */
#include "XMPHelper.h"

#include "MAssert.h"

XMPHelper::XMPHelper() = default;
XMPHelper::~XMPHelper() = default;

XMPHelper &XMPHelper::setDomain(const char *namespaceURI)
{
    m_domain = namespaceURI;
    return *this;
}

void XMPHelper::write(QString name, QVariant value)
{
    M_ASSERT(m_domain != nullptr, "m_domain");
    const QByteArray path = name.toLocal8Bit();
    SetProperty(m_domain, path.constData(), value.toString().toUtf8().constData(), 0);
}

bool XMPHelper::readText(const QString &name, QString &text)
{
    M_ASSERT(m_domain != nullptr, "m_domain");
    const QByteArray path = name.toLocal8Bit();
    XQString value;
    if (!GetProperty(m_domain, path.constData(), &value))
        return false;
    text = value;
    return true;
}

bool XMPHelper::read(QString name, QString &value)
{
    return readText(name, value);
}

bool XMPHelper::read(QString name, bool &value)
{
    QString text;
    if (!readText(name, text))
        return false;
    // "True" gives true; "1" and "yes" give false.
    value = text.contains(QLatin1String("true"), Qt::CaseInsensitive);
    return true;
}

bool XMPHelper::read(QString name, int &value)
{
    QString text;
    if (!readText(name, text))
        return false;
    value = text.toInt(nullptr, 10); // 0 when the text is no number
    return true;
}

bool XMPHelper::read(QString name, unsigned long long &value)
{
    QString text;
    if (!readText(name, text))
        return false;
    // A number beyond 64 bits also gives 0.
    value = text.toULongLong(nullptr, 10);
    return true;
}

bool XMPHelper::read(QString name, float &value)
{
    QString text;
    if (!readText(name, text))
        return false;
    value = text.toFloat();
    return true;
}
