/*
 * Exercises the process-wide cache of SVG renderers with a probe image written to a temporary
 * folder, telling by pointer identity whether a renderer was kept and by painted pixels whether it
 * still draws.
 */
#include "SvgRenderCache.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage paint(QSvgRenderer *renderer)
{
    // Starting fully transparent means that a pixel the renderer leaves alone keeps alpha 0, which
    // allTransparent() relies on.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer->render(&painter);
    return image;
}

bool allTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

TEST(SvgRenderCache, OneRendererPerNameReadOnceAndNothingForAMissingFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SvgRenderCache::setImagesFolder(folder.path());
    {
        // The inner scope closes the file before the cache first reads it.
        QFile file(folder.filePath(QStringLiteral("cache-probe.svg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                             "<rect width='16' height='16' fill='#ff0000'/></svg>"),
                  0);
        ASSERT_TRUE(file.flush());
    }
    QSvgRenderer *star = SvgRenderCache::rendererFile(QStringLiteral("cache-probe.svg"));
    ASSERT_NE(star, nullptr);
    EXPECT_TRUE(star->isValid());
    // Names are the process-wide cache's keys: this test uses names no other test asks for.
    // Gone from the disk: the kept renderer still draws, since the file is not read again.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("cache-probe.svg"))));
    EXPECT_EQ(SvgRenderCache::rendererFile(QStringLiteral("cache-probe.svg")), star);
    // The red rectangle fills the 16 by 16 canvas, so pixel (8, 8) lies well inside it, away from
    // any edge blending.
    EXPECT_EQ(QColor(paint(star).pixel(8, 8)), QColor(Qt::red));
    // Another spelling is another renderer.
    EXPECT_NE(SvgRenderCache::rendererFile(QStringLiteral("CACHE-PROBE.svg")), star);

    // A missing file gives an invalid renderer, not null, and that same object comes back when the
    // name is asked for again.
    QSvgRenderer *missing = SvgRenderCache::rendererFile(QStringLiteral("cache-missing.svg"));
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isValid());
    EXPECT_TRUE(allTransparent(paint(missing)));
    EXPECT_EQ(SvgRenderCache::rendererFile(QStringLiteral("cache-missing.svg")), missing);

    // Null even for a name rendererFile() already holds, so the two lookups are not
    // interchangeable.
    EXPECT_EQ(SvgRenderCache::renderer(QStringLiteral("cache-probe.svg")), nullptr);
    // True although no such file was written here, so the result does not show that a file exists.
    EXPECT_TRUE(SvgRenderCache::loadFile(QStringLiteral("anything")));
}
