// Applying keywords to versions: one "Add Keywords" step on the versions the top tool bar's
// commands take, its rows in the catalogue as sqlite3 reads them, the sidecar's dc:subject as
// exiftool reads it, and one undo taking the keywords off again.

#include "KeywordsTestSupport.h"

#include "BulkSettingsChangedCmd.h"
#include "CatalogTables.h"
#include "ImageMasterAsset.h"
#include "TopToolBarTestSupport.h"
#include "VersionAllocator.h"
#include "VersionTable.h"
#include "XmpWriterAsset.h"

#include <QRegularExpression>

namespace {

class ApplyKeywordsTest : public toolbartest::ToolBarCatalogTest
{
protected:
    void SetUp() override
    {
        ToolBarCatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        Commander::the()->clear();
        BulkSettingsChangedCmd::setPreviewWake([] {});
        BulkSettingsChangedCmd::setSidecarWake([] {});
        m_controller.emplace(m_dir.filePath(QStringLiteral("keywords.xml")));
        keywordtest::buildTree(*m_controller);
    }
    void TearDown() override
    {
        m_controller.reset();
        BulkSettingsChangedCmd::setPreviewWake(nullptr);
        BulkSettingsChangedCmd::setSidecarWake(nullptr);
        ToolBarCatalogTest::TearDown();
    }

    DbID settingsOf(const AssetPtr<VersionAsset> &version)
    {
        VersionAllocator::instance()->writeSettings(false, {version->getID()});
        VersionTableItem row;
        row.setID(version->getID());
        EXPECT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
        return row.getSettingsID();
    }
    // The version's keyword list rows and its metaDirty flag, as sqlite3 reads them.
    QString keywordRows(const AssetPtr<VersionAsset> &version)
    {
        const DbID settings = settingsOf(version);
        const QStringList lists = lumoratest::cliLines(
                m_catalog.file("settings"),
                QStringLiteral("SELECT value FROM NewSettingsMulti WHERE settingsID = %1 AND name = 'keywordlist' AND "
                               "remove = 0 ORDER BY value")
                        .arg(settings.id()));
        const QString dirty = lumoratest::cli(m_catalog.file("settings"),
                                              QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = %1 AND "
                                                             "layer = 0 AND name = 'metaDirty'")
                                                      .arg(settings.id()))
                                      .trimmed();
        return lists.join(u',') + QStringLiteral(" dirty=") + dirty;
    }
    // The keyword nodes the version's Browse rows hang under, as sqlite3 reads them.
    QString browseRows(const AssetPtr<VersionAsset> &version)
    {
        return lumoratest::cliLines(m_catalog.file("meta"),
                                    QStringLiteral("SELECT m.path || '=' || b.value FROM Browse b JOIN MetaData m ON m.id = "
                                                   "b.id WHERE b.childID = %1 AND b.remove = 0 AND m.path LIKE '%Keywords%' "
                                                   "ORDER BY m.path, b.value")
                                            .arg(version->getID().id()))
                .join(u',');
    }

    QTemporaryDir m_dir;
    std::optional<CKeywordsController> m_controller;
};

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
