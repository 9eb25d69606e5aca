// Qt's printing dialogs as the program asks them: the save chooser titled "Print to file" offers
// PDF files only and gives a name without a suffix ".pdf"; the system print dialog answers
// whether it was accepted. Each is answered from a timer, as a user would, and photographed.

#include "CupsServer.h"
#include "QtPrintDialogs.h"
#include "Screenshot.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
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
