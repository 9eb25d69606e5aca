// The replace-file dialog's form, its answers under exec, closing without a button, a new
// language, and the copy-destination check asking through it.

#include "FileUtils.h"
#include "GuiPrompterScope.h"
#include "ModalAnswer.h"
#include "ReplaceFileDialog.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <functional>

namespace {

// Runs the dialog modally and does the deed once it shows; answers exec's result.
int execWith(ReplaceFileDialog &dialog, const std::function<void(ReplaceFileDialog &)> &deed)
{
    // Has to exist before exec, which blocks until the dialog closes; the deed runs inside exec's
    // own event loop and is what closes the dialog.
    const lumoratest::ModalAnswer<ReplaceFileDialog> answer([&](ReplaceFileDialog *shown) {
        EXPECT_EQ(shown, &dialog);
        deed(*shown);
    });
    const int result = dialog.exec();
    // Catches a dialog that closed without the deed having run.
    EXPECT_TRUE(answer.answered());
    return result;
}

} // namespace

// Pins the form's names, order and measures, so an accidental change of the layout fails here.
TEST(ReplaceFileDialogForm, ObjectNamesPlacesAndSize)
{
    ReplaceFileDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("ReplaceFileDialog"));
    EXPECT_EQ(dialog.size(), QSize(448, 94));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Replace File"));
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), QStringLiteral("gridLayout"));
    EXPECT_EQ(grid->spacing(), 6);
    EXPECT_EQ(grid->contentsMargins(), QMargins(11, 11, 11, 11));
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget()->objectName(), QStringLiteral("m_label1"));
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget()->objectName(), QStringLiteral("m_label2"));
    // The third grid row holds a nested layout rather than a widget, so it is reached through
    // layout().
    auto *row = qobject_cast<QHBoxLayout *>(grid->itemAtPosition(2, 0)->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), QStringLiteral("hboxLayout"));
    const char *const names[] = {"m_yesButton", "m_noButton", "m_yesAllButton", "m_noAllButton", "m_cancelButton"};
    // Stops the test on a wrong count, since itemAt gives null past the end and the loop below
    // dereferences it.
    ASSERT_EQ(row->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row->itemAt(i)->widget()->objectName(), QLatin1String(names[i]));
    auto *file = dialog.findChild<QLabel *>(QStringLiteral("m_label1"));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->wordWrap());
    // The default text already ends in a line break, with no path after it.
    EXPECT_EQ(file->text(), QStringLiteral("The folder already contains a file named: \n"));
    // A name given keeps its object name.
    ReplaceFileDialog named(nullptr, "asked", false);
    EXPECT_EQ(named.objectName(), QStringLiteral("asked"));
    EXPECT_FALSE(named.isModal());
}

// Every button accepts with its own answer; Escape and the close box answer Cancel.
TEST(ReplaceFileDialogForm, AnswersUnderExec)
{
    // One way to close the dialog. exec's result and the dialog's answer are expected separately
    // because they can differ: the Cancel button gives Accepted with 4, Escape gives Rejected with
    // 4. Code that wants to know about a cancel therefore has to read answer().
    struct Case
    {
        const char *name;
        std::function<void(ReplaceFileDialog &)> deed;
        int result;
        int answer;
    };
    auto click = [](ReplaceFileDialog::Answer answer) {
        // The answer is captured by value, because the returned function runs long after click has
        // returned.
        return [answer](ReplaceFileDialog &dialog) { QTest::mouseClick(dialog.button(answer), Qt::LeftButton); };
    };
    // The answers are written as plain numbers, so renumbering the enumerators fails the test even
    // though the code would still compile.
    const Case cases[] = {
        {"Yes", click(ReplaceFileDialog::Yes), QDialog::Accepted, 0},
        {"No", click(ReplaceFileDialog::No), QDialog::Accepted, 1},
        {"Yes to all", click(ReplaceFileDialog::YesToAll), QDialog::Accepted, 2},
        {"No to all", click(ReplaceFileDialog::NoToAll), QDialog::Accepted, 3},
        {"Cancel", click(ReplaceFileDialog::Cancel), QDialog::Accepted, 4},
        {"Escape", [](ReplaceFileDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }, QDialog::Rejected, 4},
        {"close box", [](ReplaceFileDialog &dialog) { dialog.close(); }, QDialog::Rejected, 4},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh dialog for each case, so that the check for no answer yet is not met by the
        // answer of the case before.
        ReplaceFileDialog dialog;
        EXPECT_EQ(dialog.answer(), ReplaceFileDialog::kNoAnswer);
        EXPECT_EQ(execWith(dialog, k.deed), k.result);
        EXPECT_EQ(dialog.answer(), k.answer);
    }
}

// A German translation changes the form's texts; the caller's file text stays.
TEST(ReplaceFileDialogForm, LanguageChange)
{
    ReplaceFileDialog dialog;
    // Set before the translator is installed, so the language change has a caller's text that it
    // could overwrite.
    dialog.setFileText(QStringLiteral("The folder already contains a file named:\n /tmp/a.tif"));
    QTranslator german;
    // The translation is loaded from a folder beside the test program; without that file the test
    // stops here.
    ASSERT_TRUE(german.load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/replacefile_de.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    // The application passes the language change on to its windows as posted events, so the new
    // texts appear only once these are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Datei ersetzen"));
    EXPECT_EQ(dialog.questionText(), QStringLiteral("Möchten Sie die vorhandene Datei ersetzen?"));
    EXPECT_EQ(dialog.button(ReplaceFileDialog::YesToAll)->text(), QStringLiteral("Ja, alle"));
    EXPECT_EQ(dialog.button(ReplaceFileDialog::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(dialog.fileText(), QStringLiteral("The folder already contains a file named:\n /tmp/a.tif"));
    // Taking the translator out sends the same change again. It shows that the form can go back to
    // its source texts, and leaves later tests in English.
    QCoreApplication::removeTranslator(&german);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.button(ReplaceFileDialog::Cancel)->text(), QStringLiteral("Cancel"));
}

// The check asks once for three existing files under "Yes to all" (all written) and "No to all"
// (none written); the label keeps its line break before the path.
TEST(ReplaceFileDialogForm, CheckDestinationThroughTheDialog)
{
    lumoratest::GuiPrompterScope gui;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QStringList files;
    // The files are left empty: it is enough that they exist, since that is what makes the check
    // ask.
    for (const char *name : {"a.tif", "b.tif", "c.tif"}) {
        files << tmp.filePath(QLatin1String(name));
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The button pressed at the one question, and the result checkDestination then has to give for
    // all three files.
    struct Case
    {
        ReplaceFileDialog::Answer button;
        bool written;
    };
    for (const Case k : {Case{ReplaceFileDialog::YesToAll, true}, Case{ReplaceFileDialog::NoToAll, false}}) {
        SCOPED_TRACE(int(k.button));
        int shown = 0;
        QString label;
        // A repeating timer is used so that every dialog that appears is counted and answered. If
        // the check asked again for the second file, the test would fail on the count rather than
        // hang.
        QTimer poll;
        poll.setInterval(5);
        // Runs from the event loop of the dialog that checkDestination opens. A tick that finds no
        // visible dialog does nothing and leaves it to the next one.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<ReplaceFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            ++shown;
            label = dialog->fileText();
            if (shown == 1)
                lumoratest::saveScreenshot(dialog, QStringLiteral("ReplaceFileDialog"));
            QTest::mouseClick(dialog->button(k.button), Qt::LeftButton);
        });
        poll.start();
        // Carried by reference through the three calls, which is how one answer covers all files:
        // the first call asks and turns CopyYes into CopyYesToAll or CopyNoToAll, and the later
        // calls find that and do not ask.
        CopyState state = CopyYes;
        for (const QString &path : files) {
            MString destination(path);
            EXPECT_EQ(checkDestination(destination, CopyAsk, state, nullptr), k.written) << path.toStdString();
        }
        poll.stop();
        EXPECT_EQ(shown, 1);
        // Only the first file was asked about, so the label names a.tif.
        EXPECT_EQ(label, QStringLiteral("The folder already contains a file named:\n ") + files.first());
        EXPECT_EQ(state, k.button == ReplaceFileDialog::YesToAll ? CopyYesToAll : CopyNoToAll);
    }
}
