// The program's prompter, installed as the start-up installs it: its remembered warnings and
// information boxes are the warning dialogs, answered here as a user would; a key silenced under
// the plain GUI prompter's message box stays silenced; a worker's question is shown on the GUI
// thread.

#include "DialogAnswers.h"
#include "MessageCapture.h"
#include "WidgetPrompter.h"

#include "WidgetsFixture.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

using widgetstest::answerNextBox;
using widgetstest::ShownBox;

namespace {

const QString kDontAsk = QStringLiteral("Do not show me this message again.");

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
    Prompter::install(&unattended);
    WidgetPrompter::install();
    EXPECT_EQ(Prompter::current(), &unattended);
}

TEST_F(WidgetPrompterTest, ARememberedWarningIsTheWarningDialogAndItsKeyIsKept)
{
    const QString key = QStringLiteral("WarningDialog/removeFSMasters/ShowWarning");
    ShownBox seen;
    answerNextBox(seen, {}, QStringLiteral("btnCancel"));
    EXPECT_EQ(Prompter::current()->askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."),
                                                        QStringLiteral("removeFSMasters"), QStringLiteral("Delete Master Files"),
                                                        nullptr),
              std::nullopt);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.acceptText, QStringLiteral("Delete Master Files"));
    EXPECT_FALSE(settings().contains(key));

    answerNextBox(seen, {QStringLiteral("chkDontAsk")}, QStringLiteral("btnAccept"));
    EXPECT_EQ(Prompter::current()->askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."),
                                                        QStringLiteral("removeFSMasters"), QStringLiteral("Delete Master Files"),
                                                        nullptr),
              std::optional<bool>(true));
    EXPECT_FALSE(settings().value(key, true).toBool());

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
        ShownBox seen;
        answerNextBox(seen, {}, QLatin1String(button));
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

    seen = ShownBox();
    answerNextBox(seen, {}, QStringLiteral("btnAccept"));
    Prompter::current()->tellInformationBox(QStringLiteral("Note"), QStringLiteral("Plain."), QString(), nullptr);
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.dontAskVisible);
    EXPECT_EQ(settings().allKeys(),
              QStringList{QStringLiteral("WarningDialog/saveDefaultSettingsNoSelection/ShowWarning")});
}

TEST_F(WidgetPrompterTest, TheDualWarningHandsTheChoiceBackAndACancelLeavesItAlone)
{
    const auto ask = [](bool &choice) {
        return Prompter::current()->askDualWarning(
            QStringLiteral("Confirm Removal"), QStringLiteral("The versions go."), QStringLiteral("removeMasters"),
            QStringLiteral("Move Master Files to Trash\nYou could be deleting your only copy."), QStringLiteral("deleteFiles"),
            QStringLiteral("Remove Versions"), choice, nullptr);
    };
    bool choice = false;
    ShownBox seen;
    answerNextBox(seen, {QStringLiteral("Move Master Files to Trash")}, QStringLiteral("btnAccept"));
    EXPECT_EQ(ask(choice), std::optional<bool>(true));
    EXPECT_TRUE(choice);
    EXPECT_TRUE(settings().value(QStringLiteral("WarningDialog/removeMasters/deleteFiles")).toBool());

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
    answerNextBox(seen, {kDontAsk}, QStringLiteral("Delete"));
    EXPECT_EQ(plain.askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("Gone for good."),
                                         QStringLiteral("deleteFolder"), QStringLiteral("Delete"), nullptr),
              std::optional<bool>(true));
    ASSERT_TRUE(seen.shown);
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
    answerNextBox(seen, {}, QStringLiteral("btnAccept"));
    std::optional<bool> answer;
    bool done = false;
    std::thread worker([&] {
        answer = Prompter::current()->askRememberedWarning(QStringLiteral("From a worker"), QStringLiteral("Go on?"),
                                                           QStringLiteral("workerQuestion"), QStringLiteral("Go"), nullptr);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.shown; }, 20000));
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, std::optional<bool>(true));
}

} // namespace
