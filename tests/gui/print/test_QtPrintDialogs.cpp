// Qt's printing dialogs as the program asks them: the save chooser titled "Print to file" offers
// PDF files only and gives a name without a suffix ".pdf"; the system print dialog answers
// whether it was accepted. Each is answered from a timer, as a user would, and photographed.

#include "CupsServer.h"
#include "QtPrintDialogs.h"
#include "Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Before Qt first asks for printers: the process sees only its own scheduler's (none here).
static const bool s_privateCups = (lumoratest::CupsServer::claim(), true);

namespace {

// The first shown top-level widget of the type, once the event loop has shown it.
template <typename Dialog>
void answerWhenShown(const std::function<void(Dialog *)> &answer)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                answer(dialog);
                return;
            }
        }
    });
    timer->start();
}

TEST(QtPrintDialogs, TheFileChooserOffersPdfOnly)
{
    QTemporaryDir dir;
    QtPrintDialogs dialogs;
    QStringList filters;
    QString title;
    answerWhenShown<QFileDialog>([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        lumoratest::saveScreenshot(dialog, QStringLiteral("print-to-file"));
        // Typed as a user types it: a name without a suffix.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("proof"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    const QString chosen = dialogs.askOutputFile(dir.filePath(QStringLiteral("start.pdf")), nullptr);
    EXPECT_EQ(filters, QStringList{QStringLiteral("PDF file (*.pdf)")});
    EXPECT_EQ(title, QStringLiteral("Print to file"));
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("proof.pdf")));

    answerWhenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_TRUE(dialogs.askOutputFile(dir.filePath(QStringLiteral("start.pdf")), nullptr).isEmpty());
}

// A queue without a file name yet: the chooser opens in the user's documents folder, or in the
// home folder when there is none, never in the program's working folder.
TEST(QtPrintDialogs, TheFileChooserStartsInTheUsersFolderWithoutAName)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    for (const bool documents : {true, false}) {
        SCOPED_TRACE(documents ? "with Documents" : "without Documents");
        QTemporaryDir dir;
        qputenv("HOME", dir.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        if (documents) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Documents")));
        }
        QString opened;
        answerWhenShown<QFileDialog>([&](QFileDialog *dialog) {
            opened = dialog->directory().absolutePath();
            dialog->reject();
        });
        QtPrintDialogs dialogs;
        EXPECT_TRUE(dialogs.askOutputFile(QString(), nullptr).isEmpty());
        EXPECT_EQ(opened, documents ? QDir(dir.path()).absoluteFilePath(QStringLiteral("Documents")) : QDir(dir.path()).absolutePath());
    }
    qputenv("HOME", home);
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

// The chooser opens with the focus in its name field, the name there selected, so that typing
// names the file at once: once the folder was read, the focus went to its first entry and the
// keys to the folder list. With the queue's last file the name is that file's; without one the
// chooser opens in the documents folder, here holding a folder, with the field empty.
TEST(QtPrintDialogs, TheFileChooserOpensWithItsNameFieldFocused)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Documents/Trips")));
    qputenv("HOME", dir.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    const struct
    {
        const char *what;
        QString start;
        QString name;
    } cases[] = {{"the last file", dir.filePath(QStringLiteral("Documents/proof.pdf")), QStringLiteral("proof.pdf")},
                 {"no file yet", QString(), QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString focused;
        QString selected;
        QString text;
        answerWhenShown<QFileDialog>([&](QFileDialog *dialog) {
            // The folder is read after the chooser shows.
            QTest::qWait(500);
            QWidget *focus = QApplication::focusWidget();
            focused = focus ? focus->objectName() : QStringLiteral("none");
            if (auto *name = qobject_cast<QLineEdit *>(focus)) {
                selected = name->selectedText();
                text = name->text();
            }
            dialog->reject();
        });
        QtPrintDialogs dialogs;
        EXPECT_TRUE(dialogs.askOutputFile(c.start, nullptr).isEmpty());
        EXPECT_EQ(focused, QStringLiteral("fileNameEdit"));
        EXPECT_EQ(text, c.name);
        EXPECT_EQ(selected, c.name);
    }
    qputenv("HOME", home);
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

TEST(QtPrintDialogs, ThePrintDialogAnswersWhetherAccepted)
{
    QPrinter printer(QPrinter::HighResolution);
    QtPrintDialogs dialogs;
    answerWhenShown<QPrintDialog>([](QPrintDialog *dialog) {
        lumoratest::saveScreenshot(dialog, QStringLiteral("print-dialog"));
        dialog->reject();
    });
    EXPECT_FALSE(dialogs.askPrinter(printer, nullptr));
    answerWhenShown<QPrintDialog>([](QPrintDialog *dialog) { dialog->accept(); });
    EXPECT_TRUE(dialogs.askPrinter(printer, nullptr));
}

TEST(QtPrintDialogs, InstalledForTheProgram)
{
    PrintDialogs *before = PrintDialogs::current();
    QtPrintDialogs::install();
    EXPECT_NE(dynamic_cast<QtPrintDialogs *>(PrintDialogs::current()), nullptr);
    PrintDialogs::install(nullptr);
    EXPECT_EQ(PrintDialogs::current(), before);
}

} // namespace
