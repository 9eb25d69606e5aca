// The slide page geometry against a slow Python model of the same rules (halves rounded away from
// zero), over view sizes, pads, frames, turned images and an invisible frame; the nine text
// placements and a value that is none of them.

#include "CSlideshowSettings.h"
#include "SlideshowGeometry.h"
#include "SpawnedTool.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

namespace geo = slideshowgeometry;

struct PageCase
{
    QSize view;
    int left, top, right, bottom;
    int frameWidth, frameHeight;
    bool visible;
    QSize image;
    int turns;
};

QRect rectOf(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
}

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(SlideshowGeometry, PageRectanglesAndZoomFollowTheModel)
{
    const PageCase cases[] = {
            {{800, 600}, 50, 50, 50, 50, 10, 10, true, {3000, 2000}, 0},   // wide image, lowered
            {{800, 600}, 50, 50, 50, 50, 10, 10, true, {3000, 2000}, 1},   // turned: tall, narrowed
            {{800, 600}, 50, 50, 50, 50, 10, 10, true, {3000, 2000}, 3},
            {{800, 600}, 50, 50, 50, 50, 10, 10, false, {2000, 3000}, 0},  // invisible frame
            {{1920, 1080}, 0, 0, 0, 0, 0, 0, true, {4000, 3000}, 0},       // no pads, no frame
            {{1023, 767}, 13, 7, 51, 3, 33, 5, true, {641, 479}, 0},       // odd sizes: halves
            {{700, 600}, 300, 10, 10, 10, 99, 1, true, {100, 100}, 0},     // frame wider than room
            {{640, 480}, 20, 20, 20, 20, 40, 40, true, {601, 401}, 2},     // half turn keeps sides
            {{333, 999}, 1, 2, 3, 4, 5, 6, false, {7, 5}, 0},              // tiny image, upscaled
    };
    QJsonArray input;
    for (const PageCase &c : cases)
        input.append(QJsonObject{{"view", QJsonArray{c.view.width(), c.view.height()}},
                                 {"pads", QJsonArray{c.left, c.top, c.right, c.bottom}},
                                 {"frame", QJsonArray{c.frameWidth, c.frameHeight}},
                                 {"visible", c.visible},
                                 {"image", QJsonArray{c.image.width(), c.image.height()}},
                                 {"turns", c.turns}});
    const lumoratest::ToolResult model = lumoratest::spawnTool(
            QStringLiteral("python3"), {QStringLiteral(LUMORA_SLIDESHOW_TEST_DIR "/slideshow_geometry_model.py")},
            QJsonDocument(input).toJson(QJsonDocument::Compact), 60000);
    if (!model.started)
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(model.exitCode, 0) << model.err.toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(model.out).array();
    ASSERT_EQ(expected.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const PageCase &c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        const QJsonObject want = expected.at(i).toObject();
        // The slot's rectangle carries the turned sides, as a loaded slot does.
        const QSize image = c.turns % 2 ? c.image.transposed() : c.image;
        const QRect pad = geo::padRect(c.view, c.left, c.top, c.right, c.bottom);
        const QRect frame = geo::frameRect(pad, c.frameWidth, c.frameHeight, image);
        const QRect area = geo::imageViewRect(frame, c.frameWidth, c.frameHeight, c.visible, image);
        const double zoom = geo::zoom(area.size(), image);
        EXPECT_EQ(text(pad), text(rectOf(want["pad"])));
        EXPECT_EQ(text(frame), text(rectOf(want["frame"])));
        EXPECT_EQ(text(area), text(rectOf(want["image"])));
        EXPECT_DOUBLE_EQ(zoom, want["zoom"].toDouble());
        EXPECT_EQ(text(geo::scaledImageRect(QRect(QPoint(0, 0), image), zoom)), text(rectOf(want["scaled"])));
        // The whole image fits the image area.
        EXPECT_LE(geo::scaledImageRect(QRect(QPoint(0, 0), image), zoom).width(), area.width());
        EXPECT_LE(geo::scaledImageRect(QRect(QPoint(0, 0), image), zoom).height(), area.height());
    }
}

TEST(SlideshowGeometry, AnImageWithoutAreaGivesEmptyRectanglesAndZoomOne)
{
    const QRect pad = geo::padRect(QSize(800, 600), 50, 50, 50, 50);
    for (const QSize image : {QSize(0, 0), QSize(0, 300), QSize(300, 0)}) {
        SCOPED_TRACE(testing::Message() << image.width() << "x" << image.height());
        EXPECT_TRUE(geo::frameRect(pad, 10, 10, image).isEmpty());
        EXPECT_TRUE(geo::imageViewRect(pad, 10, 10, true, image).isEmpty());
        EXPECT_EQ(geo::zoom(QSize(700, 500), image), 1.0);
    }
}

TEST(SlideshowGeometry, TextStartsFivePixelsInOrCentredPerPlacement)
{
    using S = CSlideshowSettings;
    // A text box 40 x 20 whose bounding rectangle starts 2 left of and 15 above its baseline
    // origin, in a reference rectangle at (100, 50) of 301 x 201.
    const QRect text(-2, -15, 40, 20);
    const QRect reference(100, 50, 301, 201);
    struct Case
    {
        int position;
        QPoint box; // where the text's visible box starts
    } cases[] = {
            {S::kTopLeft, {105, 55}},     {S::kMidLeft, {105, 50 + 100 - 10}}, {S::kBottomLeft, {105, 50 + 201 - 20 - 5}},
            {S::kTopCenter, {100 + 150 - 20, 55}}, {S::kMidCenter, {230, 140}}, {S::kBottomCenter, {230, 226}},
            {S::kTopRight, {100 + 301 - 40 - 5, 55}}, {S::kMidRight, {356, 140}}, {S::kBottomRight, {356, 226}},
            {-1, {105, 55}}, {S::kTop, {105, 55}}, {S::kCenter, {105, 55}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        const QRect placed = geo::textRect(text, reference, c.position);
        EXPECT_EQ(placed.size(), text.size());
        // The rectangle's corner is the baseline origin: the box starts at corner + text's offset.
        EXPECT_EQ(placed.topLeft() + text.topLeft(), c.box);
    }
}

} // namespace
