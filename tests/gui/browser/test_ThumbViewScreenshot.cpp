// The thumbnail view over a folder of corpus camera JPEGs, its data and pictures brought by its
// own bulk loaders, as a screenshot.

#include "ThumbGridTestSupport.h"
#include "ThumbViewTestSupport.h"

#include "NContainerAsset.h"
#include "Screenshot.h"
#include "ThumbView.h"

#include <QScrollBar>

using ThumbViewScreenshot = thumbitemtest::CorpusGridTest;

// The catalog rows are written before the view exists, so its loaders find the ratings, labels and
// the open stack on their first read. The checks after the wait are EXPECTs, so a thumbnail that
// came too late fails the test but a screenshot is still taken.
TEST_F(ThumbViewScreenshot, AGridOfCorpusThumbnailsWithAnOpenStack)
{
    static const char *const files[] = {
        "Canon_EOS_RP__MG_0635.JPG",         "Sony_A6400_DSC00007.JPG",      "Apple_iPhone_13_Pro_IMG_8568.JPG",
        "Nikon_D90_DSC_0011.JPG",            "Canon_EOS5D-MIII__K6A7946.JPG", "Pentax_ist_DL_IMGP6668.JPG",
        "Nikon_D3100_DSC_0008.JPG",          "Olympus_C-5050_PB180005.JPG",  "Canon_Rebel_XT_350D__MG_9382.JPG",
        "Panasonic_DS_CAMERA_DCIM_100_PANA_P1000240.JPG",
    };
    // Forty versions over ten files: i % 10 picks the file, so each picture shows up four times.
    constexpr int kCount = 40;
    constexpr int kStacked = 3;
    QList<AssetPtr<VersionAsset>> versions;
    for (int i = 0; i < kCount; ++i) {
        const AssetPtr<VersionAsset> version =
            versionOf(QStringLiteral("IMG_%1.JPG").arg(1000 + i), corpus(files[i % std::size(files)]));
        ASSERT_FALSE(version.isNull()) << i;
        versions.append(version);
    }
    // The path ID is read from the image master, so the master has to be loaded before the folder
    // row can be made from it.
    const AssetPtr<ImageMasterAsset> first = versions.first()->imageMaster();
    ASSERT_EQ(waitFor(BaseAssetPtr(first.get())), 0);
    const DbID folder = containerRow(first->pathID());
    ASSERT_TRUE(folder.isValid());
    // An open stack of the first three, sorted among the others.
    const quint64 stack = folder.id() + 1000;
    // The stack's number is the ContainerInfo id and also the hid and childID of its Container
    // row. That row's id is the folder, which hangs the stack in it, and open = 1 shows its
    // versions.
    sql("base", QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, "
                               "reference, viewed) VALUES (%1, 0, 1, 0, %2, 0, NULL, 0, 0);\n"
                               "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, "
                               "remove) VALUES (%1, %2, %1, 1, 's', 4, 0, 1, 0);")
                    .arg(stack)
                    .arg(folder.id()));
    QString settings;
    for (int i = 0; i < kCount; ++i) {
        place(versions[i], i < kStacked ? DbID(db(), stack) : folder);
        const quint64 settingID = versions[i]->vti().getSettingsID().id();
        // For i = 10 this gives rating 4, label 4, tag 1 and hasSettings 0. For i = 6 the label is
        // 0, since 6 % 7 is not below 6.
        settings += QStringLiteral("INSERT OR REPLACE INTO NewSettings (settingsID, layer, name, value, remove) VALUES "
                                   "(%1, 0, 'rating', '%2', 0), (%1, 0, 'label', '%3', 0), (%1, 0, 'tag', '%4', 0), "
                                   "(%1, 0, 'hasSettings', '%5', 0), (%1, 0, 'autorotate', '0', 0);\n")
                        .arg(settingID)
                        .arg(i % 6)
                        .arg(i % 7 < 6 ? i % 6 : 0)
                        .arg(i % 5 == 0 ? 1 : 0)
                        .arg(i % 4 == 0 ? 1 : 0);
    }
    sql("settings", settings);

    ThumbView view(nullptr, nullptr);
    view.setMode(ThumbView::Grid);
    view.resize(1100, 900);
    view.show();
    AssetPtr<NContainerAsset> container(new NContainerAsset);
    container->initialize(folder);
    view.setContainer(container);
    ASSERT_TRUE(thumbviewtest::waitFor([&] { return view.positionCount() >= kCount; }));
    // Every thumbnail on screen gets its data and its picture from the loaders.
    const bool loaded = thumbviewtest::waitFor([&] {
        // With no items the loop below would find nothing to object to and end the wait at once.
        // While the time line runs, the layout is still moving.
        if (view.timeLine().state() == QTimeLine::Running || view.items().isEmpty())
            return false;
        for (ThumbItem *item : view.items()) {
            // Only visible items count. Each needs its settings, a thumbnail, and no picture still
            // waiting to be shown.
            if (view.hidVisible(item->hid()) && (!item->hasSettings() || !item->pendingImage().isNull() || !item->hasThumb()))
                return false;
        }
        return true;
    }, 60000);
    EXPECT_TRUE(loaded);
    int rated = 0;
    for (ThumbItem *item : view.items())
        rated += item->rating() > 0 ? 1 : 0;
    // Only every sixth version has rating 0, so a rated item shows that the loader's data arrived.
    EXPECT_GT(rated, 0);
    EXPECT_FALSE(view.stackItems().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(lumoratest::saveScreenshot(&view, QStringLiteral("thumb_view_corpus_grid")).isEmpty());
}
