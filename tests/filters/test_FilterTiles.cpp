// The steps on real stack tiles: the main layer works in place, a further layer either mixes
// through its alpha image itself (exposure) or writes the scratch image and asks for blending.

#include "ExposureFilter.h"
#include "HighlightFilter.h"
#include "OptionIds.h"
#include "WhiteBalanceFilter.h"

#include "ExposureLutAsset.h"
#include "FilterTestSupport.h"
#include "MError.h"
#include "PipelineTestSupport.h"
#include "ResourceManager.h"
#include "VersionAsset.h"

#include <gtest/gtest.h>


namespace {

using filtertest::sampleAt;

// A table asset that is complete from the start.
class TableDouble : public Asset, public ExposureTable
{
public:
    TableDouble() : Asset(BaseAssetPtr(), &assettest::lastingAllocator())
    {
        // An inverting table changes every sample, since 65535 is odd and no s equals 65535 - s. A
        // sample that bypassed the table would therefore show up.
        for (int s = 0; s < 65536; ++s)
            table[s] = uint16_t(65535 - s);
    }
    // Completes at once, with nothing to compute. The wait list's lock is taken here and still
    // held on return, and the list goes back with the status.
    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return true; }
    const uint16_t *lut() const override { return table.data(); }
    // Claims to fit whatever layer, reader and flag it is asked about, so the double never counts
    // as out of date.
    bool isIdentical(const SettingsLayer *, const CameraReader *, bool) const override { return true; }

    // One entry for each 16-bit sample value. The initialiser gives the vector its size before the
    // constructor body fills it by index.
    std::vector<uint16_t> table = std::vector<uint16_t>(65536);
};

// Gives each test a tile of a real stack with a known padded image, and keeps an untouched copy in
// m_input. The steps change the tile in place, so expectTile() derives its expected values from
// that copy.
class StepTileTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
        m_tile = m_stack->tileAt(0, 0, -1);
        ASSERT_TRUE(m_tile);
        // Coordinates count from the padded corner, so (7, 7) is interior pixel (3, 3). Its
        // channels hold 21028, 22028 and 23028, while the other samples stay at or below 3000 +
        // 263 + 3 x 263 = 4052; it is the one pixel that reaches the highlight and clipping paths.
        m_tile->setImage(filtertest::makeTile(256, 256, 4, [](int c, int x, int y) {
                             return uint16_t(1000 * (c + 1) + x + 3 * y + (x == 7 && y == 7 ? 20000 : 0));
                         }).release(),
                         true);
        m_input = std::unique_ptr<MImage>(MImage::createCopy(m_tile->image()));
    }
    // The table source is static and outlives a test. exposureForms installs a lambda that refers
    // to its own locals, so the source has to be put back before another test asks for a table.
    void TearDown() override { ExposureFilter::setTableSource(ExposureFilter::versionTableSource()); }

    // Every sample of the tile image against f of the input sample.
    void expectTile(const MImage &image, const std::function<uint16_t(uint16_t, int, int)> &f)
    {
        // Covers the padding as well as the interior; f gets the input sample and its padded
        // coordinates.
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image.paddedHeight(); ++y)
                for (int x = 0; x < image.paddedWidth(); ++x)
                    ASSERT_EQ(sampleAt(const_cast<MImage &>(image), c, x, y), f(sampleAt(*m_input, c, x, y), x, y))
                        << c << " " << x << "," << y;
    }

    // Declared before the stack and tile so that it is destroyed after them, as the stack is built
    // on this pipe.
    pipetest::StandInPipe m_pipe{{pipetest::source(QSize(1000, 600)), pipetest::idle()}};
    AssetPtr<TileStack> m_stack;
    AssetPtr<StackTile> m_tile;
    std::unique_ptr<MImage> m_input;
    FactoryTables m_tables;
};

TEST_F(StepTileTest, exposureMainLayerAndMaskedLayer)
{
    filtertest::LayeredSettings layers({[](OptionList &o) { o.setDouble(optionid::exposureval, 0, 1.0, false); },
                                        [](OptionList &o) { o.setDouble(optionid::exposureval, 0, 1.0, false); }});
    const ExposureFilter filter;
    const PipeSettings &pipe = m_stack->pipeSettings();
    filter.runLayer(*layers.settings, pipe, *m_tile.get(), layers.layer(0));
    expectTile(*m_tile.get()->image(), [](uint16_t s, int, int) { return uint16_t(std::min(2 * s, 65535)); });
    // The second layer's mask: full on the left half, none on the right.
    auto *mask = new MImage(1, 256, 256, 1, 2, true, 4);
    // The mask is filled across its padding too. Column 132 is the 4 padding columns plus half of
    // the 256 interior ones.
    for (int y = 0; y < mask->paddedHeight(); ++y)
        for (int x = 0; x < mask->paddedWidth(); ++x)
            mask->data16()[y * mask->rowWords() + x] = x < 132 ? 65535 : 0;
    m_tile->setAlphaImage(1, mask);
    filter.runLayer(*layers.settings, pipe, *m_tile.get(), layers.layer(1));
    // The second run starts from the doubled samples, so +1 EV through the full mask gives 4 x the
    // input and through the empty mask leaves 2 x. At (7, 7) channel 2 reaches 4 x 23028 = 92112
    // and is limited to 65535.
    expectTile(*m_tile.get()->image(), [](uint16_t s, int x, int) { return uint16_t(std::min((x < 132 ? 4 : 2) * s, 65535)); });
    EXPECT_FALSE(m_tile->doAlphaBlending()) << "the exposure mixes by itself";
}

TEST_F(StepTileTest, exposureForms)
{
    auto table = AssetPtr<TableDouble>(new TableDouble);
    int asked = 0;
    // Counts the requests, so the cases below can tell a step that asks for a table it does not
    // need from one that asks just once.
    ExposureFilter::setTableSource([&](const PipeSettings &, SettingsLayer *, CameraReader *, bool) {
        ++asked;
        return BaseAssetPtr(table);
    });
    const ExposureFilter filter;
    filtertest::FilePipe jpeg("GenericJpeg", 256, 4), raw("", 256, 4);
    struct Case
    {
        const char *name;
        std::function<void(OptionList &)> set;
        bool jpegRuns, rawRuns, table;
    };
    // Exposure alone is a plain gain and needs no table; contrast, black point and highlight
    // recovery do. Recovery by itself runs on the raw pipe but not on the JPEG one, and a NaN
    // exposure still counts as set.
    const Case cases[] = {
        {"+1 EV alone", [](OptionList &o) { o.setDouble(optionid::exposureval, 0, 1.0, false); }, true, true, false},
        {"+1 EV and contrast", [](OptionList &o) { o.setDouble(optionid::exposureval, 0, 1.0, false); o.setInt(optionid::cont, 0, 10, false); }, true, true, true},
        {"black point alone", [](OptionList &o) { o.setDouble(optionid::blackPoint, 0, 5.0, false); }, true, true, true},
        {"highlight recovery alone", [](OptionList &o) { o.setInt(optionid::highlightrecval, 0, 30, false); }, false, true, true},
        {"NaN exposure", [](OptionList &o) { o.setDouble(optionid::exposureval, 0, std::nan(""), false); }, true, true, false},
        {"nothing", [](OptionList &) {}, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        filtertest::LayeredSettings layers({c.set});
        EXPECT_EQ(filter.needsToRunLayer(*layers.settings, jpeg.pipe, layers.layer(0)), c.jpegRuns);
        EXPECT_EQ(filter.needsToRunLayer(*layers.settings, raw.pipe, layers.layer(0)), c.rawRuns);
        EXPECT_EQ(filter.needsLuts(layers.layer(0)->options(), raw.pipe), c.table);
        asked = 0;
        const QList<BaseAssetPtr> prerequisites = filter.prerequisites(*layers.settings, raw.pipe, *m_tile.get());
        EXPECT_EQ(prerequisites.contains(BaseAssetPtr(table)), c.table);
        EXPECT_EQ(asked, c.table ? 1 : 0);
    }
    // The table form maps every sample through the table.
    filtertest::LayeredSettings contrast({[](OptionList &o) { o.setInt(optionid::cont, 0, 10, false); }});
    // The cases above only queried the filter, so the tile still holds its input here and one pass
    // through the table gives 65535 - s.
    filter.runLayer(*contrast.settings, m_stack->pipeSettings(), *m_tile.get(), contrast.layer(0));
    expectTile(*m_tile.get()->image(), [](uint16_t s, int, int) { return uint16_t(65535 - s); });
}

// Without a source of its own the step asks the pipe settings' version for the layer's table,
// which is built from the layer's options.
TEST_F(StepTileTest, exposureTableFromTheVersion)
{
    if (!ResourceManager::io())
        lumoratest::keepForProcess(new ResourceManager(2, 2));
    const AssetPtr<VersionAsset> version(new VersionAsset(AssetPtr<ImageMasterAsset>(), &assettest::lastingAllocator()));
    // The settings refer to the version's pointer, which must outlive them.
    const BaseAssetPtr versionPointer(version);
    const PipeSettings pipe(0, false, QSize(256, 256), 4, versionPointer, MString(""), nullptr);
    filtertest::LayeredSettings layers({[](OptionList &o) { o.setInt(optionid::cont, 0, 30, false); }});
    filtertest::WbReader reader;
    const BaseAssetPtr table = ExposureFilter::versionTableSource()(pipe, layers.layer(0), &reader, true);
    ASSERT_FALSE(table.isNull());
    // Asking the version directly with the same layer, reader and flag must yield the very same
    // asset, not an equal second one.
    EXPECT_EQ(table.asset(), version->exposureLut(layers.layer(0), &reader, true).asset());
    EXPECT_TRUE(ExposureFilter::versionTableSource()(m_stack->pipeSettings(), layers.layer(0), &reader, true).isNull())
        << "pipe settings without a version have no table";

    // The table is built by a task, so its contents may be read only after this wait has ended
    // without error.
    ASSERT_EQ(assettest::waitOnThread(table), 0);
    const auto *lut = dynamic_cast<const ExposureTable *>(table.asset());
    ASSERT_TRUE(lut && lut->lut());
    std::vector<uint16_t> expected(ExposureLutAsset::kEntries);
    // Building the table straight from the layer's inputs gives a reference that does not pass
    // through the asset's own task.
    ExposureLutAsset::buildLut(ExposureLutInputs::of(*layers.layer(0), reader, true), expected.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lut->lut()));
    EXPECT_TRUE(lut->isIdentical(layers.layer(0), &reader, true));
    // The flag is part of a table's identity: a table made with true does not serve a request with
    // false.
    EXPECT_FALSE(lut->isIdentical(layers.layer(0), &reader, false));
}

TEST_F(StepTileTest, badTileFormat)
{
    // Adopting an image leaves the previous one to the caller.
    const std::unique_ptr<MImage> previous(m_tile->image());
    // Only the width differs from the image set up before, 100 instead of 256, and that alone must
    // be refused.
    m_tile->setImage(new MImage(1, 100, 256, 3, 2, true, 4), true);
    filtertest::LayeredSettings layers({[](OptionList &o) { o.setDouble(optionid::exposureval, 0, 1.0, false); }});
    // The else branch casts to HighlightFilter without a check, so a further filter type in this
    // list needs a branch of its own.
    for (const PipeFilter *f : std::initializer_list<const PipeFilter *>{new ExposureFilter, new HighlightFilter}) {
        SCOPED_TRACE(f->name().toStdString());
        try {
            if (auto *e = dynamic_cast<const ExposureFilter *>(f))
                e->runLayer(*layers.settings, m_stack->pipeSettings(), *m_tile.get(), layers.layer(0));
            else
                static_cast<const HighlightFilter *>(f)->runLayer(*layers.settings, m_stack->pipeSettings(), *m_tile.get(),
                                                                  layers.layer(0));
            ADD_FAILURE() << "no error";
        } catch (const MError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Bad tile format"));
        }
        delete f;
    }
}

// The further layer runs first because the main-layer run overwrites the tile image. In this order
// both runs start from the same input and their results can be compared.
TEST_F(StepTileTest, highlightsInPlaceAndIntoTheScratchImage)
{
    filtertest::LayeredSettings layers({[](OptionList &) {}, [](OptionList &) {}});
    const HighlightFilter filter;
    // A further layer reads the main-layer copy and leaves the tile image alone.
    m_tile->copyIntoMainLayerImage(m_tile->image());
    filter.runLayer(*layers.settings, m_stack->pipeSettings(), *m_tile.get(), layers.layer(1));
    EXPECT_TRUE(m_tile->doAlphaBlending());
    expectTile(*m_tile.get()->image(), [](uint16_t s, int, int) { return s; });
    // Copied now, so that the later main-layer run cannot affect the scratch result being
    // compared.
    const std::unique_ptr<MImage> scratch(MImage::createCopy(m_tile->tempImage()));
    // Cleared by hand, so the check after the next run shows that the main layer does not ask for
    // blending itself.
    m_tile->setAlphaBlending(false);
    filter.runLayer(*layers.settings, m_stack->pipeSettings(), *m_tile.get(), layers.layer(0));
    EXPECT_FALSE(m_tile->doAlphaBlending());
    // Only the over-white pixel changed, alike in both.
    EXPECT_EQ(sampleAt(*m_tile.get()->image(), 0, 7, 7), sampleAt(*scratch, 0, 7, 7));
    EXPECT_NE(sampleAt(*m_tile.get()->image(), 0, 7, 7), sampleAt(*m_input, 0, 7, 7));
    // Each channel at (7, 7) is held against channel 0, so the three must come out equal although
    // they went in as 21028, 22028 and 23028.
    expectTile(*m_tile.get()->image(), [&](uint16_t s, int x, int y) {
        return x == 7 && y == 7 ? sampleAt(*m_tile.get()->image(), 0, 7, 7) : s;
    });
}

TEST_F(StepTileTest, whiteBalanceRefusesOtherInput)
{
    filtertest::LayeredSettings layers({[](OptionList &o) { o.setInt(optionid::whitetype, 0, 6, false); }});
    filtertest::FilePipe other("Other", 256, 4);
    try {
        WhiteBalanceFilter().runLayer(*layers.settings, other.pipe, *m_tile.get(), layers.layer(0));
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), 1009);
        EXPECT_EQ(e.message(), QStringLiteral("WB unknown pipeSettings.fileType() 3"));
    }
    // The refusal must come before any sample is written, so the tile still equals its input.
    expectTile(*m_tile->image(), [](uint16_t s, int, int) { return s; });
}

} // namespace
