#include "MarletMainWindow.h"

#include "MainWindowFixture.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "WaitForShutDownDialog.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

namespace {

class MarletMainWindowTest : public mainwindowtest::WindowTest
{
protected:
    QString file(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        return path;
    }
};

// Whether a drag of the files would be taken.
bool dragAccepted(MarletMainWindow &window, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QCoreApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

TEST_F(MarletMainWindowTest, ConstructionRegistersAndBuildsTheFrame)
{
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(globals->getMainWindow(), &window);
    EXPECT_NE(globals->getCEHandler(), nullptr);
    EXPECT_EQ(window.objectName(), QStringLiteral("MarletMainWindow"));
    EXPECT_EQ(window.theWindow()->objectName(), QStringLiteral("m_theWindow"));
    EXPECT_EQ(window.centralWidget(), window.theWindow());
    EXPECT_EQ(window.theWindow()->centralWidget(), window.getWorkspace());
    EXPECT_EQ(window.viewMode(), MarletMainWindow::eStandardView);
    EXPECT_FALSE(window.spaceDown());
    EXPECT_FALSE(window.exiting());
    EXPECT_EQ(window.statusBar()->height(), 23);
}

TEST_F(MarletMainWindowTest, AnExistingHandlerIsKept)
{
    auto *handler = new CEHandler();
    globals->setCEHandler(handler);
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(globals->getCEHandler(), handler);
}

TEST_F(MarletMainWindowTest, DragsAreTakenWhenTheyCarryAnImageOrAPlugInArchive)
{
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    const QUrl folder = QUrl::fromLocalFile(m_dir.path());
    const QUrl image = QUrl::fromLocalFile(file(QStringLiteral("a.jpg")));
    const QUrl archive = QUrl::fromLocalFile(file(QStringLiteral("tools.LMZPLUG")));
    const QUrl text = QUrl::fromLocalFile(file(QStringLiteral("notes.txt")));
    const struct {
        const char *what;
        QList<QUrl> urls;
        bool accepted;
    } cases[] = {
        {"only a folder", {folder}, false},
        {"a folder and an image", {folder, image}, true},
        {"an archive in capitals", {archive}, true},
        {"a text file", {text}, false},
        {"no urls", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dragAccepted(window, c.urls), c.accepted);
    }
}

TEST_F(MarletMainWindowTest, ViewModeIsRestoredOnlyForThumbnailAndStandard)
{
    for (const auto &[stored, expected] : {std::pair{0, 2}, {1, 1}, {2, 2}, {7, 2}}) {
        SCOPED_TRACE(stored);
        globals->appSettings()->setValue(QStringLiteral("/MainWindow/ViewMode"), stored);
        MarletMainWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.restoreSettings();
        EXPECT_EQ(int(window.viewMode()), expected);
    }
}

TEST_F(MarletMainWindowTest, QuitWhileIdleAsksNothingAndSavesTheWindow)
{
    lumoratest::ScriptedPrompter prompter;
    auto *window = new MarletMainWindow();
    QPointer<MarletMainWindow> watch(window);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompter.questionsAsked().isEmpty());
    EXPECT_TRUE(globals->appSettings()->contains(QStringLiteral("/MainWindow/Geometry")));
    EXPECT_TRUE(globals->appSettings()->contains(QStringLiteral("/theWindow/State")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(MarletMainWindowTest, QuitWithAJobAsksAndNoKeepsRunning)
{
    lumoratest::ScriptedPrompter prompter;
    mainwindowtest::BusyQuit busy;
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();

    prompter.scriptQuestion(false);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.exiting());
    ASSERT_EQ(prompter.questionsAsked().size(), 1);
    EXPECT_TRUE(prompter.questionsAsked().first().startsWith(
            QStringLiteral("Confirm Quit: Lumora Pro is still processing your images.  Quitting")));

    prompter.scriptQuestion(true);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(busy.halts, 2);
    EXPECT_TRUE(window.resourcesHalted());
    EXPECT_TRUE(window.exiting());
    EXPECT_FALSE(window.isVisible());
}

// A signal ends the program with nobody to ask: the job is recorded and resumes at the next start.
TEST_F(MarletMainWindowTest, ACloseWithoutAskingQuitsWithAJobAndWaitsForTheHalt)
{
    lumoratest::ScriptedPrompter prompter;
    mainwindowtest::BusyQuit busy;
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();

    window.closeWithoutAsking();
    EXPECT_TRUE(prompter.questionsAsked().isEmpty());
    EXPECT_EQ(busy.halts, 2);
    EXPECT_TRUE(window.exiting());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MarletMainWindowTest, OpenRequestsAreSplitAtEveryDoubleBar)
{
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QStringList opened;
    MarletMainWindow::setFileOpening([&](const QStringList &files) { opened = files; });
    window.openSig(QStringLiteral("/a.jpg||||/b.jpg"));
    MarletMainWindow::setFileOpening({});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/a.jpg"), QString(), QStringLiteral("/b.jpg")}));
}

TEST_F(MarletMainWindowTest, Screenshot)
{
    MarletMainWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.setWindowTitle(QStringLiteral("Lumora Pro"));
    window.resize(1000, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(lumoratest::saveScreenshot(&window, QStringLiteral("main-window")).isEmpty());
}

} // namespace
