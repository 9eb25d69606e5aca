// A shape region's mask sampled from a version's feathered region images, 16-bit and (through an
// image the test gives) 8-bit: tiled against one tile, mip levels against each other, an
// independent model of the feather and the sampling, full effect of an 8-bit sample, the cut's
// untouched samples, the wait for the image, the image rebuilt after an edit, and workers rendering
// while the live region is edited.

#include "PolygonRegion.h"

#include "ShapeRenderSupport.h"

#include "MessageCapture.h"
#include "TMMutex.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace regiontest;

namespace {

class ShapeRender : public ShapeRenderTest
{
};

// The region's feathered image held at one byte a sample, each the 16-bit value rounded to
// v / 257, as an alpha image of 8 bits a channel holds it. The version makes its images at 16 bits,
// so this is how the render's 8-bit read is reached.
class EightBitAlphaImg : public CRegionAlphaImgAsset
{
public:
    EightBitAlphaImg(const RegionImageShape *region, std::vector<uint8_t> samples, int width, int height)
        : CRegionAlphaImgAsset(region, AssetPtr<CRegionSourceImgAsset>(), BaseAssetPtr(), &assettest::lastingAllocator()),
          m_samples(std::move(samples)), m_width(width), m_height(height)
    {
    }

    bool allocate() override { return ensureGrid(m_width, m_height, 1); }
    TMReturnStatus run() override
    {
        const quint64 generation = record().generation;
        if (!ensureGrid(m_width, m_height, 1))
            return finishRun(generation, 1);
        const int error = fillTiles([&](const BaseTileAsset &tile, MImage &pixels) {
            for (int y = 0; y < tile.height(); ++y) {
                const uint8_t *in = m_samples.data() + size_t(tile.y() + y) * size_t(m_width) + size_t(tile.x());
                std::copy(in, in + tile.width(), pixels.scanLine(y));
            }
        });
        return finishRun(generation, error);
    }

private:
    const std::vector<uint8_t> m_samples;
    const int m_width, m_height;
};

// A polygon that renders from the image the test gives it, else from the version's.
class PolygonOverImage : public CPolygonRegion
{
public:
    using CPolygonRegion::CPolygonRegion;
    void setImage(const AssetPtr<CRegionAlphaImgAsset> &image) { m_image = image; }
    const AssetPtr<CRegionAlphaImgAsset> &image() const { return m_image; }

protected:
    AssetPtr<CRegionAlphaImgAsset> regionAlphaImage(VersionAsset &version) override
    {
        return m_image.isNull() ? CPolygonRegion::regionAlphaImage(version) : m_image;
    }

private:
    AssetPtr<CRegionAlphaImgAsset> m_image;
};

// The version's image of the region at 8 bits, made and handed to the region.
void useEightBitImage(VersionAsset &version, PolygonOverImage &region)
{
    const AssetPtr<CRegionAlphaImgAsset> wide = version.regionAlphaImgAsset(&region);
    ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(wide.get())), 0);
    std::vector<uint8_t> narrow;
    for (const uint32_t sample : samplesOf(*wide.get()))
        narrow.push_back(uint8_t((sample + 128) / 257));
    const AssetPtr<CRegionAlphaImgAsset> image(new EightBitAlphaImg(&region, std::move(narrow), wide->width(), wide->height()));
    ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(image.get())), 0);
    ASSERT_EQ(image->bytesPerChannel(), 1);
    region.setImage(image);
}

PolygonOverImage *polygon(const QList<QPoint> &points, int feather, int position, int blend = 0)
{
    auto *region = new PolygonOverImage(points);
    region->setFeatherRadius(feather);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setRegionID(position);
    region->setRegionPos(position);
    region->setBlendMode(SettingsRegion::eBlendMode(blend));
    return region;
}

QList<QPoint> scaled(QList<QPoint> points, int level)
{
    for (QPoint &point : points)
        point *= level;
    return points;
}

const QList<QPoint> kTriangle{{40, 30}, {150, 45}, {90, 140}};
const QList<QPoint> kNotch{{110, 90}, {175, 80}, {170, 165}, {140, 125}, {100, 160}};
const QList<QPoint> kReachingSquare{{-30, 150}, {30, 150}, {30, 200}, {-30, 200}}; // reaches in from outside

// The outline mask as rows of 0 and 1.
QJsonArray maskRows(const QImage &mask)
{
    QJsonArray rows;
    for (int y = 0; y < mask.height(); ++y) {
        QString row(mask.width(), QLatin1Char('0'));
        for (int x = 0; x < mask.width(); ++x)
            if (qGray(mask.pixel(x, y)) >= 128)
                row[x] = QLatin1Char('1');
        rows.append(row);
    }
    return rows;
}

} // namespace

// Three polygons (add, cut, an inverted layer, half opacity, a cut at 0.3) over 3 x 3 tiles at
// mips 0 to 3 with identity, translated and rotated steps, from 16-bit and 8-bit images: the tiles
// equal one tile covering the image bit for bit, pads included, and equal a NumPy model of the
// recorded feather over each region's own outline mask (rounded to v / 257 and read as v x 257 for
// 8 bits), sampled at q x 2^m - origin (bilinear in double through the step's inverse).
TEST_F(ShapeRender, TiledMaskEqualsOneTileAndTheNumPyModel)
{
    QTransform rotated;
    rotated.translate(110, 10).rotate(30);
    const QTransform steps[] = {QTransform(), QTransform::fromTranslate(17, -9), rotated};
    const char *const modes[] = {"add", "cut", "inverted", "opacity 0.5", "cut at opacity 0.3"};
    const QSize size(3 * 64 - 10, 3 * 64 - 20);
    QJsonObject masks;
    QJsonArray cases;
    for (int mip = 0; mip <= 3; ++mip) {
        const int level = 1 << mip;
        for (int mode = 0; mode < 5; ++mode) {
            SCOPED_TRACE(testing::Message() << "mip " << mip << " " << modes[mode]);
            const double opacity = mode == 3 ? 0.5 : mode == 4 ? 0.3 : 1.0;
            auto layer = maskLayer(mode == 2, opacity);
            QJsonArray regions;
            const auto add = [&](const QList<QPoint> &points, int feather, int blend) {
                PolygonOverImage *region = polygon(scaled(points, level), feather, layer->numRegions(), blend);
                layer->addRegion(region);
                const QString key = QStringLiteral("%1 %2").arg(mip).arg(layer->numRegions());
                if (!masks.contains(key))
                    masks.insert(key, maskRows(region->createSourceAlphaImg()));
                QJsonArray outline;
                for (const QPoint &p : region->points())
                    outline.append(QJsonArray{p.x(), p.y()});
                regions.append(QJsonObject{{"mask", key},
                                           {"points", outline},
                                           {"pos", QJsonArray{region->getPos().x(), region->getPos().y()}},
                                           {"feather", feather},
                                           {"blend", blend}});
            };
            add(kTriangle, 12, 0);
            add(kNotch, 7, mode == 1 || mode == 4 ? 1 : 0);
            add(kReachingSquare, 5, 0);

            // The images are made once for the level and the mode; the 8-bit ones from them.
            const AssetPtr<VersionAsset> version = newVersion();
            prepare(*version.get(), *layer);
            std::vector<AssetPtr<CRegionAlphaImgAsset>> eightBit;
            for (SettingsRegion *region : layer->regionsByPos()) {
                auto *shape = static_cast<PolygonOverImage *>(region);
                ASSERT_NO_FATAL_FAILURE(useEightBitImage(*version.get(), *shape));
                eightBit.push_back(shape->image());
            }
            for (const int bits : {16, 8}) {
                QJsonArray described;
                for (int i = 0; i < layer->numRegions(); ++i) {
                    auto *shape = static_cast<PolygonOverImage *>(layer->regionsByPos()[i]);
                    shape->setImage(bits == 8 ? eightBit[size_t(i)] : AssetPtr<CRegionAlphaImgAsset>());
                    QJsonObject region = regions[i].toObject();
                    region.insert("bits", bits);
                    described.append(region);
                }
                for (const QTransform &step : steps) {
                    SCOPED_TRACE(testing::Message() << "step " << step.type() << ", " << bits << " bits");
                    // One harness at a time: each sets the tile size for its life.
                    const auto render = [&](int tileSize, bool *padsAgree) {
                        MaskHarness harness(size, tileSize, 8, mip, step);
                        harness.setVersion(BaseAssetPtr(version.get()));
                        Mask result;
                        onWorker([&] { result = harness.assemble(*layer, padsAgree); });
                        return result;
                    };
                    bool padsAgree = false;
                    const Mask mask = render(64, &padsAgree);
                    const Mask whole = render(256, nullptr);
                    EXPECT_TRUE(padsAgree);
                    EXPECT_EQ(mask.samples, whole.samples);
                    cases.append(modelCase(QStringLiteral("mip %1, step %2, %3, %4 bits")
                                               .arg(mip)
                                               .arg(int(step.type()))
                                               .arg(modes[mode])
                                               .arg(bits),
                                           mip, mask, *layer, step, described));
                }
            }
        }
    }
    const QStringList lines = lumoratest::numpyScriptLines(
        QStringLiteral("shape_mask_model.py"),
        QJsonDocument(QJsonObject{{"masks", masks}, {"cases", cases}}).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    EXPECT_EQ(lines, QStringList{QStringLiteral("ok %1").arg(cases.size())});
}

// One image serves every level: the mip-2 mask is the mip-0 mask at every 4th pixel, for an
// added, a cut and a half-opacity layer.
TEST_F(ShapeRender, MipTwoIsMipZeroAtEveryFourthPixel)
{
    for (const double opacity : {1.0, 0.5}) {
        SCOPED_TRACE(opacity);
        auto layer = maskLayer(false, opacity);
        layer->addRegion(polygon(kTriangle, 11, 0));
        layer->addRegion(polygon(kNotch, 9, 1, 1));
        layer->addRegion(polygon(kReachingSquare, 6, 2));
        const AssetPtr<VersionAsset> version = newVersion();
        prepare(*version.get(), *layer);
        MaskHarness full(QSize(192, 192), 64, 4, 0, QTransform());
        MaskHarness quarter(QSize(48, 48), 64, 4, 2, QTransform());
        full.setVersion(BaseAssetPtr(version.get()));
        quarter.setVersion(BaseAssetPtr(version.get()));
        Mask zero, two;
        onWorker([&] {
            zero = full.assemble(*layer);
            two = quarter.assemble(*layer);
        });
        int differences = 0, covered = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                differences += two.at(x, y) != zero.at(4 * x, 4 * y);
                covered += two.at(x, y) != 0;
            }
        EXPECT_EQ(differences, 0);
        EXPECT_GT(covered, 100);
    }
}

// A polygon far larger than the picture, from images cut to the picture (and its feather's reach),
// gives the mask its whole frame gives over the picture, at every level and under a rotated step;
// the cut images are a small part of the whole.
TEST_F(ShapeRender, ImagesCutToThePictureGiveTheSameMask)
{
    const QSize picture(180, 130);
    for (const int mip : {0, 2}) {
        // Turned about the picture's middle at the level.
        QTransform rotated;
        rotated.translate(90.0 / (1 << mip), 65.0 / (1 << mip)).rotate(20).translate(-90.0 / (1 << mip), -65.0 / (1 << mip));
        for (const QTransform &step : {QTransform(), QTransform::fromTranslate(-7, 5), rotated}) {
            SCOPED_TRACE(testing::Message() << "mip " << mip << ", step " << step.type());
            auto layer = maskLayer(false);
            // A triangle reaching 1500 px past the picture, its long edge crossing it.
            PolygonOverImage *large = polygon({{-1500, 60}, {1700, 80}, {100, 1700}}, 13, 0);
            layer->addRegion(large);
            const AssetPtr<VersionAsset> version = newVersion();
            prepare(*version.get(), *layer);
            const QSize level = QSize((picture.width() + (1 << mip) - 1) >> mip, (picture.height() + (1 << mip) - 1) >> mip);
            const auto render = [&] {
                MaskHarness harness(level, 64, 4, mip, step);
                harness.setVersion(BaseAssetPtr(version.get()));
                Mask result;
                onWorker([&] { result = harness.assemble(*layer); });
                return result;
            };
            const Mask whole = render();
            const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(large, BaseAssetPtr(), nullptr, picture));
            const AssetPtr<CRegionAlphaImgAsset> cut(new CRegionAlphaImgAsset(large, source, BaseAssetPtr(), nullptr, picture));
            ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(cut.get())), 0);
            EXPECT_LT(qint64(cut->width()) * cut->height(), qint64(4) * 180 * 180);
            large->setImage(cut);
            const Mask part = render();
            // Every sample, pads included, whose place in the picture lies within it or its tiles'
            // pads at the level (a step may carry a sample far outside the picture, where the
            // picture shows nothing).
            const QTransform back = step.inverted();
            const double scale = 1 << mip, pad = 4 * scale;
            const QRectF reached = QRectF(QPointF(0, 0), QSizeF(picture)).adjusted(-pad, -pad, pad, pad);
            int differ = 0, covered = 0, compared = 0;
            for (int y = whole.top; y < whole.top + whole.height; ++y)
                for (int x = whole.left; x < whole.left + whole.width; ++x) {
                    if (!reached.contains(back.map(QPointF(x, y)) * scale))
                        continue;
                    ++compared;
                    if (part.at(x, y) != whole.at(x, y) && differ++ < 5)
                        ADD_FAILURE() << x << ", " << y << ": " << part.at(x, y) << " for " << whole.at(x, y);
                    covered += whole.at(x, y) != 0 && whole.at(x, y) != 65535;
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(covered, 10);
            EXPECT_GT(compared, level.width() * level.height() / 2);
        }
    }
}

// An 8-bit sample of 255 is full effect: it writes 65535 where it adds, 32767 at opacity 0.5, and
// 0 where it cuts an inverted layer's full fill.
TEST_F(ShapeRender, EightBitFullSampleIsFullEffect)
{
    struct Case {
        const char *what;
        bool invert;
        double opacity;
        uint16_t expected;
    };
    const Case cases[] = {
        {"add", false, 1.0, 65535},
        {"add at opacity 0.5", false, 0.5, 32767},
        {"cut of an inverted layer", true, 1.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = maskLayer(c.invert, c.opacity);
        PolygonOverImage *region = polygon(kNotch, 6, 0);
        layer->addRegion(region);
        const AssetPtr<VersionAsset> version = newVersion();
        prepare(*version.get(), *layer);
        ASSERT_NO_FATAL_FAILURE(useEightBitImage(*version.get(), *region));
        MaskHarness harness(QSize(192, 192), 64, 4, 0, QTransform());
        harness.setVersion(BaseAssetPtr(version.get()));
        Mask mask;
        onWorker([&] { mask = harness.assemble(*layer); });
        const QPoint origin = region->alphaOrigin();
        CRegionAlphaImgAsset &image = *region->image().get();
        const std::vector<uint32_t> samples = samplesOf(image);
        int full = 0, wrong = 0;
        for (int y = 0; y < 192; ++y)
            for (int x = 0; x < 192; ++x) {
                const int u = x - origin.x(), v = y - origin.y();
                if (u < 0 || v < 0 || u >= image.width() || v >= image.height()
                    || samples[size_t(v) * size_t(image.width()) + size_t(u)] != 255)
                    continue;
                ++full;
                wrong += mask.at(x, y) != c.expected;
            }
        EXPECT_GT(full, 1000);
        EXPECT_EQ(wrong, 0);
    }
}

// A cut at opacity 0.3 leaves every sample its image has at 0 as the regions before left it:
// no rectangle of the image is stamped into the mask.
TEST_F(ShapeRender, CutLeavesSamplesOutsideItsFeatherAlone)
{
    const QSize size(192, 192);
    const AssetPtr<VersionAsset> version = newVersion();
    const auto render = [&](SettingsLayer &layer) {
        prepare(*version.get(), layer);
        MaskHarness harness(size, 64, 4, 0, QTransform());
        harness.setVersion(BaseAssetPtr(version.get()));
        Mask mask;
        onWorker([&] { mask = harness.assemble(layer); });
        return mask;
    };
    auto plain = maskLayer(false, 0.3);
    plain->addRegion(polygon({{0, 0}, {190, 0}, {190, 190}, {0, 190}}, 4, 0));
    const Mask before = render(*plain);
    auto withCut = maskLayer(false, 0.3);
    withCut->addRegion(polygon({{0, 0}, {190, 0}, {190, 190}, {0, 190}}, 4, 0));
    CPolygonRegion *cut = polygon(kNotch, 12, 1, 1);
    withCut->addRegion(cut);
    const Mask after = render(*withCut);
    const QPoint origin = cut->alphaOrigin();
    const AssetPtr<CRegionAlphaImgAsset> image = version->regionAlphaImgAsset(cut);
    ASSERT_FALSE(image.isNull());
    int zeroSamples = 0, changed = 0, lowered = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int u = x - origin.x(), v = y - origin.y();
            uint16_t value = 0;
            if (u >= 0 && v >= 0 && u < image->width() && v < image->height()) {
                AutoUser user;
                BaseTileAsset *tile = image->tileAtXY(u, v);
                user.use(tile);
                value = tile->image()->scanLine16(v - tile->y())[u - tile->x()];
            }
            if (value == 0) {
                ++zeroSamples;
                changed += after.at(x, y) != before.at(x, y);
            } else {
                lowered += after.at(x, y) < before.at(x, y);
            }
        }
    EXPECT_GT(zeroSamples, 1000);
    EXPECT_EQ(changed, 0);
    EXPECT_GT(lowered, 100);
}

// The first render asks for the image and throws its wait; once the image is ready the rerun
// completes. A moved point makes the region's image again (the rerun shows the
// new outline); an unchanged region keeps its image.
TEST_F(ShapeRender, WaitsForItsImageAndRebuildsItAfterAnEdit)
{
    auto layer = maskLayer(false);
    CPolygonRegion *region = polygon(kTriangle, 8, 0);
    layer->addRegion(region);
    const AssetPtr<VersionAsset> version = newVersion();
    MaskHarness harness(QSize(192, 192), 192, 4, 0, QTransform());
    harness.setVersion(BaseAssetPtr(version.get()));

    // One tile, rendered as the layer filter does; the status of a thrown wait, or none.
    const auto attempt = [&](Mask *mask) {
        std::optional<int> thrown;
        onWorker([&] {
            MImage alpha(1, 192, 192, 1, 2, false, 4);
            std::fill(alpha.data16(), alpha.data16() + alpha.totalBytes() / 2, 0);
            AssetPtr<StackTile> tile = harness.tile(0, 0);
            try {
                ASSERT_TRUE(region->alphaInTile(*tile.get(), layer.get(), harness.pipe()));
                EXPECT_EQ(region->renderAlpha(*tile.get(), &alpha, harness.pipe(), false, layer.get()).action(),
                          TmTask::Complete);
            } catch (const TMReturnStatus &status) {
                thrown = int(status.action());
                // The scheduler would park the tile on the list and unlock it.
                if (status.waitList())
                    status.waitList()->lock()->unlock();
                return;
            }
            if (mask)
                *mask = harness.renderTile(0, 0, *layer);
        });
        return thrown;
    };
    const auto imageOf = [&] { return version->regionAlphaImgAsset(region); };
    // The render with the image's build held: the alpha image's run waits for the source image's
    // wait list, which the test holds until the render has answered, so the image cannot be
    // ready when the render looks.
    const auto attemptWhileHeld = [&] {
        const AssetPtr<CRegionSourceImgAsset> source = version->regionSourceImgAsset(region);
        TMMutex *hold = source->waitList()->lock();
        hold->lock();
        const std::optional<int> thrown = attempt(nullptr);
        hold->unlock();
        return thrown;
    };

    // The image is asked for by the render itself, which throws the wait.
    EXPECT_EQ(attemptWhileHeld(), std::optional<int>(int(TmTask::Wait)));
    ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(imageOf().get())), 0);
    Mask first;
    EXPECT_FALSE(attempt(&first).has_value());
    EXPECT_GT(std::count_if(first.samples.begin(), first.samples.end(), [](uint16_t s) { return s == 65535; }), 100);

    // Unchanged: the same image, still valid, rendered without a wait.
    CRegionAlphaImgAsset *kept = imageOf().get();
    Mask again;
    EXPECT_FALSE(attempt(&again).has_value());
    EXPECT_EQ(imageOf().get(), kept);
    EXPECT_TRUE(kept->valid());
    EXPECT_EQ(again.samples, first.samples);

    // A moved point: the image is made again for the new outline.
    region->setPoint(2, QPoint(160, 150));
    EXPECT_EQ(attemptWhileHeld(), std::optional<int>(int(TmTask::Wait)));
    ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(imageOf().get())), 0);
    EXPECT_EQ(imageOf()->cacheString(), region->getCacheString());
    Mask moved;
    EXPECT_FALSE(attempt(&moved).has_value());
    EXPECT_NE(moved.samples, first.samples);

    // It equals the moved outline rendered from a fresh version.
    auto fresh = maskLayer(false);
    fresh->addRegion(polygon({{40, 30}, {150, 45}, {160, 150}}, 8, 0));
    const AssetPtr<VersionAsset> other = newVersion();
    prepare(*other.get(), *fresh);
    MaskHarness reference(QSize(192, 192), 192, 4, 0, QTransform());
    reference.setVersion(BaseAssetPtr(other.get()));
    Mask expected;
    onWorker([&] { expected = reference.renderTile(0, 0, *fresh); });
    EXPECT_EQ(moved.samples, expected.samples);
}

// Eight workers render a layer's tiles over and over while the GUI thread edits the layer's live
// region in place (moving a corner, replacing the outline from a working copy, changing the
// feather). As in the pipeline, the workers render settings revisions: copies of the live layer,
// which a worker makes when it finds the live region edited since the revision it has, while the
// GUI thread goes on editing. Revisions in flight at once share the region's image. Every render
// completes or throws the wait for the image; once the edits end the tiles of the last revision
// equal its shapes rendered from a fresh version, and no tile request of the image ended in error
// (an update marking the tiles apart from the image, or a tile of a grid replaced by one of another
// size, did). Run under ThreadSanitizer, it checks the region's locks and the image's rebuilds.
TEST_F(ShapeRender, WorkersRenderWhileTheLiveRegionIsEdited)
{
    const lumoratest::MessageCapture messages;
    auto live = maskLayer(false, 0.75);
    PolygonOverImage *edited = polygon(kTriangle, 8, 0);
    live->addRegion(edited);
    live->addRegion(polygon(kNotch, 6, 1, 1));
    live->addRegion(polygon(kReachingSquare, 5, 2));
    const AssetPtr<VersionAsset> version = newVersion();
    MaskHarness harness(QSize(192, 192), 64, 8, 0, QTransform::fromTranslate(3, -2));
    harness.setVersion(BaseAssetPtr(version.get()));
    std::vector<AssetPtr<StackTile>> tiles;
    for (int row = 0; row < harness.rows(); ++row)
        for (int column = 0; column < harness.columns(); ++column)
            tiles.push_back(harness.tile(column, row));

    // The newest revision and the count of edits it was copied after.
    std::mutex revisionLock;
    std::shared_ptr<SettingsLayer> newest;
    int newestAfter = -1;
    std::atomic<int> edits{0};
    const auto revision = [&]() -> std::shared_ptr<SettingsLayer> {
        const int after = edits.load();
        {
            std::lock_guard<std::mutex> lock(revisionLock);
            if (newest && newestAfter == after)
                return newest;
        }
        std::shared_ptr<SettingsLayer> copy = maskLayer(false, 0.75);
        for (SettingsRegion *region : live->regionsByPos())
            copy->addRegion(region->duplicate());
        std::lock_guard<std::mutex> lock(revisionLock);
        if (after > newestAfter) {
            newest = copy;
            newestAfter = after;
        }
        return copy;
    };

    constexpr int kWorkers = 8, kEdits = 40;
    std::atomic<bool> editing{true};
    std::atomic<int> renders{0}, waits{0};
    // One pass over the tiles of the newest revision, each worker starting at another tile; true
    // when no render waited.
    const auto pass = [&](int worker) {
        const std::shared_ptr<SettingsLayer> layer = revision();
        bool complete = true;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const size_t index = (i + size_t(worker) * 3) % tiles.size();
            try {
                harness.renderTile(tiles[index], *layer);
                ++renders;
            } catch (const TMReturnStatus &status) {
                // The scheduler would park the tile on the list and run it again once woken.
                EXPECT_EQ(status.action(), TmTask::Wait);
                if (status.waitList())
                    status.waitList()->lock()->unlock();
                ++waits;
                complete = false;
            }
        }
        return complete;
    };
    static const std::vector<TMResource *> resources = [] {
        std::vector<TMResource *> made;
        for (int i = 0; i < kWorkers; ++i)
            made.push_back(lumoratest::keepForProcess(tmtest::manualResource()));
        return made;
    }();
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker)
        workers.emplace_back([&, worker] {
            onWorker(
                [&] {
                    while (editing.load())
                        pass(worker);
                    // After the edits: passes until one renders every tile without a wait.
                    while (!pass(worker))
                        std::this_thread::yield();
                },
                resources[size_t(worker)]);
        });

    // The edits keep pace with the workers: each waits for a few renders or waits since the last.
    int seen = 0;
    for (int edit = 0; edit < kEdits; ++edit) {
        while (renders.load() + waits.load() < seen + kWorkers)
            std::this_thread::yield();
        seen = renders.load() + waits.load();
        switch (edit % 3) {
        case 0:
            edited->setPoint(2, QPoint(90 + 5 * (edit % 7), 140 - 3 * (edit % 5)));
            break;
        case 1: {
            std::unique_ptr<SettingsRegion> working(edited->duplicate());
            auto *shape = static_cast<CPolygonRegion *>(working.get());
            shape->setPoint(0, QPoint(40 - edit % 4, 30 + edit % 6));
            edited->update(*shape);
            break;
        }
        default:
            edited->setFeatherRadius(6 + edit % 5);
            break;
        }
        ++edits;
    }
    editing = false;
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_GT(renders.load(), kEdits);
    // A tile request that ends in error would fail the pipeline's tile waiting on it.
    EXPECT_FALSE(messages.contains(QStringLiteral("still not valid")));

    // The last revision holds the final shapes; rendered from a fresh version, they give the same
    // tiles.
    const std::shared_ptr<SettingsLayer> last = revision();
    EXPECT_EQ(static_cast<CShapeRegion *>(last->regionsByPos().first())->points(), edited->points());
    auto fresh = maskLayer(false, 0.75);
    for (SettingsRegion *region : last->regionsByPos())
        fresh->addRegion(region->duplicate());
    const AssetPtr<VersionAsset> other = newVersion();
    prepare(*other.get(), *fresh);
    MaskHarness reference(QSize(192, 192), 64, 8, 0, QTransform::fromTranslate(3, -2));
    reference.setVersion(BaseAssetPtr(other.get()));
    Mask expected, rendered;
    onWorker([&] {
        expected = reference.assemble(*fresh);
        try {
            rendered = harness.assemble(*last);
        } catch (const TMReturnStatus &status) {
            ADD_FAILURE() << "the image was not ready after the workers' last pass";
            if (status.waitList())
                status.waitList()->lock()->unlock();
        }
    });
    EXPECT_EQ(rendered.samples, expected.samples);
}
