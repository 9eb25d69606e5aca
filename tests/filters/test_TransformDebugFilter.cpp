// The transform debug step: its five rectangles at mip 0 and 1, moved by the steps between the
// mip step and itself, painted red and blue; tiles they miss and tiles without image stay.

#include "FilterTileTestSupport.h"
#include "TransformDebugFilter.h"

namespace {

class TransformDebugTest : public pipetest::StackTest
{
protected:
    // Source 1000 x 600 (halved at mip 1), "Mip", a step that moves the image right by shift,
    // then the debug step.
    AssetPtr<TileStack> stackAt(int mip, int shift)
    {
        m_pipe = std::make_unique<ImagePipeline>();
        m_pipe->addFilter(new StandInFilter(QStringLiteral("Src"), pipetest::source(QSize(1000 >> mip, 600 >> mip))),
                          ImagePipeline::Last, QString());
        m_pipe->addFilter(new StandInFilter(QStringLiteral("Mip"), pipetest::running()), ImagePipeline::Last, QString());
        StandInFilter::Answers moves = pipetest::running();
        moves.transform = [shift](const QSize &) { return QTransform::fromTranslate(shift, 0); };
        m_pipe->addFilter(new StandInFilter(QStringLiteral("Move"), moves), ImagePipeline::Last, QString());
        m_pipe->addFilter(m_step = new TransformDebugFilter, ImagePipeline::Last, QString());
        m_pipe->numberSteps();
        return AssetPtr<TileStack>(new TileStack(*m_pipe, nullptr, BaseAssetPtr(), mip, false));
    }

    // Runs the step on every tile holding grey, and answers the painted pixels by colour.
    std::map<std::tuple<int, int, int>, QRect> paint(const AssetPtr<TileStack> &stack)
    {
        std::map<std::tuple<int, int, int>, QRect> painted;
        const ProcessingSettings settings(nullptr);
        const QSize size = stack->size();
        for (int row = 0; row * 256 < size.height(); ++row)
            for (int column = 0; column * 256 < size.width(); ++column) {
                AssetPtr<StackTile> tile = stack->tileAt(column, row, -1);
                filtertest::drawTile(*tile.get(), [](int, int, int) { return quint16(1000); });
                m_step->run(settings, stack->pipeSettings(), *tile.get());
                const QSize active = tile->activeSize();
                for (int y = 0; y < active.height(); ++y)
                    for (int x = 0; x < active.width(); ++x) {
                        const MImage &image = *tile->image();
                        const auto colour = std::make_tuple(int(filtertest::at(image, x + 4, y + 4, 0)),
                                                            int(filtertest::at(image, x + 4, y + 4, 1)),
                                                            int(filtertest::at(image, x + 4, y + 4, 2)));
                        if (colour != std::make_tuple(1000, 1000, 1000))
                            painted[colour] |= QRect(tile->x() + x, tile->y() + y, 1, 1);
                    }
            }
        return painted;
    }

    std::unique_ptr<ImagePipeline> m_pipe;
    TransformDebugFilter *m_step = nullptr; // owned by the pipeline
};

TEST_F(TransformDebugTest, PaintsTheRectanglesWhereTheStepsMovedThem)
{
    struct Case {
        int mip, shift;
        QSize box;
        int inset;
    };
    for (const Case &c : {Case{0, 0, QSize(300, 100), 200}, Case{1, 0, QSize(150, 50), 100}, Case{0, 40, QSize(300, 100), 200}}) {
        SCOPED_TRACE(testing::Message() << "mip " << c.mip << " shift " << c.shift);
        AssetPtr<TileStack> stack = stackAt(c.mip, c.shift);
        const QSize size = stack->size();
        const auto painted = paint(stack);
        const auto red = std::make_tuple(65280, 0, 0);
        const auto blue = std::make_tuple(0, 0, 65280);
        ASSERT_EQ(painted.size(), 2u);
        // The four red boxes span from the first's corner to the last's. The far boxes are placed
        // by the outline's inclusive bounds (one more than the painted box), so they end one
        // pixel further in.
        const QRect reds = painted.at(red);
        EXPECT_EQ(reds.topLeft(), QPoint(c.inset + c.shift, c.inset));
        EXPECT_EQ(reds.bottomRight() + QPoint(1, 1),
                  QPoint(size.width() - c.inset - 1 + c.shift, size.height() - c.inset - 1));
        const QRect centre = painted.at(blue);
        EXPECT_EQ(centre.size(), c.box);
        EXPECT_EQ(centre.center(), QRect(QPoint(c.shift, 0), size).center());
    }
}

// A tile no rectangle touches and a tile without image are left alone.
TEST_F(TransformDebugTest, LeavesOtherTilesAlone)
{
    AssetPtr<TileStack> stack = stackAt(0, 0);
    const ProcessingSettings settings(nullptr);
    AssetPtr<StackTile> untouched = stack->tileAt(0, 2, -1); // y 512 .. 599: below the top boxes, left of the centre
    AssetPtr<StackTile> corner = stack->tileAt(0, 0, -1);
    EXPECT_TRUE(m_step->createPolygons(stack->pipeSettings(), *untouched.get()).isEmpty());
    EXPECT_EQ(m_step->createPolygons(stack->pipeSettings(), *corner.get()).size(), 1);
    filtertest::drawTile(*untouched.get(), [](int x, int y, int c) { return quint16(x + y + c); });
    const auto before = filtertest::copyOf(*untouched->image());
    m_step->run(settings, stack->pipeSettings(), *untouched.get());
    EXPECT_TRUE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2, untouched->image()->data16()));
    ASSERT_EQ(corner->image(), nullptr);
    m_step->run(settings, stack->pipeSettings(), *corner.get());
    EXPECT_EQ(corner->image(), nullptr);
}

} // namespace
