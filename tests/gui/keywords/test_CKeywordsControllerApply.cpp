// Applying keywords to versions: one "Add Keywords" step on the versions the top tool bar's
// commands take, its rows in the catalogue as sqlite3 reads them, the sidecar's dc:subject as
// exiftool reads it, and one undo taking the keywords off again.

#include "KeywordApplyTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

using keywordtest::ApplyKeywordsTest;

} // namespace

// The list is normalised and goes as one step to the targets the multi-view rule picks: every
// visible selected version, or with the multi-view preference on outside the thumbnail view the
// active ones only; one undo takes it off them all. Without targets nothing is pushed.
TEST_F(ApplyKeywordsTest, OneStepOnTheTargetsAndOneUndo)
{
    const QString applied = QStringLiteral("People,Places;France dirty=1");
    const QString browse = QStringLiteral("Root of All Meta;Keywords=People,Root of All Meta;Keywords=Places,"
                                          "Root of All Meta;Keywords;Places=France");
    struct Case
    {
        const char *what;
        bool multiView;
        QList<bool> targets;
    };
    const Case cases[] = {
        {"the selection", false, {true, true, true}},
        {"multi-view in the browse view: the active versions", true, {false, true, false}},
    };
    const bool wasMulti = globals->preferences().multiView;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        Commander::the()->clear();
        const QList<AssetPtr<VersionAsset>> made = versions(3, {1});
        ASSERT_EQ(made.size(), 3);
        ASSERT_NE(m_window->viewMode(), MarletMainWindow::eThumbView);
        globals->preferences().multiView = test.multiView;
        m_controller->applyKeywords(QStringLiteral("Places ; France,  People ,"));
        globals->preferences().multiView = wasMulti;
        ASSERT_EQ(Commander::the()->count(), 1);
        EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Add Keywords"));
        for (int i = 0; i < made.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(keywordRows(made[i]), test.targets[i] ? applied : QStringLiteral(" dirty="));
            EXPECT_EQ(browseRows(made[i]), test.targets[i] ? browse : QString());
        }
        Commander::the()->undo();
        for (const AssetPtr<VersionAsset> &version : made) {
            EXPECT_EQ(keywordRows(version), QStringLiteral(" dirty="));
            EXPECT_EQ(browseRows(version), QString());
        }
    }

    Commander::the()->clear();
    m_browser.selection.beginChange();
    m_browser.selection.setList({});
    m_browser.selection.endChange();
    m_controller->applyKeywords(QStringLiteral("Places"));
    EXPECT_EQ(Commander::the()->count(), 0);
}

// A keyword whose name begins with "-" goes on as the name it is: "-20 \u00B0C" is added beside
// the version's "20 \u00B0C", which it removed before; undo and redo take only it off and on.
TEST_F(ApplyKeywordsTest, AKeywordBeginningWithAMinusIsAdded)
{
    const QList<AssetPtr<VersionAsset>> made = versions(1);
    ASSERT_EQ(made.size(), 1);
    m_controller->applyKeywords(QStringLiteral("20 \u00B0C"));
    m_controller->applyKeywords(QStringLiteral("-20 \u00B0C"));
    ASSERT_EQ(Commander::the()->count(), 2);
    const QString both = QStringLiteral("-20 \u00B0C,20 \u00B0C dirty=1");
    const QString browse = QStringLiteral("Root of All Meta;Keywords=-20 \u00B0C,Root of All Meta;Keywords=20 \u00B0C");
    EXPECT_EQ(keywordRows(made.first()), both);
    EXPECT_EQ(browseRows(made.first()), browse);
    Commander::the()->undo();
    EXPECT_EQ(keywordRows(made.first()), QStringLiteral("20 \u00B0C dirty=1"));
    EXPECT_EQ(browseRows(made.first()), QStringLiteral("Root of All Meta;Keywords=20 \u00B0C"));
    Commander::the()->redo();
    EXPECT_EQ(keywordRows(made.first()), both);
    EXPECT_EQ(browseRows(made.first()), browse);
}

// A keyword goes on under the path it has now: renamed since it was read, it is applied under its
// new name; its shortcut's window action applies it.
TEST_F(ApplyKeywordsTest, AKeywordIsAppliedUnderItsCurrentPath)
{
    keywordtest::RecordingController recording(m_dir.filePath(QStringLiteral("other.xml")));
    keywordtest::buildTree(recording);
    CKeyword *france = recording.findKeyword(QStringLiteral(";Places;France"));
    recording.setItemName(france, QStringLiteral("Frankreich"));
    ASSERT_EQ(france->internalPath(), QStringLiteral(";Places;France"));
    recording.applyKeyword(france);
    recording.setItemHotkey(recording.findKeyword(QStringLiteral(";People")), QKeySequence(QStringLiteral("Ctrl+Alt+7")));
    QAction *action = recording.findKeyword(QStringLiteral(";People"))->action()->windowAction();
    EXPECT_EQ(action->text(), QStringLiteral("KW: People"));
    EXPECT_TRUE(m_window->actions().contains(action));
    action->trigger();
    EXPECT_EQ(recording.applied, QStringList({"Places;Frankreich", "People"}));
    recording.setItemHotkey(recording.findKeyword(QStringLiteral(";People")), QKeySequence());
    EXPECT_FALSE(m_window->actions().contains(action));
}

// Once the sidecar writer ran, the version's standard sidecar lists the keyword in dc:subject, as
// exiftool reads it.
TEST_F(ApplyKeywordsTest, TheSidecarCarriesTheKeyword)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<VersionAsset> version = selectedPrincipal(QStringLiteral("tagged.jpg"));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();

    m_controller->applyKeyword(m_controller->findKeyword(QStringLiteral(";Places;France")));
    ASSERT_EQ(Commander::the()->count(), 1);
    ASSERT_EQ(waitFor(BaseAssetPtr(new XmpWriterAsset(master->getID(), false))), 0);
    const QString subject = QString::fromUtf8(lumoratest::runTool(
            QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-XMP-dc:Subject"), pathOf(QStringLiteral("tagged.xmp"))}));
    EXPECT_TRUE(subject.contains(QRegularExpression(QStringLiteral("Subject\\s*: .*France")))) << subject.toStdString();
}

// Apply, undo and redo of keywords on a picture whose sidecar another program wrote: after each
// step exiftool reads exactly the applied names in dc:subject and the paths in
// lr:hierarchicalSubject (a name holding "|" goes into dc:subject only, since that format reads
// every "|" as a level break), the other program's properties stay byte for byte, and the
// catalogue's keyword rows say the same.
TEST_F(ApplyKeywordsTest, ApplyUndoAndRedoLeaveTheSidecarExact)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<VersionAsset> version = selectedPrincipal(QStringLiteral("foreign.jpg"));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();

    // The other program's own properties, one in a description of its own.
    const QByteArray foreignOwn = "<rdf:Description rdf:about='' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'>\n"
                                  "  <xmpMM:DocumentID>xmp.did:0815</xmpMM:DocumentID>\n </rdf:Description>";
    const QByteArray foreignBeside = "<xmp:CreatorTool>Other Editor 7.1</xmp:CreatorTool>";
    const QByteArray sidecar =
            "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n "
            + foreignOwn + "\n <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
            " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:lr='http://ns.adobe.com/lightroom/1.0/'>\n  "
            + foreignBeside + "\n"
            "  <dc:subject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></dc:subject>\n"
            "  <lr:hierarchicalSubject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag></lr:hierarchicalSubject>\n"
            " </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
    const QString file = pathOf(QStringLiteral("foreign.xmp"));
    lumoratest::writeBytes(file, sidecar);

    const auto written = [&] {
        EXPECT_EQ(waitFor(BaseAssetPtr(new XmpWriterAsset(master->getID(), false))), 0);
        const QByteArray bytes = lumoratest::readBytes(file);
        EXPECT_TRUE(bytes.contains(foreignOwn)) << bytes.constData();
        EXPECT_TRUE(bytes.contains(foreignBeside)) << bytes.constData();
        return bytes;
    };
    // exiftool's items of a list tag, sorted; empty when the tag is not there.
    const auto items = [&](const char *tag) {
        const QByteArray out = lumoratest::runTool(QStringLiteral("exiftool"),
                                                   {QStringLiteral("-j"), QStringLiteral("-struct"),
                                                    QString::fromLatin1(tag), file});
        const QJsonValue value = QJsonDocument::fromJson(out).array().first().toObject().value(
                QString::fromLatin1(tag).section(u':', 1));
        QStringList list;
        if (value.isArray()) {
            for (const QJsonValue &item : value.toArray())
                list << item.toVariant().toString();
        } else if (!value.isUndefined()) {
            list << value.toVariant().toString();
        }
        list.sort();
        return list;
    };
    const QString typed = QStringLiteral("AC|DC, Gr\u00FC\u00DFe ; \u65E5\u672C, \"Quoted\" 'name', L1;L2;L3;L4;L5");
    const QStringList subjects = {"\"Quoted\" 'name'", "AC|DC", "Gr\u00FC\u00DFe", "L1", "L2", "L3", "L4", "L5",
                                  "\u65E5\u672C"};
    const QStringList paths = {"\"Quoted\" 'name'", "Gr\u00FC\u00DFe|\u65E5\u672C", "L1|L2|L3|L4|L5"};
    // One row a keyword, in sqlite3's order of their texts.
    const QString rows = QStringLiteral("\"Quoted\" 'name',AC|DC,Gr\u00FC\u00DFe;\u65E5\u672C,L1;L2;L3;L4;L5 dirty=1");

    m_controller->applyKeywords(typed);
    ASSERT_EQ(Commander::the()->count(), 1);
    written();
    EXPECT_EQ(items("-XMP-dc:Subject"), subjects);
    EXPECT_EQ(items("-XMP-lr:HierarchicalSubject"), paths);
    EXPECT_EQ(keywordRows(version), rows);

    Commander::the()->undo();
    written();
    EXPECT_EQ(items("-XMP-dc:Subject"), QStringList());
    EXPECT_EQ(items("-XMP-lr:HierarchicalSubject"), QStringList());
    EXPECT_EQ(keywordRows(version), QStringLiteral(" dirty="));

    Commander::the()->redo();
    written();
    EXPECT_EQ(items("-XMP-dc:Subject"), subjects);
    EXPECT_EQ(items("-XMP-lr:HierarchicalSubject"), paths);
    EXPECT_EQ(keywordRows(version), rows);
}
