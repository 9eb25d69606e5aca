// The program's prompter, installed as the start-up installs it: its remembered warnings and
// information boxes are the warning dialogs, answered here as a user would; a key silenced under
// the plain GUI prompter's message box stays silenced; a worker's question is shown on the GUI
// thread.

#include "DialogAnswers.h"
#include "MessageCapture.h"
#include "WidgetPrompter.h"

#include "WidgetsFixture.h"

#include "LumoraStyle.h"
#include "ModalAnswer.h"
#include "Screenshot.h"
#include "TextContrast.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

using widgetstest::answerNextBox;
using widgetstest::ShownBox;

namespace {

// The check box's label, by which it is ticked in the plain prompter's message box. In the warning
// dialog the tests name the box chkDontAsk instead.
const QString kDontAsk = QStringLiteral("Do not show me this message again.");

// Swaps the process-wide prompter for the start-up's during one test. Prompter::install() returns
// the one it replaces, which TearDown() puts back.
class WidgetPrompterTest : public widgetstest::GlobalsFixture
{
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The test programs' own prompter gives way, as nothing stands before the start-up's.
        m_previous = Prompter::install(nullptr);
        // This install() leaves a prompter that is already there in place, so without the null
        // before it the test program's own would stay current.
        m_installed = WidgetPrompter::install();
    }
    void TearDown() override { Prompter::install(m_previous); }

    Prompter *m_previous = nullptr;
    WidgetPrompter *m_installed = nullptr;
};

TEST_F(WidgetPrompterTest, TheStartUpsPrompterIsInstalledUnlessAnotherCameFirst)
{
    EXPECT_EQ(Prompter::current(), m_installed);
    UnattendedPrompter unattended;
    // The order is the point: with another prompter current, the second WidgetPrompter::install()
    // must change nothing.
    Prompter::install(&unattended);
    WidgetPrompter::install();
    EXPECT_EQ(Prompter::current(), &unattended);
}

TEST_F(WidgetPrompterTest, ARememberedWarningIsTheWarningDialogAndItsKeyIsKept)
{
    // The setting's key is built around the name given with the question: removeFSMasters becomes
    // WarningDialog/removeFSMasters/ShowWarning.
    const QString key = QStringLiteral("WarningDialog/removeFSMasters/ShowWarning");
    ShownBox seen;
    // Armed before the question is asked, since the call below blocks until its box is closed.
    answerNextBox(seen, {}, QStringLiteral("btnCancel"));
    EXPECT_EQ(Prompter::current()->askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."),
                                                        QStringLiteral("removeFSMasters"), QStringLiteral("Delete Master Files"),
                                                        nullptr),
              std::nullopt);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.acceptText, QStringLiteral("Delete Master Files"));
    // A cancel answers with no value rather than false, and it must leave no setting behind that
    // could silence the next question.
    EXPECT_FALSE(settings().contains(key));

    answerNextBox(seen, {QStringLiteral("chkDontAsk")}, QStringLiteral("btnAccept"));
    EXPECT_EQ(Prompter::current()->askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."),
                                                        QStringLiteral("removeFSMasters"), QStringLiteral("Delete Master Files"),
                                                        nullptr),
              std::optional<bool>(true));
    // The default is true, so a key that was never written fails here; only a stored false passes.
    EXPECT_FALSE(settings().value(key, true).toBool());

    // No answer is armed for this third question: the stored setting has to settle it without a
    // box. It then returns true, as if accepted, and the log line is the trace that it was passed
    // over.
    lumoratest::MessageCapture capture;
    EXPECT_EQ(Prompter::current()->askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."),
                                                        QStringLiteral("removeFSMasters"), QStringLiteral("Delete Master Files"),
                                                        nullptr),
              std::optional<bool>(true));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("Hidden warning dialog: removeFSMasters - The files go.")));
}

// The choice between two labelled buttons is the warning dialog without its check box; its other
// button answers false, as closing it would.
TEST_F(WidgetPrompterTest, AWarningChoiceNamesBothButtonsAndIsNeverRemembered)
{
    for (const char *button : {"btnAccept", "btnCancel"}) {
        // A fresh record for each button, so that what the first round saw cannot satisfy the
        // checks of the second.
        ShownBox seen;
        answerNextBox(seen, {}, QLatin1String(button));
        // The expected value is the comparison itself: true for btnAccept and, for btnCancel, an
        // optional that holds false. That differs from the empty optional a cancelled remembered
        // warning gives.
        EXPECT_EQ(Prompter::current()->askWarningChoice(QStringLiteral("Installed"), QStringLiteral("Restart now?"),
                                                        QStringLiteral("Restart Later"), QStringLiteral("Restart Now"), nullptr),
                  std::optional<bool>(QLatin1String(button) == QLatin1String("btnAccept")))
                << button;
        EXPECT_TRUE(seen.shown);
        EXPECT_FALSE(seen.dontAskVisible);
        EXPECT_EQ(seen.acceptText, QStringLiteral("Restart Later"));
        EXPECT_EQ(seen.cancelText, QStringLiteral("Restart Now"));
    }
}

TEST_F(WidgetPrompterTest, InformationBoxesRememberTheirKeyAndWithoutOneAreAlwaysShown)
{
    ShownBox seen;
    answerNextBox(seen, {QStringLiteral("chkDontAsk")}, QStringLiteral("btnAccept"));
    Prompter::current()->tellInformationBox(QStringLiteral("No Selection"), QStringLiteral("Select an image first."),
                                            QStringLiteral("saveDefaultSettingsNoSelection"), nullptr);
    EXPECT_EQ(seen.acceptText, QStringLiteral("OK"));
    EXPECT_FALSE(seen.cancelVisible);
    EXPECT_FALSE(settings().value(QStringLiteral("WarningDialog/saveDefaultSettingsNoSelection/ShowWarning"), true).toBool());

    // Cleared because the first box already set shown; without this the check below would pass
    // even if no second box came up.
    seen = ShownBox();
    answerNextBox(seen, {}, QStringLiteral("btnAccept"));
    Prompter::current()->tellInformationBox(QStringLiteral("Note"), QStringLiteral("Plain."), QString(), nullptr);
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.dontAskVisible);
    // The whole list of keys is compared, so the second box cannot have stored anything, under
    // whatever name.
    EXPECT_EQ(settings().allKeys(),
              QStringList{QStringLiteral("WarningDialog/saveDefaultSettingsNoSelection/ShowWarning")});
}

TEST_F(WidgetPrompterTest, TheDualWarningHandsTheChoiceBackAndACancelLeavesItAlone)
{
    // Two results come back from one call: the return value tells which button was pressed, and
    // the reference carries the state of the extra check box.
    const auto ask = [](bool &choice) {
        return Prompter::current()->askDualWarning(
            QStringLiteral("Confirm Removal"), QStringLiteral("The versions go."), QStringLiteral("removeMasters"),
            QStringLiteral("Move Master Files to Trash\nYou could be deleting your only copy."), QStringLiteral("deleteFiles"),
            QStringLiteral("Remove Versions"), choice, nullptr);
    };
    bool choice = false;
    ShownBox seen;
    // The check box's text was given with a line break in it; it is ticked here by the part before
    // the break.
    answerNextBox(seen, {QStringLiteral("Move Master Files to Trash")}, QStringLiteral("btnAccept"));
    EXPECT_EQ(ask(choice), std::optional<bool>(true));
    EXPECT_TRUE(choice);
    // The extra choice is stored beside the warning's own setting, under the name given for it:
    // removeMasters and deleteFiles make WarningDialog/removeMasters/deleteFiles.
    EXPECT_TRUE(settings().value(QStringLiteral("WarningDialog/removeMasters/deleteFiles")).toBool());

    // The box is ticked again but cancelled. The first round stored true, so the caller's variable
    // would turn true if either the tick or the stored choice reached it on a cancel.
    choice = false;
    answerNextBox(seen, {QStringLiteral("Move Master Files to Trash")}, QStringLiteral("btnCancel"));
    EXPECT_EQ(ask(choice), std::nullopt);
    EXPECT_FALSE(choice);
}

TEST_F(WidgetPrompterTest, AKeySilencedUnderTheMessageBoxStaysSilenced)
{
    // The plain GUI prompter's box, ticked and accepted.
    GuiPrompter plain;
    ShownBox seen;
    // In the message box the button is named by its label, where the warning dialog's buttons go
    // by btnAccept and btnCancel.
    answerNextBox(seen, {kDontAsk}, QStringLiteral("Delete"));
    // Asked of the plain prompter directly; the installed one stays current and is asked further
    // down with the same key.
    EXPECT_EQ(plain.askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("Gone for good."),
                                         QStringLiteral("deleteFolder"), QStringLiteral("Delete"), nullptr),
              std::optional<bool>(true));
    ASSERT_TRUE(seen.shown);
    // A precondition of the second half: if the message box had not stored its tick, the question
    // below would show a box that no answer is armed for.
    ASSERT_FALSE(settings().value(QStringLiteral("WarningDialog/deleteFolder/ShowWarning"), true).toBool());

    lumoratest::MessageCapture capture;
    EXPECT_EQ(Prompter::current()->askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("Gone for good."),
                                                        QStringLiteral("deleteFolder"), QStringLiteral("Delete"), nullptr),
              std::optional<bool>(true));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("Hidden warning dialog: deleteFolder - Gone for good.")));
}

TEST_F(WidgetPrompterTest, AWorkersQuestionIsShownOnTheGuiThread)
{
    ShownBox seen;
    // Armed on the GUI thread before the worker starts, so the answer is waiting whenever the box
    // appears.
    answerNextBox(seen, {}, QStringLiteral("btnAccept"));
    std::optional<bool> answer;
    bool done = false;
    std::thread worker([&] {
        answer = Prompter::current()->askRememberedWarning(QStringLiteral("From a worker"), QStringLiteral("Go on?"),
                                                           QStringLiteral("workerQuestion"), QStringLiteral("Go"), nullptr);
        done = true;
    });
    // The wait turns the GUI thread's event loop, which the worker's box needs in order to appear.
    // Joining at once would stop that loop while the worker waits for its answer, and neither
    // thread would go on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.shown; }, 20000));
    worker.join();
    EXPECT_TRUE(done);
    // Both answer and done are plain variables written by the worker; they are read only after the
    // join, which orders the writes before the reads.
    EXPECT_EQ(answer, std::optional<bool>(true));
}

} // namespace

// --- Every box reads at 4.5:1 ------------------------------------------------------------------

// Each box and chooser the prompter shows, answered once it is up: the contrast of every text in
// a grab of it (WCAG 2's formula, 4.5:1 the least for text) and the window it stands over. Over
// the main window, and with no window up yet (the start-up's questions, a failure before the
// window), where the box has only the application's palette. The test runs at ratio 1 and 2.
class EveryBoxReads : public WidgetPrompterTest
{
protected:
    // What measure() keeps of a box. The class name and the readings are taken while the box is
    // up, because the checks run after it was dismissed.
    struct Seen
    {
        bool shown = false;
        QString className;
        // Compared after the call, and followed only in the round that has a main window up.
        QWidget *parent = nullptr;
        QList<lumoratest::TextReading> readings;
    };

    // Runs the call, measures the modal widget it puts up and dismisses it.
    Seen measure(const std::function<void()> &call)
    {
        Seen seen;
        // The call blocks in the box's own event loop, so the measuring is done from a timer that
        // fires inside that loop.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Until the box is up there is no modal widget, or one not yet visible; the tick then
            // does nothing and the next one, 10 ms later, looks again.
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            // Stopped before the wait below: qWait() turns the event loop, and a further tick
            // would enter this function again for the same box.
            poll.stop();
            // Gives the box time to lay itself out and paint before it is grabbed.
            QTest::qWait(50);
            seen.shown = true;
            seen.className = QString::fromLatin1(modal->metaObject()->className());
            seen.parent = modal->parentWidget();
            seen.readings = lumoratest::readTexts(modal);
            lumoratest::saveScreenshotAtRatio(modal, QStringLiteral("PromptBox-") + m_shot);
            // Comes last, since the readings and the screenshot need the live widget. It also ends
            // the box's loop, which lets call() return.
            lumoratest::dismissModal(modal);
        });
        // Has to run before the call, which does not come back while the box is open. A call that
        // shows no box returns with shown still false, which the test reports.
        poll.start();
        call();
        return seen;
    }

    // Name of the next screenshot, set by the test before each measure().
    QString m_shot;
};

TEST_F(EveryBoxReads, OverTheMainWindowAndWithNoWindowUp)
{
    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    Prompter *prompter = Prompter::current();
    // The calls in the list below capture this, the folder and the choice by reference, so these
    // are declared ahead of the list and live as long as it does.
    QString filter;
    QTemporaryDir home;
    // The folder is real and has a subfolder, so the choosers opened on it have an entry to show.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Pictures/2026")));
    const QString folder = home.filePath(QStringLiteral("Pictures"));
    bool choice = false;
    // The call is stored rather than made, so that the same box can be put up twice: once over the
    // window and once without it. The name marks the trace and the screenshot.
    struct Box
    {
        const char *name;
        std::function<void()> call;
    };
    // The answers are dropped here, as each box is only dismissed; this test looks at how the
    // boxes read, not at what they return.
    const QList<Box> boxes = {
            {"critical", [&] { prompter->tellCritical(QStringLiteral("Unable to open"), QStringLiteral("The catalog could not be opened.")); }},
            {"warning", [&] { prompter->tellWarning(QStringLiteral("Updated Catalog"), QStringLiteral("The catalog was last used by a newer version.")); }},
            {"information", [&] { prompter->tellInformation(QStringLiteral("Lumora Pro"), QStringLiteral("The batch could not be deleted.")); }},
            {"yesno", [&] { prompter->askYesNo(QStringLiteral("Replace"), QStringLiteral("Replace the preset?")); }},
            {"okcancel", [&] { prompter->askOkCancel(QStringLiteral("Disk Full"), QStringLiteral("The disk is full.")); }},
            {"destructive", [&] { prompter->askDestructive(QStringLiteral("Delete"), QStringLiteral("Delete the files?"), QStringLiteral("This cannot be undone."), QStringLiteral("Delete")); }},
            {"question", [&] { prompter->askQuestion(QStringLiteral("Confirm delete"), QStringLiteral("Are you sure you want to delete this batch?"), nullptr); }},
            {"twobuttons", [&] { prompter->askTwoButtons(QStringLiteral("Crashed"), QStringLiteral("Start anyway?"), QStringLiteral("Start"), QStringLiteral("Quit")); }},
            {"abortretryignore", [&] { prompter->askAbortRetryIgnore(QStringLiteral("Write failed"), QStringLiteral("The file could not be written.")); }},
            {"text", [&] { prompter->askText(QStringLiteral("Rename"), QStringLiteral("New name:"), QStringLiteral("IMG_0001"), nullptr); }},
            {"report", [&] { prompter->tellReport(QStringLiteral("Import"), QStringLiteral("3 files were left out."), QStringLiteral("a.jpg\nb.jpg"), true); }},
            {"information box", [&] { prompter->tellInformationBox(QStringLiteral("Heading"), QStringLiteral("The message."), QString(), nullptr); }},
            {"warning choice", [&] { prompter->askWarningChoice(QStringLiteral("Heading"), QStringLiteral("Which?"), QStringLiteral("This"), QStringLiteral("That"), nullptr); }},
            {"remembered warning", [&] { prompter->askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."), QString(), QStringLiteral("Delete"), nullptr); }},
            {"dual warning", [&] { prompter->askDualWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."), QString(), QStringLiteral("Also the sidecars\nThey go too."), QStringLiteral("sidecars"), QStringLiteral("Delete"), choice, nullptr); }},
            {"replace file", [&] { prompter->askReplaceFile(QStringLiteral("IMG_0001.jpg"), nullptr); }},
            {"settings location", [&] { prompter->askSettingsLocation({folder, folder}); }},
            {"folder chooser", [&] { prompter->askExistingFolder(QStringLiteral("Choose a folder"), folder, nullptr); }},
            {"file chooser", [&] { prompter->askOpenFiles(QStringLiteral("Choose files"), folder, QStringLiteral("Images (*.jpg)"), filter, nullptr); }},
            {"save chooser", [&] { prompter->askSaveFile(QStringLiteral("Save as"), folder, QStringLiteral("Images (*.jpg)"), filter, nullptr); }},
            {"colour", [&] { prompter->askColor(QColor(200, 40, 40), nullptr); }},
    };
    for (const bool withWindow : {true, false}) {
        // Owned by one round of the loop, so the main window is gone before the next round asks
        // with no window up.
        std::unique_ptr<QMainWindow> window;
        if (withWindow) {
            window = std::make_unique<QMainWindow>();
            style->applyTo(window.get());
            window->setCentralWidget(new QLabel(QStringLiteral("pictures"), window.get()));
            window->resize(700, 500);
            window->show();
            // The calls below pass no parent, yet the boxes are expected to stand over this
            // window, so it is made the active one and waited for until it is on screen.
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        for (const Box &box : boxes) {
            SCOPED_TRACE(std::string(box.name) + (withWindow ? " over the main window" : " with no window up"));
            // Turns the name into part of a file name: "dual warning" gives dual-warning over the
            // window and dual-warning-alone without it, so the second round does not overwrite the
            // first one's pictures.
            m_shot = QString::fromLatin1(box.name).replace(u' ', u'-') + (withWindow ? QString() : QStringLiteral("-alone"));
            const Seen seen = measure(box.call);
            ASSERT_TRUE(seen.shown);
            // The settings location dialog is left out of the parent check only; its texts are
            // measured like those of the other boxes.
            if (withWindow && seen.className != QLatin1String("NewSettingsLocationDialog")) {
                // The parent may be a widget inside the window, so its top-level window is
                // compared. A box without a parent gives null, which fails the check with the
                // class name instead of being followed.
                EXPECT_EQ(seen.parent ? seen.parent->window() : nullptr, window.get()) << seen.className.toStdString();
            }
            // Without this a grab in which no text was found would pass, as the loop below would
            // have nothing to compare.
            EXPECT_FALSE(seen.readings.isEmpty());
            for (const lumoratest::TextReading &reading : seen.readings)
                EXPECT_GE(reading.contrast, 4.5) << reading.widget.toStdString() << " \"" << reading.text.toStdString() << "\"";
        }
    }
}

// The measure itself, on texts of known colours: the ratios WCAG's formula gives them.
TEST(TextContrast, AGrabReadsTheRatiosOfKnownColours)
{
    struct Case
    {
        QColor text;
        QColor background;
        double ratio; // from the formula, by hand
    };
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, the largest ratio there is. The grey 0x77
    // on white has a luminance of about 0.184, so 1.05 / 0.234 gives 4.48, just under the 4.5
    // asked of the boxes: the measure must tell such near misses apart.
    const QList<Case> cases = {
            {Qt::black, Qt::white, 21.0},
            {QColor(61, 61, 61), QColor(71, 71, 71), 1.17}, // the sample palette's window text
            {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
            {QColor(0xCC, 0xCC, 0xCC), QColor(0x3D, 0x3D, 0x3D), 6.76},
    };
    for (const Case &test : cases) {
        QLabel label(QStringLiteral("Il1 The catalog could not be opened"));
        // name() writes a colour as the style sheet takes it: QColor(61, 61, 61) becomes #3d3d3d.
        label.setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; font-size: 20px; }")
                                    .arg(test.text.name(), test.background.name()));
        // At its size hint the label holds the whole text, so nothing of it is cut off in the
        // grab.
        label.resize(label.sizeHint());
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
        const QList<lumoratest::TextReading> readings = lumoratest::readTexts(&label);
        // One label with one text must give exactly one reading; it also guards first() below,
        // which needs a list that is not empty.
        ASSERT_EQ(readings.size(), 1);
        // The expected ratios are rounded to two decimals, which the tolerance allows for. It is
        // still narrower than the 0.02 between 4.48 and the limit of 4.5.
        EXPECT_NEAR(readings.first().contrast, test.ratio, 0.01) << test.text.name().toStdString();
    }
}
