#include "MarletMainWindow.h"

#include "ChildProcess.h"
#include "GlobalsTestSupport.h"
#include "MainWindowFixture.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "WaitForShutDownDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>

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

// Arguments: a settings file, then "save" with a geometry (x, y, width, height) or "restore"
// with a screenshot's name. Saving shows the main window at the geometry and saves its settings;
// restoring places it as the start does (the screen's free area less 60 pixels, 10 in from its
// corner), restores the settings, shows it and prints "screen <free area>", "frame <frame
// geometry>" and "window <geometry>" (logical pixels, "x y width height").
LUMORA_TEST_CHILD(mainWindowGeometry)
{
    const auto rectText = [](const QRect &rect) {
        return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    };
    lumoratest::ScopedGlobals scoped(arguments.value(0));
    globals->setStartingUp(false);
    int exitCode = 0;
    {
        MarletMainWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.setWindowTitle(QStringLiteral("Lumora Pro"));
        const QRect area = window.screen()->availableGeometry();
        if (arguments.value(1) == QLatin1String("save")) {
            window.setGeometry(arguments.value(2).toInt(), arguments.value(3).toInt(), arguments.value(4).toInt(),
                               arguments.value(5).toInt());
            window.show();
            exitCode = QTest::qWaitForWindowExposed(&window) ? 0 : 2;
            window.saveSettings();
        } else {
            window.setGeometry(area.left() + 10, area.top() + 10, area.width() - 60, area.height() - 60);
            window.restoreSettings();
            window.show();
            exitCode = QTest::qWaitForWindowExposed(&window) ? 0 : 2;
            QCoreApplication::processEvents();
            std::printf("screen %s\nframe %s\nwindow %s\n", qPrintable(rectText(area)),
                        qPrintable(rectText(window.frameGeometry())), qPrintable(rectText(window.geometry())));
            lumoratest::saveScreenshotAtRatio(&window, arguments.value(2));
        }
        window.close();
    }
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
    return exitCode;
}

// Arguments: a settings file. One start as the program makes it: the window placed as the start
// places it (its frame 10 pixels in from the free area's corner, the area less 60 pixels each
// way), the settings restored, the window shown and given a moment for a window manager's frame;
// prints "frame <frame geometry>" and saves the settings as the end of a run does.
LUMORA_TEST_CHILD(mainWindowStart)
{
    lumoratest::ScopedGlobals scoped(arguments.value(0));
    globals->setStartingUp(false);
    int exitCode = 0;
    {
        MarletMainWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.setWindowTitle(QStringLiteral("Lumora Pro"));
        const QRect area = window.screen()->availableGeometry();
        window.resize(area.width() - 60, area.height() - 60);
        window.move(area.left() + 10, area.top() + 10);
        window.restoreSettings();
        window.show();
        exitCode = QTest::qWaitForWindowExposed(&window) ? 0 : 2;
        QTest::qWait(500);
        const QRect frame = window.frameGeometry();
        std::printf("frame %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height());
        window.saveSettings();
        window.close();
    }
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
    return exitCode;
}

namespace {

// Runs the child role on the offscreen platform with one screen of the size at the scale, and
// answers its output.
QString runOnScreen(const QString &folder, QSize screen, int scale, const QStringList &arguments)
{
    const QString config = QDir(folder).filePath(QStringLiteral("screen-%1x%2.json").arg(screen.width()).arg(screen.height()));
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"one\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                              "\"logicalDpi\": 96}]}")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    file.close();
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QProcess child;
    lumoratest::startChild(child, "mainWindowGeometry", arguments);
    qputenv("QT_QPA_PLATFORM", platform);
    if (factor.isEmpty())
        qunsetenv("QT_SCALE_FACTOR");
    else
        qputenv("QT_SCALE_FACTOR", factor);
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return QString::fromUtf8(child.readAllStandardOutput());
}

QRect rectAfter(const QString &output, const QString &label)
{
    for (const QString &line : output.split(u'\n')) {
        const QStringList parts = line.split(u' ');
        if (parts.size() == 5 && parts[0] == label)
            return QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
    }
    return QRect();
}

} // namespace

// A later start restores the window's saved geometry into the free area of the screen it opens
// on, at scale 1 and 2: one saved on a screen of about that width but larger than this screen, or
// partly past its edge, is made to fit and moved inside; one that fits stays as it was; one saved
// on a much wider screen, which Qt refuses, leaves the window where the start placed it. Each
// restored window's picture is kept among the screenshots ("MainWindow-Restored-*").
TEST(MarletMainWindowGeometry, ARestoredGeometryFitsTheScreenTheWindowOpensOn)
{
    const struct
    {
        const char *what;
        QSize savedOn;
        QRect saved;
        QSize restoredOn; // logical pixels
        int scale;
        QRect expected; // empty: inside the screen's free area, no more
    } cases[] = {
            {"larger than a lower screen", {1000, 1000}, {10, 10, 960, 940}, {800, 500}, 1, {}},
            {"larger than the same screen at scale 2", {1000, 1000}, {10, 10, 960, 940}, {800, 500}, 2, {}},
            {"past the right and bottom edges", {800, 500}, {500, 300, 600, 400}, {800, 500}, 1, {}},
            {"fitting", {800, 500}, {40, 30, 600, 400}, {800, 500}, 1, {40, 30, 600, 400}},
            {"fitting at scale 2", {800, 500}, {40, 30, 600, 400}, {800, 500}, 2, {40, 30, 600, 400}},
            {"saved on a much wider screen", {1920, 1200}, {10, 10, 1880, 1140}, {800, 500}, 1, {10, 10, 740, 440}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString settings = dir.filePath(QStringLiteral("settings-%1.ini").arg(++index));
        const QRect &s = c.saved;
        runOnScreen(dir.path(), c.savedOn, 1,
                    {settings, QStringLiteral("save"), QString::number(s.x()), QString::number(s.y()),
                     QString::number(s.width()), QString::number(s.height())});
        const QString output = runOnScreen(dir.path(), c.restoredOn * c.scale, c.scale,
                                           {settings, QStringLiteral("restore"),
                                            QStringLiteral("MainWindow-Restored-%1").arg(index)});
        const QRect screen = rectAfter(output, QStringLiteral("screen"));
        const QRect frame = rectAfter(output, QStringLiteral("frame"));
        const QRect window = rectAfter(output, QStringLiteral("window"));
        SCOPED_TRACE(output.toStdString());
        EXPECT_EQ(screen, QRect(QPoint(0, 0), c.restoredOn));
        EXPECT_TRUE(screen.contains(frame)) << "the window is not inside the screen";
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(window, c.expected);
        }
    }
}

// Three starts in a row on an X display (Xvfb), without a window manager and under one
// (openbox, when installed): the window's frame stands where the start first placed it, 10
// pixels in from the screen's corner. Qt's restore made room for a title bar above a window it
// found without a frame yet, so the window came back 10 pixels lower than it was saved.
TEST(MarletMainWindowGeometry, TheWindowComesBackWhereItWasOnAnXDisplay)
{
    if (!lumoratest::haveTool(QStringLiteral("Xvfb")))
        GTEST_SKIP() << "Xvfb is not installed";
    QStringList managers{QString()};
    if (lumoratest::haveTool(QStringLiteral("openbox")))
        managers << QStringLiteral("openbox");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString &manager : std::as_const(managers)) {
        SCOPED_TRACE(manager.isEmpty() ? "no window manager" : qPrintable(manager));
        QProcess display;
        const QString name = lumoratest::startVirtualDisplay(display);
        ASSERT_FALSE(name.isEmpty()) << "Xvfb named no display";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name);
        QProcess windowManager;
        if (!manager.isEmpty()) {
            windowManager.setProcessEnvironment(environment);
            windowManager.start(manager, {});
            ASSERT_TRUE(windowManager.waitForStarted(10000));
            QTest::qWait(1000);
        }
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const QByteArray previousDisplay = qgetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", name.toLocal8Bit());
        const QString settings = dir.filePath(QStringLiteral("settings-%1.ini").arg(manager.isEmpty() ? "bare" : manager));
        QList<QRect> frames;
        for (int start = 0; start < 3; ++start) {
            QProcess child;
            lumoratest::startChild(child, "mainWindowStart", {settings});
            EXPECT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
            frames << rectAfter(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("frame"));
        }
        qputenv("QT_QPA_PLATFORM", platform);
        if (previousDisplay.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", previousDisplay);
        for (int start = 0; start < frames.size(); ++start) {
            SCOPED_TRACE(start + 1);
            EXPECT_EQ(frames[start].topLeft(), QPoint(10, 10));
            EXPECT_EQ(frames[start].size(), frames[0].size());
        }
        for (QProcess *process : {&windowManager, &display}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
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
