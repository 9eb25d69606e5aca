#pragma once

#include "XMPToolkit.h"

#include <QString>
#include <QVariant>

// An XMP packet with a current namespace (its domain) and typed helpers that read and write
// simple properties of that namespace. The import settings are stored through it.
//
// Property names go to the toolkit in the local 8-bit encoding, values as UTF-8. Reads answer
// whether the property exists and only then write their result. Toolkit errors are thrown
// (XMP_Error); using the helper before setDomain() is a broken invariant.
class XMPHelper : public TXMPMeta<XQString>
{
public:
    // An empty packet without a domain.
    XMPHelper();
    ~XMPHelper() override;

    // Stores the namespace URI by pointer, not as a copy: the caller keeps it alive as long as
    // the helper (the program passes constants).
    XMPHelper &setDomain(const char *namespaceURI);
    const char *domain() const { return m_domain; }

    // Sets the simple property to the value's standard text form.
    void write(QString name, QVariant value);

    // The property's text.
    bool read(QString name, QString &value);
    // True when the text contains "true" in any letter case.
    bool read(QString name, bool &value);
    // The text as a decimal number; 0 when it is not one.
    bool read(QString name, int &value);
    bool read(QString name, unsigned long long &value);
    bool read(QString name, float &value);

private:
    bool readText(const QString &name, QString &text);

    const char *m_domain = nullptr;
};
