#include "Prompter.h"

#include "GlobalsTestSupport.h"
#include "MessageCapture.h"
#include "ModalAnswer.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

// The information box with a heading: the heading in bold above the message, one OK button, over
// the window given; a screenshot is kept for a person to look at.
TEST(GuiPrompterTest, InformationBoxWithHeading)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    GuiPrompter prompter;
    QString text;
    QString informative;
    QWidget *parent = nullptr;
    QMessageBox::StandardButtons buttons;
    QString screenshot;
    const lumoratest::ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
        text = box->text();
        informative = box->informativeText();
        parent = box->parentWidget();
        buttons = box->standardButtons();
        screenshot = lumoratest::saveScreenshot(box, QStringLiteral("InformationBoxWithHeading"));
        box->button(QMessageBox::Ok)->click();
    });
    prompter.tellInformationBox(QStringLiteral("The batch was not processed."),
                                QStringLiteral("Please set a source directory for the batch."),
                                QStringLiteral("batchNoDestDir"), &window);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(text, QStringLiteral("<b>The batch was not processed.</b>"));
    EXPECT_EQ(informative, QStringLiteral("Please set a source directory for the batch."));
    EXPECT_EQ(parent, &window);
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_FALSE(screenshot.isEmpty());
}

// The base prompter shows nothing: the catalog chooser has no answer and both are logged.
TEST(GuiPrompterTest, BaseLogsCatalogChooserAndInformationBox)
{
    class Silent : public GuiPrompter
    {
    public:
        std::optional<CatalogFolderChoice> ask() { return Prompter::askCatalogFolder(QStringLiteral("Pick"), DbID(1, 2)); }
    } prompter;
    lumoratest::MessageCapture log;
    EXPECT_FALSE(prompter.ask().has_value());
    prompter.Prompter::tellInformationBox(QStringLiteral("Heading"), QStringLiteral("Text"), QString(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Pick")));
    EXPECT_TRUE(log.contains(QStringLiteral("Heading")));
}

// A box with a key that the user asked not to see again, ticking the check box and pressing OK,
// is skipped from then on; without a key there is no check box.
TEST(GuiPrompterTest, InformationBoxRemembersDoNotShowAgain)
{
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    GuiPrompter prompter;
    int shown = 0;
    bool hadCheckBox = false;
    const auto tellTicking = [&](bool tick, const QString &key) {
        const lumoratest::ModalAnswer<QMessageBox> answer([&, tick](QMessageBox *box) {
            ++shown;
            hadCheckBox = box->checkBox() != nullptr;
            if (hadCheckBox)
                box->checkBox()->setChecked(tick);
            box->button(QMessageBox::Ok)->click();
        });
        prompter.tellInformationBox(QStringLiteral("Heading"), QStringLiteral("Text"), key, nullptr);
    };
    tellTicking(true, QString());
    EXPECT_FALSE(hadCheckBox);
    tellTicking(false, QStringLiteral("someKey"));
    EXPECT_TRUE(hadCheckBox);
    tellTicking(true, QStringLiteral("someKey"));
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(globals->appSettings()->value(QStringLiteral("WarningDialog/someKey/ShowWarning"), true).toBool());

    // Skipped now: a box that did show would be dismissed by the watch and named.
    const lumoratest::ModalWatch watch;
    prompter.tellInformationBox(QStringLiteral("Heading"), QStringLiteral("Text"), QStringLiteral("someKey"), nullptr);
    EXPECT_EQ(watch.dismissed(), QStringList());
}

namespace {

// Answers the next modal warning box, while the answer returned lives: ticks its check box as
// asked and presses the button with the text (or Cancel when empty); keeps a screenshot when a
// name is given.
std::unique_ptr<lumoratest::ModalAnswer<QMessageBox>> answerWarning(bool tick, const QString &button,
                                                                    const QString &screenshotName = QString(),
                                                                    QString *informative = nullptr,
                                                                    QString *checkLabel = nullptr)
{
    return std::make_unique<lumoratest::ModalAnswer<QMessageBox>>([=](QMessageBox *box) {
        if (informative)
            *informative = box->informativeText();
        if (box->checkBox()) {
            if (checkLabel)
                *checkLabel = box->checkBox()->text();
            box->checkBox()->setChecked(tick);
        }
        if (!screenshotName.isEmpty()) {
            EXPECT_FALSE(lumoratest::saveScreenshot(box, screenshotName).isEmpty());
        }
        for (QAbstractButton *candidate : box->buttons()) {
            if (button.isEmpty() ? box->buttonRole(candidate) == QMessageBox::RejectRole : candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
        box->close();
    });
}

} // namespace

// The remembered warning: the accepting button goes on, Cancel does not; ticking "do not show"
// and accepting answers yes from then on without a box.
TEST(GuiPrompterTest, RememberedWarningAcceptsCancelsAndRemembers)
{
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    GuiPrompter prompter;
    const auto ask = [&] {
        return prompter.askRememberedWarning(QStringLiteral("Confirm Removal of Master Versions"),
                                             QStringLiteral("<p>1 Master Version(s) are selected.</p>This will delete."),
                                             QStringLiteral("removeFSMasters"), QStringLiteral("Delete Master Files"),
                                             nullptr);
    };
    {
        const auto answer = answerWarning(false, QString(), QStringLiteral("RememberedWarning"));
        EXPECT_FALSE(ask().has_value());
        EXPECT_TRUE(answer->answered());
    }
    {
        const auto answer = answerWarning(true, QStringLiteral("Delete Master Files"));
        EXPECT_EQ(ask(), std::optional<bool>(true));
        EXPECT_TRUE(answer->answered());
    }
    const lumoratest::ModalWatch watch;
    EXPECT_EQ(ask(), std::optional<bool>(true));
    EXPECT_EQ(watch.dismissed(), QStringList());
}

// The dual warning: the choice's first line labels the check box, the second explains it; the
// choice starts from, and is kept under, its key; Cancel leaves it alone.
TEST(GuiPrompterTest, DualWarningKeepsTheChoice)
{
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    GuiPrompter prompter;
    QString informative;
    QString label;
    bool choice = false;
    const auto ask = [&] {
        return prompter.askDualWarning(
            QStringLiteral("Confirm Removal of Master Versions"),
            QStringLiteral("<p>1 Master Version(s) are selected.</p>This will remove all of the versions."),
            QStringLiteral("removeMasters"),
            QStringLiteral("Move Master Files to Trash\nDelete the Master File and move it to your computer's Trash Can."),
            QStringLiteral("deleteFiles"), QStringLiteral("Remove Versions"), choice, nullptr);
    };
    {
        const auto answer = answerWarning(true, QStringLiteral("Remove Versions"), QStringLiteral("DualWarning"),
                                          &informative, &label);
        EXPECT_EQ(ask(), std::optional<bool>(true));
        EXPECT_TRUE(answer->answered());
    }
    EXPECT_TRUE(choice);
    EXPECT_EQ(label, QStringLiteral("Move Master Files to Trash"));
    EXPECT_TRUE(informative.contains(QStringLiteral("move it to your computer's Trash Can.")));
    EXPECT_TRUE(globals->appSettings()->value(QStringLiteral("WarningDialog/removeMasters/deleteFiles")).toBool());

    choice = false;
    bool startedTicked = false;
    const lumoratest::ModalAnswer<QMessageBox> cancel([&](QMessageBox *box) {
        startedTicked = box->checkBox() && box->checkBox()->isChecked();
        if (box->checkBox())
            box->checkBox()->setChecked(false);
        for (QAbstractButton *candidate : box->buttons()) {
            if (box->buttonRole(candidate) == QMessageBox::RejectRole)
                candidate->click();
        }
    });
    EXPECT_FALSE(ask().has_value());
    EXPECT_TRUE(cancel.answered());
    EXPECT_TRUE(startedTicked);
    EXPECT_FALSE(choice);
    EXPECT_TRUE(globals->appSettings()->value(QStringLiteral("WarningDialog/removeMasters/deleteFiles")).toBool());
}

// The warning with details comes without waiting, over the main window, which it does not
// block: the text shown, the details behind their button, gone once closed; the base logs all.
TEST(GuiPrompterTest, DetailedWarningDoesNotWait)
{
    QMainWindow window;
    window.resize(500, 360);
    window.show();
    GuiPrompter prompter;
    const QString details = QStringLiteral("/out/one_out.jpg: No space left on device\n/out/two_out.tif: No space left on device");
    prompter.showDetailedWarning(QStringLiteral("Batch Output"), QStringLiteral("Batch Export complete: 2 items ... (2 Errors)"), details);
    QMessageBox *box = nullptr;
    for (int i = 0; i < 100 && !box; ++i) {
        QCoreApplication::processEvents();
        box = window.findChild<QMessageBox *>();
    }
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Batch Output"));
    EXPECT_EQ(box->text(), QStringLiteral("Batch Export complete: 2 items ... (2 Errors)"));
    EXPECT_EQ(box->detailedText(), details);
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::ActionRole)
            button->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(lumoratest::saveScreenshot(box, QStringLiteral("DetailedWarning")).isEmpty());
    const QPointer<QMessageBox> watch(box);
    box->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());

    lumoratest::MessageCapture log;
    static_cast<Prompter &>(prompter).Prompter::showDetailedWarning(QStringLiteral("T"), QStringLiteral("text"), QStringLiteral("a: why"));
    EXPECT_TRUE(log.contains(QStringLiteral("a: why")));
}

// The busy file's question comes without waiting, over the main window, which it does not
// block: Retry answers true, Wait false, and each closes it; a question whose wait ended before
// the loop reached it is never shown, and one shown goes by itself once the wait ends. The base
// logs it and never answers.
TEST(GuiPrompterTest, TheBusyFileQuestionDoesNotWaitAndGoesWithTheWait)
{
    QMainWindow window;
    window.resize(500, 360);
    window.show();
    GuiPrompter prompter;
    const auto shownBox = [&window] {
        QMessageBox *box = nullptr;
        for (int i = 0; i < 100 && !box; ++i) {
            QCoreApplication::processEvents();
            box = window.findChild<QMessageBox *>();
        }
        return box;
    };
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry);
        std::atomic<bool> waiting{true};
        std::vector<bool> answers;
        prompter.offerRetryOrWait(QStringLiteral("File in use"), QStringLiteral("Another program is using /data/rootdb"),
                                  [&waiting] { return waiting.load(); }, [&answers](bool again) { answers.push_back(again); });
        QMessageBox *box = shownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("File in use"));
        EXPECT_TRUE(box->text().contains(QStringLiteral("/data/rootdb")));
        const QPointer<QMessageBox> watch(box);
        for (QAbstractButton *button : box->buttons())
            if (button->text() == (retry ? QStringLiteral("Retry") : QStringLiteral("Wait")))
                button->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
        EXPECT_EQ(answers, std::vector<bool>{retry});
    }

    // The question as the catalog asks it, kept for a person to read.
    {
        std::atomic<bool> waiting{true};
        prompter.offerRetryOrWait(QStringLiteral("File in use"),
                                  QStringLiteral("Another program is using /home/ana/Pictures/Lumora/rootdb, which Lumora "
                                                 "must write to. The change waits and is written once the file is free: "
                                                 "close the other program (or let it finish), then press Retry. Wait goes "
                                                 "on waiting without asking again."),
                                  [&waiting] { return waiting.load(); }, [](bool) {});
        const QPointer<QMessageBox> box(shownBox());
        ASSERT_FALSE(box.isNull());
        EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(box, QStringLiteral("Dialog-busy-file-question")).isEmpty());
        waiting = false;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return box.isNull();
        }, 5000));
    }

    // The wait ends while the box is up: it goes, unanswered.
    std::atomic<bool> waiting{true};
    int answered = 0;
    prompter.offerRetryOrWait(QStringLiteral("File in use"), QStringLiteral("held"), [&waiting] { return waiting.load(); },
                              [&answered](bool) { ++answered; });
    const QPointer<QMessageBox> box(shownBox());
    ASSERT_FALSE(box.isNull());
    waiting = false;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return box.isNull();
    }, 5000));
    EXPECT_EQ(answered, 0);

    // Ended before the loop came to it: nothing is shown.
    prompter.offerRetryOrWait(QStringLiteral("File in use"), QStringLiteral("held"), [] { return false; },
                              [&answered](bool) { ++answered; });
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(window.findChild<QMessageBox *>(), nullptr);

    lumoratest::MessageCapture log;
    static_cast<Prompter &>(prompter).Prompter::offerRetryOrWait(QStringLiteral("T"), QStringLiteral("/data/rootdb"),
                                                                  [] { return true; }, [&answered](bool) { ++answered; });
    EXPECT_TRUE(log.contains(QStringLiteral("/data/rootdb")));
    EXPECT_EQ(answered, 0);
}

// A status message given before the main window first shows (a queue read at start) waits for
// the show, so the status bar hides its normal widgets under it rather than drawing the message
// over them; once it has gone they are back.
TEST(GuiPrompterTest, AStatusMessageBeforeTheFirstShowHidesTheNormalWidgets)
{
    GuiPrompter prompter;
    QMainWindow window;
    auto *count = new QLabel(QStringLiteral("3 image(s)"));
    window.statusBar()->addWidget(count);
    window.resize(400, 300);
    prompter.showTransientMessage(QStringLiteral("added batch: Web"), 0.5);
    QTest::qWait(150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(250);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("added batch: Web"));
    EXPECT_FALSE(count->isVisible()) << "the message is drawn over the count";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.statusBar()->currentMessage().isEmpty(); }, 3000));
    EXPECT_TRUE(count->isVisible());
}

// The new folder chooser makes the folder the user types (with its parents) when its Create
// button is pressed, and answers it; an existing folder is answered as it is.
TEST(GuiPrompterTest, TheNewFolderChooserMakesTheTypedFolder)
{
    GuiPrompter prompter;
    QTemporaryDir places;
    ASSERT_TRUE(places.isValid());
    const struct
    {
        const char *typed;
        bool existed;
    } cases[] = {{"Trips/Iceland 2026", false}, {"Existing", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString wanted = places.filePath(QString::fromLatin1(c.typed));
        if (c.existed) {
            ASSERT_TRUE(QDir().mkpath(wanted));
        }
        lumoratest::ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromLatin1(c.typed));
            // The Create button, as the user presses it.
            QMetaObject::invokeMethod(dialog, "accept");
            if (dialog->isVisible())
                dialog->reject();
        });
        const QString chosen = prompter.askNewFolder(QStringLiteral("Create and Choose new Catalog Folder"), places.path(), nullptr);
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(QDir::cleanPath(chosen), QDir::cleanPath(wanted));
        EXPECT_TRUE(QFileInfo(wanted).isDir());
    }
}
