// The metadata reload of every version of a master: one change per version, in list order, with
// the deletion list of the options the file side does not give, and the version's own metadata
// kept where the file says nothing.

#include "SidecarTestSupport.h"

#include "OptionList.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <memory>

using librarytest::SidecarTest;

namespace {

// The changes a reload applies, as the bulk settings command would receive them.
class RecordedReloads
{
public:
    // One call of the applier. The settings sit behind a shared pointer, so copying a Change
    // within the vector does not copy the Settings object.
    struct Change
    {
        DbID version;
        std::shared_ptr<Settings> settings;
        QString undoText;
        // Option names in double quotes, joined by commas without spaces, such as "a","b".
        QString deletions;
    };

    // Swaps the installed applier for a recorder as long as the object lives. failAt counts calls
    // from 1: with 2 the second call reports failure. The default -1 never equals the number of
    // recorded changes, so every call then succeeds.
    explicit RecordedReloads(int failAt = -1) : m_previous(MetadataReloadApplier::installed())
    {
        // The lambda holds this, so the recorder must stay at its address until the destructor has
        // put the previous applier back.
        MetadataReloadApplier::installed() = [this, failAt](const DbID &version, const Settings &change,
                                                            const QString &undoText, const QString &deletions) {
            auto copy = std::make_shared<Settings>(false);
            // The change arrives by reference, so its contents are copied for the test to read
            // after the reload has ended. The cast is needed because update takes a non-const
            // pointer.
            copy->update(const_cast<Settings *>(&change), false);
            m_changes.push_back({version, copy, undoText, deletions});
            // The change is already stored when this is decided, so a refused change is counted
            // among the recorded ones too.
            return int(m_changes.size()) != failAt;
        };
    }
    // Recorders may be nested: they go in reverse order of their making, so each puts back the
    // applier it found.
    ~RecordedReloads() { MetadataReloadApplier::installed() = m_previous; }
    const std::vector<Change> &changes() const { return m_changes; }

private:
    MetadataReloadApplier::Apply m_previous;
    // Filled during onWorker and read by the tests only after it returned, hence no lock.
    std::vector<Change> m_changes;
};

class MasterReloadTest : public SidecarTest
{
protected:
    void SetUp() override
    {
        SidecarTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        if (!lumoratest::haveTool(QStringLiteral("exiftool")))
            GTEST_SKIP() << "exiftool not installed";
        // The file side gives a title and a rating only: an image whose EXIF holds its resolution
        // alone, and other software's sidecar.
        lumoratest::runTool(QStringLiteral("exiftool"),
                            {"-all=", "-EXIF:XResolution=72", "-EXIF:YResolution=72", "-EXIF:ResolutionUnit=inches",
                             "-o", pathOf(QStringLiteral("IMG.JPG")), librarytest::corpusJpeg(), "-execute",
                             "-XMP-dc:Title=File title", "-XMP-xmp:Rating=3", "-o", pathOf(QStringLiteral("IMG.xmp"))},
                            {});
    }

    static QString option(const Settings &settings, const char *name)
    {
        return settings.mainLayer()->options()->getString(QLatin1String(name)).qstring();
    }
};

TEST_F(MasterReloadTest, OneChangePerVersionInListOrder)
{
    // Three versions, so that a wrong order or a skipped version would show.
    const AssetPtr<ImageMasterAsset> master = masterOfFile(QStringLiteral("IMG.JPG"), 3);
    ASSERT_FALSE(master.isNull());
    RecordedReloads reloads;
    int result = -1;
    // With null settings the result goes to the installed applier, once per version, instead of
    // into a Settings object of the caller.
    onWorker([&] { result = master->loadMetaData(nullptr); });
    ASSERT_EQ(result, 0);
    ASSERT_EQ(reloads.changes().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RecordedReloads::Change &change = reloads.changes().at(size_t(i));
        EXPECT_EQ(change.version, master->versionAt(i));
        EXPECT_EQ(change.undoText, QStringLiteral("Reload Metadata"));
        // The title is held with its language in front, parted by a bar, so the sidecar's plain
        // "File title" gains "x-default|".
        EXPECT_EQ(option(*change.settings, "title"), QStringLiteral("x-default|File title"));
        EXPECT_EQ(change.settings->mainLayer()->options()->getInt(QStringLiteral("rating")), 3);
    }
    // Every metadata option but the title, the rating and the two given their default is deleted
    // first, in the table's order; the three lists always.
    QStringList expected;
    // The table ends with a null pointer. Walking it in order matters, as the joined text is
    // compared as a whole.
    for (const char *const *name = OptionList::metadataNames; *name; ++name) {
        const QString option = QLatin1String(*name);
        if (option != QLatin1String("title") && option != QLatin1String("rating") && option != QLatin1String("label")
            && option != QLatin1String("tag"))
            expected << u'"' + option + u'"';
    }
    // Pins the number of names left after the four exceptions, so an option added to the table
    // fails here first and its place in the reload has to be decided.
    ASSERT_EQ(expected.size(), 48);
    EXPECT_EQ(reloads.changes().front().deletions, expected.join(u','));
}

TEST_F(MasterReloadTest, SyncKeepsTheVersionsOwnMetadata)
{
    // Without the sidecar the file side gives neither title nor rating, so values found later can
    // only be the version's own.
    QFile::remove(pathOf(QStringLiteral("IMG.xmp")));
    const AssetPtr<ImageMasterAsset> master = masterOfFile(QStringLiteral("IMG.JPG"), 1);
    ASSERT_FALSE(master.isNull());
    {
        const AssetPtr<VersionAsset> version(
            dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(master->versionAt(0)).asset()));
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        // The settings must be loaded before their main layer is edited below.
        ASSERT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
        // Guards the live settings during the edit and is released at the end of the block, before
        // the worker starts the sync.
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        OptionList *options = settings->settings()->mainLayer()->options();
        options->setString(QStringLiteral("title"), 0, QStringLiteral("x-default|Own title"));
        options->setInt(QStringLiteral("rating"), 0, 4);
    }
    RecordedReloads reloads;
    int result = -1;
    onWorker([&] { result = master->syncMetaData(false); });
    ASSERT_EQ(result, 0);
    ASSERT_EQ(reloads.changes().size(), 1u);
    const RecordedReloads::Change &change = reloads.changes().front();
    EXPECT_EQ(option(*change.settings, "title"), QStringLiteral("x-default|Own title"));
    EXPECT_EQ(change.settings->mainLayer()->options()->getInt(QStringLiteral("rating")), 4);
    // The quotes belong to the searched text, so a longer name that merely contains title would
    // not match.
    EXPECT_FALSE(change.deletions.contains(QStringLiteral("\"title\"")));
    EXPECT_TRUE(change.deletions.contains(QStringLiteral("\"keywordlist\"")));

    // loadMetaData without settings does not keep it.
    RecordedReloads plain;
    // The second recorder is now the installed one, so this reload adds nothing to the first. The
    // version still holds its own title, yet the title is on the deletion list.
    onWorker([&] { result = master->loadMetaData(nullptr); });
    ASSERT_EQ(plain.changes().size(), 1u);
    EXPECT_TRUE(plain.changes().front().deletions.contains(QStringLiteral("\"title\"")));
}

TEST_F(MasterReloadTest, AChangeThatFailsEndsTheReload)
{
    const AssetPtr<ImageMasterAsset> master = masterOfFile(QStringLiteral("IMG.JPG"), 3);
    ASSERT_FALSE(master.isNull());
    RecordedReloads reloads(2);
    int result = -1;
    onWorker([&] { result = master->syncMetaData(false); });
    // Traced with failAt 2: the first change leaves a count of 1 and succeeds, the second makes it
    // 2 and fails, and the third version gets no change. The reload then returns 400.
    EXPECT_EQ(result, 400);
    EXPECT_EQ(reloads.changes().size(), 2u);
}

TEST_F(MasterReloadTest, NewVersionRow)
{
    const AssetPtr<ImageMasterAsset> master = masterOfFile(QStringLiteral("IMG.JPG"), 1);
    ASSERT_FALSE(master.isNull());
    const AssetPtr<VersionAsset> first(
        dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(master->versionAt(0)).asset()));
    const AssetPtr<SettingsAsset> settings = first->settingsAsset();
    AssetPtr<VersionAsset> made;
    onWorker([&] { made = master->newVersion(settings); });
    ASSERT_FALSE(made.isNull());
    EXPECT_NE(made->getID(), first->getID());
    // newVersion makes the row and its asset but does not put the version in the master's list,
    // which still counts one.
    EXPECT_EQ(master->numVersions(), 1);
    // The new row points to the very settings row passed in, not to a copy, and has no name: the
    // last column is 1 for a null or empty one.
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"),
                              QStringLiteral("SELECT masterID, settingID, name IS NULL OR name = '' FROM Version WHERE id = %1")
                                  .arg(made->getID().id())),
              QStringLiteral("%1|%2|1").arg(master->getID().id()).arg(settings->getID().id()));
    // Null settings are refused with a null version.
    EXPECT_TRUE(master->newVersion(AssetPtr<SettingsAsset>()).isNull());
}

} // namespace
