/*
 * Checks the settings a pipeline works with and the view of them that plug-ins get. The settings
 * derive the file type from the camera text and the extra settings, and reach the camera reader
 * and pipe version through the version they were given. The view repeats the plain values, but for
 * sizes and transforms it goes through the version to the stack with the wanted mip. The version
 * must therefore know its stacks before the view is asked.
 */
#include "ExtraPipeSettings.h"
#include "PipeSettings.h"
#include "PipelineTestSupport.h"
#include "PluginPipeSettingsImpl.h"

#include <gtest/gtest.h>

using namespace pipetest;

namespace {

class CountedExtra : public ExtraPipeSettings
{
public:
    explicit CountedExtra(int *deleted) : m_deleted(deleted) {}
    // Counts through a pointer to the test's own variable, so the deletion can still be read after
    // the object is gone.
    ~CountedExtra() override { ++*m_deleted; }

private:
    int *m_deleted;
};

using PipeSettingsView = StackTest;

} // namespace

TEST(PipeSettings, FileTypeFollowsTheCameraTextExactlyAndExtraSettings)
{
    struct Case {
        const char *camera;
        bool extra;
        PipeSettings::FileType type;
    };
    // Only an exact match selects a special type: a change of case or one trailing space falls
    // back to raw, as does empty text. Extra settings outrank the text, so even GenericJpeg
    // becomes other input.
    const Case cases[] = {
        {"GenericJpeg", false, PipeSettings::JpegFile},
        {"GenericTiff", false, PipeSettings::TiffFile},
        {"Canon EOS 5D", false, PipeSettings::RawFile},
        {"", false, PipeSettings::RawFile},
        {"genericjpeg", false, PipeSettings::RawFile},
        {"GenericJpeg ", false, PipeSettings::RawFile},
        {"Other", false, PipeSettings::OtherInput},
        {"GenericJpeg", true, PipeSettings::OtherInput},
        {"Canon EOS 5D", true, PipeSettings::OtherInput},
    };
    // A named variable rather than a temporary, because the settings refer to this pointer instead
    // of holding a copy.
    const BaseAssetPtr noVersion;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.camera << "\" " << c.extra);
        int deleted = 0;
        {
            PipeSettings settings(1, true, QSize(256, 256), 4, noVersion, MString(c.camera),
                                  c.extra ? new CountedExtra(&deleted) : nullptr);
            EXPECT_EQ(settings.fileType(), c.type);
            EXPECT_EQ(settings.extraSettings() != nullptr, c.extra);
            EXPECT_EQ(settings.proxy()->fileType(), int(c.type));
        }
        EXPECT_EQ(deleted, c.extra ? 1 : 0) << "the settings own their extra settings";
    }
}

TEST(PipeSettings, GeometryAndTheVersionsReader)
{
    const BaseAssetPtr noVersion;
    PipeSettings bare(2, false, QSize(256, 128), 4, noVersion, MString(), nullptr);
    EXPECT_EQ(bare.mip(), 2);
    EXPECT_FALSE(bare.crop());
    // The pad is added on both sides: 256 + 2 * 4 = 264, and 128 + 2 * 4 = 136 for the height.
    EXPECT_EQ(bare.paddedWidth(), 264);
    EXPECT_EQ(bare.paddedHeight(), 136);
    // With a null version there is no reader and no pipe version, but the settings still answer.
    EXPECT_TRUE(bare.cameraReader().isNull());
    EXPECT_EQ(bare.pipeVersion(), nullptr);
    EXPECT_EQ(bare.fileType(), PipeSettings::RawFile);

    AssetPtr<TestVersion> version(new TestVersion);
    version->reader = BaseAssetPtr(new assettest::TestAsset(&assettest::lastingAllocator()));
    const BaseAssetPtr held(version);
    PipeSettings settings(0, true, QSize(512, 512), 4, held, MString("GenericTiff"), nullptr);
    EXPECT_EQ(settings.cameraReader(), version->reader);
    // The cast gives the PipeVersion part of the object, the type in which the settings hand the
    // version out.
    EXPECT_EQ(settings.pipeVersion(), static_cast<PipeVersion *>(version.get()));
    EXPECT_EQ(&settings.version(), &held) << "the settings refer to their owner's pointer";
}

// The plug-in view forwards the plain values and asks the version's stacks for sizes and
// transforms, a mip of -1 standing for the settings' own.
TEST_F(PipeSettingsView, ForwardsAndAsksTheVersionsStacks)
{
    StandInPipe pipe({source(QSize(1000, 600)), idle()});
    StandInFilter::Answers crop = running();
    crop.size = [](const QSize &) { return QSize(500, 300); };
    crop.transform = [](const QSize &) { return QTransform::fromTranslate(-100, -50); };
    // Step 1 starts idle and becomes a running crop here, before the stacks over this pipeline are
    // built.
    pipe.steps[1]->setAnswers(crop);

    AssetPtr<TestVersion> version(new TestVersion);
    version->name = QStringLiteral("Version 2");
    AssetPtr<TileStack> mip1(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(version), 1, true));
    AssetPtr<TileStack> mip3(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(version), 3, true));
    // Stacks are entered by mip and crop flag. Mip 2 is left out on purpose, for the unanswered
    // request further down.
    version->stacks[{1, true}] = mip1.get();
    version->stacks[{3, true}] = mip3.get();

    // The view comes from the mip 1 stack, so a mip of -1 below means 1, while 3 leads to the
    // other stack.
    const PluginPipeSettings_0 &view = *mip1->pipeSettings().proxy();
    EXPECT_EQ(view.mip(), 1);
    EXPECT_TRUE(view.crop());
    EXPECT_EQ(view.tileSize(), QSize(256, 256));
    EXPECT_EQ(view.tilePad(), 4);
    EXPECT_EQ(view.paddedWidth(), 264);
    EXPECT_EQ(view.paddedHeight(), 264);
    EXPECT_EQ(view.fileType(), 2);
    EXPECT_EQ(view.versionName(), QStringLiteral("Version 2"));
    EXPECT_EQ(view.size(0, -1), QSize(1000, 600));
    EXPECT_EQ(view.size(1, 3), QSize(500, 300));
    // The crop shifts by -100 and -50, so the point 100, 50 lands on the origin.
    EXPECT_EQ(view.transform(1, -1).map(QPoint(100, 50)), QPoint(0, 0));
    // No stack for the mip, or a step outside the pipeline: nothing to answer.
    EXPECT_FALSE(view.size(1, 2).isValid());
    // The pipeline has steps 0 and 1, so 2 is just past the end. An unanswered size is invalid, an
    // unanswered transform is the identity.
    EXPECT_FALSE(view.size(2, -1).isValid());
    EXPECT_TRUE(view.transform(-1, -1).isIdentity());

    const BaseAssetPtr noVersion;
    PipeSettings bare(0, false, QSize(256, 256), 4, noVersion, MString(), nullptr);
    EXPECT_TRUE(bare.proxy()->versionName().isEmpty());
    EXPECT_FALSE(bare.proxy()->size(0, -1).isValid());
    // Emptied before the stacks go out of scope, so the version keeps no entries for them.
    version->stacks.clear();
}
