// The OpenCL image: strides of chunky and planar layouts, making images like others, formats, and
// the pooled buffer it lives in.

#include "CImage.h"
#include "CLTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using cltest::processManager;

// Exercises image geometry, copying of shape, format comparison and buffer ownership through the
// process-wide OpenCL manager. Each test first asserts that this manager is on, because an image
// takes its storage from the manager's buffer pool when it is constructed. That pool outlives the
// single tests, so a buffer dropped by one image can turn up in the next. Sizes are checked in two
// units, bytes and samples, and the location (Host or Device) decides whether the pixels can be
// reached through a pointer.
TEST(CImage, StridesOfChunkyAndPlanarLayouts)
{
    ASSERT_TRUE(processManager()->useOpenCL_p());
    struct Case
    {
        int width, height, channels, bytes;
        bool planar;
        uint32_t rowBytes, planeBytes, size, rowPixels, planePixels, nextPixel, pixelSize;
    };
    // For 10x8x3 floats, chunky steps 3 samples to the next pixel and 30 to the next row, or 120
    // bytes. Planar steps 1 and 10, and a plane is 80 samples or 320 bytes. Both hold 240 samples
    // in 960 bytes.
    const Case cases[] = {
        {10, 8, 3, 4, false, 120, 4, 960, 30, 1, 3, 240},
        {10, 8, 3, 4, true, 40, 320, 960, 10, 80, 1, 240},
        {7, 3, 4, 2, false, 56, 2, 168, 28, 1, 4, 84},
        {7, 3, 4, 2, true, 14, 42, 168, 7, 21, 1, 84},
        {5, 5, 1, 4, false, 20, 4, 100, 5, 1, 1, 25},
        {5, 5, 1, 4, true, 20, 100, 100, 5, 25, 1, 25},
        // One padded float tile, the largest image the pipeline makes.
        {520, 520, 3, 4, true, 2080, 1081600, 3244800, 520, 270400, 1, 811200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << "x" << c.bytes
                                        << (c.planar ? " planar" : " chunky"));
        CImage image(c.width, c.height, c.channels, c.bytes, c.planar, Host);
        EXPECT_EQ(image.rowBytes(), c.rowBytes);
        EXPECT_EQ(image.planeBytes(), c.planeBytes);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.rowPixels(), c.rowPixels);
        EXPECT_EQ(image.planePixels(), c.planePixels);
        EXPECT_EQ(image.nextPixel(), c.nextPixel);
        EXPECT_EQ(image.pixelSize(), c.pixelSize);
        // The last sample of the image lies in its first size() bytes.
        const uint32_t last = uint32_t(c.height - 1) * image.rowPixels() + uint32_t(c.width - 1) * image.nextPixel()
            + uint32_t(c.channels - 1) * image.planePixels();
        // Strides must leave no gap at the end: planar 7x3x4 gives 2*7 + 6*1 + 3*21 = 83, one less
        // than its 84 samples.
        EXPECT_EQ(last + 1, image.pixelSize());
    }
}

TEST(CImage, CreateTakesTheSourceShapeWithTheDepthAskedFor)
{
    ASSERT_TRUE(processManager()->useOpenCL_p());
    EXPECT_EQ(CImage::create(nullptr, Host, 4), nullptr);

    const CImage source(12, 9, 3, 2, true, Device);
    EXPECT_EQ(source.location(), Device);
    // A Device image is not mapped, so it has no host pointer to give.
    EXPECT_EQ(source.data<uint16_t>(), nullptr);

    // A depth of 0 keeps the source's 2 bytes, while the location comes from the argument and not
    // from the source.
    const std::unique_ptr<CImage> same(CImage::create(&source, Host, 0));
    EXPECT_TRUE(same->isFormat(12, 9, 3, 2, true, Host));
    EXPECT_NE(same->data<uint16_t>(), nullptr);
    EXPECT_NE(same->buffer(), source.buffer());

    const std::unique_ptr<CImage> floats(CImage::create(&source, Device, 4));
    EXPECT_TRUE(floats->isFormat(12, 9, 3, 4, true, Device));
    // Plane strides count samples, so 12 * 9 = 108 holds at either depth.
    EXPECT_EQ(floats->planePixels(), 108u);
}

TEST(CImage, IsFormatComparesAllSixIncludingTheLocation)
{
    ASSERT_TRUE(processManager()->useOpenCL_p());
    const CImage image(6, 4, 3, 2, false, Host);
    EXPECT_TRUE(image.isFormat(6, 4, 3, 2, false, Host));
    EXPECT_FALSE(image.isFormat(6, 4, 3, 2, false, Device));
    EXPECT_FALSE(image.isFormat(7, 4, 3, 2, false, Host));
    EXPECT_FALSE(image.isFormat(6, 5, 3, 2, false, Host));
    EXPECT_FALSE(image.isFormat(6, 4, 4, 2, false, Host));
    EXPECT_FALSE(image.isFormat(6, 4, 3, 4, false, Host));
    EXPECT_FALSE(image.isFormat(6, 4, 3, 2, true, Host));
}

TEST(CImage, GivesItsBufferBackToThePool)
{
    CLManager *manager = processManager();
    ASSERT_TRUE(manager->useOpenCL_p());
    CLBuffer *held = nullptr;
    {
        CImage image(16, 16, 1, 4, false, Host);
        // Only the pointer is kept past the image's life; the pool still owns the buffer object.
        held = image.clBuffer();
        EXPECT_EQ(image.buffer(), held->buffer());
    }
    // The most recently freed buffer comes back first.
    CImage next(3, 3, 1, 2, true, Host);
    // The new image differs in size, depth and layout, yet gets the same buffer, since pool
    // buffers share one size and only the location has to match.
    EXPECT_EQ(next.clBuffer(), held);
}

TEST(CImageDeathTest, LargerThanAPooledBufferIsRefused)
{
    ASSERT_TRUE(processManager()->useOpenCL_p());
    // 600 x 600 x 3 floats is more than one padded 512 tile's buffer; 65536 x 65536 x 4 x 4
    // bytes wraps round 32 bits.
    EXPECT_DEATH(CImage(600, 600, 3, 4, true, Host), "Sorry no buffers that big");
    // The byte count is 2^36, which is 0 in 32 bits, so a limit tested on the wrapped value would
    // let it through.
    EXPECT_DEATH(CImage(65536, 65536, 4, 4, true, Host), "Sorry no buffers that big");
}
