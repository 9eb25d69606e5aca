// Versions of one master shown side by side: their view images draw from one stack, so the file
// is decoded once; a version whose settings change goes back to a stack of its own and alone
// renders again; the shared stack goes with the views; and which settings count as rendering
// alike.

#include "ViewImageTestSupport.h"

#include "AnonAllocator.h"
#include "JpegRenderer.h"
#include "OptionIds.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TileStack.h"

#include <QThread>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

namespace {

using namespace viewtest;

// The program's renderer of a JPEG file's stack, counting the passes that open the file's stream.
class CountingJpegRenderer : public JpegRenderer
{
public:
    explicit CountingJpegRenderer(const AssetPtr<TileStack> &stack) : JpegRenderer(stack), m_version(stack->version().asset()) {}

    static std::atomic<int> s_opened;
    // The passes opened for each version's stacks.
    static std::mutex s_mutex;
    static std::map<const void *, int> s_openedFor;
    static int openedFor(const AssetPtr<VersionAsset> &version)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        const auto found = s_openedFor.find(version.get());
        return found == s_openedFor.end() ? 0 : found->second;
    }
    static void reset()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_opened = 0;
        s_openedFor.clear();
    }

protected:
    int openSource(SourceFormat &format) override
    {
        s_opened.fetch_add(1);
        std::lock_guard<std::mutex> lock(s_mutex);
        s_openedFor[m_version] += 1;
        return JpegRenderer::openSource(format);
    }

private:
    const void *m_version;
};

std::atomic<int> CountingJpegRenderer::s_opened{0};
std::mutex CountingJpegRenderer::s_mutex;
std::map<const void *, int> CountingJpegRenderer::s_openedFor;

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

class ViewImageSharingTest : public librarytest::VersionMakingTest
{
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    // A grey whose linear value doubled stays well inside the range: sRGB 90 is 0.102 linear.
    static constexpr int kGrey = 90;

    void SetUp() override
    {
        VersionMakingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_savedMakers = librarytest::installStandInWriters();
        VersionChildMakers::installed().jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
            return new CountingJpegRenderer(stack);
        };
        pipetest::fillStackCache();
        pipetest::ensureWorkers();
        AssetHub::instance();
        m_first = madeVersion(QStringLiteral("shot.jpg"), QSize(kWidth, kHeight), QColor(kGrey, kGrey, kGrey));
        ASSERT_FALSE(m_first.isNull());
        ASSERT_EQ(waitFor(BaseAssetPtr(m_first.get())), 0);
        m_second = siblingOf(m_first);
        ASSERT_FALSE(m_second.isNull());
        CountingJpegRenderer::reset();
    }
    void TearDown() override
    {
        m_first.clear();
        m_second.clear();
        VersionChildMakers::installed() = m_savedMakers;
        VersionMakingTest::TearDown();
    }

    // Another version of the version's master, with default settings, as a new version is made.
    AssetPtr<VersionAsset> siblingOf(const AssetPtr<VersionAsset> &version)
    {
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = version->imageMaster()->createVersion(settings, DbID());
        const AssetPtr<VersionAsset> made(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
        if (made.isNull() || waitFor(BaseAssetPtr(made.get())) != 0)
            return {};
        return made;
    }

    // A view image of the version with its settings loaded, asking for full quality at once.
    static ViewImage *shown(const AssetPtr<VersionAsset> &version)
    {
        EXPECT_EQ(waitFor(BaseAssetPtr(version->settingsAsset().get())), 0);
        auto *image = new ViewImage;
        image->setVersion(version);
        image->setCost(1000);
        image->forceHighQuality();
        return image;
    }

    // The whole picture at 1:1, waited for.
    static AssetPtr<ViewFrame> wholeFrame(ViewImage &image)
    {
        const AssetPtr<ViewFrame> frame = image.blockOnFrame(QRect(0, 0, kWidth, kHeight), 1.0, false);
        EXPECT_EQ(frame->waitList()->error(), 0);
        EXPECT_EQ(frame->tileList()->spec().m_mip, 0);
        return frame;
    }

    // The frame's pixel at the centre of the picture.
    static QRgb centre(const AssetPtr<ViewFrame> &frame)
    {
        const QPoint at(kWidth / 2, kHeight / 2);
        for (ViewTile *tile : frame->tiles())
            if (QRect(tile->position(), QSize(ViewTileList::kTileSize, ViewTileList::kTileSize)).contains(at))
                return tile->image().pixel(at - tile->position());
        ADD_FAILURE() << "no tile holds the centre";
        return 0;
    }

    static AssetPtr<TileStack> sourceOf(const AssetPtr<ViewFrame> &frame) { return frame->tileList()->info().m_source; }

    // Waits until the version has taken its pending change into its stacks.
    static void waitUntilApplied(const AssetPtr<VersionAsset> &version)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !version->readyWaitActive(); }, 20000)) << "the change was not applied";
    }

    VersionChildMakers m_savedMakers;
    AssetPtr<VersionAsset> m_first;
    AssetPtr<VersionAsset> m_second;
};

} // namespace

// Two versions of one master with the same settings, shown together: one decode of the file feeds
// both pictures, which are the same.
TEST_F(ViewImageSharingTest, TwoVersionsOfOneMasterShownTogetherDecodeTheFileOnce)
{
    ViewImage *first = shown(m_first);
    ViewImage *second = shown(m_second);
    const AssetPtr<ViewFrame> firstFrame = wholeFrame(*first);
    const AssetPtr<ViewFrame> secondFrame = wholeFrame(*second);
    EXPECT_EQ(CountingJpegRenderer::s_opened.load(), 1) << "the file was decoded once per version";
    EXPECT_EQ(CountingJpegRenderer::openedFor(m_second), 0);
    EXPECT_EQ(sourceOf(secondFrame), sourceOf(firstFrame));
    EXPECT_EQ(sourceOf(firstFrame)->version().asset(), m_first.get()) << "the first shown draws from its own stack";
    EXPECT_EQ(centre(secondFrame), centre(firstFrame));
    // The JPEG's grey comes through the view within the rounding of its 8-bit steps.
    EXPECT_NEAR(qGreen(centre(firstFrame)), kGrey, 2);
    deleteViewImage(second);
    deleteViewImage(first);
}

// A change of the second version's exposure: that version alone renders again, from a stack of its
// own, and its picture is the first one's at +1 EV (linear values doubled), while the first
// version's frame stands as it was, decoded once.
TEST_F(ViewImageSharingTest, AChangeOfOneVersionRendersThatVersionAloneAgain)
{
    ViewImage *first = shown(m_first);
    ViewImage *second = shown(m_second);
    const AssetPtr<ViewFrame> firstFrame = wholeFrame(*first);
    const QRgb before = centre(firstFrame);
    ASSERT_EQ(sourceOf(wholeFrame(*second)), sourceOf(firstFrame));
    ASSERT_EQ(CountingJpegRenderer::s_opened.load(), 1);

    librarytest::changeMainOptions(m_second, [](OptionList &options) { options.setDouble(optionid::exposureval, 0, 1.0, false); });
    waitUntilApplied(m_second);
    // As the image item does when its version changed.
    second->settingsUpdated();
    const AssetPtr<ViewFrame> changed = wholeFrame(*second);
    EXPECT_EQ(sourceOf(changed)->version().asset(), m_second.get()) << "the changed version still borrows a stack";
    EXPECT_GE(CountingJpegRenderer::openedFor(m_second), 1) << "the changed version did not decode for itself";
    EXPECT_EQ(CountingJpegRenderer::openedFor(m_first), 1) << "the unchanged version decoded again";

    const double expected = 255.0 * linearToSrgb(2.0 * srgbToLinear(qGreen(before) / 255.0));
    const QRgb after = centre(changed);
    for (int value : {qRed(after), qGreen(after), qBlue(after)})
        EXPECT_NEAR(value, expected, 3.0) << "the grey " << qGreen(before) << " at +1 EV";

    // The first version's picture is as it was and costs no new decode.
    const AssetPtr<ViewFrame> again = wholeFrame(*first);
    EXPECT_EQ(centre(again), before);
    EXPECT_EQ(sourceOf(again)->version().asset(), m_first.get());
    EXPECT_EQ(CountingJpegRenderer::openedFor(m_first), 1);
    deleteViewImage(second);
    deleteViewImage(first);
}

// When the version that lent its stack changes, the image that borrowed it is told, lays its
// lists out anew and draws from its own stack with its own, unchanged look.
TEST_F(ViewImageSharingTest, AChangeOfTheLenderSendsTheBorrowerToItsOwnStack)
{
    ViewImage *first = shown(m_first);
    ViewImage *second = shown(m_second);
    const QRgb before = centre(wholeFrame(*first));
    ASSERT_EQ(sourceOf(wholeFrame(*second))->version().asset(), m_first.get());
    QSignalSpy told(second, &ViewImage::betterFrameAvailable);

    librarytest::changeMainOptions(m_first, [](OptionList &options) { options.setDouble(optionid::exposureval, 0, 1.0, false); });
    waitUntilApplied(m_first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }, 20000)) << "the borrower was not told";
    const AssetPtr<ViewFrame> own = wholeFrame(*second);
    EXPECT_EQ(sourceOf(own)->version().asset(), m_second.get());
    EXPECT_EQ(centre(own), before);
    deleteViewImage(second);
    deleteViewImage(first);
}

// The shared stack is held by the views and goes with them: once both are deleted each version
// is held as often as after a view of it alone came and went (its settings, the stacks it keeps
// as a version does: a stack holds its version), and the borrower let go of the lender's version
// at once.
TEST_F(ViewImageSharingTest, TheSharedStackGoesWithTheViews)
{
    // The references of the version once they stop changing.
    auto settled = [](const AssetPtr<VersionAsset> &version) {
        int last = -1;
        for (int i = 0; i < 100 && version->refs() != last; ++i) {
            last = version->refs();
            QTest::qWait(50);
        }
        return version->refs();
    };
    for (const AssetPtr<VersionAsset> &version : {m_first, m_second}) {
        ViewImage *alone = shown(version);
        wholeFrame(*alone);
        deleteViewImage(alone);
    }
    const int firstAlone = settled(m_first);
    const int secondAlone = settled(m_second);
    ViewImage *first = shown(m_first);
    ViewImage *second = shown(m_second);
    {
        wholeFrame(*first);
        const AssetPtr<ViewFrame> borrowing = wholeFrame(*second);
        ASSERT_EQ(sourceOf(borrowing)->version().asset(), m_first.get());
    }
    ASSERT_EQ(second->borrowedOwners().size(), 1);
    const int firstShown = m_first->refs();
    deleteViewImage(second);
    EXPECT_LT(m_first->refs(), firstShown) << "the borrower still holds the lender's version";
    deleteViewImage(first);
    EXPECT_EQ(settled(m_first), firstAlone);
    EXPECT_EQ(settled(m_second), secondAlone);
}

// Which settings render alike: metadata does not count; a value, an option held by one only, a
// layer held by one only or disabled in one does.
TEST_F(ViewImageSharingTest, MetadataAloneRendersAlike)
{
    // Layer 0 with the options, and with a second layer of its own when asked, enabled or not.
    enum Second { None, Enabled, Disabled };
    auto settingsWith = [](const std::function<void(OptionList &)> &set, Second second = None) {
        auto settings = std::make_unique<Settings>(false);
        for (int id = 0; id < (second == None ? 1 : 2); ++id) {
            auto *layer = new SettingsLayer;
            layer->setLayerID(id);
            layer->setLayerPos(id);
            layer->setOptions(new OptionList(true));
            set(*layer->options());
            if (id == 1)
                layer->setEnabled(second == Enabled);
            settings->addLayer(layer);
        }
        return settings;
    };
    auto half = [](OptionList &o) { o.setDouble(optionid::exposureval, 0, 0.5, false); };
    struct Case {
        const char *name;
        std::function<void(OptionList &)> set;
        Second second;
        Second otherSecond;
        bool alike;
    };
    const Case cases[] = {
        {"the same", half, None, None, true},
        {"a rating besides",
         [](OptionList &o) {
             o.setDouble(optionid::exposureval, 0, 0.5, false);
             o.setInt(optionid::rating, 0, 4, false);
         },
         None, None, true},
        {"another value", [](OptionList &o) { o.setDouble(optionid::exposureval, 0, 0.6, false); }, None, None, false},
        {"an option besides",
         [](OptionList &o) {
             o.setDouble(optionid::exposureval, 0, 0.5, false);
             o.setInt(optionid::cont, 0, 10, false);
         },
         None, None, false},
        {"a layer besides", half, None, Enabled, false},
        {"the same two layers", half, Enabled, Enabled, true},
        {"the second layer disabled in one", half, Enabled, Disabled, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto one = settingsWith(half, c.second);
        const auto other = settingsWith(c.set, c.otherSecond);
        EXPECT_EQ(ViewImage::sameRendering(*one, *other), c.alike);
        EXPECT_EQ(ViewImage::sameRendering(*other, *one), c.alike);
    }
}
