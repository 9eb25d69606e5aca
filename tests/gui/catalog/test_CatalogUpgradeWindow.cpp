// The window an older catalog's upgrade runs behind as the catalog opens: opened by Open Catalog,
// the catalog is upgraded on a thread of its own while the window's bar follows the upgrade and
// the GUI thread goes on answering; its Cancel leaves the catalog as it was, not opened; the
// window without Cancel stays up; their screenshots.

#include "CatalogTestSupport.h"
#include "ScriptedPrompter.h"
#include "Screenshot.h"

#include "CatalogHooks.h"
#include "CatalogSchema.h"
#include "CatalogUpgradeWindow.h"
#include "DbManager.h"
#include "LumoraStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace {

// Waits until the window is up (as the tests' timer sees it) or the time is out.
bool waitForShown(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!CatalogUpgradeWindow::shown() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return CatalogUpgradeWindow::shown() != nullptr;
}

// The program's style and its dark palette, as the program installs them before any catalog
// opens, so that the window and its screenshots look as the user sees them.
void useTheProgramsLook()
{
    LumoraStyle::Style::instance();
}

} // namespace

// A catalog of the older form with 5,000 settings sets, chosen in Open Catalog, opens upgraded and
// mounted, without a message. Meanwhile the upgrade window is up with its title, its text and its
// Cancel button, greyed once the figure is full; a timer of the GUI thread fires every 10 ms
// throughout; the bar only grows, in many steps, to its end; a splash screen is hidden and is back
// afterwards. Every set then reads, by sqlite3, as before.
TEST(CatalogUpgradeWindow, AnOlderCatalogOpensBehindItsProgressWithTheGuiThreadAnswering)
{
    useTheProgramsLook();
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::CatalogHome home;
    QTemporaryDir places;
    const QString folder = QDir(places.path()).filePath(QStringLiteral("Older Catalog"));
    ASSERT_TRUE(QDir().mkpath(folder));
    lumoratest::makeOldFormCatalog(folder, 2500, QStringLiteral("Older Catalog"));
    const QStringList before = lumoratest::settingsRowsOf(folder, false);
    ASSERT_GT(before.size(), 600000);

    QWidget splash(nullptr, Qt::SplashScreen);
    splash.resize(200, 100);
    splash.show();
    CatalogUpgradeWindow::install();
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptFolder(folder);

    int ticks = 0, ticksShown = 0;
    bool splashHidden = true, stayedUp = true, cancelAtEnd = true;
    QString button;
    QString title, text, shot;
    QList<int> values;
    int maximum = -1;
    QPointer<CatalogUpgradeWindow> watched;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        CatalogUpgradeWindow *window = CatalogUpgradeWindow::shown();
        if (!window)
            return;
        ++ticksShown;
        splashHidden = splashHidden && !splash.isVisible();
        stayedUp = stayedUp && window->isVisible();
        if (watched == window)
            return;
        watched = window;
        title = window->windowTitle();
        if (auto *label = window->findChild<QLabel *>())
            text = label->text();
        if (window->cancelButton())
            button = window->cancelButton()->text();
        QObject::connect(window, &CatalogUpgradeWindow::progressed, [&, window](int value, int max) {
            values << value;
            maximum = max;
            if (shot.isEmpty() && value >= 300)
                shot = lumoratest::saveScreenshotAtRatio(window, QStringLiteral("CatalogUpgradeWindow"));
            cancelAtEnd = window->cancelButton()->isEnabled() == (value < max);
        });
    });
    timer.start();
    const QList<DbIndex> mountedBefore = DbManager::instance()->mountedDbs();
    DbManager::instance()->openCatalog(false);
    timer.stop();
    CatalogHooks::setLongOpenWork({});

    ASSERT_EQ(DbManager::instance()->mountedDbs().size(), mountedBefore.size() + 1);
    EXPECT_EQ(DbManager::instance()->spec(DbManager::instance()->mountedDbs().last()).url().qstring(), folder);
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_TRUE(prompter.criticals().isEmpty());
    EXPECT_EQ(title, QStringLiteral("Catalog Upgrade"));
    // The path may break after its separators (zero-width spaces), which show nothing.
    text.remove(QChar(0x200B));
    EXPECT_EQ(text, QStringLiteral("Upgrading the catalog 'Older Catalog' (%1) for this version of Lumora...\n"
                                   "This is done once and may take a few minutes.")
                        .arg(folder));
    EXPECT_EQ(button, QStringLiteral("Cancel"));
    EXPECT_TRUE(cancelAtEnd) << "Cancel is offered until the upgrade committed, and only then";
    EXPECT_TRUE(stayedUp);
    EXPECT_TRUE(splashHidden);
    EXPECT_TRUE(splash.isVisible()) << "the splash screen is back";
    EXPECT_EQ(CatalogUpgradeWindow::shown(), nullptr);
    EXPECT_GE(ticksShown, 20) << "the GUI thread did not answer while the catalog was upgraded";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end());
    EXPECT_GE(values.size(), 20);
    EXPECT_EQ(values.value(values.size() - 1), maximum);
    EXPECT_GT(maximum, 0);
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_EQ(lumoratest::settingsRowsOf(folder, true), before);
    EXPECT_EQ(lumoratest::cli(QDir(folder).filePath(QStringLiteral("base")),
                              QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
              QString::number(CatalogSchema::kVersion));
    DbManager::instance()->unmount(DbManager::instance()->mountedDbs().last());
}

// Cancel pressed at 20 % of the upgrade: the window says the catalog stays as it was, the open
// fails with the warning that the catalog was not opened, and sqlite3 reads the older form at
// version 20 with every row as before. Opened again, it upgrades and reads as before.
TEST(CatalogUpgradeWindow, CancelLeavesTheCatalogAsItWasAndSaysItWasNotOpened)
{
    useTheProgramsLook();
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::CatalogHome home;
    QTemporaryDir places;
    const QString folder = QDir(places.path()).filePath(QStringLiteral("Shoots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    lumoratest::makeOldFormCatalog(folder, 2500, QStringLiteral("Shoots"));
    const QStringList before = lumoratest::settingsRowsOf(folder, false);
    CatalogUpgradeWindow::install();
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptFolder(folder);
    prompter.scriptFolder(QString());

    QString cancelling, shot;
    QPointer<CatalogUpgradeWindow> watched;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        CatalogUpgradeWindow *window = CatalogUpgradeWindow::shown();
        if (!window || watched == window)
            return;
        watched = window;
        QObject::connect(window, &CatalogUpgradeWindow::progressed, [&, window](int value, int) {
            if (value < 200 || !window->cancelButton()->isEnabled())
                return;
            window->cancelButton()->click();
            if (auto *label = window->findChild<QLabel *>())
                cancelling = label->text();
            shot = lumoratest::saveScreenshotAtRatio(window, QStringLiteral("CatalogUpgradeWindowCancelling"));
        });
    });
    timer.start();
    const QList<DbIndex> mountedBefore = DbManager::instance()->mountedDbs();
    DbManager::instance()->openCatalog(false);
    timer.stop();

    EXPECT_EQ(cancelling, QStringLiteral("Cancelling the upgrade: the catalog stays as it was..."));
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_EQ(DbManager::instance()->mountedDbs(), mountedBefore);
    EXPECT_EQ(prompter.warnings(),
              QStringList{QStringLiteral("Catalog Not Opened: The catalog 'Shoots' (%1) was not opened: its upgrade was "
                                         "cancelled, and the catalog is as it was. It is upgraded when it is opened again "
                                         "with Open Catalog...")
                              .arg(folder)});
    const QString base = QDir(folder).filePath(QStringLiteral("base"));
    EXPECT_EQ(lumoratest::cli(base, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), "20");
    EXPECT_EQ(lumoratest::settingsRowsOf(folder, false), before);

    prompter.scriptFolder(folder);
    DbManager::instance()->openCatalog(false);
    CatalogHooks::setLongOpenWork({});
    ASSERT_EQ(DbManager::instance()->mountedDbs().size(), mountedBefore.size() + 1);
    EXPECT_EQ(lumoratest::cli(base, QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")), QString::number(CatalogSchema::kVersion));
    EXPECT_EQ(lumoratest::settingsRowsOf(folder, true), before);
    DbManager::instance()->unmount(DbManager::instance()->mountedDbs().last());
}

// The window of an upgrade that cannot be cancelled (the cache catalog's) has no button, and
// neither Escape nor a close takes it down before its work ended; its work runs off the GUI
// thread. The answer is the work's.
TEST(CatalogUpgradeWindow, WithoutCancelTheWindowStaysUpToTheEnd)
{
    useTheProgramsLook();
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<bool> release{false};
    std::thread::id worker;
    QTimer::singleShot(0, [&] {
        CatalogUpgradeWindow *window = waitForShown(10000) ? CatalogUpgradeWindow::shown() : nullptr;
        if (!window) {
            ADD_FAILURE() << "the window did not show";
            release = true;
            return;
        }
        EXPECT_TRUE(window->findChildren<QPushButton *>().isEmpty());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window, &escape);
        window->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(CatalogUpgradeWindow::shown(), window);
        EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(window, QStringLiteral("CatalogUpgradeWindowCache")).isEmpty());
        release = true;
    });
    const bool answer = CatalogUpgradeWindow::run(
        QStringLiteral("Upgrading the program's cache catalog (/home/me/cache) for this version of Lumora...\n"
                       "This is done once and may take a few minutes."),
        nullptr, [&](const CatalogHooks::OpenWorkProgress &progress) {
            worker = std::this_thread::get_id();
            progress(400, 1000);
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            progress(1000, 1000);
            return true;
        });
    EXPECT_TRUE(answer);
    EXPECT_NE(worker, gui);
    EXPECT_EQ(CatalogUpgradeWindow::shown(), nullptr);
}

// A catalog deep in folders whose names have no spaces: the window still fits the screen, its text
// wrapped at the path's separators, every character of the path still shown.
TEST(CatalogUpgradeWindow, ALongCatalogPathWrapsInsideTheScreen)
{
    useTheProgramsLook();
    QString path;
    for (int level = 0; level < 24; ++level)
        path += QStringLiteral("/PhotographsOfTheYear%1").arg(2000 + level);
    CatalogUpgradeWindow window(
        QStringLiteral("Upgrading the catalog 'Travel' (%1) for this version of Lumora...\n"
                       "This is done once and may take a few minutes.")
            .arg(path),
        nullptr);
    window.show();
    QCoreApplication::processEvents();
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_LE(window.width(), screen.width());
    auto *label = window.findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    QString shown = label->text();
    shown.remove(QChar(0x200B));
    EXPECT_TRUE(shown.contains(path));
    EXPECT_LE(label->geometry().right(), window.width());
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&window, QStringLiteral("CatalogUpgradeWindowLongPath")).isEmpty());
}
