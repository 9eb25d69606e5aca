#include "VersionTestSupport.h"

#include "MessageCapture.h"
#include "SettingsAsset.h"
#include "TMMangler.h"
#include "VersionTable.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace librarytest;
using lumoratest::MessageCapture;

namespace {

VersionTableItem rowOf(quint64 id, quint64 master, quint64 settings, quint64 db = 5)
{
    VersionTableItem row;
    row.setID(id ? DbID(db, id) : DbID());
    row.setMasterID(master ? DbID(db, master) : DbID());
    row.setSettingsID(settings ? DbID(db, settings) : DbID());
    return row;
}

// A version without catalog and master, kept by its test; children come from the stand-ins.
class LooseVersion : public ::testing::Test
{
protected:
    void SetUp() override { MemoryManager::instance(); }

    AssetPtr<VersionAsset> newVersion()
    {
        AssetPtr<VersionAsset> version(new VersionAsset(AssetPtr<ImageMasterAsset>(), &assettest::lastingAllocator()));
        version->setVTI(rowOf(7, 8, 9));
        return version;
    }

    VersionChildDoubles m_children;
};

} // namespace

// valid() needs the loaded flag and the row's own, master and settings ids.
TEST_F(LooseVersion, ValidNeedsTheThreeIds)
{
    const struct
    {
        quint64 id, master, settings;
        bool loaded, valid;
    } cases[] = {
        {7, 8, 9, true, true}, {7, 8, 9, false, false}, {0, 8, 9, true, false},
        {7, 0, 9, true, false}, {7, 8, 0, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << ' ' << c.master << ' ' << c.settings << ' ' << c.loaded);
        const AssetPtr<VersionAsset> version = newVersion();
        version->setVTI(rowOf(c.id, c.master, c.settings));
        version->setValid(c.loaded);
        EXPECT_EQ(version->valid(), c.valid);
    }
}

// Eight threads asking for one child get one object, held once by the version.
TEST_F(LooseVersion, ConcurrentRequestsMakeOneChild)
{
    const AssetPtr<VersionAsset> version = newVersion();
    const int made = KindAsset::s_made.load();
    std::vector<BaseAssetPtr> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = version->preview(); });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(KindAsset::s_made.load() - made, 1);
    for (const BaseAssetPtr &child : got)
        EXPECT_EQ(child.asset(), got[0].asset());
    EXPECT_EQ(version->childRefs(), 1);
    EXPECT_EQ(got[0]->parent().asset(), version.asset());
}

TEST_F(LooseVersion, ChildrenByKind)
{
    const AssetPtr<VersionAsset> version = newVersion();
    const BaseAssetPtr cropped = version->claravix(true);
    const BaseAssetPtr uncropped = version->claravix(false);
    EXPECT_NE(cropped.asset(), uncropped.asset());
    EXPECT_EQ(version->claravix().asset(), cropped.asset());
    const int autoLevel = VersionAsset::mainStep("AutoLevel");
    const int claravix = VersionAsset::mainStep("Claravix");
    ASSERT_GT(autoLevel, 0);
    const BaseAssetPtr histogram = version->autoLevelHistogram();
    EXPECT_EQ(version->autoLevelHistogram().asset(), histogram.asset());
    EXPECT_EQ(m_children.take(), (QStringList{QStringLiteral("claravix %1 1").arg(claravix - 1),
                                              QStringLiteral("claravix %1 0").arg(claravix - 1),
                                              QStringLiteral("histogram %1 4").arg(autoLevel - 1)}));
    EXPECT_EQ(version->settingsWriter().asset(), version->vSettingsWriterAsset().asset());
    EXPECT_EQ(version->recordWriter().asset(), version->versionWriterAsset().asset());
}

// Without a maker a getter answers empty and says so.
TEST_F(LooseVersion, AChildWithoutMaker)
{
    VersionChildMakers::installed().pluginData = nullptr;
    const AssetPtr<VersionAsset> version = newVersion();
    MessageCapture capture;
    EXPECT_TRUE(version->pluginData().isNull());
    EXPECT_TRUE(capture.contains("VersionAsset: no maker of plug-in data assets"));
    EXPECT_EQ(version->childRefs(), 0);
}

TEST_F(LooseVersion, HasSettingsAssetNeverMakesOne)
{
    const AssetPtr<VersionAsset> version = newVersion();
    EXPECT_FALSE(version->hasSettingsAsset());
    EXPECT_FALSE(version->hasSettingsAsset());
    EXPECT_TRUE(version->madeSettingsAsset().isNull());
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    ASSERT_FALSE(settings.isNull());
    EXPECT_TRUE(version->hasSettingsAsset());
    EXPECT_EQ(version->madeSettingsAsset().asset(), settings.asset());
    EXPECT_EQ(settings->id(), DbID(5, 9)) << "the settings asset is keyed by the row's settings id";
    EXPECT_EQ(settings->version().asset(), version.asset());
}

// singleRefChild, as the asset core calls it when a child's holder lets go: a child held
// elsewhere stays; a lightweight child stays while the version is held from outside; otherwise
// the child goes (and with it a version only its children held).
TEST_F(LooseVersion, SingleRefChild)
{
    const struct
    {
        const char *name;
        bool heldElsewhere, lightweight, versionHeldOutside, dropped;
    } cases[] = {
        {"held elsewhere", true, true, true, false},
        {"lightweight, version held outside", false, true, true, false},
        {"heavy, version held outside", false, false, true, true},
        {"lightweight, version held only by its children", false, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AssetPtr<VersionAsset> version = newVersion();
        BaseAssetPtr child = c.lightweight ? version->thumb() : version->preview();
        Asset *raw = child.asset();
        BaseAssetPtr other = c.heldElsewhere ? child : BaseAssetPtr();
        const int live = KindAsset::s_live.load();
        if (!c.versionHeldOutside)
            version.clear(); // the child's parent pointer holds it now
        child.clear();
        if (c.heldElsewhere)
            version->singleRefChild(raw);
        EXPECT_EQ(KindAsset::s_live.load(), live - (c.dropped ? 1 : 0));
        if (c.versionHeldOutside) {
            EXPECT_EQ(version->childRefs(), c.dropped ? 0 : 1);
        }
    }
}

// A second pass with no change in the child-reference count does nothing, even for a child only
// the version holds; purge drops what only the version holds and the curve tables, and keeps
// their dirty flags.
TEST_F(LooseVersion, ReleasePassesAndPurge)
{
    const AssetPtr<VersionAsset> version = newVersion();
    const BaseAssetPtr kept = version->preview();
    BaseAssetPtr thumb = version->thumb();
    version->pluginData(); // lightweight: it stays for the version's holder
    {
        std::unique_lock<std::shared_mutex> lock(version->lutLock());
        version->setLuts(0, new unsigned short[65536]);
        version->setLuts(3, new unsigned short[65536]);
        version->setLutsDirty(0, true);
        version->setLutsDirty(3, false);
    }
    EXPECT_EQ(version->childRefs(), 3);
    version->effectiveZeroRefs();
    EXPECT_EQ(version->childRefs(), 2) << "the pass drops what only the version holds";
    thumb.clear(); // lightweight: it stays for the version's holder
    EXPECT_EQ(version->childRefs(), 2);
    version->effectiveZeroRefs();
    EXPECT_EQ(version->childRefs(), 2) << "nothing changed since the last pass";

    version->purge();
    EXPECT_EQ(version->childRefs(), 1) << "only the held preview stays";
    std::shared_lock<std::shared_mutex> lock(version->lutLock());
    EXPECT_EQ(version->luts(0), nullptr);
    EXPECT_EQ(version->luts(3), nullptr);
    EXPECT_TRUE(version->lutsDirty(0));
    EXPECT_FALSE(version->lutsDirty(3));
    EXPECT_FALSE(version->lutsDirty(5));
}

// Only VersionWritten drops the JPEG children; every kind resets the thumbnail, made if absent.
TEST_F(LooseVersion, InvalidateThumb)
{
    const struct
    {
        VersionAsset::ThumbChangeType kind;
        bool dropsJpegs;
    } cases[] = {
        {VersionAsset::HotSettled, false},
        {VersionAsset::HotLost, false},
        {VersionAsset::SettingsEdited, false},
        {VersionAsset::VersionWritten, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        const AssetPtr<VersionAsset> version = newVersion();
        const BaseAssetPtr thumbJpeg = version->thumbJpeg();
        const BaseAssetPtr previewJpeg = version->previewJpeg();
        m_children.take();
        version->invalidateThumb(c.kind);
        EXPECT_EQ(m_children.take(), QStringList{QStringLiteral("reset thumb %1").arg(int(c.kind))});
        EXPECT_EQ(version->childRefs(), c.dropsJpegs ? 1 : 3);
        if (!c.dropsJpegs) {
            EXPECT_EQ(version->thumbJpeg().asset(), thumbJpeg.asset());
            EXPECT_EQ(version->previewJpeg().asset(), previewJpeg.asset());
        }
    }
}

namespace {

// Version rows edited with the sqlite3 program, made into versions with a master that is never
// loaded.
class VersionRowTest : public MasterTest
{
protected:
    AssetPtr<VersionAsset> versionWith(const VersionTableItem &row, bool master)
    {
        AssetPtr<ImageMasterAsset> imageMaster;
        if (master)
            imageMaster = AssetPtr<ImageMasterAsset>(new ImageMasterAsset(MString("absent.jpg"), DbID(db(), 1)));
        AssetPtr<VersionAsset> version(new VersionAsset(imageMaster, &assettest::lastingAllocator()));
        version->setVTI(row);
        return version;
    }
    VersionChildDoubles m_children;
};

} // namespace

// The three failures of the row's load log their lines and end the run with error 1.
TEST_F(VersionRowTest, LoadFailures)
{
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO Version (id, masterID, settingID, name, remove) VALUES"
                                   " (3001, 1001, 4001, 'IMG', 0);"));
    const struct
    {
        quint64 id;
        bool master;
        const char *line;
        int error;
    } cases[] = {
        {3001, false, "VersionAsset::run() - no image master", 1},
        {0, true, "VersionAsset::run() - invalid table item id", 1},
        {3999, true, "VersionAsset::run() - unable to get item", 1},
        {3001, true, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        VersionTableItem row = rowOf(c.id, c.master ? 1001 : 0, 4001, db());
        const AssetPtr<VersionAsset> version = versionWith(row, c.master);
        MessageCapture capture;
        EXPECT_EQ(waitFor(BaseAssetPtr(version.get())), c.error);
        if (c.line) {
            EXPECT_TRUE(capture.contains(c.line));
        }
        EXPECT_EQ(version->valid(), c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(version->getName(), MString("IMG")) << "the run loads the row";
        }
    }
}

// rename writes the row only when told to.
TEST_F(VersionRowTest, Rename)
{
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO Version (id, masterID, settingID, name, remove) VALUES"
                                   " (3002, 1001, 4001, 'IMG', 0);"));
    VersionTableItem row;
    row.setID(DbID(db(), 3002));
    ASSERT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
    const AssetPtr<VersionAsset> version = versionWith(row, true);
    const QString select = QStringLiteral("SELECT name FROM Version WHERE id = 3002;");

    EXPECT_EQ(version->rename(MString("memory only"), false), 0);
    EXPECT_EQ(version->getName(), MString("memory only"));
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"), select).trimmed(), QStringLiteral("IMG"));

    EXPECT_EQ(version->rename(MString("stored"), true), 0);
    EXPECT_EQ(version->vti().getName(), MString("stored"));
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"), select).trimmed(), QStringLiteral("stored"));
}
