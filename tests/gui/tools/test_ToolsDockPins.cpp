// The program's tools dock with a panel pinned: it stays above every tab, the pin comes back at
// the next start, and the dock is photographed docked and floating with it.
#include "CEHandler.h"
#include "DWidget.h"
#include "DWidgetHeader.h"
#include "FactoryTables.h"
#include "MToolBox.h"
#include "MToolBoxContainer.h"
#include "MToolBoxPinPanel.h"
#include "MarletMainWindow.h"
#include "Screenshot.h"
#include "SettingsWindow.h"
#include "ToolsTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

class ToolsDockPinsTest : public toolstest::ToolsTest
{
protected:
    void SetUp() override
    {
        toolstest::ToolsTest::SetUp();
        globals->setFolders(MString(userHome()), MString(QFileInfo(QStringLiteral(LUMORA_TOOL_FORMS_DIR)).absolutePath()));
    }
    void TearDown() override
    {
        delete globals->getCEHandler();
        globals->setCEHandler(nullptr);
    }
    static DWidget *panelOf(SettingsWindow &dock, const char *form)
    {
        // The search goes through all descendants by object name, so it finds the panel in a tab
        // or in the pin area alike. The result is null when there is no such panel.
        return dock.toolBox()->findChild<DWidget *>(QString::fromLatin1(form));
    }
    static QString pictureName(const QWidget &widget, const char *base)
    {
        // Pictures taken at a higher pixel ratio get a name of their own and do not overwrite the
        // plain ones.
        return QLatin1String(base) + (widget.devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString());
    }

    FactoryTables m_tables;
};

TEST_F(ToolsDockPinsTest, APinnedPanelStaysAboveEveryTabAndComesBack)
{
    {
        // This block is the first run of the program: its window and dock are gone before the
        // stored settings are read.
        MarletMainWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(1000, 900);
        SettingsWindow *dock = SettingsWindow::defaultSetup();
        ASSERT_TRUE(dock);
        window.show();
        QApplication::processEvents();
        DWidget *histogram = panelOf(*dock, "Histogram");
        ASSERT_TRUE(histogram);
        // Pins by a click on the header's button, the way a user does it.
        QTest::mouseClick(histogram->header()->pinButton(), Qt::LeftButton);
        QApplication::processEvents();
        QTabBar *tabs = dock->toolBox()->tabBar();
        EXPECT_EQ(tabs->count(), 5) << "the Standard tab keeps its other panels";
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            // isVisible() is false when a parent is hidden, so a panel left on its tab's page
            // would fail as soon as another tab is current.
            EXPECT_TRUE(histogram->isVisible()) << tabs->tabText(i).toStdString();
        }
        tabs->setCurrentIndex(0);
        QApplication::processEvents();
        EXPECT_FALSE(lumoratest::saveScreenshot(dock, pictureName(*dock, "tools_dock_pinned_docked")).isEmpty());

        dock->askedToFloat();
        QApplication::processEvents();
        ASSERT_TRUE(dock->isFloating());
        // At its narrowest and short enough to scroll, the widest form still needs no sideways
        // scrolling beside the vertical scroll bar.
        dock->resize(dock->minimumSizeHint().width(), 500);
        QApplication::processEvents();
        auto *area = qobject_cast<QScrollArea *>(dock->toolBox()->page(tabs->tabText(0)));
        ASSERT_TRUE(area);
        // Confirms that 500 pixels really is short enough to scroll; otherwise the sideways check
        // would leave out the room the vertical bar takes.
        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(histogram->isVisible());
        EXPECT_FALSE(lumoratest::saveScreenshot(dock, pictureName(*dock, "tools_dock_pinned_floating")).isEmpty());
        dock->restoreDefaultPosition();
        // Deleted while the window still exists, so the window does not delete it a second time at
        // the end of the block.
        delete dock;
    }
    // The key is made of the tab's and the panel's names. A missing key reads as false, so a pin
    // that was not stored fails here.
    EXPECT_TRUE(globals->appSettings()->value(QStringLiteral("LastRun/Tools/Standard/Histogram/Pinned")).toBool());
    // The first panel pinned gets order 1, which also differs from the 0 a missing key gives.
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("LastRun/Tools/Standard/Histogram/PinnedOrder")).toInt(), 1);

    // The next start.
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    SettingsWindow *dock = SettingsWindow::defaultSetup();
    ASSERT_TRUE(dock);
    DWidget *histogram = panelOf(*dock, "Histogram");
    ASSERT_TRUE(histogram);
    EXPECT_TRUE(histogram->isPinned());
    // isPinned() reports the state; this checks that the panel was really placed in the pin area.
    EXPECT_TRUE(dock->toolBox()->dWidgets()->pinPanel()->isAncestorOf(histogram));
    // A pinned panel still counts as part of its own tab and keeps the first place there.
    EXPECT_EQ(dock->toolBox()->widgetsOfTab(QStringLiteral("Standard")).first()->objectName(), QStringLiteral("Histogram"));
}

} // namespace
