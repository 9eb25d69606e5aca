#include "ITreeObject.h"
#include "XMLPropertyScribe.h"

#include "ChildProcess.h"
#include "HostileXml.h"
#include "TestSupport.h"
#include "XmpTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDomDocument>
#include <QFile>
#include <QKeySequence>
#include <QRect>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

using xmptest::LogCapture;

// Element names are class names, so the test classes live at global scope like the program's.

// An object with one property of each kind the scribe handles, a read-only stored property,
// a property that is not stored, and one of each failure kind (switched on on demand).
class XmlScribeItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER m_name)
    Q_PROPERTY(int count MEMBER m_count)
    Q_PROPERTY(bool flag MEMBER m_flag)
    Q_PROPERTY(double ratio MEMBER m_ratio)
    Q_PROPERTY(Mode mode MEMBER m_mode)
    Q_PROPERTY(QStringList tags MEMBER m_tags)
    Q_PROPERTY(QKeySequence hotkey MEMBER m_hotkey)
    Q_PROPERTY(QColor colour MEMBER m_colour)
    Q_PROPERTY(QString computed READ computed)
    Q_PROPERTY(QString transient MEMBER m_transient STORED false)

public:
    enum Mode { Off, Soft, Hard };
    Q_ENUM(Mode)

    static QObject *make() { return new XmlScribeItem; }
    QString computed() const { return QStringLiteral("derived-") + m_name; }

    QString m_name;
    int m_count = 0;
    bool m_flag = false;
    double m_ratio = 0;
    Mode m_mode = Off;
    QStringList m_tags;
    QKeySequence m_hotkey;
    QColor m_colour = Qt::black;
    QString m_transient = QStringLiteral("not stored");
};

class XmlBadItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER m_name)
    Q_PROPERTY(QRect area MEMBER m_area)
    Q_PROPERTY(QVariant nothing MEMBER m_nothing)

public:
    QString m_name = QStringLiteral("bad");
    QRect m_area{1, 2, 3, 4};
    QVariant m_nothing;
};

// A tree node whose children the factory can make.
class XmlTreeNode : public ITreeObject
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER m_name)
    Q_PROPERTY(QStringList aliases MEMBER m_aliases)

public:
    explicit XmlTreeNode(const QString &name = QString(), XmlTreeNode *parent = nullptr) : m_name(name), m_parent(parent) {}
    ~XmlTreeNode() override { qDeleteAll(m_children); }

    XmlTreeNode *add(const QString &name)
    {
        auto *node = new XmlTreeNode(name, this);
        addChild(node, -1);
        return node;
    }
    int childCount() const override { return int(m_children.size()); }
    ITreeObject *child(int row) const override { return row >= 0 && row < m_children.size() ? m_children[row] : nullptr; }
    void addChild(ITreeObject *child, int row) override
    {
        auto *node = static_cast<XmlTreeNode *>(child);
        node->m_parent = this;
        if (row < 0 || row >= m_children.size())
            m_children.append(node);
        else
            m_children.insert(row, node);
    }
    int row() const override { return m_parent ? int(m_parent->m_children.indexOf(this)) : 0; }
    ITreeObject *parent() const override { return m_parent; }

    // "name(child,child(grandchild))"
    QString shape() const
    {
        QStringList parts;
        for (const XmlTreeNode *node : m_children)
            parts << node->shape();
        return parts.isEmpty() ? m_name : m_name + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }

    QString m_name;
    QStringList m_aliases;
    XmlTreeNode *m_parent;
    QList<XmlTreeNode *> m_children;
};

// A tree class without a child maker.
class XmlOrphanNode : public XmlTreeNode
{
    Q_OBJECT
};

namespace {

ITreeObject *makeTreeChild(ITreeObject *parent) { return new XmlTreeNode(QString(), static_cast<XmlTreeNode *>(parent)); }

QDomDocument parse(const QByteArray &bytes)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(bytes, true)) << bytes.constData();
    return doc;
}

QStringList listEntries(const QDomElement &element, const QString &name)
{
    QStringList entries;
    for (QDomElement list = element.firstChildElement(QStringLiteral("StringList")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("StringList"))) {
        if (list.attribute(QStringLiteral("name")) != name)
            continue;
        for (QDomElement li = list.firstChildElement(); !li.isNull(); li = li.nextSiblingElement())
            entries << li.tagName() + QLatin1Char('=') + li.text();
    }
    return entries;
}

XmlScribeItem *filledItem()
{
    auto *item = new XmlScribeItem;
    item->setObjectName(QStringLiteral("never written"));
    item->m_name = QStringLiteral("Grüße <&> \"x\"");
    item->m_count = -7;
    item->m_flag = true;
    item->m_ratio = 0.1;
    item->m_mode = XmlScribeItem::Hard;
    item->m_tags = {QStringLiteral("a"), QString(), QStringLiteral("ç")};
    item->m_hotkey = QKeySequence(QStringLiteral("Ctrl+K"));
    item->m_colour = QColor(255, 0, 0);
    return item;
}

// Writes the object into a byte payload and reads that into `into`.
bool throughBytes(const QObject *object, QObject *into)
{
    CXMLPropertyScribe out;
    CXMLPropertyScribe in;
    return out.exportXML(object) && in.fromByteArray(out.toByteArray(0)) && in.importXML(into);
}

class XMLScribe : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CTreeObjectFactory::registerChildMaker("XmlTreeNode", makeTreeChild); }
    static void TearDownTestSuite() { CTreeObjectFactory::registerChildMaker("XmlTreeNode", nullptr); }
};

} // namespace

TEST_F(XMLScribe, WritesTheDocumentForm)
{
    std::unique_ptr<XmlScribeItem> item(filledItem());
    CXMLPropertyScribe scribe;
    ASSERT_TRUE(scribe.exportXML(item.get()));
    const QByteArray bytes = scribe.toByteArray(4);
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE PropertyScribe>\n<PropertyScribe ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n    <XmlScribeItem "))) << bytes.constData();
    // Nesting is indented by 4 per level; list entries are "li" elements in order.
    EXPECT_TRUE(text.contains(QStringLiteral("\n        <StringList name=\"tags\">\n            <li>a</li>\n"
                                             "            <li></li>\n            <li>ç</li>\n        </StringList>")))
        << bytes.constData();

    const QDomDocument doc = parse(bytes);
    EXPECT_EQ(doc.doctype().name(), QStringLiteral("PropertyScribe"));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("PropertyScribe"));
    EXPECT_EQ(root.namespaceURI(), QStringLiteral("http://ns.lumora-pro.org//PropertyScribe/"));
    EXPECT_EQ(root.attribute(QStringLiteral("version")), QStringLiteral("1"));
    EXPECT_EQ(root.attributes().count(), 1);
    const QDomElement element = root.firstChildElement();
    EXPECT_EQ(element.tagName(), QString::fromLatin1(XmlScribeItem::staticMetaObject.className()));
    const QList<std::pair<QString, QString>> attributes = {
        {"name", "Grüße <&> \"x\""}, {"count", "-7"},         {"flag", "true"},     {"ratio", "0.1"},
        {"mode", "Hard"},             {"hotkey", "Ctrl+K"},    {"colour", "#ff0000"}, {"computed", "derived-Grüße <&> \"x\""},
    };
    for (const auto &[name, value] : attributes)
        EXPECT_EQ(element.attribute(name, QStringLiteral("<absent>")), value) << name.toStdString();
    EXPECT_EQ(element.attributes().count(), attributes.size()); // no objectName, no transient
    EXPECT_EQ(listEntries(element, QStringLiteral("tags")), QStringList({"li=a", "li=", "li=ç"}));
}

TEST_F(XMLScribe, StringListsOfNoneOneAndMany)
{
    for (const QStringList &list : {QStringList(), QStringList({"only"}), QStringList({"x", "y", "z", "ÿ"})}) {
        SCOPED_TRACE(list.join(QLatin1Char(',')).toStdString());
        XmlScribeItem item;
        item.m_tags = list;
        CXMLPropertyScribe out;
        ASSERT_TRUE(out.exportXML(&item));
        const QDomElement element = parse(out.toByteArray(1)).documentElement().firstChildElement();
        // No StringList element for an empty list; one "li" per entry otherwise, never an attribute.
        EXPECT_EQ(element.elementsByTagName(QStringLiteral("StringList")).count(), list.isEmpty() ? 0 : 1);
        EXPECT_FALSE(element.hasAttribute(QStringLiteral("tags")));
        EXPECT_EQ(listEntries(element, QStringLiteral("tags")).size(), list.size());

        XmlScribeItem back;
        back.m_tags = {QStringLiteral("stale")}; // an empty list in the file empties it
        CXMLPropertyScribe in;
        ASSERT_TRUE(in.fromByteArray(out.toByteArray(1)));
        ASSERT_TRUE(in.importXML(&back));
        EXPECT_EQ(back.m_tags, list);
    }
}

TEST_F(XMLScribe, RoundTripsThroughAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.xml"));
    std::unique_ptr<XmlScribeItem> first(filledItem());
    XmlScribeItem second;
    second.m_name = QStringLiteral("second");
    second.m_mode = XmlScribeItem::Soft;
    {
        CXMLPropertyScribe scribe;
        ASSERT_TRUE(scribe.exportXML(QList<QObject *>{first.get(), &second}));
        ASSERT_TRUE(scribe.saveDocument(path));
    }
    CXMLPropertyScribe scribe;
    ASSERT_TRUE(scribe.loadDocument(path));
    QList<QObject *> objects;
    ASSERT_TRUE(scribe.importXML(objects, &XmlScribeItem::make));
    ASSERT_EQ(objects.size(), 2);
    std::unique_ptr<XmlScribeItem> a(static_cast<XmlScribeItem *>(objects[0]));
    std::unique_ptr<XmlScribeItem> b(static_cast<XmlScribeItem *>(objects[1]));
    EXPECT_EQ(a->m_name, first->m_name);
    EXPECT_EQ(a->m_count, -7);
    EXPECT_TRUE(a->m_flag);
    EXPECT_EQ(a->m_ratio, 0.1);
    EXPECT_EQ(a->m_mode, XmlScribeItem::Hard);
    EXPECT_EQ(a->m_tags, first->m_tags);
    EXPECT_EQ(a->m_hotkey, QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(a->m_colour, QColor(255, 0, 0));
    EXPECT_TRUE(a->objectName().isEmpty());
    EXPECT_EQ(a->m_transient, QStringLiteral("not stored"));
    EXPECT_EQ(b->m_name, QStringLiteral("second"));
    EXPECT_EQ(b->m_mode, XmlScribeItem::Soft);

    // A file that cannot be written is reported and leaves the old file as it was.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_FALSE(scribe.saveDocument(dir.filePath(QStringLiteral("missing/folder/items.xml"))));
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
}

TEST_F(XMLScribe, RefusesOtherDocumentsSilently)
{
    const QString body = QStringLiteral("<PropertyScribe%1><%2 name=\"n\"/></PropertyScribe>")
                             .arg(QStringLiteral("%1"), QString::fromLatin1(XmlScribeItem::staticMetaObject.className()));
    struct Case
    {
        const char *label;
        QString text;
    } cases[] = {
        {"no document type", body.arg(QStringLiteral(" version=\"1\""))},
        {"other document type", QStringLiteral("<!DOCTYPE Other>") + body.arg(QStringLiteral(" version=\"1\""))},
        {"version 2", QStringLiteral("<!DOCTYPE PropertyScribe>") + body.arg(QStringLiteral(" version=\"2\""))},
        {"version 1.0", QStringLiteral("<!DOCTYPE PropertyScribe>") + body.arg(QStringLiteral(" version=\"1.0\""))},
        {"no version", QStringLiteral("<!DOCTYPE PropertyScribe>") + body.arg(QString())},
        {"no object", QStringLiteral("<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\"/>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        CXMLPropertyScribe scribe;
        ASSERT_TRUE(scribe.fromByteArray(c.text.toUtf8()));
        XmlScribeItem item;
        EXPECT_FALSE(scribe.importXML(&item));
        QList<QObject *> objects;
        EXPECT_EQ(scribe.importXML(objects, &XmlScribeItem::make), QByteArray(c.label) == "no object");
        EXPECT_TRUE(objects.isEmpty());
        EXPECT_EQ(item.m_name, QString());
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
    // The right frame around an object of another class: not read either.
    CXMLPropertyScribe scribe;
    ASSERT_TRUE(scribe.fromByteArray("<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\"><Other name=\"n\"/></PropertyScribe>"));
    XmlScribeItem item;
    EXPECT_FALSE(scribe.importXML(&item));
    EXPECT_FALSE(scribe.importXML(nullptr));
}

TEST_F(XMLScribe, LogsUnreadableInput)
{
    QTemporaryDir dir;
    {
        LogCapture log;
        CXMLPropertyScribe scribe;
        EXPECT_FALSE(scribe.fromByteArray("<PropertyScribe><open></PropertyScribe>"));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("CXMLPropertyScribe::fromByteArray - Error reading byte array:1:")))
            << log.lines()[0].toStdString();
    }
    {
        const QString path = dir.filePath(QStringLiteral("broken.xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE PropertyScribe>\n<PropertyScribe version=\"1\">\n<a>");
        file.close();
        LogCapture log;
        CXMLPropertyScribe scribe;
        EXPECT_FALSE(scribe.loadDocument(path));
        ASSERT_EQ(log.lines().size(), 2);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("CXMLPropertyScribe::loadDocument - Error reading: 3:")))
            << log.lines()[0].toStdString();
        EXPECT_EQ(log.lines()[1], QStringLiteral("   ") + path);
    }
    {
        LogCapture log;
        CXMLPropertyScribe scribe;
        const QString missing = dir.filePath(QStringLiteral("missing.xml"));
        EXPECT_FALSE(scribe.loadDocument(missing));
        EXPECT_EQ(log.lines(), QStringList({QStringLiteral("   ") + missing}));
        EXPECT_FALSE(scribe.loadDocument(static_cast<QIODevice *>(nullptr)));
    }
    // A device already open for reading is read as it is.
    QBuffer buffer;
    buffer.setData("<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\"/>");
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    CXMLPropertyScribe scribe;
    EXPECT_TRUE(scribe.loadDocument(&buffer));
    EXPECT_FALSE(buffer.isOpen());
}

// A document one byte past the scribe's limit is refused, one at the limit read.
TEST_F(XMLScribe, DocumentsPastTheByteLimitAreRefused)
{
    const QByteArray document = "<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\"/>";
    for (const qint64 limit : {qint64(document.size()), qint64(document.size()) - 1}) {
        SCOPED_TRACE(limit);
        QBuffer buffer;
        buffer.setData(document);
        LogCapture log;
        CXMLPropertyScribe scribe;
        scribe.setMaxDocumentBytes(limit);
        const bool fits = limit >= document.size();
        EXPECT_EQ(scribe.loadDocument(&buffer), fits);
        if (!fits) {
            EXPECT_EQ(log.lines().value(0),
                      QStringLiteral("CXMLPropertyScribe::loadDocument - Error reading: larger than %1 bytes").arg(limit));
        }
    }
}

TEST_F(XMLScribe, PropertyProblems)
{
    const QByteArray className(XmlScribeItem::staticMetaObject.className());
    const auto document = [&](const QString &attributes) {
        return QStringLiteral("<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\"><%1 %2/></PropertyScribe>")
            .arg(QString::fromLatin1(className), attributes)
            .toUtf8();
    };
    {
        // A missing attribute keeps the value and only warns; the import succeeds.
        LogCapture log;
        CXMLPropertyScribe scribe;
        ASSERT_TRUE(scribe.fromByteArray(document(QStringLiteral("name=\"n\" flag=\"true\" ratio=\"2\" mode=\"Soft\" "
                                                                 "hotkey=\"\" colour=\"#00ff00\""))));
        XmlScribeItem item;
        item.m_count = 5;
        EXPECT_TRUE(scribe.importXML(&item));
        EXPECT_EQ(item.m_count, 5);
        EXPECT_EQ(item.m_mode, XmlScribeItem::Soft);
        EXPECT_EQ(log.lines(), QStringList({"XMLPropertyScribe importXML Warning:  Missing property 'count'"}));
    }
    {
        // Values the setter refuses fail the import; the other properties are still read.
        LogCapture log;
        CXMLPropertyScribe scribe;
        ASSERT_TRUE(scribe.fromByteArray(document(QStringLiteral("name=\"n\" count=\"many\" flag=\"true\" ratio=\"2\" "
                                                                 "mode=\"Loud\" hotkey=\"\" colour=\"#00ff00\""))));
        XmlScribeItem item;
        EXPECT_FALSE(scribe.importXML(&item));
        EXPECT_EQ(item.m_name, QStringLiteral("n"));
        EXPECT_EQ(item.m_colour, QColor(0, 255, 0));
        EXPECT_EQ(log.lines(), QStringList({"XMLPropertyScribe importXML Error:  Could not set property 'count'",
                                            "XMLPropertyScribe importXML Error:  Could not set property 'mode'"}));
    }
    {
        // A type without a text form and an invalid value fail in both directions.
        XmlBadItem bad;
        LogCapture log;
        CXMLPropertyScribe out;
        EXPECT_FALSE(out.exportXML(&bad));
        EXPECT_EQ(log.lines(), QStringList({"XMLPropertyScribe Error:  Type not supported: QRect for property 'area'",
                                            "XMLPropertyScribe exportXML Error:  Property 'nothing' is not valid."}));
        // What could be written was written.
        EXPECT_EQ(out.domDocument()->documentElement().firstChildElement().attribute(QStringLiteral("name")),
                  QStringLiteral("bad"));
        CXMLPropertyScribe in;
        ASSERT_TRUE(in.fromByteArray(out.toByteArray(0)));
        XmlBadItem back;
        back.m_name.clear();
        EXPECT_FALSE(in.importXML(&back));
        EXPECT_EQ(back.m_name, QStringLiteral("bad"));
        EXPECT_TRUE(log.hasLine("XMLPropertyScribe importXML Error:  Property 'nothing' is not valid."));
    }
}

TEST_F(XMLScribe, TreesNestByLevel)
{
    XmlTreeNode root(QStringLiteral("root"));
    XmlTreeNode *places = root.add(QStringLiteral("Places"));
    places->m_aliases = {QStringLiteral("Orte")};
    XmlTreeNode *france = places->add(QStringLiteral("France"));
    france->add(QStringLiteral("Paris"));
    france->add(QStringLiteral("Lyon"));
    places->add(QStringLiteral("Japan"));
    root.add(QStringLiteral("People"));

    CXMLPropertyScribe out;
    ASSERT_TRUE(out.exportXML(&root));
    const QDomElement element = parse(out.toByteArray(4)).documentElement().firstChildElement();
    // One nesting level per tree level, after the node's own StringList elements.
    const QDomElement placesElement = element.firstChildElement(); // the root has no aliases
    ASSERT_FALSE(placesElement.isNull());
    EXPECT_EQ(placesElement.attribute(QStringLiteral("name")), QStringLiteral("Places"));
    EXPECT_EQ(placesElement.firstChildElement().tagName(), QStringLiteral("StringList"));
    EXPECT_EQ(placesElement.firstChildElement().nextSiblingElement().attribute(QStringLiteral("name")),
              QStringLiteral("France"));

    CXMLPropertyScribe in;
    ASSERT_TRUE(in.fromByteArray(out.toByteArray(4)));
    XmlTreeNode back;
    ASSERT_TRUE(in.importXML(&back));
    EXPECT_EQ(back.shape(), QStringLiteral("root(Places(France(Paris,Lyon),Japan),People)"));
    EXPECT_EQ(back.m_children[0]->m_aliases, QStringList({"Orte"}));
    EXPECT_EQ(back.m_children[0]->m_children[0]->parent(), back.m_children[0]);

    // A tree class whose children cannot be made is written with its children, but reading
    // such a document fails.
    XmlOrphanNode orphan;
    orphan.m_name = QStringLiteral("orphan");
    auto *orphanChild = new XmlOrphanNode;
    orphanChild->m_name = QStringLiteral("child");
    orphan.addChild(orphanChild, -1);
    CXMLPropertyScribe orphanOut;
    ASSERT_TRUE(orphanOut.exportXML(&orphan));
    CXMLPropertyScribe orphanIn;
    ASSERT_TRUE(orphanIn.fromByteArray(orphanOut.toByteArray(4)));
    XmlOrphanNode orphanBack;
    EXPECT_FALSE(orphanIn.importXML(&orphanBack));
    EXPECT_EQ(orphanBack.childCount(), 0);
    EXPECT_EQ(CTreeObjectFactory::create(nullptr), nullptr);
    EXPECT_EQ(CTreeObjectFactory::create(&orphanBack), nullptr);
}

TEST_F(XMLScribe, ListImportSkipsOtherClassesAndStopsAtFailure)
{
    const QString item = QString::fromLatin1(XmlScribeItem::staticMetaObject.className());
    const QString full = QStringLiteral("name=\"%1\" count=\"%2\" flag=\"false\" ratio=\"1\" mode=\"Off\" hotkey=\"\" colour=\"#000000\"");
    const QByteArray doc = QStringLiteral("<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\">"
                                          "<%1 %2/><Other/><%1 %3/><%1 %4/><%1 %5/></PropertyScribe>")
                               .arg(item, full.arg("one").arg(1), full.arg("three").arg(3), full.arg("four").arg("x"),
                                    full.arg("five").arg(5))
                               .toUtf8();
    static int made = 0;
    static int destroyed = 0;
    made = destroyed = 0;
    auto factory = []() -> QObject * {
        auto *object = new XmlScribeItem;
        ++made;
        QObject::connect(object, &QObject::destroyed, [] { ++destroyed; });
        return object;
    };
    CXMLPropertyScribe scribe;
    ASSERT_TRUE(scribe.fromByteArray(doc));
    QList<QObject *> objects;
    LogCapture log;
    EXPECT_FALSE(scribe.importXML(objects, factory));
    // "Other" was skipped (its object deleted), "four" failed (deleted) and "five" not reached.
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(static_cast<XmlScribeItem *>(objects[0])->m_name, QStringLiteral("one"));
    EXPECT_EQ(static_cast<XmlScribeItem *>(objects[1])->m_name, QStringLiteral("three"));
    EXPECT_EQ(made, 4);
    EXPECT_EQ(destroyed, 2);
    qDeleteAll(objects);
    EXPECT_FALSE(scribe.importXML(objects, nullptr));

    // An empty list exports an empty root.
    CXMLPropertyScribe empty;
    EXPECT_TRUE(empty.exportXML(QList<QObject *>()));
    EXPECT_FALSE(empty.domDocument()->documentElement().isNull());
    EXPECT_FALSE(empty.domDocument()->documentElement().hasChildNodes());
}

TEST_F(XMLScribe, EverySavedFileLoadsWhateverItsTextsHold)
{
    // Texts pasted from elsewhere can hold characters XML 1.0 has no place for. They are left
    // out; tab, line feed, characters outside the BMP and everything else stay.
    const QString kept = QStringLiteral("a\tb\nc \u00e9 \U0001F600 \uFFFD");
    const QString hostile = QStringLiteral("a\tb\a\x1b\nc\v\f \u00e9 \U0001F600 \uFFFD") + QChar(0xFFFE) + QChar(0xFFFF)
                            + QChar(0xDC00) + QChar(0xD800) + QChar(0);
    const QString hostileEntry = QChar(0xDBFF) + QStringLiteral("entry\x01");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keywords.xml"));
    XmlTreeNode root(hostile);
    root.m_aliases = {hostileEntry, QStringLiteral("plain")};
    root.add(QStringLiteral("child\x02"));
    {
        CXMLPropertyScribe scribe;
        ASSERT_TRUE(scribe.exportXML(&root));
        ASSERT_TRUE(scribe.saveDocument(path));
    }
    CXMLPropertyScribe file;
    ASSERT_TRUE(file.loadDocument(path));
    XmlTreeNode back;
    ASSERT_TRUE(file.importXML(&back));
    EXPECT_EQ(back.m_name, kept);
    EXPECT_EQ(back.m_aliases, QStringList({QStringLiteral("entry"), QStringLiteral("plain")}));
    EXPECT_EQ(back.shape(), kept + QStringLiteral("(child)"));

    // The same for byte payloads (drag and drop).
    XmlTreeNode dropped;
    ASSERT_TRUE(throughBytes(&root, &dropped));
    EXPECT_EQ(dropped.shape(), kept + QStringLiteral("(child)"));
}

TEST_F(XMLScribe, DeepDocumentsAndTreesAreRefused)
{
    // A chain of nodes `levels` deep below the root node; the last one has an alias.
    const auto chain = [](XmlTreeNode &root, int levels) {
        XmlTreeNode *node = &root;
        for (int i = 0; i < levels; ++i)
            node = node->add(QString::number(i));
        node->m_aliases = {QStringLiteral("alias")};
    };
    // The root node's element is level 2 of the document, and the deepest node's alias entry
    // two levels below that node's element: at the last level a document may have.
    const int deepestChild = CXMLPropertyScribe::kMaxDepth - 4;
    {
        XmlTreeNode root(QStringLiteral("root"));
        chain(root, deepestChild);
        XmlTreeNode back;
        ASSERT_TRUE(throughBytes(&root, &back));
        EXPECT_EQ(back.shape(), root.shape());
    }
    {
        // A tree that would make a document too deep to load is not written at all.
        XmlTreeNode root(QStringLiteral("root"));
        chain(root, deepestChild + 1);
        CXMLPropertyScribe out;
        LogCapture log;
        EXPECT_FALSE(out.exportXML(&root));
    }

    const QByteArray head = "<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\">";
    const auto nested = [&](int levels) {
        QByteArray bytes = head;
        for (int i = 0; i < levels; ++i)
            bytes += "<XmlTreeNode name=\"n\">";
        for (int i = 0; i < levels; ++i)
            bytes += "</XmlTreeNode>";
        return bytes + "</PropertyScribe>";
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.xml"));
    // The root and this many nested elements pass the deepest level by one.
    for (const int levels : {CXMLPropertyScribe::kMaxDepth, 40000}) {
        SCOPED_TRACE(levels);
        const QByteArray bytes = nested(levels);
        LogCapture log;
        CXMLPropertyScribe scribe;
        EXPECT_FALSE(scribe.fromByteArray(bytes));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_FALSE(scribe.loadDocument(path));
        EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("nest deeper than")));
    }

    // A document built in memory is read only as deep as a loaded one could be.
    QDomDocument document(QStringLiteral("PropertyScribe"));
    QDomElement element = document.createElement(QStringLiteral("PropertyScribe"));
    element.setAttribute(QStringLiteral("version"), 1);
    document.appendChild(element);
    for (int i = 0; i < CXMLPropertyScribe::kMaxDepth; ++i)
        element = element.appendChild(document.createElement(QStringLiteral("XmlTreeNode"))).toElement();
    CXMLPropertyScribe scribe(&document);
    XmlTreeNode back;
    LogCapture log;
    EXPECT_FALSE(scribe.importXML(&back));
}

namespace {

// A line of /proc/self/status in kilobytes ("VmPeak", "VmSize"); -1 where it cannot be read.
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QLatin1String(field) + QStringLiteral(":\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

// Loads every file of the folder named by the first argument, in name order, with 1 GB more
// address space than the child has at its start (so that a runaway parser fails rather than
// swaps), and prints "<file> <loaded 0/1>" for each, then "peak <growth of the peak resident
// memory in kB>" (or "unmeasurable"). Address space is no measure here: every thread's malloc
// arena reserves 64 MB of it at once.
LUMORA_TEST_CHILD(loadHostileXml)
{
    const qint64 size = statusKilobytes("VmSize");
    const rlim_t limit = rlim_t(size) * 1024 + (rlim_t(1) << 30);
    const rlimit bound{limit, limit};
    if (size < 0 || setrlimit(RLIMIT_AS, &bound) != 0) {
        std::printf("unmeasurable\n");
        return 0;
    }
    const qint64 before = statusKilobytes("VmHWM");
    const QDir folder(arguments.value(0));
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        CXMLPropertyScribe scribe;
        std::printf("%s %d\n", qPrintable(name), scribe.loadDocument(folder.filePath(name)) ? 1 : 0);
    }
    std::printf("peak %lld\n", static_cast<long long>(statusKilobytes("VmHWM") - before));
    std::fflush(stdout);
    return 0;
}

// Declarations make the parsers expand entities without bound (a 600 KB file becomes gigabytes),
// or read outside the file; these documents never need one. Each hostile text is refused, from
// bytes and from a file, with a reason in the log, within a small peak of memory.
TEST_F(XMLScribe, HostileDocumentsAreRefusedWithoutExpandingThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<lumoratest::HostileXml> texts = lumoratest::hostileXmlTexts("XmlTreeNode");
    for (int i = 0; i < texts.size(); ++i) {
        const lumoratest::HostileXml &text = texts[i];
        SCOPED_TRACE(text.what);
        const QString file = dir.filePath(QStringLiteral("%1.xml").arg(i, 2, 10, QLatin1Char('0')));
        lumoratest::writeBytes(file, text.bytes);
        LogCapture log;
        CXMLPropertyScribe fromBytes;
        EXPECT_FALSE(fromBytes.fromByteArray(text.bytes));
        CXMLPropertyScribe fromFile;
        EXPECT_FALSE(fromFile.loadDocument(file));
        XmlTreeNode back;
        EXPECT_FALSE(fromFile.importXML(&back));
        EXPECT_EQ(log.lines().filter(QStringLiteral("Error reading")).size(), 2) << log.lines().join(u'\n').left(2000).toStdString();
    }

    QProcess child;
    lumoratest::startChild(child, "loadHostileXml", {dir.path()});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not finish";
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    if (lines.value(0) == "unmeasurable")
        GTEST_SKIP() << "the child's address space cannot be measured or limited";
    ASSERT_EQ(lines.size(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(" 0")) << texts[i].what << ": " << lines[i].constData();
    ASSERT_TRUE(lines.last().startsWith("peak "));
    EXPECT_LT(lines.last().mid(5).toLongLong(), 100 * 1024) << "kB of peak resident memory";
}

// What the refusal leaves alone: the bare document type, an XML declaration of a Unicode or a
// one-byte encoding (read as declared, as the parsers read it), byte order marks, and the
// predefined and character references a name may hold.
TEST_F(XMLScribe, DocumentsWithoutDeclarationsStillLoad)
{
    const QString body = QStringLiteral("<PropertyScribe version=\"1\"><XmlTreeNode name=\"A&amp;B &lt;&#x263A;&#65;&gt; &quot;q&apos;\">"
                                        "<XmlTreeNode name=\"Gr\u00FC\u00DFe\"/></XmlTreeNode></PropertyScribe>");
    const QString expected = QStringLiteral("A&B <\u263AA> \"q'(Gr\u00FC\u00DFe)");
    const auto utf16 = [](const QString &text) {
        return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    };
    const QString doctype = QStringLiteral("<!DOCTYPE PropertyScribe>\n");
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"bare", (doctype + body).toUtf8()},
        {"spaces in the document type", (QStringLiteral("<!DOCTYPE   PropertyScribe  >") + body).toUtf8()},
        {"UTF-8 declaration", (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + doctype + body).toUtf8()},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + (doctype + body).toUtf8()},
        {"UTF-16 with its declaration", utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + doctype + body)},
        {"a comment naming a tag", (doctype + QStringLiteral("<!-- <b> -->") + body).toUtf8()},
        // A declared one-byte encoding is read as declared, the umlauts a byte each.
        {"ISO-8859-1 declaration", (QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") + doctype + body).toLatin1()},
        {"windows-1252 declaration", (QStringLiteral("<?xml version='1.0' encoding='windows-1252'?>") + doctype + body).toLatin1()},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        CXMLPropertyScribe scribe;
        ASSERT_TRUE(scribe.fromByteArray(bytes));
        XmlTreeNode back;
        ASSERT_TRUE(scribe.importXML(&back));
        EXPECT_EQ(back.shape(), expected);
    }
    // An encoding nobody knows, and a byte no UTF-8 text holds, are refused with their reason.
    LogCapture log;
    CXMLPropertyScribe scribe;
    EXPECT_FALSE(scribe.fromByteArray((QStringLiteral("<?xml version=\"1.0\" encoding=\"x-nobody\"?>") + doctype + body).toLatin1()));
    EXPECT_FALSE(scribe.fromByteArray((doctype + body).toLatin1()));
    EXPECT_EQ(log.lines(), QStringList({QStringLiteral("CXMLPropertyScribe::fromByteArray - Error reading byte array:the encoding "
                                                       "x-nobody is not known"),
                                        QStringLiteral("CXMLPropertyScribe::fromByteArray - Error reading byte array:not a "
                                                       "valid UTF-8 text")}));
}

// A document larger than any the program writes is refused without reading it all.
TEST_F(XMLScribe, OversizedDocumentsAreRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.xml"));
    QByteArray bytes = "<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\"><XmlTreeNode name=\"";
    bytes += QByteArray(CXMLPropertyScribe::kMaxBytes - bytes.size() - 19, 'x');
    bytes += "\"/></PropertyScribe>";
    ASSERT_EQ(bytes.size(), CXMLPropertyScribe::kMaxBytes + 1);
    lumoratest::writeBytes(file, bytes);
    LogCapture log;
    CXMLPropertyScribe scribe;
    EXPECT_FALSE(scribe.loadDocument(file));
    EXPECT_FALSE(scribe.fromByteArray(bytes));
    EXPECT_EQ(log.lines().filter(QStringLiteral("larger than")).size(), 2);
    bytes.remove(bytes.size() - 22, 1);
    EXPECT_TRUE(scribe.fromByteArray(bytes));
}

#include "test_XMLPropertyScribe.moc"
