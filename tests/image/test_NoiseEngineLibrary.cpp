/*
 * Loads the noise engine library from the build tree, checks that files which cannot serve are
 * refused, and takes an image through the bound calls. A refused load arrives as an MError, which
 * loadError turns into a number to compare. In the full run the Image is the shared state: the
 * engine gets its address as an opaque pointer and hands it back to the read and write callbacks.
 * The profile has to exist before the context, and the context before the denoise.
 */
#include "MError.h"
#include "NoiseEngineLibrary.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <vector>

namespace {

// The built library, where the program's build tree has it: one folder above the tests.
QString builtLibrary()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libquietrix.so"));
}

// Gives the type of the MError that load throws, or 0 when load returns normally. A refused load
// must also leave the library reporting that it is not loaded.
int loadError(const QString &path)
{
    NoiseEngineLibrary library;
    try {
        library.load(path);
    } catch (const MError &e) {
        EXPECT_FALSE(library.isLoaded());
        return e.type();
    }
    return 0;
}

struct Image {
    int width, height;
    std::vector<_QxPixel> in, out;
    // Both ends of the range are included, hence right - left + 1 pixels: left 0 and right 199
    // copy a full row of 200.
    static void read(void *self, int y, int left, int right, _QxPixel *pixels)
    {
        auto *image = static_cast<Image *>(self);
        std::copy_n(&image->in[std::size_t(y * image->width + left)], right - left + 1, pixels);
    }
    static void write(void *self, int y, int left, int right, _QxPixel *pixels)
    {
        auto *image = static_cast<Image *>(self);
        std::copy_n(pixels, right - left + 1, &image->out[std::size_t(y * image->width + left)]);
    }
};

} // namespace

TEST(NoiseEngineLibrary, WarmUpCallSucceeds)
{
    NoiseEngineLibrary library;
    library.load(builtLibrary());
    ASSERT_TRUE(library.isLoaded());
    EXPECT_EQ(warmUpNoiseEngine(library.removeNoise2()), 0);
}

TEST(NoiseEngineLibrary, LibrariesThatCannotServeAreRefused)
{
    EXPECT_EQ(loadError(QStringLiteral("/nonexistent/libquietrix.so")), int(MError::eQuietrixNotLoaded));
    // A real library without the calls.
    EXPECT_EQ(loadError(QStringLiteral("libz.so.1")), int(MError::eQuietrixNotLoaded));
}

// The six bound calls in the order the program uses them: a profile of an image, a context made
// from it, a denoise, and everything released.
TEST(NoiseEngineLibrary, BoundCallsWorkTogether)
{
    NoiseEngineLibrary library;
    library.load(builtLibrary());
    Image image{200, 160, std::vector<_QxPixel>(200 * 160), std::vector<_QxPixel>(200 * 160)};
    for (std::size_t i = 0; i < image.in.size(); ++i) {
        // The values stay between 30000 and 31499, so adding 1000 or taking away 2000 cannot leave
        // the 16-bit range.
        const auto v = std::uint16_t(30000 + (i * 7919) % 1500);
        image.in[i] = {v, std::uint16_t(v + 1000), std::uint16_t(v - 2000), 65535};
    }
    unsigned char *profile = nullptr;
    int size = 0;
    ASSERT_EQ(library.buildProfile2()(&image, &profile, &size, Image::read, image.width, image.height, 0, nullptr), 0);
    void *context = nullptr;
    ASSERT_EQ(library.init3()(&context, profile, size, Image::read, Image::write, nullptr), 0);
    // The buffer came from the library, so it goes back through the library's own call. The
    // context is already made, and the denoise below runs without the profile.
    library.freeMemory()(profile);
    _QxQuietrixSettings settings{};
    settings.lumaStrength = settings.lumaSmoothness = settings.lumaContrast = 10.0f;
    settings.chromaStrength = settings.chromaSmoothness = settings.chromaContrast = 10.0f;
    settings.usmRadius = 1.2f;
    settings.turbo = 1;
    settings.width = image.width;
    settings.height = image.height;
    EXPECT_EQ(library.removeNoise3()(&context, &image, &settings, _QxRect{0, 0, image.width, image.height}), 0);
    EXPECT_EQ(library.cleanup3()(&context), 0);
    EXPECT_EQ(image.out[1234].x, 65535);
}
