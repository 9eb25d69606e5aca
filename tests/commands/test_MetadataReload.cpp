// A master's metadata reload through the command stack: one "Reload Metadata" step per version,
// undone exactly.

#include "SettingsCommandTestSupport.h"

#include "Commander.h"
#include "ImageMasterAsset.h"
#include "MetadataReload.h"
#include "SpawnedTool.h"

namespace {

// Each test here runs with applyMetadataReload installed as the process-wide applier and with an
// empty command stack, so the step count and the step at index 0 belong to the test alone. Both
// are put back afterwards.
class MetadataReloadTest : public settingscommandtest::SettingsCommandTest
{
public:
    void SetUp() override
    {
        SettingsCommandTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested for here.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_saved = MetadataReloadApplier::installed();
        MetadataReloadApplier::installed() = applyMetadataReload;
        Commander::the()->clear();
    }
    void TearDown() override
    {
        Commander::the()->clear();
        MetadataReloadApplier::installed() = m_saved;
        SettingsCommandTest::TearDown();
    }

private:
    MetadataReloadApplier::Apply m_saved;
};

} // namespace

TEST_F(MetadataReloadTest, AnEditedFileReloadsAsOneStepPerVersion)
{
    const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("one.jpg"));
    ASSERT_FALSE(master.isNull());
    const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
    const DbID secondID = master->createVersion(settings, DbID());
    // The first version is appended only when the master does not list it yet, so that it is
    // listed once and the reload makes two steps, not three.
    if (!master->versions().contains(version->getID()))
        master->appendVersion(version->getID());
    master->appendVersion(secondID);
    const AssetPtr<VersionAsset> second(AssetManager::instance().getAsset(secondID, ""));
    ASSERT_FALSE(second.isNull());
    const std::string firstBefore = whole(version);
    const std::string secondBefore = whole(second);

    const lumoratest::ToolResult edit = lumoratest::spawnTool(
        QStringLiteral("exiftool"),
        {QStringLiteral("-overwrite_original"), QStringLiteral("-Artist=Someone Else"),
         QStringLiteral("-Copyright=Reloaded"), pathOf(QStringLiteral("one.jpg"))},
        QByteArray(), 60000);
    // A tool that could not start skips the test; one that ran and failed is an error.
    if (!edit.started)
        GTEST_SKIP() << "exiftool is not installed";
    ASSERT_EQ(edit.exitCode, 0) << edit.err.toStdString();

    Commander &stack = *Commander::the();
    ASSERT_EQ(master->syncMetaData(false), 0);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.text(0), QStringLiteral("Reload Metadata"));
    EXPECT_EQ(stack.text(1), QStringLiteral("Reload Metadata"));
    EXPECT_NE(whole(version), firstBefore);
    EXPECT_NE(whole(second), secondBefore);
    // Taken before the undos, as the state that the redo must bring back.
    const std::string firstAfter = whole(version);

    // Each version has a step of its own, so it takes two undos to reach the start. The single
    // redo then runs the step at index 0, expected to be the first version's.
    stack.undo();
    stack.undo();
    EXPECT_EQ(whole(version), firstBefore);
    EXPECT_EQ(whole(second), secondBefore);
    stack.redo();
    EXPECT_EQ(whole(version), firstAfter);
}
