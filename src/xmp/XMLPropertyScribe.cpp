/*
 * Saves QObjects as XML and reads them back through their Qt properties: an element per object
 * named after its class, attributes for plain properties, StringList elements for string lists,
 * and nested elements for the children of tree nodes. Export goes from beginExport() into the
 * recursive exportObject() and fills the DOM document, which saveDocument() or toByteArray() then
 * writes out. Import needs loadDocument() or fromByteArray() first, where setContent() checks the
 * text, and then importXML(). CTreeObjectFactory supplies the child nodes met while reading, from
 * makers that have to be registered by then.
 */
#include "XMLPropertyScribe.h"

#include "CheckedSave.h"
#include "ITreeObject.h"
#include "MakerNamespace.h"
#include "ScribeValues.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString kRootName = QStringLiteral("PropertyScribe");
const QString kStringList = QStringLiteral("StringList");
const QString kItem = QStringLiteral("li");
const QString kName = QStringLiteral("name");
const QString kVersion = QStringLiteral("version");
const char kObjectName[] = "objectName";

// The document type's name matters later: beginImport() refuses a document whose doctype is not
// named PropertyScribe.
QDomDocument *newDocument()
{
    QDomImplementation implementation;
    return new QDomDocument(implementation.createDocumentType(kRootName, QString(), QString()));
}

// The key name(s) of an enumeration value; a value outside the enumeration keeps its number.
QString enumText(const QMetaProperty &property, const QVariant &value)
{
    // A flag value gives its keys joined by "|". A flag value of 0 without a key of its own gives
    // no text and is stored as "0", which enumNumber() reads back as a number.
    const QMetaEnum enumerator = property.enumerator();
    const int number = value.toInt();
    const QByteArray key = enumerator.isFlag() ? enumerator.valueToKeys(number)
                                               : QByteArray(enumerator.valueToKey(number));
    return key.isEmpty() ? QString::number(number) : QString::fromUtf8(key);
}

// False when the text is neither a known key nor a number; importObject() then leaves the property
// unwritten and reports the failure.
bool enumNumber(const QMetaProperty &property, const QString &text, int *number)
{
    const QMetaEnum enumerator = property.enumerator();
    const QByteArray key = text.toUtf8();
    bool ok = false;
    *number = enumerator.isFlag() ? enumerator.keysToValue(key.constData(), &ok)
                                  : enumerator.keyToValue(key.constData(), &ok);
    if (!ok)
        *number = text.toInt(&ok); // written as a number when it had no key
    return ok;
}

// Objects sit one level below their parent's element, the top ones below the root; the deepest
// one's string-list entries sit two levels further down.
constexpr int kMaxObjectDepth = CXMLPropertyScribe::kMaxDepth - 3;

// The text without the characters XML 1.0 cannot carry: written raw, they would make the file
// one that no XML parser reads, and everything in it would be lost at the next start.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied whole and both units are stepped over. A surrogate without its
        // partner falls through to the range test, which leaves out 0xD800 to 0xDFFF, and is
        // dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD))
            out += c;
    }
    return out;
}

// Why the text is not read as a document, or empty when it may be. These files never need a
// document type definition beyond the bare "<!DOCTYPE PropertyScribe>": any declaration is
// refused before a parser sees it, because the parsers expand every internal entity reference
// (a few hundred kilobytes of references to one long entity make gigabytes of text). Without
// declarations a document expands to no more than its own text. The deepest element level is
// counted until it passes kMaxDepth; what does not parse otherwise is left to the DOM parser,
// which reports it.
QString refusal(const QString &text)
{
    // The search takes no account of context, so these markers are refused inside comments and
    // CDATA sections too. A property value holding "<!ENTITY" still loads after a save, because
    // the DOM writes its "<" as an escape.
    if (text.contains(QLatin1String("<!ENTITY")) || text.contains(QLatin1String("<!ATTLIST")) ||
        text.contains(QLatin1String("<!ELEMENT")) || text.contains(QLatin1String("<!NOTATION")))
        return QStringLiteral("declarations are not read");
    for (qsizetype at = text.indexOf(QLatin1String("<!DOCTYPE")); at >= 0;
         at = text.indexOf(QLatin1String("<!DOCTYPE"), at + 1)) {
        // Right after the name only blanks and ">" may follow. "<!DOCTYPE PropertyScribe>" passes,
        // while a "[", a quoted part or the word SYSTEM after the name does not match. The 1024
        // characters bound the work for each occurrence.
        static const QRegularExpression bare(QStringLiteral("\\A<!DOCTYPE\\s+[^\\s\\[\\]<>'\"]+\\s*>"));
        if (!bare.match(QStringView(text).mid(at, 1024)).hasMatch())
            return QStringLiteral("a document type with declarations or an external subset is not read");
    }
    // This pass streams tokens and builds no tree, so a text nested too deep is refused before the
    // DOM document is filled. On a syntax error the reader counts as at its end, and the loop
    // stops without giving a reason.
    QXmlStreamReader reader(text);
    reader.setEntityExpansionLimit(0);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root counts as level 1. An empty element still yields both a start and an end
            // token, so the count stays balanced.
            if (++depth > CXMLPropertyScribe::kMaxDepth)
                return QStringLiteral("elements nest deeper than %1 levels").arg(CXMLPropertyScribe::kMaxDepth);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty() ||
                !reader.dtdSystemId().isEmpty() || !reader.dtdPublicId().isEmpty())
                return QStringLiteral("declarations are not read");
            break;
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("the entity %1 is not declared").arg(reader.name());
        default:
            break;
        }
    }
    return QString();
}

// The decoder of the document's bytes, its encoding's name in `encoding`: a byte order mark's
// (or UTF-16's or UTF-32's form of the leading "<"), else the XML declaration's (a keyword list of
// another program may be ISO-8859-1 or windows-1252, which the parsers read as declared), else
// UTF-8. Not valid for an encoding the program does not know.
QStringDecoder decoderFor(const QByteArray &bytes, QString &encoding)
{
    if (const auto found = QStringConverter::encodingForData(bytes, u'<')) {
        encoding = QString::fromLatin1(QStringConverter::nameForEncoding(*found));
        return QStringDecoder(*found);
    }
    // The declaration is ASCII in every encoding read here that has no byte order mark.
    static const QRegularExpression declared(
            QStringLiteral("\\A<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
    // Only the first 256 bytes are searched, read as Latin-1, which maps each byte to one
    // character and cannot fail. The captured name may be one without a decoder; setContent()
    // finds that out through isValid().
    const QRegularExpressionMatch match = declared.match(QString::fromLatin1(bytes.left(256)));
    encoding = match.hasMatch() ? match.captured(1) : QStringLiteral("UTF-8");
    return QStringDecoder(encoding.toLatin1().constData());
}

// Counts the objects on the current path while one is written or read.
class DepthGuard
{
public:
    // Counting comes first, so the top object already stands at depth 1 when tooDeep() is asked.
    explicit DepthGuard(int &depth) : m_depth(depth) { ++m_depth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
    // Runs on every way out of the function, so an object that is refused or fails does not leave
    // the count raised for its siblings.
    ~DepthGuard() { --m_depth; }
    // An object at depth n is an element at level n + 1, and its list entries lie at level n + 3.
    // The largest n allowed puts them exactly at kMaxDepth, so nesting that export accepts is also
    // accepted by refusal().
    bool tooDeep() const { return m_depth > kMaxObjectDepth; }

private:
    int &m_depth;
};

// Makers of child nodes, keyed by the class name of the parent. The lock has to be held for each
// access to the hash.
struct ChildMakers
{
    QMutex lock;
    QHash<QByteArray, CTreeObjectFactory::ChildMaker> makers;
};

ChildMakers &childMakers()
{
    // Built at the first call, so a registration made while other static objects are still being
    // constructed finds it ready.
    static ChildMakers registry;
    return registry;
}

} // namespace

// A document passed in stays the caller's and has to live as long as the scribe uses it. Without
// one, a new document is made here and deleted by the destructor.
CXMLPropertyScribe::CXMLPropertyScribe(QDomDocument *document)
    : QObject(nullptr), m_document(document ? document : newDocument()), m_ownsDocument(!document)
{
}

CXMLPropertyScribe::~CXMLPropertyScribe()
{
    if (m_ownsDocument)
        delete m_document;
}

QString CXMLPropertyScribe::namespaceURI()
{
    return QString::fromLatin1(kMakerNamespaceBase) + QLatin1Char('/') + kRootName + QLatin1Char('/');
}

QDomDocument *CXMLPropertyScribe::domDocument() { return m_document; }

bool CXMLPropertyScribe::exportXML(const QObject *object)
{
    if (!object)
        return false;
    // A failed export leaves the elements made so far in the document, so the result has to be
    // checked before the document is saved.
    QDomElement root = beginExport();
    return exportObject(object, root);
}

bool CXMLPropertyScribe::importXML(QObject *object)
{
    if (!object)
        return false;
    QDomElement root;
    if (!beginImport(root))
        return false;
    // Only the first element below the root is read, and its tag has to be the exact runtime class
    // name of the object.
    QDomElement element = root.firstChildElement();
    if (element.isNull() || element.tagName() != QLatin1String(object->metaObject()->className()))
        return false;
    return importObject(object, element);
}

bool CXMLPropertyScribe::exportXML(const QList<QObject *> &objects)
{
    QDomElement root = beginExport();
    for (const QObject *object : objects) {
        if (!exportObject(object, root))
            return false;
    }
    return true;
}

bool CXMLPropertyScribe::importXML(QList<QObject *> &objects, QObject *(*factory)())
{
    if (!factory)
        return false;
    QDomElement root;
    if (!beginImport(root))
        return false;
    bool ok = true;
    for (QDomElement element = root.firstChildElement(); ok && !element.isNull();
         element = element.nextSiblingElement()) {
        // The object is made first because its class name tells whether the element fits. The
        // factory therefore runs for each element reached, and an object that does not fit is
        // deleted again.
        QObject *object = factory();
        if (!object)
            continue;
        if (element.tagName() != QLatin1String(object->metaObject()->className())) {
            delete object;
            continue;
        }
        ok = importObject(object, element);
        // An appended object passes to the caller. A failure ends the loop, and the objects read
        // before it stay in the list although the result is false.
        if (ok)
            objects.append(object);
        else
            delete object;
    }
    return ok;
}

bool CXMLPropertyScribe::saveDocument(QString path)
{
    // QSaveFile writes to a temporary file and replaces the one at the path only on commit, so a
    // return before that leaves the old content in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    m_document->save(stream, 4);
    // Pushes the buffered text to the file first, so that the status covers the last write too and
    // nothing is missing at the commit.
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    QString error;
    if (checkedsave::commit(file, error))
        return true;
    qWarning().noquote() << QStringLiteral("The file %1 was not written: %2").arg(path, error);
    return false;
}

bool CXMLPropertyScribe::loadDocument(QString path)
{
    QFile file(path);
    if (loadDocument(&file))
        return true;
    qDebug().noquote().nospace() << "   " << path;
    return false;
}

bool CXMLPropertyScribe::loadDocument(QIODevice *device)
{
    if (!device)
        return false;
    // A device that is already open is read from its current position. It is closed after reading
    // in either case, even when the caller had opened it.
    const bool wasOpen = device->isOpen();
    if (wasOpen ? !device->isReadable() : !device->open(QIODevice::ReadOnly))
        return false;
    // One byte more than a document may have tells a longer one, without reading all of it (a
    // compressed stream may inflate without end).
    const QByteArray bytes = device->read(m_maxBytes + 1);
    device->close();
    return setContent(bytes, "CXMLPropertyScribe::loadDocument - Error reading: ");
}

QByteArray CXMLPropertyScribe::toByteArray(int indent) { return m_document->toByteArray(indent); }

bool CXMLPropertyScribe::fromByteArray(const QByteArray &bytes)
{
    return setContent(bytes, "CXMLPropertyScribe::fromByteArray - Error reading byte array:");
}

// Common end of both loading ways: size, encoding, declarations and depth are checked in that
// order, then the text is parsed. A refusal by one of the checks leaves the document as it was.
bool CXMLPropertyScribe::setContent(const QByteArray &bytes, const char *operation)
{
    if (bytes.size() > m_maxBytes) {
        qDebug().noquote().nospace() << operation << "larger than " << m_maxBytes << " bytes";
        return false;
    }
    // Decoded here, once, so that the checks and the parsers read the same characters whatever
    // encoding the document declares: the parsers take a decoded text as it is.
    QString encoding;
    QStringDecoder decoder = decoderFor(bytes, encoding);
    if (!decoder.isValid()) {
        qDebug().noquote().nospace() << operation << "the encoding " << encoding << " is not known";
        return false;
    }
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        qDebug().noquote().nospace() << operation << "not a valid " << encoding << " text";
        return false;
    }
    if (const QString reason = refusal(text); !reason.isEmpty()) {
        qDebug().noquote().nospace() << operation << reason;
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (m_document->setContent(text, true, &message, &line, &column))
        return true;
    qDebug().noquote().nospace() << operation << line << ":" << column << " " << message;
    return false;
}

QDomElement CXMLPropertyScribe::beginExport()
{
    QDomElement root = m_document->createElementNS(namespaceURI(), kRootName);
    // beginImport() accepts version 1 only, so the two numbers have to change together.
    root.setAttribute(kVersion, 1);
    m_document->appendChild(root);
    return root;
}

bool CXMLPropertyScribe::beginImport(QDomElement &root)
{
    root = m_document->documentElement();
    if (m_document->doctype().name() != kRootName || root.isNull())
        return false;
    bool ok = false;
    // A missing attribute, or one that is not a number, clears ok and is refused just like a wrong
    // version.
    const int version = root.attribute(kVersion).toInt(&ok, 10);
    return ok && version == 1;
}

bool CXMLPropertyScribe::exportObject(const QObject *object, QDomElement &parent)
{
    if (!object)
        return false;
    const DepthGuard depth(m_objectDepth);
    if (depth.tooDeep()) {
        qDebug().noquote().nospace() << "XMLPropertyScribe exportXML Error:  objects nest deeper than "
                                     << kMaxObjectDepth << " levels";
        return false;
    }
    const QMetaObject *meta = object->metaObject();
    QDomElement element = m_document->createElement(QString::fromLatin1(meta->className()));
    // A QDomElement is a handle to a shared node, so the attributes and children added to it
    // further down appear in the document although it is attached already.
    parent.appendChild(element);

    bool ok = true;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored() || qstrcmp(property.name(), kObjectName) == 0)
            continue;
        const QString name = QString::fromLatin1(property.name());
        const QVariant value = property.read(object);
        if (!value.isValid()) {
            qDebug().noquote().nospace() << "XMLPropertyScribe exportXML Error:  Property '" << name
                                         << "' is not valid.";
            ok = false;
        } else if (isStringList(value)) {
            // Tested before the plain text case because a QStringList variant also claims to
            // convert to QString. The call stands left of && so that the list is written even
            // after an earlier property has failed.
            ok = exportStringList(element, property, value.toStringList()) && ok;
        } else if (value.canConvert<QString>()) {
            element.setAttribute(name, property.isEnumType() ? enumText(property, value) : xmlText(value.toString()));
        } else {
            qDebug().noquote().nospace() << "XMLPropertyScribe Error:  Type not supported: "
                                         << value.typeName() << " for property '" << name << "'";
            ok = false;
        }
    }

    if (const auto *tree = qobject_cast<const ITreeObject *>(object)) {
        // A null child or a failing one makes the result false, but the rows after it are still
        // written.
        for (int row = 0; row < tree->childCount(); ++row) {
            if (!exportObject(tree->child(row), element))
                ok = false;
        }
    }
    return ok;
}

bool CXMLPropertyScribe::importObject(QObject *object, QDomElement &element)
{
    if (!object)
        return false;
    const DepthGuard depth(m_objectDepth);
    if (depth.tooDeep()) {
        qDebug().noquote().nospace() << "XMLPropertyScribe importXML Error:  objects nest deeper than "
                                     << kMaxObjectDepth << " levels";
        return false;
    }
    const QMetaObject *meta = object->metaObject();
    bool ok = true;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored() || !property.isWritable() || qstrcmp(property.name(), kObjectName) == 0)
            continue;
        const QString name = QString::fromLatin1(property.name());
        // The current value is read for its type alone, which picks the branch below.
        const QVariant current = property.read(object);
        if (!current.isValid()) {
            qDebug().noquote().nospace() << "XMLPropertyScribe importXML Error:  Property '" << name
                                         << "' is not valid.";
            ok = false;
        } else if (isStringList(current)) {
            ok = importStringList(object, element, property) && ok;
        } else if (current.canConvert<QString>()) {
            if (!element.hasAttribute(name)) {
                qDebug().noquote().nospace() << "XMLPropertyScribe importXML Warning:  Missing property '"
                                             << name << "'";
                // A missing attribute is no failure: the property keeps the value the object
                // already has.
                continue;
            }
            const QString text = element.attribute(name);
            bool written = false;
            if (property.isEnumType()) {
                int number = 0;
                // A text without a matching key or number stops at the first operand, so no
                // made-up value reaches the property.
                written = enumNumber(property, text, &number) && property.write(object, number);
            } else {
                // write() converts the text to the property's type and returns false when it
                // cannot, as with "abc" for an int.
                written = property.write(object, text);
            }
            if (!written) {
                qDebug().noquote().nospace() << "XMLPropertyScribe importXML Error:  Could not set property '"
                                             << name << "'";
                ok = false;
            }
        } else {
            qDebug().noquote().nospace() << "XMLPropertyScribe Error:  Type not supported: "
                                         << current.typeName() << " for property '" << name << "'";
            ok = false;
        }
    }

    auto *tree = qobject_cast<ITreeObject *>(object);
    if (tree && ok && element.hasChildNodes()) {
        const QString className = QString::fromLatin1(meta->className());
        // Children are found by their parent's class name: below an element Node only Node
        // elements count, and StringList elements are passed over. A child therefore has to be of
        // its parent's class to be read back.
        for (QDomElement childElement = element.firstChildElement(className); ok && !childElement.isNull();
             childElement = childElement.nextSiblingElement(className)) {
            ITreeObject *child = CTreeObjectFactory::create(tree);
            // The child is filled, with its whole subtree, before addChild() hands it to the tree,
            // so one that fails can be deleted here. Siblings attached earlier stay, and the
            // failure ends the loop.
            ok = child && importObject(child, childElement);
            if (ok)
                tree->addChild(child, -1);
            else
                delete child;
        }
    }
    return ok;
}

bool CXMLPropertyScribe::exportStringList(QDomElement &element, const QMetaProperty &property,
                                          const QStringList &list)
{
    // An empty list leaves no element behind. importStringList() reads a missing element as an
    // empty list, so the two agree.
    if (list.isEmpty())
        return true;
    QDomElement listElement = m_document->createElement(kStringList);
    listElement.setAttribute(kName, QString::fromLatin1(property.name()));
    for (const QString &entry : list) {
        QDomElement item = m_document->createElement(kItem);
        item.appendChild(m_document->createTextNode(xmlText(entry)));
        listElement.appendChild(item);
    }
    element.appendChild(listElement);
    return true;
}

bool CXMLPropertyScribe::importStringList(QObject *object, QDomElement &element, const QMetaProperty &property)
{
    const QString name = QString::fromLatin1(property.name());
    QStringList list;
    // Several of these elements may stand side by side, one for each list property. The name
    // attribute selects, and the first match is the one used.
    for (QDomElement listElement = element.firstChildElement(kStringList); !listElement.isNull();
         listElement = listElement.nextSiblingElement(kStringList)) {
        if (listElement.attribute(kName) != name)
            continue;
        // An entry written empty comes back as an element without text; it stays an (empty)
        // entry so that the list keeps its length and order.
        for (QDomElement item = listElement.firstChildElement(kItem); !item.isNull();
             item = item.nextSiblingElement(kItem))
            list.append(item.text().isNull() ? QString(QLatin1String("")) : item.text());
        break;
    }
    // Written even when no element matched, which empties the list the object had. A plain
    // property missing from the element keeps its value instead.
    if (!property.write(object, list)) {
        qDebug().noquote().nospace() << "CXMLPropertyScribe importStringList Error:  Could not set property '"
                                     << name << "'";
        return false;
    }
    return true;
}

ITreeObject *CTreeObjectFactory::create(ITreeObject *parent)
{
    if (!parent)
        return nullptr;
    // The lock covers the lookup alone. The maker runs after its release and so may use this
    // factory itself; QMutex is not recursive, and a nested call under the lock would hang.
    ChildMaker maker = nullptr;
    {
        ChildMakers &registry = childMakers();
        QMutexLocker guard(&registry.lock);
        // The lookup goes by the exact runtime class, so a subclass needs a registration of its
        // own. An unknown class gives null, and importObject() then fails at the first child
        // element.
        maker = registry.makers.value(QByteArray(parent->metaObject()->className()));
    }
    return maker ? maker(parent) : nullptr;
}

// A second registration for a class replaces the first, and a null maker removes the entry.
void CTreeObjectFactory::registerChildMaker(const QByteArray &className, ChildMaker maker)
{
    ChildMakers &registry = childMakers();
    QMutexLocker guard(&registry.lock);
    if (maker)
        registry.makers.insert(className, maker);
    else
        registry.makers.remove(className);
}
