#pragma once

// A view image over a version of a small TIFF master whose stacks are synthetic: one marked
// image per mip level (each half the size of the one before), and a marked preview stack.

#include "RendererTestSupport.h"
#include "VersionTestSupport.h"
#include "ViewTestSupport.h"

#include "AssetHub.h"
#include "Pipes.h"
#include "ViewFrame.h"
#include "ViewImage.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <array>

namespace viewtest {

// A version whose stacks are the test's.
class SyntheticVersion : public VersionAsset
{
public:
    explicit SyntheticVersion(const AssetPtr<ImageMasterAsset> &master)
        : VersionAsset(master, &assettest::lastingAllocator())
    {
    }
    AssetPtr<TileStack> tileStack(int mip, bool) override
    {
        return mip >= 0 && mip < 4 ? stacks[size_t(mip)] : AssetPtr<TileStack>();
    }

    std::array<AssetPtr<TileStack>, 4> stacks;
};

// The JPEG source step on a file's bytes, then the mip step: one stack per mip level, each with
// its own renderer. Kept for the process, as the marked pipes are.
struct JpegPipe {
    JpegPipe(const QString &file, QSize size) : bytes(rendertest::readFile(file))
    {
        pipe.addFilter(new rendertest::SizedSource<JpegSrcFilter>(size), ImagePipeline::Last, QString());
        pipe.addFilter(PipeFilterMakers::make(QStringLiteral("Mip"), false), ImagePipeline::Last, QString());
        pipe.numberSteps();
    }
    AssetPtr<TileStack> stack(int mip)
    {
        AssetPtr<TileStack> made(new TileStack(pipe, nullptr, BaseAssetPtr(), mip, false));
        AssetPtr<IoDataAsset> data(new rendertest::BytesAsset(bytes));
        made->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(new JpegRenderer(made, 0, data)));
        return made;
    }

    QByteArray bytes;
    ImagePipeline pipe;
};

inline JpegPipe &newJpegPipe(const QString &file, QSize size)
{
    return *lumoratest::keepForProcess(new JpegPipe(file, size));
}

// The image is deleted on the GUI thread once its frames and their tiles are idle.
inline void deleteViewImage(ViewImage *image)
{
    QPointer<ViewImage> watched(image);
    image->delayedDelete();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 20000)) << "the view image was not deleted";
}

class ViewImageTest : public librarytest::VersionTest
{
protected:
    static constexpr int kFullWidth = 1200;
    static constexpr int kFullHeight = 800;

    void SetUp() override
    {
        VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        pipetest::fillStackCache();
        pipetest::ensureWorkers();
        AssetHub::instance();
        for (int mip = 0; mip < 4; ++mip)
            m_pipes[size_t(mip)] = &newMarkedPipe(QSize(kFullWidth >> mip, kFullHeight >> mip));
        m_preview = &newMarkedPipe(QSize(kFullWidth / 16, kFullHeight / 16));
        ASSERT_TRUE(rendertest::writeTiff(pathOf(QStringLiteral("shot.tif")), rendertest::patternImage(64, 48, 8)));
        m_version = syntheticVersion(QStringLiteral("shot.tif"));
        ASSERT_FALSE(m_version.isNull());
    }

    void TearDown() override
    {
        for (MarkedPipe *pipe : m_pipes)
            if (pipe)
                pipe->before = nullptr;
        if (m_preview)
            m_preview->before = nullptr;
        VersionTest::TearDown();
    }

    // A version of the named file in the folder (which may be missing) over the marked stacks.
    AssetPtr<VersionAsset> syntheticVersion(const QString &name)
    {
        const AssetPtr<VersionAsset> made = versionOf(QStringLiteral("shot.tif"));
        if (made.isNull())
            return {};
        const AssetPtr<ImageMasterAsset> master = masterOf(name);
        auto *version = new SyntheticVersion(master);
        version->setVTI(made->vti());
        for (int mip = 0; mip < 4; ++mip)
            version->stacks[size_t(mip)] = m_pipes[size_t(mip)]->stack();
        return AssetPtr<VersionAsset>(version);
    }

    AssetPtr<TileStack> previewStack() { return m_preview->stack(); }

    // Holds the pipe's tiles back until the returned latch opens; kept for the process, as tiles
    // that a test started may still wait on it after the test.
    static pipetest::Latch *holdBack(MarkedPipe &pipe)
    {
        auto *latch = lumoratest::keepForProcess(new pipetest::Latch);
        latch->addReference();
        pipe.before = [latch](StackTile &) { pipetest::waitFor(*latch); };
        return latch;
    }

    static void deleteImage(ViewImage *image) { deleteViewImage(image); }

    // Waits until the frame is complete; its error.
    static int waitFrame(const AssetPtr<ViewFrame> &frame) { return frame->waitComplete(); }

    std::array<MarkedPipe *, 4> m_pipes{};
    MarkedPipe *m_preview = nullptr;
    AssetPtr<VersionAsset> m_version;
};

} // namespace viewtest
