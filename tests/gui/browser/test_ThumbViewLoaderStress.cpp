// The thumbnail view over two folders of 200 versions of corpus camera JPEGs, while both of its
// bulk loaders, its side-file scanner and 200 thumbnail image tasks of the same versions run: the
// GUI thread scrolls, switches containers and deletes the view, and the images held back end after
// it is gone. Run it under the sanitizers (scripts/sanitize.sh tsan|asan).

#include "ThumbGridTestSupport.h"
#include "ThumbHeldJpegSupport.h"
#include "ThumbViewTestSupport.h"

#include "NContainerAsset.h"
#include "ThumbPathAsset.h"
#include "ThumbQImageAsset.h"
#include "ThumbDataAsset.h"
#include "ThumbView.h"

#include <QScrollBar>

#include <algorithm>
#include <atomic>

namespace {

using thumbitemtest::HeldJpegFactory;
using thumbitemtest::HeldJpegReader;

// The scanner's records, counted and dropped: the folders hold only the catalog's own files.
struct CountingWatcher : ThumbPathAsset::Watcher {
    QMap<HID, QString> knownHids() override
    {
        scans.fetch_add(1);
        return {};
    }
    void importItems(const QMap<quint64, FileWatcher::FolderFiles> &) override {}
    void addItems(const QMap<QString, FileWatcher::PathData> &) override {}
    void removeItem(const HID &) override {}
    std::atomic<int> scans{0};
};

class ThumbViewLoaderStress : public thumbitemtest::CorpusGridTest
{
protected:
    void TearDown() override
    {
        HeldJpegReader::letGo();
        ThumbPathAsset::setWatcherForTesting(nullptr);
        CorpusGridTest::TearDown();
    }
    HeldJpegFactory m_heldFactory;
    // The scanner's, for the whole test: a scan still due when the view goes runs after it (the
    // last restart may come just before), and one late enough would have met a watcher gone with
    // the test's body before TearDown put the file watcher back.
    CountingWatcher m_watcher;
};

} // namespace

TEST_F(ThumbViewLoaderStress, TheViewGoesWhileItsLoadersAndTwoHundredImagesRun)
{
    static const char *const cameras[] = {
        "Canon_EOS_RP__MG_0635.JPG", "Sony_A6400_DSC00007.JPG",     "Apple_iPhone_13_Pro_IMG_8568.JPG",
        "Nikon_D90_DSC_0011.JPG",    "Pentax_ist_DL_IMGP6668.JPG",  "Olympus_C-5050_PB180005.JPG",
        "Nikon_D3100_DSC_0008.JPG",  "Canon_Rebel_XT_350D__MG_9382.JPG",
    };
    constexpr int kVersions = 200;
    constexpr int kFirstFolder = 150;
    QList<AssetPtr<VersionAsset>> versions;
    for (int i = 0; i < kVersions; ++i) {
        const AssetPtr<VersionAsset> version =
            versionOf(QStringLiteral("IMG_%1.heldjpg").arg(i, 4, 10, QLatin1Char('0')), corpus(cameras[i % std::size(cameras)]));
        ASSERT_FALSE(version.isNull()) << i;
        versions.append(version);
    }
    const AssetPtr<ImageMasterAsset> first = versions.first()->imageMaster();
    ASSERT_EQ(waitFor(BaseAssetPtr(first.get())), 0);
    // Two folders over the files' own folder, so that the side-file scanner reads it for each.
    const DbID folders[] = {containerRow(first->pathID()), containerRow(first->pathID())};
    ASSERT_TRUE(folders[0].isValid() && folders[1].isValid());
    for (int i = 0; i < kVersions; ++i)
        place(versions[i], folders[i < kFirstFolder ? 0 : 1]);
    CountingWatcher &watcher = m_watcher;
    ThumbPathAsset::setWatcherForTesting(&watcher);
    const auto containerOf = [](const DbID &folder) {
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(folder);
        return container;
    };

    // The first thumbnail extraction from now on waits for the hold to be let go.
    HeldJpegReader::hold(1);

    auto view = std::make_unique<ThumbView>(nullptr, nullptr);
    view->setMode(ThumbView::Grid);
    view->resize(700, 500);
    view->show();
    view->setContainer(containerOf(folders[0]));
    ASSERT_TRUE(thumbviewtest::waitFor([&] { return view->positionCount() >= kFirstFolder; }));
    // One of the view's first images is held in its extraction.
    ASSERT_TRUE(thumbviewtest::waitFor([&] { return HeldJpegReader::s_held.load() == 1; }, 60000));

    // Scrolls, switches containers and back, resizes: a round of the GUI thread's changes.
    const auto change = [&](int round) {
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(round % 2 ? bar->maximum() : bar->maximum() / 3);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (round % 2 == 0) {
            view->setContainer(containerOf(folders[(round / 2) % 2 ? 0 : 1]));
            thumbviewtest::waitFor([&] { return view->positionCount() > 0; }, 5000);
        }
        view->resize(round % 2 ? 700 : 520, 500);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    for (int round = 0; round < 4; ++round)
        change(round);

    // 200 image tasks of the same versions beside the view's own, all scheduled at once, then
    // more changes while they run.
    AssetRequestor requestor;
    requestor.setBasePriority(ThumbView::kBasePriority);
    QList<AssetPtr<ThumbQImageAsset>> images;
    for (const AssetPtr<VersionAsset> &version : std::as_const(versions)) {
        images.append(AssetPtr<ThumbQImageAsset>(new ThumbQImageAsset(version)));
        requestor.addAsset(images.last(), 0);
        requestor.startAsset(images.last());
    }
    for (int round = 4; round < 6; ++round)
        change(round);
    // The scanner has read the folders.
    EXPECT_TRUE(thumbviewtest::waitFor([&] { return watcher.scans.load() > 0; }, 60000));

    const AssetPtr<ThumbThumbAsset> loader(view->thumbAsset());
    const AssetPtr<ThumbPathAsset> scanner = view->pathAsset();
    view.reset();
    const qsizetype unfinished = std::count_if(images.cbegin(), images.cend(),
                                               [](const AssetPtr<ThumbQImageAsset> &image) { return !image->valid(); });
    EXPECT_GT(unfinished, 0);

    // Let go: the held images end now, the view long gone, and so does every other.
    HeldJpegReader::letGo();
    EXPECT_TRUE(thumbviewtest::waitFor([&] {
        return std::all_of(images.cbegin(), images.cend(), [](const AssetPtr<ThumbQImageAsset> &image) { return image->valid(); });
    }, 120000));
    EXPECT_TRUE(thumbviewtest::waitFor([&] { return loader->pendingHids().isEmpty() && loader->valid(); }, 60000));
    // Nothing restarts the scanner once the view is gone: its last run ends, and no worker
    // touches the watcher afterwards.
    EXPECT_TRUE(thumbviewtest::waitFor([&] { return !scanner->isActive(); }, 60000));
    int pictures = 0;
    for (const AssetPtr<ThumbQImageAsset> &image : std::as_const(images)) {
        requestor.removeAsset(image);
        pictures += image->image().isNull() ? 0 : 1;
    }
    EXPECT_EQ(pictures, kVersions);
}
