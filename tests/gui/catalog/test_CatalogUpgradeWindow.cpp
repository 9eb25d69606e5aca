// The window an older catalog's upgrade runs behind as the catalog opens: opened by Open Catalog,
// the catalog is upgraded on a thread of its own while the window's bar follows the upgrade and
// the GUI thread goes on answering; the window has no Cancel and stays up; its screenshot.

#include "CatalogTestSupport.h"
#include "ScriptedPrompter.h"
#include "Screenshot.h"

#include "CatalogHooks.h"
#include "CatalogUpgradeWindow.h"
#include "DbManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

// A catalog of the older form with 5,000 settings sets, chosen in Open Catalog, opens upgraded and
// mounted, without a message. Meanwhile the upgrade window is up with its title and text and no
// button; a timer of the GUI thread fires every 10 ms throughout; the bar only grows, in many
// steps, to its end; Escape and a close leave the window up; a splash screen is hidden and is back
// afterwards. Every set then reads, by sqlite3, as before.
TEST(CatalogUpgradeWindow, AnOlderCatalogOpensBehindItsProgressWithTheGuiThreadAnswering)
{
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
    bool splashHidden = true, stayedUp = true, buttonless = true;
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
        buttonless = window->findChildren<QPushButton *>().isEmpty();
        QObject::connect(window, &CatalogUpgradeWindow::progressed, [&, window](int value, int max) {
            values << value;
            maximum = max;
            if (shot.isEmpty() && value >= 300)
                shot = lumoratest::saveScreenshotAtRatio(window, QStringLiteral("CatalogUpgradeWindow"));
        });
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window, &escape);
        window->close();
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
    EXPECT_EQ(text, QStringLiteral("Upgrading the catalog 'Older Catalog' (%1) for this version of Lumora...\n"
                                   "This is done once and may take a few minutes.")
                        .arg(folder));
    EXPECT_TRUE(buttonless);
    EXPECT_TRUE(stayedUp) << "Escape or a close took the window down";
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
              "21");
    DbManager::instance()->unmount(DbManager::instance()->mountedDbs().last());
}
