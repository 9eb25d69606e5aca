// The keyword panel: what it shows for one and for several versions, the keyword change a commit
// makes (as the catalogue's rows show it, sqlite3), the keys and focus changes that commit, the
// owner-driven mode, the sidecar's subjects as exiftool reads them, and undo.

#include "KeywordSettingsWidget.h"

#include "CustomWidgetFactory.h"
#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "MessageCapture.h"
#include "MetadataPanelTestSupport.h"
#include "XmpWriterAsset.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

using metadatatest::PanelCatalogTest;

class KeywordPanel : public PanelCatalogTest
{
protected:
    // The keywords of the editor's text by colour: "x=default y=#8db98d".
    static QString colours(QTextEdit &edit)
    {
        QStringList out;
        for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QString text = fragment.text().remove(u',').trimmed();
                if (text.isEmpty())
                    continue;
                const QTextCharFormat format = fragment.charFormat();
                out << text + u'=' +
                               (format.hasProperty(QTextFormat::ForegroundBrush)
                                        ? format.foreground().color().name()
                                        : QStringLiteral("default"));
            }
        }
        return out.join(u' ');
    }
    // The metadata browser's keyword nodes a version with the keyword values hangs under: each
    // level under the path of the levels above it, as the Browse rows name them.
    static QString browsePaths(const QString &values)
    {
        QList<std::pair<QString, QString>> nodes;
        for (const QString &value : values.split(u',', Qt::SkipEmptyParts)) {
            QString parent = QStringLiteral("Root of All Meta;Keywords");
            for (const QString &level : value.split(u';')) {
                if (!nodes.contains(std::pair(parent, level)))
                    nodes << std::pair(parent, level);
                parent += u';' + level;
            }
        }
        // As sqlite3 orders them: by path, then by value.
        std::sort(nodes.begin(), nodes.end());
        QStringList paths;
        for (const auto &[path, value] : nodes)
            paths << path + u'=' + value;
        return paths.join(u',');
    }
    // Types the text into the editor as its whole content and presses Return.
    static void typeAndReturn(KeywordSettingsWidget &panel, const QString &text)
    {
        panel.editor()->setPlainText(text);
        QTest::keyClick(panel.editor(), Qt::Key_Return);
    }
};

TEST_F(KeywordPanel, TheFormLoaderMakesItForTheKeywordList)
{
    CustomWidgetFactory loader;
    std::unique_ptr<QWidget> made(loader.createWidget(QStringLiteral("KeywordSettingsWidget"), nullptr,
                                                      QStringLiteral("keywordlist_widget")));
    auto *panel = qobject_cast<KeywordSettingsWidget *>(made.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->optionName(), QStringLiteral("keywordlist"));
    EXPECT_EQ(panel->objectName(), QStringLiteral("keywordlist_widget"));
    EXPECT_EQ(panel->editor()->objectName(), QStringLiteral("KeywordTextEdit"));
}

// One version shows its values with ", " and "; "; three show every keyword, in the default
// colour when all carry it, green when only the hot one does, red when some do.
TEST_F(KeywordPanel, ShowsOneVersionAndSeveralByCounts)
{
    const QList<AssetPtr<VersionAsset>> made = versions(3);
    ASSERT_EQ(made.size(), 3);
    tag(made[0], QStringLiteral("a,b;c"));
    // An imported file without keywords may leave an empty value, which shows as nothing.
    for (const AssetPtr<VersionAsset> &version : made) {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.run(QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) "
                                             "VALUES (?, 0, 'keywordlist', '', 0)"),
                              {settingsOf(version).id()}));
    }
    KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
    select({made[1]});
    Commander::the()->setHotness(made[1]);
    EXPECT_EQ(panel.editor()->toPlainText(), QString());
    select({made[0]});
    Commander::the()->setHotness(made[0]);
    EXPECT_EQ(panel.editor()->toPlainText(), QStringLiteral("a, b; c, "));
    EXPECT_EQ(panel.shownId(), made[0]->getID());

    tag(made[0], QStringLiteral("x,y,z"));
    tag(made[1], QStringLiteral("x,z"));
    tag(made[2], QStringLiteral("x"));
    select(made);
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    EXPECT_EQ(panel.editor()->toPlainText(), QString());
    Commander::the()->setHotness(made[0]);
    EXPECT_EQ(colours(*panel.editor()),
              QStringLiteral("a=#8db98d b; c=#8db98d x=default y=#8db98d z=#bc8b8d"));
    // A keyword only another version carries is red.
    Commander::the()->setHotness(made[1]);
    EXPECT_EQ(colours(*panel.editor()),
              QStringLiteral("a=#bc8b8d b; c=#bc8b8d x=default y=#bc8b8d z=#bc8b8d"));
}

// Each commit of an edit of "a, b; c, " is one undoable step that leaves the version with the
// keywords typed; undo gives back the rows before it.
TEST_F(KeywordPanel, ACommitChangesTheKeywordsInOneUndoableStep)
{
    const struct
    {
        const char *typed;
        const char *rows; // null: nothing is pushed
        // The version's keywords before, as tagged and as its rows hold them.
        const char *tagged = "a,b;c";
        const char *held = "a,b;c";
    } cases[] = {
            {"a, b; c, ", nullptr},
            {"a, b;c", nullptr},
            {"b; c", "b;c"},             // delete a
            {"a, b; c, d", "a,b;c,d"},   // add d
            {"d, b;c", "b;c,d"},         // replace a by d
            {"A, b ;  c", "A,b;c"},      // case counts, blanks around ";" do not
            {"a, a, b;c", nullptr},      // an existing keyword typed twice
            {"a, b;c, d, d", "a,b;c,d"}, // a new keyword typed twice is added once
            {"  ", ""},                  // everything removed
            {"-a, b;c", "-a,b;c"},       // a name beginning with "-" replaces a, not removes it
            {"a, b;c, -b;c", "-b;c,a,b;c"},
            // The keyword named "-" deleted: it goes alone, the others stay.
            {"a, b;c", "a,b;c", ";+-,a,b;c", "-,a,b;c"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("k%1.jpg").arg(n++));
        ASSERT_FALSE(version.isNull());
        tag(version, QLatin1String(c.tagged));
        const QString before = keywordRows(version);
        ASSERT_EQ(before, QLatin1String(c.held));
        const QString browseBefore = browseRows(version);
        KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
        select({version});
        Commander::the()->setHotness(version);
        Commander::the()->clear();
        typeAndReturn(panel, QLatin1String(c.typed));
        EXPECT_FALSE(panel.editor()->toPlainText().contains(u'\n'));
        if (!c.rows) {
            EXPECT_EQ(Commander::the()->count(), 0);
            EXPECT_EQ(keywordRows(version), before);
            continue;
        }
        ASSERT_EQ(Commander::the()->count(), 1);
        EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Add/Remove MetaData"));
        EXPECT_EQ(keywordRows(version), QLatin1String(c.rows));
        EXPECT_EQ(browseRows(version), browsePaths(QLatin1String(c.rows)));
        Commander::the()->undo();
        EXPECT_EQ(keywordRows(version), before);
        EXPECT_EQ(browseRows(version), browseBefore);
    }
}

// The edit goes to every selected version, and with the multi-view preference outside the
// thumbnail view to the active ones; Return, Tab and a focus change commit, Return inserts no
// line break.
TEST_F(KeywordPanel, CommitsToTheSelectionOnReturnTabAndFocusOut)
{
    const QList<AssetPtr<VersionAsset>> made = versions(3);
    ASSERT_EQ(made.size(), 3);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new KeywordSettingsWidget(QStringLiteral("keywordlist"), &window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(panel);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    select(made, {1});
    Commander::the()->setHotness(made[0]);

    const bool wasMulti = globals->preferences().multiView;
    const struct
    {
        const char *how;
        bool multiView;
        bool thumbnailsOnly;
        const char *rows[3];
    } cases[] = {
            {"Return", false, false, {"one", "one", "one"}},
            {"Tab", true, true, {"one,two", "one,two", "one,two"}},
            {"focus", true, false, {"one,two", "one,three,two", "one,two"}},
    };
    const char *const added[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.how);
        globals->preferences().multiView = c.multiView;
        KeywordPanelNeighbours::installed().showsThumbnailsOnly = [&c] { return c.thumbnailsOnly; };
        // The panel shows the keywords all three share, so the typed text adds one more.
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        Commander::the()->setHotness(made[0]);
        panel->editor()->setFocus();
        ASSERT_TRUE(panel->editor()->hasFocus());
        panel->editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(panel->editor(), QLatin1String(added[i]));
        if (i == 0)
            QTest::keyClick(panel->editor(), Qt::Key_Return);
        else if (i == 1)
            QTest::keyClick(panel->editor(), Qt::Key_Tab);
        else
            other->setFocus();
        EXPECT_FALSE(panel->editor()->hasFocus());
        EXPECT_FALSE(panel->editor()->toPlainText().contains(u'\n'));
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(keywordRows(made[v]), QLatin1String(c.rows[v])) << v;
    }
    globals->preferences().multiView = wasMulti;
    KeywordPanelNeighbours::installed().showsThumbnailsOnly = nullptr;
    EXPECT_EQ(Commander::the()->count(), 3);
}

// addKeyword appends to the editor's text and commits; driven by an owner the panel ignores the
// hot version and changes only the version it was handed.
TEST_F(KeywordPanel, AddKeywordAndTheOwnerDrivenMode)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    const struct
    {
        const char *text;
        const char *after;
    } cases[] = {{"", "k"}, {"a, b,  ", "a, b,k"}, {"a, b", "a, b,k"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
        panel.setIgnoreHotnessChange(true);
        panel.versionHover(made[1]);
        panel.editor()->setPlainText(QLatin1String(c.text));
        panel.addKeyword(QStringLiteral("k"));
        EXPECT_EQ(panel.editor()->toPlainText(), QLatin1String(c.after));
    }
    EXPECT_EQ(keywordRows(made[1]), QStringLiteral("a,b,k"));

    KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
    panel.setIgnoreHotnessChange(true);
    select(made);
    panel.versionHover(made[1]);
    Commander::the()->setHotness(made[0]);
    EXPECT_EQ(panel.shownId(), made[1]->getID());
    EXPECT_EQ(panel.editor()->toPlainText(), QStringLiteral("a, b, k, "));
    typeAndReturn(panel, QStringLiteral("a, b, k, owner"));
    EXPECT_EQ(keywordRows(made[1]), QStringLiteral("a,b,k,owner"));
    EXPECT_EQ(keywordRows(made[0]), QString());
    panel.versionHover(AssetPtr<VersionAsset>());
    EXPECT_EQ(panel.editor()->toPlainText(), QString());
}

// Keywords with markup characters show and commit as typed; a commit while the hot version has
// moved on without the panel hearing of it, or with a selection but no version ever shown,
// changes nothing.
TEST_F(KeywordPanel, MarkupStaleVersionsAndNoVersionChangeNothing)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    tag(made[0], QStringLiteral("R&D <x>,a"));
    KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
    select({made[0]});
    Commander::the()->setHotness(made[0]);
    EXPECT_EQ(panel.editor()->toPlainText(), QStringLiteral("R&D <x>, a, "));
    typeAndReturn(panel, panel.editor()->toPlainText());
    EXPECT_EQ(Commander::the()->count(), 0);
    typeAndReturn(panel, panel.editor()->toPlainText() + QStringLiteral("d"));
    EXPECT_EQ(keywordRows(made[0]), QStringLiteral("R&D <x>,a,d"));

    {
        const QSignalBlocker quiet(Commander::the());
        Commander::the()->setHotness(made[1]);
    }
    typeAndReturn(panel, QStringLiteral("stale"));
    EXPECT_EQ(Commander::the()->count(), 1);

    KeywordSettingsWidget fresh(QStringLiteral("keywordlist"));
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    {
        const QSignalBlocker quiet(Commander::the());
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
    }
    lumoratest::MessageCapture log;
    typeAndReturn(fresh, QStringLiteral("orphan"));
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("no version shown"))) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(keywordRows(made[1]), QString());
}

// Once the sidecar writer ran, the sidecar lists the keywords in dc:subject and the hierarchical
// subject, as exiftool reads them; after the undo it lists the keyword held before only.
TEST_F(KeywordPanel, TheSidecarCarriesTheKeywordsUntilUndone)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("tagged.jpg"), librarytest::corpusJpeg());
    ASSERT_FALSE(version.isNull());
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    master->appendVersion(version->getID());
    makePrincipal(*master.get(), version->getID());
    tag(version, QStringLiteral("Harbour"));
    KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
    select({version});
    Commander::the()->setHotness(version);
    Commander::the()->clear();
    typeAndReturn(panel, QStringLiteral("Harbour, Places; France"));
    ASSERT_EQ(Commander::the()->count(), 1);

    auto subjects = [&] {
        EXPECT_EQ(waitFor(BaseAssetPtr(new XmpWriterAsset(master->getID(), false))), 0);
        return QString::fromUtf8(lumoratest::runTool(
                QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-XMP-dc:Subject"),
                                             QStringLiteral("-XMP-lr:HierarchicalSubject"),
                                             pathOf(QStringLiteral("tagged.xmp"))}));
    };
    const QString written = subjects();
    EXPECT_TRUE(written.contains(QRegularExpression(QStringLiteral("Subject\\s*: .*Harbour")))) << written.toStdString();
    EXPECT_TRUE(written.contains(QRegularExpression(QStringLiteral("HierarchicalSubject\\s*: .*Places\\|France"))))
            << written.toStdString();
    Commander::the()->undo();
    const QString undone = subjects();
    EXPECT_TRUE(undone.contains(QRegularExpression(QStringLiteral("Subject\\s*: Harbour\\s"))))
            << undone.toStdString();
    EXPECT_FALSE(undone.contains(QStringLiteral("France"))) << undone.toStdString();
}

// Above the limit of selected versions the refresh waits for the event loop's next pass, once
// for a run of changes; a commit before it changes nothing.
TEST_F(KeywordPanel, ALargeSelectionIsRefreshedAtTheNextPass)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    tag(made[0], QStringLiteral("x"));
    tag(made[1], QStringLiteral("y"));
    QList<SelectionRecord> records;
    for (int i = 0; i <= KeywordSettingsWidget::kDeferAbove; ++i) {
        const DbID id = i < 2 ? made[i]->getID() : DbID(db(), quint64(900000 + i));
        SelectionRecord record(HID(db(), quint64(i + 1)), DbID(db(), 1), id);
        record.setFlag(SelectionRecord::Visible, true);
        records << record;
    }
    m_selection.beginChange();
    m_selection.setList(records);
    m_selection.endChange();
    KeywordSettingsWidget panel(QStringLiteral("keywordlist"));
    Commander::the()->setHotness(made[1]);
    Commander::the()->setHotness(made[0]);
    EXPECT_TRUE(panel.refreshPending());
    EXPECT_EQ(panel.editor()->toPlainText(), QString());
    typeAndReturn(panel, QStringLiteral("early"));
    EXPECT_EQ(Commander::the()->count(), 0);
    QTRY_VERIFY(!panel.refreshPending());
    EXPECT_EQ(panel.shownId(), made[0]->getID());
    EXPECT_EQ(colours(*panel.editor()), QStringLiteral("x=#8db98d y=#bc8b8d"));
}

} // namespace
