// The slide renderer painting offscreen into an image, in a pinned DejaVu font: the background,
// the frame ring, the guides (and none in full screen), the slide without its outermost pixels,
// the title five pixels in, the metadata colons in one column for each alignment, and the title
// directly above a block it shares a spot with.

#include "SlideshowTestSupport.h"

#include "Screenshot.h"
#include "SlideshowGeometry.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <cstdio>

namespace {

using namespace slideshowtest;

const QColor kBackground(40, 40, 40);
const QColor kFrame(20, 60, 200);
const QColor kTitle(30, 230, 250);
const QColor kExif(240, 240, 20);

bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The ink of one colour: its bounding box.
QRect inkOf(const QImage &image, QColor colour, QRect within = {})
{
    const QRect area = within.isNull() ? image.rect() : within;
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), colour, 40))
                box |= QRect(x, y, 1, 1);
    return box;
}

class RendererTest : public SlideshowTest
{
protected:
    void SetUp() override
    {
        SlideshowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (QFontInfo(QFont(QStringLiteral("DejaVu Sans Mono"))).family() != QStringLiteral("DejaVu Sans Mono"))
            GTEST_SKIP() << "the DejaVu fonts are not installed (fonts-dejavu-core)";
    }

    // The controller on a version of a plain image larger than the view (the slide is shrunk), with the page colours above, the title
    // and the block in a monospaced font, at the view's size.
    CSlideshowController &showOf(QSize view)
    {
        makeVersions(1, QSize(600, 400));
        CSlideshowController &show = controller(view);
        CSlideshowSettings &settings = *show.settings();
        settings.setBackgroundColor(kBackground);
        settings.setFrameColor(kFrame);
        settings.setTitleColor(kTitle);
        settings.setExifColor(kExif);
        settings.setTitleFont(QFont(QStringLiteral("DejaVu Sans Mono"), 16));
        // Whole-pixel advances, so that equal columns of letters are equal columns of pixels.
        QFont exif(QStringLiteral("DejaVu Sans Mono"));
        exif.setPixelSize(15);
        exif.setHintingPreference(QFont::PreferFullHinting);
        settings.setExifFont(exif);
        show.setVersionList(m_versions);
        return show;
    }
    QImage paint(CSlideshowController &show)
    {
        QImage image(show.activeView()->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        show.imageRenderer()->paint(painter, image.rect());
        painter.end();
        return image;
    }
    // The right edge of the colon of each metadata line: in each line's band of ink, the last ink
    // before the first gap wider than a character and a half (the separator's two spaces).
    static QList<int> colonEdges(const QImage &image, const QRect &block, int lineSpacing, int advance, int lines)
    {
        QList<int> edges;
        for (int i = 0; i < lines; ++i) {
            const QRect band(block.left(), block.top() + i * lineSpacing, block.width(), lineSpacing);
            int last = -1, gap = 0, edge = -1;
            for (int x = band.left(); x <= band.right() && edge < 0; ++x) {
                bool ink = false;
                for (int y = band.top(); y <= band.bottom() && !ink; ++y)
                    ink = near(image.pixelColor(x, y), kExif, 60);
                if (ink) {
                    if (last >= 0 && gap > advance * 3 / 2)
                        edge = last;
                    last = x;
                    gap = 0;
                } else if (last >= 0) {
                    ++gap;
                }
            }
            edges << (edge >= 0 ? edge : last);
        }
        return edges;
    }
};

TEST_F(RendererTest, BackgroundFrameGuidesAndTheSlideWithoutItsOutermostPixels)
{
    CSlideshowController &show = showOf(QSize(400, 300));
    show.settings()->setTitleVisible(false);
    show.settings()->setExifVisible(false);
    const QImage image = paint(show);
    const QRect frame = show.frameRect();
    const QRect area = show.imageViewRect();
    ASSERT_FALSE(area.isEmpty());
    const QColor guide = kBackground.lighter(150);
    EXPECT_TRUE(near(image.pixelColor(20, 20), kBackground));
    // The guides run across the whole view, 50 pixels in from each edge.
    for (QPoint at : {QPoint(50, 10), QPoint(10, 50), QPoint(350, 290), QPoint(390, 250)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        EXPECT_TRUE(near(image.pixelColor(at), guide, 2));
    }
    // The frame shows as a ring around the slide.
    EXPECT_TRUE(near(image.pixelColor(frame.left() + 3, frame.center().y()), kFrame));
    EXPECT_TRUE(near(image.pixelColor(frame.center().x(), frame.bottom() - 3), kFrame));
    const QColor slide = colourOf(0);
    EXPECT_TRUE(near(image.pixelColor(area.center()), slide, 20));
    EXPECT_TRUE(near(image.pixelColor(area.topLeft() + QPoint(1, 1)), slide, 20));
    EXPECT_TRUE(near(image.pixelColor(area.bottomRight() - QPoint(1, 1)), slide, 20));
    // The outermost row and column on every side are left as the frame.
    for (QPoint at : {area.topLeft(), area.bottomRight(), QPoint(area.center().x(), area.top()), QPoint(area.left(), area.center().y())}) {
        SCOPED_TRACE(testing::Message() << "edge " << at.x() << "," << at.y());
        EXPECT_TRUE(near(image.pixelColor(at), kFrame));
    }
}

TEST_F(RendererTest, FullScreenDrawsNoGuides)
{
    CSlideshowController &show = showOf(QSize(400, 300));
    show.settings()->setTitleVisible(false);
    show.settings()->setExifVisible(false);
    show.setFullScreen(true);
    show.fullScreenView()->resize(640, 480);
    show.viewResized();
    const QImage image = paint(show);
    EXPECT_TRUE(near(image.pixelColor(50, 10), kBackground, 2));
    EXPECT_TRUE(near(image.pixelColor(10, 50), kBackground, 2));
    show.setFullScreen(false);
}

TEST_F(RendererTest, TheTitleStartsFivePixelsInFromTheViewsCorner)
{
    CSlideshowController &show = showOf(QSize(400, 300));
    show.settings()->setExifVisible(false);
    show.settings()->setTitle(QStringLiteral("██"));
    const QImage image = paint(show);
    const QRect ink = inkOf(image, kTitle);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left(), 5, 1);
    EXPECT_NEAR(ink.top(), 5, 2);
}

TEST_F(RendererTest, MetadataColonsStandInOneColumnForEachAlignment)
{
    using S = CSlideshowSettings;
    for (const int position : {int(S::kBottomLeft), int(S::kBottomCenter), int(S::kBottomRight), int(S::kTopLeft)}) {
        SCOPED_TRACE(testing::Message() << "position " << position);
        m_view.reset();
        m_controller.reset();
        m_versions.clear();
        CSlideshowController &show = showOf(QSize(1000, 500));
        CSlideshowSettings &settings = *show.settings();
        settings.setTitleVisible(false);
        settings.setFrameVisible(false);
        settings.setExifInset(false);
        settings.setExifPosition(S::ePosition(position));
        // Names of 6, 8 and 13 letters ("Rating", "Filename", "Full Filename"), each with a value.
        librarytest::changeMainOptions(m_versions.first(), [](OptionList &options) {
            options.setInt(QStringLiteral("rating"), 0, 3);
        });
        settings.setExifProperties({QStringLiteral("rating"), QStringLiteral("filename"), QStringLiteral("fullfilename")});
        const QImage image = paint(show);
        const QRect block = inkOf(image, kExif);
        ASSERT_FALSE(block.isEmpty());
        const QFontMetrics metrics(QFont(settings.exifFont(), &image));
        const QList<int> edges =
                colonEdges(image, QRect(block.left(), block.top() - 2, block.width(), 3 * metrics.lineSpacing()),
                           metrics.lineSpacing(), metrics.horizontalAdvance(QLatin1Char('M')), 3);
        ASSERT_EQ(edges.size(), 3);
        EXPECT_EQ(edges[0], edges[1]);
        EXPECT_EQ(edges[1], edges[2]);
        // The block stands in its corner of the view, five pixels in.
        if (position & S::kLeft) {
            EXPECT_NEAR(block.left(), 5, 2);
        }
        if (position & S::kRight) {
            // The longest line ends five pixels in (its last letter's ink a little short of that);
            // a separator left unmeasured pushed it out by its two spaces.
            EXPECT_LE(block.right(), 1000 - 5);
            EXPECT_GE(block.right(), 1000 - 5 - 6);
        }
        if (position & S::kBottom) {
            EXPECT_NEAR(block.bottom(), 500 - 5, 4);
        }
    }
}

TEST_F(RendererTest, ATitleSharingTheBlocksSpotSitsDirectlyAboveIt)
{
    using S = CSlideshowSettings;
    CSlideshowController &show = showOf(QSize(600, 400));
    CSlideshowSettings &settings = *show.settings();
    settings.setTitle(QStringLiteral("Title"));
    settings.setTitlePosition(S::kBottomLeft);
    settings.setExifPosition(S::kBottomLeft);
    settings.setTitleInset(true);
    settings.setExifInset(true);
    settings.setExifProperties({QStringLiteral("filename"), QStringLiteral("TIFFTAG_ISO")});
    const QImage image = paint(show);
    const QRect title = inkOf(image, kTitle);
    const QRect block = inkOf(image, kExif);
    ASSERT_FALSE(title.isEmpty());
    ASSERT_FALSE(block.isEmpty());
    EXPECT_LT(title.bottom(), block.top()) << "above, not overlapping";
    const QFontMetrics metrics(QFont(settings.exifFont(), &image));
    EXPECT_LT(block.top() - title.bottom(), metrics.lineSpacing()) << "directly above";
    EXPECT_NEAR(title.left(), show.imageViewRect().left() + 5, 2);
}

// The block leaves out the fields a picture has no value for: over a plain JPEG without EXIF the
// shooting fields, wherever they stand in the list, leave the slide as the file name alone would;
// over a camera's JPEG they are all shown.
TEST_F(RendererTest, FieldsWithoutAValueAreLeftOut)
{
    using S = CSlideshowSettings;
    const QString iso = QStringLiteral("TIFFTAG_ISO"), shutter = QStringLiteral("TIFFTAG_EXPOSEURETIME"),
                  aperture = QStringLiteral("TIFFTAG_FNUMBER"), focal = QStringLiteral("TIFFTAG_FOCALLENGTH"),
                  name = QStringLiteral("filename");
    const struct
    {
        const char *name;
        const char *source; // under the test images; null: a plain JPEG without EXIF
        QStringList fields;
        bool likeTheNameAlone;
    } cases[] = {
            {"without EXIF, the name last", nullptr, {iso, shutter, aperture, focal, name}, true},
            {"without EXIF, the name between", nullptr, {iso, name, focal}, true},
            {"a camera's JPEG", "/jpeg/camera/Canon_EOS_RP__MG_0635.JPG", {iso, shutter, aperture, focal, name}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source && lumoratest::testImagesDir().isEmpty()) {
            std::printf("skipped \"%s\": no test images\n", c.name);
            continue;
        }
        m_view.reset();
        m_controller.reset();
        m_versions.clear();
        if (c.source)
            m_versions << versionOf(QStringLiteral("camera.jpg"), lumoratest::testImagesDir() + QLatin1String(c.source));
        else
            makeVersions(1, QSize(600, 400));
        ASSERT_FALSE(m_versions.first().isNull());
        CSlideshowController &show = controller(QSize(1000, 500));
        CSlideshowSettings &settings = *show.settings();
        settings.setExifColor(kExif);
        QFont exif(QStringLiteral("DejaVu Sans Mono"));
        exif.setPixelSize(15);
        settings.setExifFont(exif);
        settings.setTitleVisible(false);
        settings.setFrameVisible(false);
        settings.setExifInset(false);
        settings.setExifPosition(S::kBottomLeft);
        show.setVersionList(m_versions);
        settings.setExifProperties({name});
        const QImage nameAlone = paint(show);
        settings.setExifProperties(c.fields);
        const QImage image = paint(show);
        image.save(lumoratest::screenshotFolder() + QStringLiteral("/slideshow-fields-%1.png").arg(c.source ? "camera" : "plain"));
        EXPECT_EQ(image == nameAlone, c.likeTheNameAlone);
        if (!c.source) {
            // One line of ink, in its corner five pixels up.
            const QRect block = inkOf(image, kExif);
            ASSERT_FALSE(block.isEmpty());
            EXPECT_LT(block.height(), QFontMetrics(QFont(settings.exifFont(), &image)).lineSpacing());
            EXPECT_NEAR(block.bottom(), 500 - 5, 4);
        }
    }
}

} // namespace

namespace {

// A slide of a raw its reader refuses (the corpus's lossy DNG) shows the file's embedded preview,
// where it was an empty white slide.
TEST_F(RendererTest, ARefusedRawsSlideShowsItsPreview)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/ACR_lossy_Canon_EOS_6D.dng"), QStringLiteral("lossy.dng"));
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("lossy.dng"));
    ASSERT_FALSE(version.isNull());
    m_versions << version;
    CSlideshowController &show = controller(QSize(600, 400));
    show.settings()->setTitleVisible(false);
    show.settings()->setExifVisible(false);
    show.setVersionList(m_versions);
    const QImage image = paint(show);
    image.save(lumoratest::screenshotFolder() + QStringLiteral("/slideshow-refused-raw.png"));
    const QRect area = show.imageViewRect().adjusted(2, 2, -2, -2);
    ASSERT_FALSE(area.isEmpty());
    // The preview is a photograph: many colours, and no white or empty slide.
    QSet<QRgb> colours;
    int white = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            colours.insert(image.pixel(x, y));
            white += qGray(image.pixel(x, y)) > 250;
        }
    EXPECT_GT(colours.size(), 500);
    EXPECT_LT(white, area.width() * area.height() / 9 / 10);
}

} // namespace
