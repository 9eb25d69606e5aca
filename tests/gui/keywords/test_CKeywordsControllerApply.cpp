// Applying keywords to versions: one "Add Keywords" step on the versions the top tool bar's
// commands take, its rows in the catalogue as sqlite3 reads them, the sidecar's dc:subject as
// exiftool reads it, and one undo taking the keywords off again.

#include "KeywordApplyTestSupport.h"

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
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("tagged.jpg"), librarytest::corpusJpeg());
    ASSERT_FALSE(version.isNull());
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    master->appendVersion(version->getID());
    makePrincipal(*master.get(), version->getID());
    SelectionRecord record(HID(db(), 1), DbID(db(), 1), version->getID());
    record.setFlag(SelectionRecord::Visible, true);
    m_browser.selection.beginChange();
    m_browser.selection.setList({record});
    m_browser.selection.endChange();

    m_controller->applyKeyword(m_controller->findKeyword(QStringLiteral(";Places;France")));
    ASSERT_EQ(Commander::the()->count(), 1);
    ASSERT_EQ(waitFor(BaseAssetPtr(new XmpWriterAsset(master->getID(), false))), 0);
    const QString subject = QString::fromUtf8(lumoratest::runTool(
            QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-XMP-dc:Subject"), pathOf(QStringLiteral("tagged.xmp"))}));
    EXPECT_TRUE(subject.contains(QRegularExpression(QStringLiteral("Subject\\s*: .*France")))) << subject.toStdString();
}
