// Checking builds of the colour, highlight, sharpen and demosaic kernels: at both tile sizes (padding
// included), in every variant and output format, no kernel reads or writes an index outside its
// buffers or local arrays.

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLStepTestSupport.h"
#include "DemosaicCLFilter.h"
#include "TonnixConversion.h"
#include "HighlightFilterCL.h"
#include "MatrixKernelCL.h"
#include "SharpenFilterCL.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kernelboundstest {

// Runs kernels compiled with bounds-checking definitions and expects zero indexes outside the
// buffers. Each test builds a CLKernelStep once per kernel variant, requires it to be ready, then
// reuses it for launches over several image sizes and sample formats. The work range and arguments
// come from the production filter code where it supplies them, so those are exercised along with
// the kernel. The byte sizes given to launchChecked are the limits an access is counted against,
// and they follow the order of the kernel's buffers, destination first. The last test understates
// one size on purpose, to show that a zero elsewhere means something.
class KernelBoundsTest : public filtertest::KernelTest
{
protected:
    // A padded tile of floats around 0.5 with a few over white; its plane is the padded area.
    static std::unique_ptr<CImage> floatTile(int side)
    {
        auto image = std::make_unique<CImage>(side, side, 3, 4, true, Host);
        // The unsigned product wraps at 32 bits and its top ten bits give 0 to 1023, so samples
        // run from 0.25 to just under 1.25 in a repeatable scatter. For i = 1 the shift yields 632
        // and the sample is about 0.867.
        for (uint32_t i = 0; i < image->pixelSize(); ++i)
            image->data<float>()[i] = 0.25f + float((i * 2654435761u) >> 22) / 1024.0f;
        return image;
    }

    static constexpr int kSides[] = {264, 520}; // tiles of 256 and 512 with their pad of 4
};

TEST_F(KernelBoundsTest, MatrixKernelStaysInsideItsBuffers)
{
    CLKernelStep step(QString::fromLatin1(matrixcl::kSource), matrixcl::kKernel, QStringLiteral("checking build"),
                      filtertest::checkingDefinitions());
    // A failed build ends the test here, before any launch tries to use the step.
    ASSERT_TRUE(step.ready());
    // Three rows of 65536 entries, so a 16-bit index of any value has an entry in each table.
    CImage tables(65536, 3, 1, 2, true, Host);
    std::fill(tables.data<uint16_t>(), tables.data<uint16_t>() + tables.pixelSize(), uint16_t(30000));
    FMatrixType matrix;
    for (int side : kSides) {
        const std::unique_ptr<CImage> source = floatTile(side);
        // The table buffer is passed and its size stated even with 0 curves, so the argument list
        // keeps one shape for all three counts.
        for (int curves : {0, 1, 3}) {
            for (int bytes : {4, 2}) {
                SCOPED_TRACE(testing::Message() << side << " px, " << curves << " tables, " << bytes << " bytes");
                const std::unique_ptr<CImage> out(CImage::create(source.get(), Host, bytes));
                const CLKernelArgs args = matrixcl::arguments(*out, *source, matrix, curves, tables.buffer(), 65535.0f);
                // The sizes are in bytes and are taken from the images on each pass, because a
                // 2-byte output has a smaller limit than a 4-byte one.
                EXPECT_EQ(filtertest::launchChecked(step, matrixcl::workItems(*source), args,
                                                    {out->size(), source->size(), tables.size()}),
                          0);
            }
        }
    }
}

TEST_F(KernelBoundsTest, HighlightKernelStaysInsideItsBuffers)
{
    CLKernelStep step(QStringLiteral(":/HighlightKernels.cl"), "highlights_Planar", QStringLiteral("checking build"),
                      filtertest::checkingDefinitions());
    ASSERT_TRUE(step.ready());
    for (int side : kSides) {
        SCOPED_TRACE(testing::Message() << side << " px");
        const std::unique_ptr<CImage> source = floatTile(side);
        const std::unique_ptr<CImage> out(CImage::create(source.get(), Host));
        // One work item per pixel of the padded tile, so the border is processed as well as the
        // middle.
        EXPECT_EQ(filtertest::launchChecked(step, CLRange(size_t(side), size_t(side)),
                                            HighlightFilterCL::arguments(*out, *source, 0.5f),
                                            {out->size(), source->size()}),
                  0);
    }
}

TEST_F(KernelBoundsTest, SharpenKernelsStayInsideTheirBuffers)
{
    for (const auto variant : {SharpenFilterCL::LocalMemory, SharpenFilterCL::Plain}) {
        // The filter supplies the range and arguments while the step is built separately, so the
        // variant here and the kernel name below must agree.
        const SharpenFilterCL filter(variant);
        CLKernelStep step(QStringLiteral(":/SharpenKernels.cl"),
                          variant == SharpenFilterCL::LocalMemory ? "rgbSharpen_PlanarLds" : "rgbSharpen_Planar",
                          QStringLiteral("checking build"), filtertest::checkingDefinitions());
        ASSERT_TRUE(step.ready());
        // 100 x 37 also leaves the local-memory groups partly outside the image.
        for (const QSize size : {QSize(264, 264), QSize(520, 520), QSize(100, 37)}) {
            // Built directly because floatTile makes only square images, and 100 x 37 is not
            // square.
            const std::unique_ptr<CImage> source = std::make_unique<CImage>(size.width(), size.height(), 3, 4, true, Host);
            std::fill(source->data<float>(), source->data<float>() + source->pixelSize(), 0.5f);
            for (int bytes : {4, 2}) {
                SCOPED_TRACE(testing::Message() << (filter.localMemory() ? "local memory " : "plain ") << size.width()
                                                << " x " << size.height() << ", " << bytes << " bytes");
                const std::unique_ptr<CImage> out(CImage::create(source.get(), Host, bytes));
                EXPECT_EQ(filtertest::launchChecked(step, filter.range(*source),
                                                    filter.arguments(*out, *source, 0, 150, 10, 65535.0f),
                                                    {out->size(), source->size()}),
                          0);
            }
        }
    }
}

TEST_F(KernelBoundsTest, DemosaicKernelsStayInsideTheirBuffers)
{
    for (const auto variant : {DemosaicCLFilter::Kernel16, DemosaicCLFilter::Kernel8}) {
        // Both variants share one kernel name and differ by the macro defined here, so each needs
        // its own build. The same variant must go to workItems below.
        CLKernelStep step(QStringLiteral(":/DemosaicKernels.cl"), "demosaicKernel", QStringLiteral("checking build"),
                          filtertest::checkingDefinitions(variant == DemosaicCLFilter::Kernel16 ? QStringLiteral("#define Kernel16\n")
                                                                                                : QStringLiteral("#define Kernel8\n")));
        ASSERT_TRUE(step.ready());
        // Mosaics of the two tile sizes, and one so small that mirrored reads must be clamped.
        for (const QSize output : {QSize(264, 264), QSize(520, 520), QSize(12, 5)}) {
            for (int sourceBytes : {2, 4}) {
                // The single-plane mosaic is 8 samples larger than the output in both directions:
                // 12 x 5 is read from 20 x 13.
                const CImage source(output.width() + 8, output.height() + 8, 1, sourceBytes, true, Host);
                // Filling by byte serves both sample sizes: two bytes make 0x3F3F, or 16191, and
                // four read as a float make about 0.747, an ordinary finite number.
                std::fill(source.data<unsigned char>(), source.data<unsigned char>() + source.size(), 0x3F);
                for (int bytes : {4, 2}) {
                    // The low bit and the next bit become two separate arguments, so 0 gives (0,
                    // 0) and 3 gives (1, 1).
                    for (int phase : {0, 3}) {
                        SCOPED_TRACE(testing::Message() << "kernel " << variant << ", " << output.width() << " x "
                                                        << output.height() << ", source " << sourceBytes
                                                        << " bytes, output " << bytes << " bytes, phase " << phase);
                        const CImage out(output.width(), output.height(), 3, bytes, true, Host);
                        EXPECT_EQ(filtertest::launchChecked(
                                      step, DemosaicCLFilter::workItems(variant, out.width(), out.height()),
                                      DemosaicCLFilter::arguments(out, source, phase & 1, phase >> 1, 0.005f),
                                      {out.size(), source.size()}),
                                  0);
                    }
                }
            }
        }
    }
}

// The check itself finds an index one past a buffer: a destination one sample short is caught.
TEST_F(KernelBoundsTest, ACheckingBuildCountsAnIndexOutsideItsBuffer)
{
    CLKernelStep step(QStringLiteral(":/HighlightKernels.cl"), "highlights_Planar", QStringLiteral("checking build"),
                      filtertest::checkingDefinitions());
    ASSERT_TRUE(step.ready());
    const std::unique_ptr<CImage> source = floatTile(16);
    const std::unique_ptr<CImage> out(CImage::create(source.get(), Host));
    // The tile holds 16 x 16 x 3 = 768 floats, and taking 4 bytes off the stated size leaves index
    // 767 as the only one outside, hence exactly 1. Only the stated size shrinks; the image and
    // the kernel arguments still describe the full destination.
    EXPECT_EQ(filtertest::launchChecked(step, CLRange(16, 16), HighlightFilterCL::arguments(*out, *source, 0.5f),
                                        {out->size() - 4, source->size()}),
              1);
}

} // namespace kernelboundstest
