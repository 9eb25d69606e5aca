#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ITreeObject;
class QDomDocument;
class QDomElement;
class QIODevice;
class QMetaProperty;

// Saves Qt objects to an XML document and reads them back, driven only by their meta-objects.
// The keyword tree, the keyword and metadata sets, the soft-proofing profiles, the plug-in
// manifest and the drag-and-drop payloads of keywords and metadata are stored through it.
//
// Document form:
//   <!DOCTYPE PropertyScribe>
//   <PropertyScribe xmlns="<maker namespace base>/PropertyScribe/" version="1">
//       <ClassName property="text" ...>
//           <StringList name="property"><li>entry</li>...</StringList>
//           <ClassName .../>   (children of a tree object, same form)
//       </ClassName>
//   </PropertyScribe>
// Every stored property except "objectName" is an attribute holding its text (an enumeration's
// key name); a string list is a StringList element (none for an empty list). Reading takes the
// stored, writable properties; a document whose type is not "PropertyScribe" or whose version
// is not 1 is refused without a message. Problems are written to the debug log; nothing throws.
//
// Every document written loads again: characters that XML 1.0 cannot carry (C0 controls other
// than tab, LF and CR, U+FFFE, U+FFFF, unpaired surrogates) are left out of the texts written.
// Documents whose elements nest deeper than kMaxDepth levels are refused when loaded, before a
// DOM is built, and objects that would nest deeper are neither written nor read. So are
// documents larger than kMaxBytes, texts not valid in their encoding (a byte order mark's, else the
// XML declaration's, else UTF-8) or in one the program does not know, and documents with
// any declaration (entity, element, attribute list, notation) or an external document type:
// the document type is only ever the bare "<!DOCTYPE PropertyScribe>". loadDocument reads no
// more than one byte past the scribe's byte limit (setMaxDocumentBytes, kMaxBytes unless set):
// a compressed stream may inflate without end.
//
// One scribe serves one export or one import.
class CXMLPropertyScribe : public QObject
{
    Q_OBJECT

public:
    // Works on the given document, or on a new one of its own (type "PropertyScribe") when it is
    // null. A handed-in document is never deleted by the scribe.
    explicit CXMLPropertyScribe(QDomDocument *document = nullptr);
    ~CXMLPropertyScribe() override;

    virtual QDomDocument *domDocument();
    // Writes the object (and, for a tree object, its subtree) under a new root element.
    virtual bool exportXML(const QObject *object);
    // Reads the first object element of the document into the object when its name is the
    // object's class name.
    virtual bool importXML(QObject *object);
    // Writes the objects in list order under one new root; stops at the first failing object.
    virtual bool exportXML(const QList<QObject *> &objects);
    // Reads every object element: the factory makes an object for each, elements of another
    // class are skipped (the object made for them is deleted). Stops at the first failing
    // import; objects read before stay in the list.
    virtual bool importXML(QList<QObject *> &objects, QObject *(*factory)());
    // Writes the document (indentation 4) to the file, replacing it only when the whole
    // document was written.
    virtual bool saveDocument(QString path);
    virtual bool loadDocument(QString path);
    virtual bool loadDocument(QIODevice *device);
    virtual QByteArray toByteArray(int indent);
    // The longest document loadDocument reads; kMaxBytes unless set.
    void setMaxDocumentBytes(qint64 bytes) { m_maxBytes = bytes; }
    virtual bool fromByteArray(const QByteArray &bytes);

    // Steps of the operations above; a subclass that overrides one changes every operation
    // that uses it.
    virtual QDomElement beginExport();
    virtual bool beginImport(QDomElement &root);
    virtual bool exportObject(const QObject *object, QDomElement &parent);
    virtual bool importObject(QObject *object, QDomElement &element);
    virtual bool exportStringList(QDomElement &element, const QMetaProperty &property,
                                  const QStringList &list);
    virtual bool importStringList(QObject *object, QDomElement &element,
                                  const QMetaProperty &property);

    // The namespace of the root element.
    static QString namespaceURI();

    // The deepest element level of a document (the root is level 1). Keyword trees stay far
    // below it; the DOM parser's time grows with the square of the depth.
    static constexpr int kMaxDepth = 256;
    // The largest document read, in bytes (a tree of a hundred thousand keywords takes about 15 MB).
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

private:
    // Parses the bytes into the document after checking their size, encoding, declarations and
    // depth; the log line of a failure
    // starts with `operation`.
    bool setContent(const QByteArray &bytes, const char *operation);

    QDomDocument *m_document;
    bool m_ownsDocument;
    // Objects being written or read on the current path through a tree.
    int m_objectDepth = 0;
    qint64 m_maxBytes = kMaxBytes;
};

// Makes the children of tree objects while a document is read. A tree class registers how its
// children are made (the keyword class registers "CKeyword": a keyword with an empty name, the
// parent keyword as its parent, not private); a parent of a class without a registration gets
// no children, so reading a document that nests elements below such an object fails.
class CTreeObjectFactory
{
public:
    using ChildMaker = ITreeObject *(*)(ITreeObject *parent);

    // A new child for the parent, not yet among its children, or null (null parent or a class
    // without a registration).
    static ITreeObject *create(ITreeObject *parent);
    // Registers (or, with a null maker, removes) the child maker of a class, by class name.
    static void registerChildMaker(const QByteArray &className, ChildMaker maker);
};
