// The view image under load: pans, zooms, turns, settings updates and version changes on the GUI
// thread while the workers run tiles and frames; and the view of a corpus JPEG against djpeg.

#include "ViewImageTestSupport.h"


#include <QRandomGenerator>

namespace {

using namespace viewtest;

using ViewImageLoad = ViewImageTest;

} // namespace

// The loop asks for a frame at each of 60 steps and then may disturb it before the workers are
// done. What it proves is that no such sequence stops a last, blocking request from ending
// complete and without error.
TEST_F(ViewImageLoad, PansZoomsAndVersionChanges)
{
    const AssetPtr<VersionAsset> other = syntheticVersion(QStringLiteral("shot.tif"));
    ASSERT_FALSE(other.isNull());
    auto *image = new ViewImage;
    image->setAltImage(previewStack());
    image->setVersion(m_version);
    // The fixed seed repeats the same rectangles, zooms and turns on each run; how they interleave
    // with the workers still varies.
    QRandomGenerator random(58);
    const double zooms[] = {0.1, 0.3, 0.5, 1.0, 2.0};
    int painted = 0;
    QObject::connect(image, &ViewImage::betterFrameAvailable, [&painted] { ++painted; });
    for (int i = 0; i < 60; ++i) {
        const double zoom = zooms[random.bounded(5)];
        // The origin may be as far out as the picture's full scaled size, so the rectangle can lie
        // partly or wholly beyond the picture. The + 1 keeps the argument of bounded() above zero.
        const QRect rect(random.bounded(int(kFullWidth * zoom) + 1), random.bounded(int(kFullHeight * zoom) + 1),
                         100 + random.bounded(600), 100 + random.bounded(400));
        image->prepareFrame(rect, zoom, false);
        // The moduli are different primes, so the disturbances drift against each other and
        // sometimes meet: step 38 both turns the view and updates the settings.
        if (i % 7 == 3)
            image->setOrientation(random.bounded(4));
        if (i % 11 == 5)
            image->settingsUpdated();
        // Steps 9 and 35 switch to the other version, 22 and 48 switch back, so the closing frame
        // shows m_version.
        if (i % 13 == 9)
            image->setVersion(i % 2 ? other : m_version);
        if (i % 17 == 2)
            image->setAnimationMode(i % 34 == 2);
        // Runs the event loop for 0 to 4 ms, so the next request often comes while tiles of the
        // last one are still in work.
        QTest::qWait(random.bounded(5));
    }
    image->setAnimationMode(false);
    const AssetPtr<ViewFrame> last = image->blockOnFrame(QRect(0, 0, 400, 300), 0.5, false);
    EXPECT_EQ(last->waitList()->error(), 0);
    EXPECT_TRUE(last->valid());
    deleteImage(image);
}

// At 1:1 the view tiles of a corpus JPEG, through the JPEG source and mip steps, show djpeg's
// decode pixel for pixel; at 0.3 the frame comes from mip 1 and completes.
TEST_F(ViewImageLoad, ACorpusJpeg)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString file = librarytest::corpusJpeg();
    const rendertest::RgbImage reference = rendertest::djpegDecode(file);
    ASSERT_EQ(reference.width, 720);
    JpegPipe &jpeg = newJpegPipe(file, QSize(reference.width, reference.height));
    auto *version = static_cast<SyntheticVersion *>(m_version.get());
    // The stacks are replaced before setVersion() hands the version to the image.
    for (int mip = 0; mip < 4; ++mip)
        version->stacks[size_t(mip)] = jpeg.stack(mip);
    auto *image = new ViewImage;
    image->setVersion(m_version);
    ASSERT_FALSE(image->previewOnly());
    image->setCost(1000);
    const AssetPtr<ViewFrame> frame = image->blockOnFrame(QRect(0, 0, 720, 480), 1.0, false);
    ASSERT_EQ(frame->waitList()->error(), 0);
    EXPECT_EQ(frame->tileList()->info().m_size, QSize(720, 480));
    // 720 x 480 in tiles of 256 gives 3 columns and 2 rows.
    ASSERT_EQ(frame->tiles().size(), 6);
    int mismatches = 0;
    for (ViewTile *tile : frame->tiles()) {
        const QPoint at = tile->position();
        // Edge tiles are only partly picture: the last column starts at 512 and has 208 picture
        // columns, the lower row starts at 256 and has 224 rows.
        for (int y = 0; y < 256 && at.y() + y < 480; ++y)
            for (int x = 0; x < 256 && at.x() + x < 720; ++x) {
                const QRgb got = tile->image().pixel(x, y);
                const int px = at.x() + x, py = at.y() + y;
                if (qRed(got) != reference.at(px, py, 0) || qGreen(got) != reference.at(px, py, 1) ||
                    qBlue(got) != reference.at(px, py, 2)) {
                    // Details are given for the first three mismatches only; the count goes on for
                    // the total below.
                    if (++mismatches < 4)
                        ADD_FAILURE() << "pixel " << px << "," << py;
                }
            }
    }
    EXPECT_EQ(mismatches, 0);
    // 0.3 lies between 1/2 and 1/4, so mip 1 is the smallest step that needs no enlarging; 720 x
    // 480 becomes 216 x 144.
    const AssetPtr<ViewFrame> small = image->blockOnFrame(QRect(0, 0, 216, 144), 0.3, false);
    EXPECT_EQ(small->waitList()->error(), 0);
    EXPECT_EQ(small->tileList()->spec().m_mip, 1);
    EXPECT_EQ(small->tileList()->info().m_size, QSize(216, 144));
    deleteImage(image);
}
