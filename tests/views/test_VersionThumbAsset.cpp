// Where a version's thumbnail and preview come from: the cached JPEG, the file's embedded JPEG,
// nothing, or (thumbnail) the live rendering of the hot version; their stacks, and what a reset
// tells the requestors.

#include "ThumbTestSupport.h"

#include "MessageCapture.h"
#include "MultiPictureTestFiles.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "TileStack.h"

#include <QDir>

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

using namespace thumbtest;

namespace {

class VersionThumbTest : public ThumbTest
{
protected:
    AssetPtr<VersionThumbAsset> thumbOf(const AssetPtr<VersionAsset> &version)
    {
        return AssetPtr<VersionThumbAsset>(version->thumb());
    }

    // Writes a 300 x 200 JPEG where the version's cached preview belongs.
    void writeCachedPreview(const AssetPtr<VersionAsset> &version)
    {
        QString cacheFile;
        {
            const AssetPtr<PathAsset> node(folderNode());
            PathReadLocker read(PathAsset::rwLock());
            cacheFile = version->getPreviewFileName(node).qstring();
        }
        QFile file(cacheFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(madeJpeg(QSize(300, 200))), 0);
        ASSERT_TRUE(file.flush());
        file.close();
        ASSERT_EQ(file.error(), QFileDevice::NoError);
    }
};

// An IO data asset whose run waits until the test opens its gate; then an empty JPEG-less load.
class GateAsset : public IoDataAsset
{
public:
    explicit GateAsset(const AssetPtr<VersionAsset> &version) : IoDataAsset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator) {}
    TMReturnStatus run() override
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        s_entered = true;
        s_changed.notify_all();
        s_changed.wait(lock, [] { return s_open; });
        waitList()->lock()->lock();
        waitList()->setError(1);
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_changed;
    static inline bool s_entered = false;
    static inline bool s_open = false;
};

} // namespace

// Cached first, a missing blob falls to the embedded thumbnail, a file without either to
// NoJpeg; every run completes with 0. Cached stacks are in working space 0, embedded ones in 1,
// and each call makes a new stack of the JPEG's size.
TEST_F(VersionThumbTest, TheFallbackChainAndTheStacks)
{
    const AssetPtr<VersionAsset> cached = nikon(QStringLiteral("cached.thjpg"));
    ASSERT_FALSE(cached.isNull());
    giveBlob(cached, madeJpeg(QSize(160, 120)));
    const AssetPtr<VersionThumbAsset> thumb = thumbOf(cached);
    ASSERT_EQ(waitFor(BaseAssetPtr(thumb.get())), 0);
    EXPECT_EQ(thumb->mode(), VersionThumbAsset::Cached);
    const AssetPtr<TileStack> first = stackOf(*thumb.get());
    const AssetPtr<TileStack> second = stackOf(*thumb.get());
    ASSERT_FALSE(first.isNull());
    EXPECT_NE(first.asset(), second.asset());
    EXPECT_EQ(first->size(), QSize(160, 120));
    EXPECT_EQ(first->colorSpace(), 0);
    EXPECT_FALSE(first->childAsset(QStringLiteral("JpegRenderer")).isNull());

    const AssetPtr<VersionAsset> missing = nikon(QStringLiteral("missing.thjpg"));
    ASSERT_FALSE(missing.isNull());
    setThumbID(missing, DbID(db(), 987654));
    const AssetPtr<VersionThumbAsset> fallen = thumbOf(missing);
    ASSERT_EQ(waitFor(BaseAssetPtr(fallen.get())), 0);
    EXPECT_EQ(fallen->mode(), VersionThumbAsset::Embedded);
    const AssetPtr<TileStack> embedded = stackOf(*fallen.get());
    ASSERT_FALSE(embedded.isNull());
    EXPECT_EQ(embedded->colorSpace(), 1);
    EXPECT_EQ(embedded->size(), QSize(160, 120)) << "the D90's EXIF thumbnail, as exiftool reads it";

    librarytest::CountingJpegReader::resetCounts(false, false);
    const AssetPtr<VersionAsset> bare = nikon(QStringLiteral("bare.thjpg"));
    ASSERT_FALSE(bare.isNull());
    const AssetPtr<VersionThumbAsset> none = thumbOf(bare);
    ASSERT_EQ(waitFor(BaseAssetPtr(none.get())), 0);
    EXPECT_EQ(none->mode(), VersionThumbAsset::NoJpeg);
    EXPECT_TRUE(stackOf(*none.get()).isNull());

    // Bytes that are no JPEG: no size, NoJpeg.
    const AssetPtr<VersionAsset> corrupt = nikon(QStringLiteral("corrupt.thjpg"));
    ASSERT_FALSE(corrupt.isNull());
    giveBlob(corrupt, QByteArray("not a JPEG at all"));
    const AssetPtr<VersionThumbAsset> unreadable = thumbOf(corrupt);
    ASSERT_EQ(waitFor(BaseAssetPtr(unreadable.get())), 0);
    EXPECT_EQ(unreadable->mode(), VersionThumbAsset::NoJpeg);
}

// Hot needs all three: the hot flag, the command stack naming this version, and the file.
TEST_F(VersionThumbTest, TheHotRules)
{
    const AssetPtr<VersionAsset> v = nikon(QStringLiteral("hot.thjpg"));
    const AssetPtr<VersionAsset> other = nikon(QStringLiteral("other.thjpg"));
    ASSERT_FALSE(v.isNull());
    ASSERT_FALSE(other.isNull());
    const AssetPtr<VersionThumbAsset> thumb = thumbOf(v);
    struct Case {
        const char *what;
        bool flag;
        bool namedHot;
        int mode;
    };
    const Case cases[] = {
        {"flag and name", true, true, VersionThumbAsset::Hot},
        {"another version hot", true, false, VersionThumbAsset::Embedded},
        {"not confirmed", false, true, VersionThumbAsset::Embedded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HotVersion hot(c.namedHot ? v : other);
        v->invalidateThumb(c.flag ? VersionAsset::HotSettled : VersionAsset::HotLost);
        ASSERT_EQ(waitFor(BaseAssetPtr(thumb.get())), 0);
        EXPECT_EQ(thumb->mode(), c.mode);
        if (c.mode == VersionThumbAsset::Hot) {
            EXPECT_TRUE(stackOf(*thumb.get()).isNull());
        }
    }
    // The file gone: not hot.
    HotVersion hot(v);
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("hot.thjpg"))));
    v->imageMaster()->fileExistsHint(false);
    // The hint runs the master again, which finds the file gone.
    for (int i = 0; i < 1000 && v->imageMaster()->fileExists(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(v->imageMaster()->fileExists());
    v->invalidateThumb(VersionAsset::HotSettled);
    ASSERT_EQ(waitFor(BaseAssetPtr(thumb.get())), 0);
    EXPECT_NE(thumb->mode(), VersionThumbAsset::Hot);
}

// Whether an idle reset tells the requestors, for each state before it and each kind.
TEST_F(VersionThumbTest, TheResetNoticeTable)
{
    const AssetPtr<VersionAsset> v = nikon(QStringLiteral("notice.thjpg"));
    const AssetPtr<VersionAsset> blob = nikon(QStringLiteral("blob.thjpg"));
    ASSERT_FALSE(v.isNull());
    ASSERT_FALSE(blob.isNull());
    giveBlob(blob, madeJpeg(QSize(64, 48)));
    HotVersion hot(v);
    const VersionAsset::ThumbChangeType kinds[] = {VersionAsset::HotSettled, VersionAsset::HotLost,
                                                   VersionAsset::SettingsEdited, VersionAsset::VersionWritten};
    struct Row {
        const char *state;
        bool run;
        bool makeHot;
        bool cached;
        bool notices[4];
    };
    const Row rows[] = {
        {"not valid", false, false, false, {true, true, true, true}},
        {"valid, Embedded", true, false, false, {true, true, true, true}},
        {"valid, Hot", true, true, false, {false, false, true, false}},
        {"valid, Cached", true, false, true, {true, false, false, true}},
    };
    for (const Row &row : rows)
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << row.state << ", kind " << int(kinds[k]));
            AssetPtr<VersionThumbAsset> thumb(new VersionThumbAsset(row.cached ? blob : v));
            if (row.makeHot)
                thumb->reset(VersionAsset::HotSettled);
            if (row.run) {
                ASSERT_EQ(waitFor(BaseAssetPtr(thumb.get())), 0);
            }
            librarytest::AssetNotices notices;
            thumb->reset(kinds[k]);
            EXPECT_EQ(notices.changed(thumb.asset()), row.notices[k] ? 1 : 0);
            EXPECT_FALSE(thumb->valid());
            EXPECT_EQ(thumb->mode(), VersionThumbAsset::Unknown);
        }
}

// A reset while the run waits for its JPEG: no notice, the run starts over and chooses afresh;
// the hot flag it carried is taken away all the same.
TEST_F(VersionThumbTest, AResetDuringARunRequeues)
{
    const AssetPtr<VersionAsset> v = nikon(QStringLiteral("gate.thjpg"));
    ASSERT_FALSE(v.isNull());
    setThumbID(v, DbID(db(), 424242));
    VersionChildMakers::installed().thumbJpeg = [](const AssetPtr<VersionAsset> &version) -> Asset * {
        return new GateAsset(version);
    };
    GateAsset::s_entered = false;
    GateAsset::s_open = false;
    AssetPtr<VersionThumbAsset> thumb(new VersionThumbAsset(v));
    thumb->reset(VersionAsset::HotSettled);
    HotVersion hot(AssetPtr<VersionAsset>(nullptr));
    librarytest::AssetNotices notices;
    std::thread waiter([&] { EXPECT_EQ(waitFor(BaseAssetPtr(thumb.get())), 0); });
    {
        std::unique_lock<std::mutex> lock(GateAsset::s_mutex);
        ASSERT_TRUE(GateAsset::s_changed.wait_for(lock, std::chrono::seconds(10), [] { return GateAsset::s_entered; }));
    }
    EXPECT_TRUE(thumb->isActive());
    thumb->reset(VersionAsset::HotLost);
    {
        std::lock_guard<std::mutex> lock(GateAsset::s_mutex);
        GateAsset::s_open = true;
    }
    GateAsset::s_changed.notify_all();
    waiter.join();
    EXPECT_EQ(notices.changed(thumb.asset()), 0);
    EXPECT_TRUE(thumb->valid());
    // The gate failed: Cached fell to Embedded in the rerun.
    EXPECT_EQ(thumb->mode(), VersionThumbAsset::Embedded);
}

// The preview tries the cache file first, then the embedded preview, then nothing; an idle
// reset keeps Embedded and does not look at the cache file again. A raw's embedded preview.
TEST_F(VersionThumbTest, ThePreviewChain)
{
    const AssetPtr<VersionAsset> v = versionOf(QStringLiteral("preview.cr2"),
                                               lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2"));
    ASSERT_FALSE(v.isNull());
    const DbID folderRow = containerRow(folderNode()->id());
    place(v, folderRow);
    const AssetPtr<VersionPreviewAsset> preview(v->preview());
    ASSERT_EQ(waitFor(BaseAssetPtr(preview.get())), 0);
    EXPECT_EQ(preview->mode(), VersionPreviewAsset::Embedded);
    const AssetPtr<TileStack> embedded = preview->tileStack();
    ASSERT_FALSE(embedded.isNull());
    EXPECT_EQ(embedded->colorSpace(), 1);
    EXPECT_EQ(embedded->size(), QSize(1728, 1152)) << "the 30D's preview, as exiftool reads it";
    // A stand-in is decoded no larger than it is shown: 1/2 still covers 600 x 400, 1/4 200 x 150.
    EXPECT_EQ(preview->tileStack(QSize(600, 400))->size(), QSize(864, 576));
    EXPECT_EQ(preview->tileStack(QSize(200, 150))->size(), QSize(432, 288));
    EXPECT_EQ(preview->tileStack(QSize(3000, 2000))->size(), QSize(1728, 1152));

    // A cache file appears; the idle reset keeps asking the embedded preview.
    ASSERT_NO_FATAL_FAILURE(writeCachedPreview(v));
    preview->reset();
    ASSERT_EQ(waitFor(BaseAssetPtr(preview.get())), 0);
    EXPECT_EQ(preview->mode(), VersionPreviewAsset::Embedded);

    // A new preview asset finds the cache file, in working space 0.
    AssetPtr<VersionPreviewAsset> fresh(new VersionPreviewAsset(v));
    ASSERT_EQ(waitFor(BaseAssetPtr(fresh.get())), 0);
    EXPECT_EQ(fresh->mode(), VersionPreviewAsset::Cached);
    const AssetPtr<TileStack> cached = fresh->tileStack();
    ASSERT_FALSE(cached.isNull());
    EXPECT_EQ(cached->colorSpace(), 0);
    EXPECT_EQ(cached->size(), QSize(300, 200));
}

// A file that is a JPEG has no preview apart from itself, which would decode the same file at the
// same scale as the version's first frame: without a cache file the chain ends in NoJpeg without
// reading the file for it, and a cache file still stands in.
TEST_F(VersionThumbTest, AJpegFileIsNoPreviewOfItself)
{
    const AssetPtr<VersionAsset> v = nikon(QStringLiteral("itself.thjpg"));
    ASSERT_FALSE(v.isNull());
    const DbID folderRow = containerRow(folderNode()->id());
    place(v, folderRow);
    librarytest::CountingJpegReader::resetCounts();
    const AssetPtr<VersionPreviewAsset> preview(v->preview());
    ASSERT_EQ(waitFor(BaseAssetPtr(preview.get())), 0);
    EXPECT_EQ(preview->mode(), VersionPreviewAsset::NoJpeg);
    EXPECT_TRUE(preview->tileStack(QSize(600, 400)).isNull());
    EXPECT_EQ(librarytest::CountingJpegReader::s_previewAsks.load(), 0);

    ASSERT_NO_FATAL_FAILURE(writeCachedPreview(v));
    AssetPtr<VersionPreviewAsset> fresh(new VersionPreviewAsset(v));
    ASSERT_EQ(waitFor(BaseAssetPtr(fresh.get())), 0);
    EXPECT_EQ(fresh->mode(), VersionPreviewAsset::Cached);
    const AssetPtr<TileStack> cached = fresh->tileStack(QSize(300, 200));
    ASSERT_FALSE(cached.isNull());
    EXPECT_EQ(cached->size(), QSize(300, 200));
}

// A camera JPEG's large thumbnail (named by the file's Multi-Picture index) is its embedded
// preview: it stands in, in sRGB, decoded at the size it is shown; one not of the picture's shape
// stands in for nothing, and the chain ends in NoJpeg as for a file without one. The thumbnail's
// bytes come from the master's read of the file when that is under way or done (no read of its
// own), else from a read of the thumbnail alone.
TEST_F(VersionThumbTest, ACameraJpegsLargeThumbnailIsItsPreview)
{
    struct Case
    {
        const char *what;
        QSize thumbnail;
        bool fileReadFirst;
        bool standsIn;
    };
    const Case cases[] = {
        {"sound, the file not read", QSize(150, 100), false, true},
        {"sound, the file read already", QSize(150, 100), true, true},
        {"of another shape", QSize(150, 150), false, false},
    };
    const DbID folderRow = containerRow(folderNode()->id());
    int copies = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lumoratest::MultiPictureFile file;
        file.thumbSize = c.thumbnail;
        file.make();
        const QString name = QStringLiteral("camera%1.thjpg").arg(++copies);
        QFile out(pathOf(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file.bytes) == file.bytes.size() && out.flush());
        out.close();
        const AssetPtr<VersionAsset> v = versionOf(name);
        ASSERT_FALSE(v.isNull());
        place(v, folderRow);
        const AssetPtr<ImageMasterAsset> master = v->imageMaster();
        ASSERT_FALSE(master.isNull());
        BaseAssetPtr fileBytes;
        if (c.fileReadFirst) {
            fileBytes = master->rawDataAsset();
            ASSERT_EQ(waitFor(fileBytes), 0);
        }
        librarytest::CountingJpegReader::resetCounts();
        const AssetPtr<VersionPreviewAsset> preview(v->preview());
        ASSERT_EQ(waitFor(BaseAssetPtr(preview.get())), 0);
        if (!c.standsIn) {
            EXPECT_EQ(preview->mode(), VersionPreviewAsset::NoJpeg);
            EXPECT_TRUE(preview->tileStack(QSize(150, 100)).isNull());
            EXPECT_EQ(librarytest::CountingJpegReader::s_previewAsks.load(), 0) << "nothing read for a stand-in";
            continue;
        }
        EXPECT_EQ(preview->mode(), VersionPreviewAsset::Embedded);
        const AssetPtr<TileStack> whole = preview->tileStack(QSize(150, 100));
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(whole->size(), QSize(150, 100));
        EXPECT_EQ(whole->colorSpace(), 1);
        // libjpeg's 1/2 scale of 150 x 100 still covers 60 x 40.
        EXPECT_EQ(preview->tileStack(QSize(60, 40))->size(), QSize(75, 50));
        const AssetPtr<OriginalPreviewAsset> embedded(master->originalPreviewAsset());
        ASSERT_EQ(waitFor(BaseAssetPtr(embedded.get())), 0);
        EXPECT_TRUE(bytesOf(*embedded.get()) == file.bytes.mid(file.thumbnail, file.thumbLength));
        EXPECT_EQ(librarytest::CountingJpegReader::s_previewAsks.load(), c.fileReadFirst ? 0 : 1);
    }
}
