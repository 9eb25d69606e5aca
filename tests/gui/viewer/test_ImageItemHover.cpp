// The image item's hover: a brush region started on entering an added layer in the brush tool,
// the pointer reported as it moves; and the camera profiler's context menu.

#include "ImageItemToolsSupport.h"

#include "ArgyllCameraProfiler.h"
#include "CircularSettingsRegion.h"
#include "Globals.h"
#include "MError.h"
#include "Screenshot.h"
#include "SpawnedTool.h"

#include <QApplication>
#include <QProgressDialog>

#include <QAction>
#include <QDir>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>

namespace {

using namespace imageitemtest;

// A profiler whose run reports its steps and then fails or succeeds as told, keeping a
// screenshot of the progress shown meanwhile.
class ScriptedProfiler : public ArgyllCameraProfiler
{
public:
    ScriptedProfiler() : ArgyllCameraProfiler(QString(), QString()) {}

    QString createProfile(const AssetPtr<VersionAsset> &) override
    {
        ++runs;
        report(0, 3, QStringLiteral("Saving the chart image"));
        report(1, 3, QStringLiteral("Reading the chart"));
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<QProgressDialog *>(widget); progress && progress->isVisible()) {
                progressValue = progress->value();
                screenshot = lumoratest::saveScreenshot(progress, QStringLiteral("ImageItemProfilingProgress"));
            }
        if (fail)
            THROW_MERROR(QStringLiteral("Argyll 'scanin' failed (exit code 1): no chart found"), MError::eProfiling);
        return QStringLiteral("/profiles/made.icc");
    }

    bool fail = false;
    int runs = 0;
    int progressValue = -1;
    QString screenshot;
};

class ImageItemHoverTest : public ImageItemToolsTest
{
protected:
    void hoverEnter(QPointF at)
    {
        QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverEnter);
        event.setPos(at);
        item->hoverEnterEvent(&event);
    }
};

} // namespace

// Entering with the brush on an added, enabled layer adds one "Add Brush Region"; entering again
// adds nothing once its item is there.
TEST_F(ImageItemHoverTest, EnteringWithTheBrushStartsOneBrushRegion)
{
    makeVersion(kFirst);
    show();
    cursorMode = 9;
    hoverEnter(QPointF(10, 10));
    settle();
    EXPECT_EQ(undoTexts(), QStringList{QStringLiteral("Add Brush Region")});
    ASSERT_EQ(ownLayer(kFirst)->numRegions(), 1);
    const SettingsRegion *brush = ownLayer(kFirst)->regionByPos(0);
    EXPECT_EQ(brush->type(), SettingsRegion::Brush);
    EXPECT_EQ(QString(brush->name()), QString(brush->genericName()) + QStringLiteral(" 1"));
    ASSERT_NE(item->getBrushItem(), nullptr);
    hoverEnter(QPointF(20, 10));
    settle();
    EXPECT_EQ(undoTexts().size(), 1);
}

// No brush region on the base layer, in the heal and clone layer, on a disabled layer or a full
// one, and no message either.
TEST_F(ImageItemHoverTest, NoBrushWhereNoneMayGo)
{
    makeVersion(kFirst);
    QList<SettingsRegion *> eleven;
    for (int i = 0; i < 11; ++i)
        eleven << new CircularSettingsRegion;
    addRegions(kSecond, eleven);
    setLayerEnabled(kFirst, false);
    show();
    lumoratest::ScriptedPrompter prompter;
    cursorMode = 9;
    for (int layer : {0, kClone, kFirst, kSecond}) {
        SCOPED_TRACE(layer);
        setCurrentLayer(layer);
        const int before = ownLayer(layer)->numRegions();
        hoverEnter(QPointF(10, 10));
        settle();
        EXPECT_TRUE(undoTexts().isEmpty());
        EXPECT_EQ(ownLayer(layer)->numRegions(), before);
    }
    EXPECT_TRUE(prompter.criticals().isEmpty());
}

// Moves report the version and the position in the image's pixels.
TEST_F(ImageItemHoverTest, MovesReportVersionAndPosition)
{
    makeVersion(0);
    show();
    QSignalSpy hovers(Commander::the(), &Commander::versionHover);
    QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverMove);
    event.setPos(QPointF(123.5, 45.25));
    item->hoverMoveEvent(&event);
    ASSERT_EQ(hovers.size(), 1);
    EXPECT_EQ(hovers.first().at(0).value<DbID>(), version->getID());
    EXPECT_EQ(hovers.first().at(1).toPointF(), QPointF(123.5, 45.25));
}

// The menu comes only in profiler mode with a profiler; its entries in order; "Save Profile
// Image" writes a TIFF into "Profile Images" under the user home.
TEST_F(ImageItemHoverTest, TheProfilerMenu)
{
    makeVersion(0, QColor(90, 120, 150), QSize(120, 80));
    show();
    QStringList shown;
    QString pick;
    ImageItem::setMenuChooser([&](QMenu &menu) -> QAction * {
        QAction *chosen = nullptr;
        for (QAction *action : menu.actions()) {
            shown << action->text();
            if (action->text() == pick)
                chosen = action;
        }
        return chosen;
    });
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setPos(QPointF(10, 10));
    const bool savedMode = globals->profilerMode();

    globals->setProfilerMode(false);
    item->setCameraProfiler(new ArgyllCameraProfiler(QString(), QString()));
    item->contextMenuEvent(&event);
    EXPECT_TRUE(shown.isEmpty()) << "no menu outside profiler mode";

    globals->setProfilerMode(true);
    item->setCameraProfiler(nullptr);
    item->contextMenuEvent(&event);
    EXPECT_TRUE(shown.isEmpty()) << "no menu without a profiler";

    item->setCameraProfiler(new ArgyllCameraProfiler(QString(), QString()));
    item->contextMenuEvent(&event);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Profile ColorChecker"), QStringLiteral("Profile ColorChecker SG"),
                                  QStringLiteral("Save Profile Image")}));

    pick = QStringLiteral("Save Profile Image");
    const QDir images(QDir(QString(globals->getUserHome())).filePath(QStringLiteral("Profile Images")));
    item->contextMenuEvent(&event);
    const QStringList written = images.entryList({QStringLiteral("*.tif")}, QDir::Files);
    ASSERT_EQ(written.size(), 1) << images.path().toStdString();
    const QString info = QString::fromLatin1(
            lumoratest::spawnTool(QStringLiteral("tiffinfo"), {images.filePath(written.first())}).out);
    EXPECT_TRUE(info.contains(QStringLiteral("Image Width: 120 Image Length: 80"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Bits/Sample: 16"))) << info.toStdString();
    QDir(images).removeRecursively();

    // Profiling shows its progress; a failure is told through the prompter.
    auto *profiler = new ScriptedProfiler;
    item->setCameraProfiler(profiler);
    lumoratest::ScriptedPrompter prompter;
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing" : "succeeding");
        profiler->fail = fail;
        pick = QStringLiteral("Profile ColorChecker SG");
        item->contextMenuEvent(&event);
        EXPECT_EQ(profiler->chartType(), ArgyllCameraProfiler::eColorCheckerSG);
        EXPECT_EQ(profiler->progressValue, 1) << "the progress was shown";
        EXPECT_FALSE(profiler->screenshot.isEmpty());
        EXPECT_EQ(prompter.criticals().size(), fail ? 1 : 0);
    }
    EXPECT_TRUE(prompter.criticals().value(0).startsWith(QStringLiteral("Camera Profile: The chart could not be profiled.")))
        << prompter.criticals().value(0).toStdString();
    globals->setProfilerMode(savedMode);
}
