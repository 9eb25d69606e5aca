// The plug-in wrapper over a routine plug-in library built for the tests: its name, the query at
// construction and per layer, the record the stage routine reads at the fixed offsets, the blend
// request, and the errors before a plug-in could see a bad tile.

#include "FactoryTables.h"
#include "OptionList.h"
#include "PipelinePlugin.h"
#include "PipelineTestSupport.h"
#include "PluginWrapperFilter.h"
#include "TestPipePluginState.h"

#include <gtest/gtest.h>

#include <QLibrary>

#include <algorithm>
#include <memory>

using namespace pipetest;

namespace {

// The test library as the plug-in host would present it.
class LoadedTestPlugin : public PipelinePlugin
{
public:
    // With withQuery false, m_query stays null and the library appears as a plug-in that has no
    // query routine. The stage routine is resolved either way.
    explicit LoadedTestPlugin(bool withQuery) : m_library(QStringLiteral(LUMORA_TEST_PIPE_PLUGIN))
    {
        EXPECT_TRUE(m_library.load()) << m_library.errorString().toStdString();
        if (withQuery)
            m_query = reinterpret_cast<MPluginQueryRoutine>(m_library.resolve("lumoraTestQuery"));
        m_stage3 = reinterpret_cast<MPluginPipeRoutine>(m_library.resolve("lumoraTestStage3"));
        EXPECT_NE(m_stage3, nullptr);
    }

    QString name() const override { return QStringLiteral("TestPlug"); }
    // The tests set the plug-in's answers in this block and read back from it what the routines
    // were given. state is mutable because this method is const yet hands out a writable pointer.
    void *dataBlock() const override { return &state; }
    MPluginQueryRoutine queryRoutine() const override { return m_query; }
    // Stages other than 3 give null, which the error test relies on when it asks for stage 4.
    MPluginPipeRoutine pipeRoutine(int stage) const override { return stage == 3 ? m_stage3 : nullptr; }

    mutable TestPipePluginState state;

private:
    QLibrary m_library;
    MPluginQueryRoutine m_query = nullptr;
    MPluginPipeRoutine m_stage3 = nullptr;
};

class PluginWrapperTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(m_version), 0, false));
        // The key repeats the 0 and false the stack was made with. TearDown() empties the map
        // while m_stack still holds the stack.
        m_version->stacks[{0, false}] = m_stack.get();
        m_settings.addLayer(layer(0, 0));
        m_settings.addLayer(layer(1, 1));
    }
    void TearDown() override { m_version->stacks.clear(); }

    static SettingsLayer *layer(int id, int position) { return pipetest::layerWithOptions(id, position); }
    // Puts image on tile (0, 0), which takes it over, so callers do not delete it. The old image
    // is fetched before the swap and deleted after it, so the tile never points at a deleted
    // image.
    AssetPtr<StackTile> tileWithImage(MImage *image)
    {
        AssetPtr<StackTile> tile = m_stack->tileAt(0, 0, -1);
        MImage *old = tile->image();
        tile->setImage(image, true);
        delete old;
        return tile;
    }
    static void fill(MImage &image, uint16_t value)
    {
        std::fill(image.data16(), image.data16() + image.totalBytes() / 2, value);
    }

    FactoryTables m_tables;
    StandInPipe m_pipe{{source(QSize(1000, 600)), running(), idle()}};
    AssetPtr<TestVersion> m_version{new TestVersion};
    AssetPtr<TileStack> m_stack;
    ProcessingSettings m_settings{nullptr};
};

} // namespace

TEST_F(PluginWrapperTest, NameAndQueries)
{
    LoadedTestPlugin plugin(true);
    // Must be set before the wrapper is made: the constructor already asks the query, and
    // needsMainLayerCopy() reports that answer.
    plugin.state.wantsMainCopy = 1;
    PluginWrapperFilter wrapper(&plugin, 3);
    EXPECT_EQ(wrapper.name(), QStringLiteral("TestPlug:3"));
    EXPECT_EQ(PluginWrapperFilter(&plugin, 12).name(), QStringLiteral("TestPlug:12"));
    EXPECT_TRUE(wrapper.needsMainLayerCopy()) << "the query's int on the empty record";
    // Each wrapper built so far asked one empty query, the named one and the temporary for stage
    // 12: 1 + 1 = 2. The needsMainLayerCopy() call in between added none.
    EXPECT_EQ(plugin.state.emptyQueries, 2);

    wrapper.setStep(2);
    EXPECT_TRUE(wrapper.needsToRunLayer(m_settings, m_stack->pipeSettings(), m_settings.layerByID(1)));
    EXPECT_EQ(plugin.state.layerPos, 1);
    EXPECT_EQ(plugin.state.numLayers, 2);
    EXPECT_EQ(plugin.state.mip, 0);
    plugin.state.acceptsLayers = 2; // the lowest bit is the answer
    // 2 is 10 in binary, so its lowest bit is 0 and this non-zero answer still means no.
    EXPECT_FALSE(wrapper.needsToRunLayer(m_settings, m_stack->pipeSettings(), m_settings.layerByID(1)));
    EXPECT_FALSE(wrapper.needsToRunLayer(m_settings, m_stack->pipeSettings(), nullptr));

    // Without a query routine the plug-in never runs and never gets a copy.
    LoadedTestPlugin silent(false);
    PluginWrapperFilter quiet(&silent, 3);
    EXPECT_FALSE(quiet.needsMainLayerCopy());
    EXPECT_FALSE(quiet.needsToRun(m_settings, m_stack->pipeSettings()));
    EXPECT_EQ(silent.state.emptyQueries + silent.state.queries, 0);
}

// The stage routine reads the record at the fixed offsets; its alphaBlend decides whether a
// further layer's scratch image is blended.
TEST_F(PluginWrapperTest, RecordAndBlendRequest)
{
    for (const int blend : {1, 0}) {
        SCOPED_TRACE(blend);
        LoadedTestPlugin plugin(true);
        plugin.state.wantsMainCopy = 1;
        plugin.state.blend = blend;
        PluginWrapperFilter wrapper(&plugin, 3);
        wrapper.setStep(2);
        AssetPtr<StackTile> tile = tileWithImage(new MImage(1, 256, 256, 3, 2, true, 4));
        // Both passes ask for the same tile position, so alpha images left by the first are
        // removed here. The one found in slot 1 afterwards was therefore made by this run.
        for (int i = 0; i < tile->alphaImageCount(); ++i)
            tile->deleteAlphaImage(i);
        tile->setAlphaState(StackTile::NoAlpha);
        // Two different values tell the outcomes apart. With blend 1 the further layer's scratch
        // image reaches the tile and sample 100 reads 7; with blend 0 it keeps 500.
        fill(*tile->image(), 500);
        fill(*tile->tempImage(), 7);
        wrapper.run(m_settings, m_stack->pipeSettings(), *tile.get());
        EXPECT_EQ(plugin.state.runs, 2) << "main and further layer";
        // The last run was the further layer's.
        EXPECT_EQ(plugin.state.tile, tile.get());
        EXPECT_EQ(plugin.state.alphaImage, tile->alphaImage(1));
        EXPECT_NE(plugin.state.alphaImage, nullptr);
        EXPECT_EQ(plugin.state.tempImage, tile->tempImage());
        ASSERT_TRUE(tile->hasMainLayerImage());
        EXPECT_EQ(plugin.state.mainLayerImage, tile->mainLayerImage());
        EXPECT_EQ(plugin.state.mainOptions, m_settings.layerByID(0)->options());
        EXPECT_EQ(plugin.state.layerOptions, m_settings.layerByID(1)->options());
        EXPECT_EQ(plugin.state.layerPos, 1);
        EXPECT_EQ(plugin.state.numLayers, 2);
        EXPECT_EQ(plugin.state.stage, 3);
        EXPECT_EQ(plugin.state.mip, 0);
        // This is the size of the whole source, not of the 256-pixel tile.
        EXPECT_EQ(plugin.state.imageWidth, 1000);
        EXPECT_EQ(plugin.state.imageHeight, 600);
        EXPECT_EQ(plugin.state.crop, 0);
        EXPECT_EQ(plugin.state.reservedZero, 1);
        EXPECT_EQ(tile->image()->data16()[100], blend ? 7 : 500);
    }
}

TEST_F(PluginWrapperTest, ErrorsBeforeThePluginSeesTheTile)
{
    LoadedTestPlugin plugin(true);
    struct Case {
        const char *what;
        int stage;
        bool nullLayer;
        MImage *image;
        int type;
    };
    // The first two images have the format that runs in the test above (three planar 16-bit
    // channels, padding 4), so only the stage or the layer is wrong. Each of the other three
    // departs from it in one property.
    const Case cases[] = {
        {"no routine for the stage", 4, false, new MImage(1, 256, 256, 3, 2, true, 4), -1},
        {"null layer", 3, true, new MImage(1, 256, 256, 3, 2, true, 4), MError::eNullLayer},
        {"one channel", 3, false, new MImage(1, 256, 256, 1, 2, true, 4), StackTile::kFailed},
        {"other padding", 3, false, new MImage(1, 256, 256, 3, 2, true, 2), StackTile::kFailed},
        {"interleaved", 3, false, new MImage(1, 256, 256, 3, 2, false, 4), StackTile::kFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PluginWrapperFilter wrapper(&plugin, c.stage);
        AssetPtr<StackTile> tile = tileWithImage(c.image);
        try {
            // runLayer() is called directly because run() takes its layers from the settings and
            // has no parameter for a null one.
            wrapper.runLayer(m_settings, m_stack->pipeSettings(), *tile.get(), c.nullLayer ? nullptr : m_settings.layerByID(0));
            ADD_FAILURE() << "no error";
        } catch (const MError &e) {
            EXPECT_EQ(e.type(), c.type);
        }
    }
    // All the cases share one plug-in, so a count of 0 shows that none of them reached the stage
    // routine.
    EXPECT_EQ(plugin.state.runs, 0);
}
