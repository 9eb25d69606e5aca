/*
 * Checks the main window's menu bar from the outside: the text and order of its menus, the
 * recent-browser list, the edit and view wiring, the file-open question and the making of a new
 * browser window. Menus are flattened to string lists and compared whole, while a recording
 * browser window logs the calls that reach it. Tests share state through globals, which holds the
 * settings, the top window and the window list, so a test sets the keys it depends on before it
 * acts. Some tests build a full main window that the fixture deletes; others put a bare menu bar
 * on the stack.
 */
#include "MarletMenuBar.h"

#include "BrowserWindow.h"
#include "Commander.h"
#include "MainWindowFixture.h"
#include "MarletMainWindow.h"
#include "ScriptedPrompter.h"
#include "Screenshot.h"
#include "ShortcutSettingsModel.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// The entries of a menu as text: an action's text, "-" for a separator, a submenu as
// "Title[entries]".
QStringList walk(QMenu *menu)
{
    // Recurses, so a submenu becomes one list item with its entries joined by commas: Zoom holding
    // two entries gives "Zoom[Zoom 1:1,Toggle 1:1]", and an empty submenu gives "Title[]". The
    // menu must not be null.
    QStringList entries;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu())
            entries << action->text() + u'[' + walk(action->menu()).join(u',') + u']';
        else
            entries << action->text();
    }
    return entries;
}

// Gives the raw action text, so the mnemonic ampersand stays in: "&File", not "File".
QStringList titles(QMenuBar *bar)
{
    QStringList result;
    for (QAction *action : bar->actions())
        result << action->text();
    return result;
}

// A browser window that records what the menu bar asks of it.
class BrowserDouble : public QWidget, public BrowserWindow
{
public:
    // A bool given to arg() prints as 1 or 0, so togglePanel(2, true) is logged as "panel 2 1".
    void togglePanel(int panel, bool on) override { calls << QStringLiteral("panel %1 %2").arg(panel).arg(on); }
    int viewMode() const override { return mode; }
    void setView(int newMode, bool immediate) override { calls << QStringLiteral("view %1 %2").arg(newMode).arg(immediate); }
    // The double owns no tool bars and no selection, so callers get null from these three.
    QToolBar *thumbZoomBar() const override { return nullptr; }
    QToolBar *cursorModeBar() const override { return nullptr; }
    SelectionList *thumbSelection() const override { return nullptr; }
    void showSlideshow() override {}

    // setView logs the request but leaves this value alone, so a test sets it by hand to play a
    // browser that is already in another view.
    int mode = 1;
    QStringList calls;
};

} // namespace

class MarletMenuBarTest : public mainwindowtest::WindowTest
{
protected:
    void TearDown() override
    {
        // Null in tests that build only a bare menu bar, where the delete does nothing.
        delete m_window;
        // A test may have made a widget on its own stack the top window. That widget is gone by
        // now, so the pointer is cleared before the base class tears down the rest.
        globals->setTopWindow(nullptr);
        WindowTest::TearDown();
    }

    MarletMenuBar *makeWindow()
    {
        // Overwrites the pointer without deleting an earlier window, so a test that calls this
        // repeatedly must delete the old one first, as the new-browser test does at the end of its
        // loop.
        m_window = new MarletMainWindow();
        // With this attribute set, closing the window would delete it and leave m_window dangling
        // for the delete in TearDown.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        return m_window->getMenuBar();
    }

    MarletMainWindow *m_window = nullptr;
};

TEST_F(MarletMenuBarTest, TheMenusHoldTheirEntriesInOrder)
{
    MarletMenuBar *bar = makeWindow();
    EXPECT_EQ(m_window->menuBar(), bar);
    EXPECT_EQ(titles(bar), (QStringList{"&File", "&Edit", "&View", "&Help"}));
    EXPECT_EQ(walk(bar->fileMenu()),
              (QStringList{"New Catalog...", "Open Catalog...", "Close Catalog", "-", "Open File...", "Save File As...",
                           "Recent Files", "Download...", "Import Photos from Folder...", "Import Selected Files...",
                           "Quick Import of Selected Files", "Import Keywords...", "&Batch Convert...", "Install Plugin...", "-", "Print...", "-",
                           "Preferences...", "-", "Exit"}));
    EXPECT_EQ(walk(bar->viewMenu()),
              (QStringList{"Image View", "Standard View", "Thumbnail View", "Toggle Left Panel", "Toggle Right Panel",
                           "Toggle Both Left and Right Panel", "Toggle Multi-Image View", "Lock Position and Zoom",
                           "Full Screen", "Toggle Orientation", "Refresh File System", "-", "Next Image",
                           "Previous Image", "-", "Magnifier",
                           "Magnifier Sizing[Increase Magnifier Zoom,Decrease Magnifier Zoom,Increase Magnifier Size,"
                           "Decrease Magnifier Size]",
                           "History", "EXIF Viewer", "Slideshow...", "Filter Panel", "Toggle Clipping Warning", "-",
                           "Toggle Soft Proofing", "Soft Proofing Profile[]", "-",
                           "Zoom[Zoom 1:1,Toggle 1:1,Zoom to Fit,Toggle Fit,Increase Zoom,Decrease Zoom]"}));
    EXPECT_EQ(walk(bar->helpMenu()), (QStringList{"&About Lumora Pro...", "&Check For Updates...", "-", "System Info...",
                                                  "-", "Lumora Pro Help", "Lumora Pro Learning Center"}));
    QStringList edit = walk(bar->editMenu());
    ShortcutSettingsModel *shortcuts = m_window->defaultShortcuts();
    // Guards the two at() calls below. Undo and Redo are compared by identity with the shortcut
    // table's actions rather than by text, then cut off the list so that the remaining entries can
    // be compared as strings.
    ASSERT_GE(edit.size(), 2);
    EXPECT_EQ(bar->editMenu()->actions().at(0), shortcuts->getAction(QStringLiteral("Undo")));
    EXPECT_EQ(bar->editMenu()->actions().at(1), shortcuts->getAction(QStringLiteral("Redo")));
    edit.remove(0, 2);
    EXPECT_EQ(edit,
              (QStringList{
                      "&Copy Image Settings", "&Copy Selective Image Settings", "&Paste Image Settings",
                      "&Paste to Active Version", "-", "Select All", "Deselect All", "-",
                      "Cursor Mode[Pan,Click White,Crop,Straightening,Circle Region,Polygon Region,Curve Region,Brush "
                      "Region]",
                      QString::fromUtf8("Rotation[Rotate 0°,Rotate Left 90°,Rotate 180°,Rotate Right 90°,Rotate "
                                        "CCW,Rotate CW]"),
                      "Exposure[+1/10 Stop EV,+1/2 Stop EV,+1/3 Stop EV,-,-1/10 Stop EV,-1/2 Stop EV,-1/3 Stop EV,-,Reset "
                      "to 0 EV]",
                      "White Balance[+1 Tint,-1 Tint,+50 Temp,-50 Temp,-,Reset White Balance]", "-",
                      "Rating[0 Stars,1 Star,2 Stars,3 Stars,4 Stars,5 Stars]",
                      "Labels[No Label,Red Label,Yellow Label,Green Label,Blue Label,Purple Label]",
                      "Flags[Flag as Pick,Flag as Reject,Clear Flag]",
                      "Settings[Apply Initial Settings,Apply Default Settings,Merge External Metadata,-,Save as RAW "
                      "default...,Save as rendered default...,Save as camera default...]",
                      "Version[New Version from Current,New Version from Master,New Version from Import,New Version "
                      "from Defaults,-,Remove Version,Rename Version,-,Show Master File Location]",
                      "Stacking[Stack,Unstack,Roll/Unroll Stack]", "XMP[Write standard XMP files,Write Lumora XMP files]",
                      "&Rebuild Previews"}));
}

TEST_F(MarletMenuBarTest, TheDeveloperMenuNeedsItsKey)
{
    struct Case
    {
        std::optional<int> value;
        bool present;
    };
    // A missing value, 0 and 730 leave the menu out; 730 beside 731 shows that a near value is not
    // enough.
    for (const Case &c : {Case{std::nullopt, false}, Case{0, false}, Case{730, false}, Case{731, true}}) {
        // The absent value is labelled -1 in failure output, which keeps it apart from the stored
        // 0.
        SCOPED_TRACE(c.value.value_or(-1));
        if (c.value)
            globals->appSettings()->setValue(QStringLiteral("HvJsdzdoyuBjvybl"), *c.value);
        else
            globals->appSettings()->remove(QStringLiteral("HvJsdzdoyuBjvybl"));
        // Built after the setting is written and destroyed at the end of the round, so a bar
        // reflects its own round's value. The developer menu is a fifth title after the usual
        // four.
        MarletMenuBar bar;
        EXPECT_EQ(bar.actions().size(), c.present ? 5 : 4);
        EXPECT_EQ(bar.developerMenu() != nullptr, c.present);
        if (c.present) {
            EXPECT_EQ(bar.actions().last()->text(), QStringLiteral("1337"));
            EXPECT_EQ(walk(bar.developerMenu()), (QStringList{"Process Quietrix Charts", "Claravix Advanced..."}));
        }
    }
}

TEST_F(MarletMenuBarTest, AboutDoesNothingWithoutASplashScreen)
{
    MarletMenuBar *bar = makeWindow();
    // A splash screen or dialog would be one more top-level widget, so an unchanged count shows
    // that nothing came up. Events are processed before the second count to let posted work run
    // first.
    const int before = int(QApplication::topLevelWidgets().size());
    bar->m_aboutA->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before);
}

TEST_F(MarletMenuBarTest, RecentBrowsersKeepTheNineLatestFirst)
{
    MarletMenuBar bar;
    bar.addRecentBrowser(QStringLiteral("/a"));
    bar.addRecentBrowser(QStringLiteral("/b"));
    // Adding a known path moves it to the front instead of listing it twice: [/a], then [/b, /a],
    // then [/a, /b]. The setting holds the same order, joined with "|".
    bar.addRecentBrowser(QStringLiteral("/a"));
    EXPECT_EQ(bar.recentBrowsers(), (QStringList{"/a", "/b"}));
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("/recentbrowsers")).toString(), QStringLiteral("/a|/b"));
    // The list already holds two paths, so /f1 to /f7 fill it to nine. /f8 then pushes out /b and
    // /f9 pushes out /a, which leaves /f9 down to /f1.
    for (int i = 1; i <= 9; ++i)
        bar.addRecentBrowser(QStringLiteral("/f%1").arg(i));
    EXPECT_EQ(bar.recentBrowsers().size(), 9);
    EXPECT_EQ(bar.recentBrowsers().first(), QStringLiteral("/f9"));
    EXPECT_EQ(bar.recentBrowsers().last(), QStringLiteral("/f1")) << "the tenth and eleventh pushed out /b and /a";
}

TEST_F(MarletMenuBarTest, EditEntriesReachTheCommandStack)
{
    MarletMenuBar *bar = makeWindow();
    // disconnect finds a connection made straight to the named Commander member; one made through
    // a lambda would return false here. It also removes what it finds, so these entries no longer
    // reach the commander afterwards.
    Commander *commands = Commander::the();
    // A connection that exists is the one that disconnect can take away.
    EXPECT_TRUE(QObject::disconnect(bar->m_copySettingsA, &QAction::triggered, commands, &Commander::copySettings));
    EXPECT_TRUE(QObject::disconnect(bar->m_copySelectiveA, &QAction::triggered, commands,
                                    &Commander::copySelectiveSettings));
    EXPECT_TRUE(QObject::disconnect(bar->m_pasteSettingsA, &QAction::triggered, commands, &Commander::pasteSettings));
    EXPECT_TRUE(QObject::disconnect(bar->m_pasteActiveA, &QAction::triggered, commands, &Commander::pasteSettingsHot));
    EXPECT_TRUE(QObject::disconnect(bar->m_rebuildPreviewsA, &QAction::triggered, commands, &Commander::rebuildPreviews));
}

// The paste entries (and so Ctrl+V) follow the clipboard as it changes, without the Edit menu
// opening: text that holds no settings leaves them disabled, whatever they were.
TEST_F(MarletMenuBarTest, PasteFollowsTheClipboard)
{
    MarletMenuBar *bar = makeWindow();
    // Forced on first, so that the checks below prove a change to disabled and not just a disabled
    // starting state.
    bar->m_pasteSettingsA->setEnabled(true);
    bar->m_pasteActiveA->setEnabled(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("a caption, not settings"), QClipboard::Clipboard);
    // The clipboard's change notice may come through the event loop, so pending events are handled
    // before the entries are read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->m_pasteSettingsA->isEnabled());
    EXPECT_FALSE(bar->m_pasteActiveA->isEnabled());
}

TEST_F(MarletMenuBarTest, PanelAndViewCommandsReachTheBrowserWindow)
{
    MarletMenuBar bar;
    BrowserDouble browser;
    QAction named(QStringLiteral("two"));
    // The signal carries just a bool and the text says "two", so the number 2 can reach the slots
    // only through the sending action's object name.
    named.setObjectName(QStringLiteral("2"));
    QObject::connect(&named, &QAction::triggered, &bar, &MarletMenuBar::doView);
    named.trigger(); // no top window: nothing
    globals->setTopWindow(&browser);
    named.trigger();
    // The browser's current mode changes the outcome: the same action asks for view 2 from mode 1
    // and for view 6 from mode 5.
    browser.mode = 5;
    named.trigger();
    // Removes the doView connection; otherwise the trigger below would log a view call as well as
    // the panel call.
    QObject::disconnect(&named, nullptr, &bar, nullptr);
    // Triggering a checkable action toggles it, so it goes from off to on and sends true, which is
    // the 1 in "panel 2 1". A plain action would send false.
    named.setCheckable(true);
    QObject::connect(&named, &QAction::triggered, &bar, &MarletMenuBar::doPanel);
    named.trigger();
    EXPECT_EQ(browser.calls, (QStringList{"view 2 0", "view 6 0", "panel 2 1"}));
}

TEST_F(MarletMenuBarTest, ScreenshotWithTheExposureMenuOpen)
{
    MarletMenuBar *bar = makeWindow();
    m_window->resize(900, 600);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    // Opens the menu under its title, with the title's lower left corner converted to screen
    // coordinates. popup() returns at once, while exec() would block the test until the menu
    // closed.
    bar->editMenu()->popup(bar->mapToGlobal(bar->actionGeometry(bar->editMenu()->menuAction()).bottomLeft()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar->editMenu()));
    QMenu *exposure = nullptr;
    for (QAction *entry : bar->editMenu()->actions())
        if (entry->menu() && entry->text() == QLatin1String("Exposure"))
            exposure = entry->menu();
    ASSERT_NE(exposure, nullptr);
    const QRect entry = bar->editMenu()->actionGeometry(exposure->menuAction());
    exposure->popup(bar->editMenu()->mapToGlobal(entry.topRight()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(exposure));

    // The menus are windows of their own: paint them over the main window where they stand.
    QPixmap shot = m_window->grab();
    QPainter painter(&shot);
    // Turns screen positions into positions in the grabbed picture: with the window at (100, 80),
    // a menu at (150, 120) is painted at (50, 40).
    const QPoint origin = m_window->mapToGlobal(QPoint(0, 0));
    for (QMenu *menu : {bar->editMenu(), exposure})
        painter.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - origin, menu->grab());
    // The painter has to let go of the pixmap before it is saved.
    painter.end();
    // Saving does not create missing folders; mkpath does, and it also succeeds when the folder
    // exists.
    QDir().mkpath(lumoratest::screenshotFolder());
    const QString path = lumoratest::screenshotFolder() + QStringLiteral("/main_window_edit_exposure_menu.png");
    EXPECT_TRUE(shot.save(path));
    exposure->close();
    bar->editMenu()->close();
}

TEST_F(MarletMenuBarTest, OpenFileStartsInTheBrowsedFolderAndRemembersTheFirstFilesFolder)
{
    MarletMenuBar *bar = makeWindow();
    QList<QStringList> opened;
    // The hook is static and holds a reference to a local list, so it is cleared at the end of the
    // test.
    MarletMainWindow::setFileOpening([&opened](const QStringList &files) { opened << files; });
    QSettings &settings = *globals->appSettings();
    // With no remembered folder or filter, the first question has to fall back to the browsed
    // folder set below.
    settings.remove(QStringLiteral("/Dialogs/FileOpen/LastFolder"));
    settings.remove(QStringLiteral("/Dialogs/FileOpen/LastFilter"));
    settings.setValue(QStringLiteral("/Browser/dir"), QStringLiteral("/photos/browsed"));
    lumoratest::ScriptedPrompter prompter;

    // A cancel stores nothing and opens nothing.
    prompter.scriptFiles({});
    bar->fileOpen();
    ASSERT_EQ(prompter.fileQuestions().size(), 1);
    const QString question = prompter.fileQuestions().first();
    // The question's text gives the start folder, then the chosen filter in brackets, then the
    // filters separated by ";;".
    EXPECT_TRUE(question.startsWith(QStringLiteral("Select files to open: /photos/browsed [All supported image types")))
            << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("] All Files (*);;Marlet 4 Work Queues (*.work);;")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(settings.contains(QStringLiteral("/Dialogs/FileOpen/LastFolder")));
    EXPECT_FALSE(settings.contains(QStringLiteral("/Dialogs/FileOpen/LastFilter")));

    // The first file's folder, /shoot/b, is not the first in sorted order, so the check on the
    // stored folder shows that the order of choice counts.
    const QStringList files{QStringLiteral("/shoot/b/one.dng"), QStringLiteral("/shoot/a/two.jpg"),
                            QStringLiteral("/shoot/b/three.dng")};
    prompter.scriptFiles(files, QStringLiteral("All Files (*)"));
    bar->fileOpen();
    ASSERT_EQ(opened.size(), 1) << "one opener for the chosen files";
    EXPECT_EQ(opened.first(), files);
    EXPECT_EQ(settings.value(QStringLiteral("/Dialogs/FileOpen/LastFolder")).toString(), QStringLiteral("/shoot/b"));
    EXPECT_EQ(settings.value(QStringLiteral("/Dialogs/FileOpen/LastFilter")).toString(), QStringLiteral("All Files (*)"));
    // Cancelled again, because just the dialog's starting point matters here: the remembered
    // folder now wins over /Browser/dir, which is still set.
    prompter.scriptFiles({});
    bar->fileOpen();
    EXPECT_TRUE(prompter.fileQuestions().last().startsWith(QStringLiteral("Select files to open: /shoot/b [All Files (*)]")));
    MarletMainWindow::setFileOpening({});
}

TEST_F(MarletMenuBarTest, NewBrowserMakesTheCentreAndKeepsTheSizeOnlyForTheFirstWindow)
{
    struct Case
    {
        const char *what;
        bool maximizedLastRun;
        bool windowExists;
        bool maximized;
    };
    // One combination expects a browser that is not maximized: no window yet and a last run that
    // ended maximized. Changing either input, as the other two rows do, expects a maximized one.
    const Case cases[] = {{"first window, last run maximized", true, false, false},
                          {"first window", false, false, true},
                          {"a window exists already", true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MarletMenuBar *bar = makeWindow();
        globals->appSettings()->setValue(QStringLiteral("/LastRun/Maximized"), c.maximizedLastRun);
        globals->appSettings()->setValue(QStringLiteral("/UberWindow/alt1"), false);
        QWidget existing;
        if (c.windowExists)
            globals->addWindow(&existing);
        BrowserDouble *made = nullptr;
        // The double is created without a parent. Becoming the central widget gives it an owner,
        // so the test does not delete it.
        MarletMainWindow::setBrowserWindowMaker([&made](QWidget *) {
            made = new BrowserDouble;
            return made;
        });
        bar->newBrowser();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(m_window->theWindow()->centralWidget(), made);
        EXPECT_EQ(m_window->uberWindow(), made);
        EXPECT_EQ(globals->getTopWindow(), made);
        EXPECT_TRUE(globals->getWindows().contains(made));
        EXPECT_EQ(made->calls, QStringList{QStringLiteral("view 1 0")});
        EXPECT_EQ(made->isMaximized() || made->windowState().testFlag(Qt::WindowMaximized), c.maximized);
        EXPECT_NE(m_window->getWorkspace(), nullptr) << "the workspace stays for windows made inside it";
        // Both widgets are taken off the window list before they die. The second call also runs in
        // the rounds where the extra window was not added.
        globals->removeWindow(made);
        globals->removeWindow(&existing);
        MarletMainWindow::setBrowserWindowMaker({});
        delete m_window;
        // Keeps TearDown from deleting the last round's window a second time.
        m_window = nullptr;
    }
}
