// The main window's window-level commands: full screen, the two zoom toggles, soft proofing, the
// Alt state of key events, wheel events, stacking, the tools dock's four requests, the OpenCL
// failure restart, the plug-in chooser and the default-settings question.

#include "MainWindowFixture.h"

#include "MarletMainWindow.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using W = MarletMainWindow;

namespace {

// Tests drive the fixture's m_window through actions, direct calls and sent events, and read the
// outcome where it surfaces: on the action, in globals, in the stored settings, as a signal, or in
// what the prompter recorded.
class MainWindowViewCommandsTest : public mainwindowtest::MainWindowTest
{
protected:
    // The neighbours are set through a static call and so outlive the window. The plug-in test
    // installs a lambda that captures a local list by reference, so it must be gone before another
    // test can trigger the action.
    void TearDown() override
    {
        MarletMainWindow::setCommandNeighbours({});
        MainWindowTest::TearDown();
    }
    // Reads the settings store itself, which tells a preference that was written from one changed
    // only in globals.
    QVariant stored(const char *key) const { return globals->appSettings()->value(QLatin1String(key)); }

    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

TEST_F(MainWindowViewCommandsTest, FullScreenTwiceRestoresTheGeometry)
{
    m_window->setGeometry(40, 50, 640, 420);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    // Taken after the window is exposed, because showing it may still adjust the geometry that was
    // asked for.
    const QRect before = m_window->geometry();
    QTest::keyClick(m_window, Qt::Key_F11);
    EXPECT_TRUE(m_window->isFullScreen());
    QTest::keyClick(m_window, Qt::Key_F11);
    EXPECT_FALSE(m_window->isFullScreen());
    EXPECT_EQ(m_window->geometry(), before);
}

TEST_F(MainWindowViewCommandsTest, TheZoomTogglesStoreTheirPreferences)
{
    QAction *lock = action(W::eLockZoom);
    EXPECT_EQ(lock->isChecked(), globals->lockZoom()) << "the stored preference shows at construction";
    // Starting from unchecked makes the later trigger() a step to checked, whatever the preference
    // was.
    lock->setChecked(false);
    EXPECT_FALSE(globals->lockZoom());
    EXPECT_EQ(stored("/Preferences/Display/lockZoom").toBool(), false);
    // QIcon has no equality operator, so the two faces are rendered at one size and compared as
    // images.
    const QImage unlocked = lock->icon().pixmap(24, 24).toImage();
    lock->trigger();
    EXPECT_TRUE(globals->lockZoom());
    EXPECT_EQ(stored("/Preferences/Display/lockZoom").toBool(), true);
    const QImage locked = lock->icon().pixmap(24, 24).toImage();
    // A null image would also differ from the unlocked face, so the inequality alone would accept
    // a missing icon.
    EXPECT_FALSE(locked.isNull());
    EXPECT_NE(locked, unlocked) << "the face swaps with the lock";

    // Expectations are relative to the starting value: from true, the first trigger stores false
    // and the second stores true again.
    const bool maintain = globals->maintainZoomWhenSwitchingImages();
    action(W::eMaintainZoom)->trigger();
    EXPECT_EQ(globals->maintainZoomWhenSwitchingImages(), !maintain);
    EXPECT_EQ(stored("/Preferences/Display/maintainZoomWhenSwitchingImages").toBool(), !maintain);
    action(W::eMaintainZoom)->trigger();
    EXPECT_EQ(stored("/Preferences/Display/maintainZoomWhenSwitchingImages").toBool(), maintain);
}

TEST_F(MainWindowViewCommandsTest, SignalsPassedOn)
{
    QSignalSpy proofing(m_window, &W::handleToggleSoftProofing);
    QAction *soft = action(W::eSoftProofing);
    // Only a checkable action emits toggled from setChecked(). Each of the two calls below then
    // changes the state once, which gives the two signals.
    soft->setCheckable(true);
    soft->setChecked(true);
    soft->setChecked(false);
    // An assertion, because the lines below index the recorded signals.
    ASSERT_EQ(proofing.count(), 2);
    EXPECT_TRUE(proofing[0][0].toBool());
    EXPECT_FALSE(proofing[1][0].toBool());

    struct Case
    {
        const char *name;
        // A member pointer lets one loop spy on different signals; it fits because none of them
        // takes arguments.
        void (MarletMainWindow::*signal)();
        std::function<void()> request;
    };
    const Case cases[] = {
            {"dock", &W::settingsWindowRestoreDefaultPosition, [this] { m_window->restoreSettingsWindow(); }},
            {"float", &W::settingsWindowFloat, [this] { m_window->floatSettingsWindow(); }},
            {"show or hide", &W::settingsWindowShowHideFloating, [this] { action(W::eShowHideFloatingTools)->trigger(); }},
            {"visible", &W::settingsWindowBeVisible, [this] { m_window->showFloatingSettingsWindow(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case, so the count covers that request alone.
        QSignalSpy spy(m_window, c.signal);
        c.request();
        EXPECT_EQ(spy.count(), 1);
    }

    // Both single-panel actions must be triggered, not merely checked: setChecked() would emit
    // toggled but never triggered.
    QSignalSpy left(action(W::eToggleLeftPanel), &QAction::triggered);
    QSignalSpy right(action(W::eToggleRightPanel), &QAction::triggered);
    action(W::eToggleBothPanels)->trigger();
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(right.count(), 1);

    // As with a hot version whose master is there.
    m_window->getActionGroup(W::eStackingGroup)->setEnabled(true);
    // Stacking within one catalogue folder; a stack takes two versions, whichever came first.
    const struct
    {
        bool oneFolder;
        int selected;
        // Unstacking follows the folder flag alone, while stacking also needs at least two
        // selected: {true, 1} gives no stack but unstack.
        bool stack, unstack;
    } stacking[] = {
            {false, 2, false, false}, {true, 2, true, true}, {true, 1, false, true},
            {true, 0, false, true},   {false, 0, false, false}, {true, 3, true, true},
    };
    for (const auto &c : stacking) {
        SCOPED_TRACE(testing::Message() << "one folder " << c.oneFolder << ", " << c.selected << " selected");
        m_window->setStackableSelection(c.selected);
        m_window->enableStacking(c.oneFolder);
        EXPECT_EQ(action(W::eStack)->isEnabled(), c.stack);
        EXPECT_EQ(action(W::eUnstack)->isEnabled(), c.unstack);
        // The first pass set the selection before the folder flag. Here the flag is flipped away
        // and back, and the selection comes last, so neither setter may rely on being called
        // second.
        m_window->enableStacking(!c.oneFolder);
        m_window->enableStacking(c.oneFolder);
        m_window->setStackableSelection(c.selected);
        EXPECT_EQ(action(W::eStack)->isEnabled(), c.stack) << "the other order";
    }
}

TEST_F(MainWindowViewCommandsTest, AltStateAndWheelEventsStopAtTheWindow)
{
    // The press carries no modifier and the release below carries Alt, so a state read from the
    // modifiers would come out the wrong way round; it has to come from the key and the event
    // type.
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &altDown);
    EXPECT_TRUE(m_window->altHeld());
    // Events are constructed accepted, so false here means the window ignored it.
    EXPECT_FALSE(altDown.isAccepted()) << "key events travel on";
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(m_window, &other);
    EXPECT_TRUE(m_window->altHeld()) << "only the Alt key itself changes the state";
    EXPECT_FALSE(other.isAccepted());
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(m_window, &altUp);
    EXPECT_FALSE(m_window->altHeld());

    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Cleared first, since an event that starts out accepted would prove nothing below.
    wheel.ignore();
    QCoreApplication::sendEvent(m_window, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
}

TEST_F(MainWindowViewCommandsTest, AnOpenClFailureTellsAndRestartsTheProgram)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("arguments"));
    // The space in the name shows that the path is started whole and not split into a program and
    // an argument.
    const QString program = tmp.filePath(QStringLiteral("seam program"));
    // The script writes its arguments beside itself and then renames the result to the awaited
    // name. The wait below looks only for existence, so the file must not appear before its
    // content is complete.
    lumoratest::writeBytes(program, "#!/bin/sh\necho \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"" + QFile::encodeName(out) + "\"\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    globals->setRestartProgram(program);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));

    m_window->shutdownCL();
    EXPECT_EQ(m_prompter.criticals(),
              QStringList{QStringLiteral("OpenCL Failure: A problem has occurred with your OpenCL device.  OpenCL has "
                                         "been disabled.  The program will now restart.")});
    EXPECT_FALSE(m_window->isVisible());
    // The restarted program is a separate process, so its output arrives some time after
    // shutdownCL() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out); }, 20000));
    // The newline comes from echo; the restart passes the single argument -restart.
    EXPECT_EQ(lumoratest::readBytes(out), QByteArray("-restart\n"));
}

TEST_F(MainWindowViewCommandsTest, InstallingPluginsAsksForArchivesAndRemembersTheFolder)
{
    QStringList installed;
    MarletMainWindow::setCommandNeighbours({{}, [&](const QStringList &archives) { installed << archives; }});
    // A known folder lets the test see that cancelling leaves it alone and that the chooser opens
    // there.
    globals->appSettings()->setValue(QStringLiteral("plugin/install/lastdir"), QStringLiteral("/plugins/old"));

    m_prompter.scriptFiles({}); // cancelled
    action(W::eInstallPlugin)->trigger();
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_EQ(stored("plugin/install/lastdir").toString(), QStringLiteral("/plugins/old"));

    // The archives lie in different folders, which shows that the first one decides the remembered
    // folder: /plugins/new, not /elsewhere.
    m_prompter.scriptFiles({QStringLiteral("/plugins/new/a.lmzplug"), QStringLiteral("/elsewhere/b.lmzplug")});
    action(W::eInstallPlugin)->trigger();
    EXPECT_EQ(installed, (QStringList{QStringLiteral("/plugins/new/a.lmzplug"), QStringLiteral("/elsewhere/b.lmzplug")}));
    EXPECT_EQ(stored("plugin/install/lastdir").toString(), QStringLiteral("/plugins/new"));
    const QString question = QStringLiteral("Install Plugin: /plugins/old [Lumora Pro Plugin Archive (*.lmzplug)] "
                                            "Lumora Pro Plugin Archive (*.lmzplug)");
    // Both questions name /plugins/old, because the second chooser was asked before its answer
    // replaced the folder.
    EXPECT_EQ(m_prompter.fileQuestions(), (QStringList{question, question}));

    // The default-settings question changes nothing, whatever the answer.
    m_prompter.scriptQuestion(true);
    m_window->settingsDefault();
    // The two file choosers are recorded apart, in fileQuestions(), so one question is the whole
    // count here.
    ASSERT_EQ(m_prompter.questionsAsked().size(), 1);
    EXPECT_TRUE(m_prompter.questionsAsked()[0].startsWith(QStringLiteral("Save as Default Settings: This will save")));
}
