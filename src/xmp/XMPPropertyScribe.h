#pragma once

#include <functional>

#include "XMPToolkit.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QMetaProperty;

// Writes the stored Qt properties of one object into an XMP packet under a namespace of its
// own and reads them back (the slideshow settings are stored this way in "slideshow.xmp").
//
// The namespace is the maker namespace base followed by "<schema>/1.0/", registered under the
// given prefix (the schema name when the prefix is empty; the toolkit's own choice when the
// prefix is taken). Every stored property, "objectName" included, is a property of that
// namespace named like the Qt property:
// - an enumeration: a simple property holding the value's key name (a key the enumeration does
//   not have reads as -1);
// - any other value with a text form (a string list of exactly one entry included): a simple
//   property holding that text;
// - any other string list: an ordered array (rdf:Seq) of its entries; an empty list is not
//   stored;
// - anything else fails.
// Nothing throws: problems are written to the debug log and the operations answer false.
class CXMPPropertyScribe : public QObject
{
    Q_OBJECT

public:
    CXMPPropertyScribe(const QString &schemaName, const QString &prefix);
    ~CXMPPropertyScribe() override;

    // Writes every stored property into the packet. False for a null object, a property that
    // could not be written, or a toolkit error (which stops the walk; what was written stays).
    bool exportXMP(QObject *object, TXMPMeta<XQString> &meta);
    // Reads every stored property from the packet. False for a null object, a property that is
    // missing or could not be set (the others are still read), or a toolkit error. A string
    // list is read in the form the packet holds it (array, one simple value, or nothing for an
    // empty list), whatever its length in the object before.
    bool importXMP(QObject *object, TXMPMeta<XQString> &meta);
    // One string-list property: written as an ordered array replacing any earlier value of the
    // property, read from the items 1, 2, ... of the array.
    bool exportStringList(QObject *object, TXMPMeta<XQString> &meta, const QMetaProperty &property,
                          const QStringList &list);
    bool importStringList(QObject *object, TXMPMeta<XQString> &meta, const QMetaProperty &property);

    QString namespaceURI() const { return m_namespace; }
    // The namespace for a schema name: base, schema, "/1.0/".
    static QString namespaceFor(const QString &schemaName);

private:
    // Visits every stored property of the object with its value; an invalid value, a false
    // visit or an XMP error makes the result false, and the walk goes on. direction names the
    // caller in log lines ("exportXMP", "importXMP").
    bool forEachStoredProperty(QObject *object, const char *direction,
                               const std::function<bool(const QMetaProperty &, const QVariant &)> &visit);
    static void logUnsupported(const QMetaProperty &property, const QVariant &value);

    QString m_namespace;
    QByteArray m_namespaceUtf8;
};
