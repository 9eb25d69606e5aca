#pragma once

// Helpers of the image item and multi-image view tests: versions of files in a test catalog
// with the program's own children (previews, renderers), workers to develop them, the cursor mode
// a test picks, and painting an item onto an image.

#include "CursorMode.h"
#include "ImageItem.h"
#include "VersionTestSupport.h"

#include "AssetHub.h"
#include "OptionList.h"
#include "PipelineTestSupport.h"
#include "TileRunTestSupport.h"
#include "VersionAllocator.h"
#include "ViewImage.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QWidget>

namespace viewertest {

class ShownVersionTest : public librarytest::VersionMakingTest
{
protected:
    void SetUp() override
    {
        VersionMakingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Writers would store the versions' settings after the test's catalog has gone; the
        // viewer's tests store nothing.
        m_savedMakers = librarytest::installStandInWriters();
        pipetest::fillStackCache();
        pipetest::ensureWorkers();
        AssetHub::instance();
        CursorMode::setSource([this] { return cursorMode; });
    }
    void TearDown() override
    {
        CursorMode::setSource({});
        ImageItem::setToolItemMakers({});
        VersionChildMakers::installed() = m_savedMakers;
        VersionMakingTest::TearDown();
    }

    VersionChildMakers m_savedMakers;

    int cursorMode = CursorMode::ePan;
};

// Crops the version's main layer to 200 x 150 from a quarter in.
inline void cropMainLayer(const AssetPtr<VersionAsset> &version)
{
    librarytest::changeMainOptions(version, [](OptionList &options) {
        options.setBool(QStringLiteral("cropon"), 0, true);
        options.setInt(QStringLiteral("cropstyle"), 0, 1);
        options.setDouble(QStringLiteral("cropleft"), 0, 0.25);
        options.setDouble(QStringLiteral("croptop"), 0, 0.25);
        options.setDouble(QStringLiteral("cropwidth"), 0, 200);
        options.setDouble(QStringLiteral("cropheight"), 0, 150);
    });
}

// Paints the item onto a white image of the size through the world transform, for the exposed
// rectangle in item coordinates, as a view's widget would have it painted.
inline QImage paintItem(ImageItem &item, const QTransform &world, const QRectF &exposed, QSize size)
{
    static QWidget *const widget = lumoratest::keepForProcess(new QWidget);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setWorldTransform(world);
    QStyleOptionGraphicsItem option;
    option.exposedRect = exposed;
    item.paint(&painter, &option, widget);
    return image;
}

// Shows the version in the item and lets the item's set-up, which waits for the version's assets
// without blocking the GUI thread, come to its end.
inline void showVersion(ImageItem &item, const AssetPtr<VersionAsset> &version)
{
    item.setImage(version);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item.isSetUp(); }, 30000)) << "the item was not set up";
}

// Deletes the item and waits until its view image is gone too.
inline void deleteItem(ImageItem *item)
{
    QPointer<ViewImage> image(item->viewImage());
    delete item;
    EXPECT_TRUE(QTest::qWaitFor([&] { return image.isNull(); }, 20000)) << "the view image was not deleted";
}

} // namespace viewertest
