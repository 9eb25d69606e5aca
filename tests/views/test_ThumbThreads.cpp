// Thumbnails requested from many threads while the GUI thread moves the hot version, changes
// settings and has the cache rewritten: every request ends with a picture and nothing races
// (run under ThreadSanitizer by scripts/sanitize.sh tsan).

#include "ThumbTestSupport.h"

#include "JpegRenderer.h"
#include "ThumbQImageAsset.h"

#include <gtest/gtest.h>

#include <thread>

using namespace thumbtest;

TEST_F(ThumbTest, TwoHundredThumbnailsWhileTheGuiThreadResets)
{
    VersionChildMakers::installed().jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
        return new JpegRenderer(stack);
    };
    constexpr int kVersions = 8;
    constexpr int kThumbnails = 200;
    std::vector<AssetPtr<VersionAsset>> versions;
    for (int k = 0; k < kVersions; ++k) {
        versions.push_back(versionOf(QStringLiteral("v%1.thjpg").arg(k), corpus("Canon_PowerShot_G2_IMG_0308.JPG")));
        ASSERT_FALSE(versions.back().isNull());
        if (k % 2)
            giveBlob(versions.back(), madeJpeg(QSize(120, 90)));
    }
    std::vector<AssetPtr<ThumbQImageAsset>> thumbnails;
    for (int k = 0; k < kThumbnails; ++k)
        thumbnails.emplace_back(new ThumbQImageAsset(versions[std::size_t(k % kVersions)]));

    std::atomic<bool> done{false};
    std::vector<int> errors(kThumbnails, -1);
    std::vector<std::thread> requesters;
    for (int t = 0; t < 4; ++t)
        requesters.emplace_back([&, t] {
            for (int k = t; k < kThumbnails; k += 4) {
                AutoUser user;
                errors[std::size_t(k)] = thumbnails[std::size_t(k)]->waitBlock(user);
            }
        });
    std::thread finished([&] {
        for (std::thread &requester : requesters)
            requester.join();
        done = true;
    });
    // The GUI thread's part: hot changes, settings changes, cache writes, preview resets.
    int round = 0;
    while (!done.load()) {
        const AssetPtr<VersionAsset> &v = versions[std::size_t(round % kVersions)];
        {
            HotVersion hot(v);
            v->invalidateThumb(VersionAsset::HotSettled);
            v->invalidateThumb(VersionAsset::SettingsEdited);
            v->invalidateThumb(VersionAsset::HotLost);
        }
        versions[std::size_t((round + 3) % kVersions)]->invalidateThumb(VersionAsset::VersionWritten);
        if (const BaseAssetPtr preview = v->preview(); !preview.isNull())
            static_cast<VersionPreviewAsset *>(preview.asset())->reset();
        ++round;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    finished.join();
    int failed = 0;
    for (int k = 0; k < kThumbnails; ++k) {
        failed += errors[std::size_t(k)] != 0;
        EXPECT_TRUE(thumbnails[std::size_t(k)]->valid()) << k;
    }
    EXPECT_EQ(failed, 0);
    std::cout << "[ figures  ] " << round << " rounds of resets while the thumbnails ran\n";
}
