#include "QtPrintDialogs.h"

#include "LumoraStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

bool QtPrintDialogs::askPrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    LumoraStyle::Style::instance()->applyTo(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

bool QtPrintDialogs::askPageSetup(QPrinter &printer, QWidget *parent)
{
    QPageSetupDialog dialog(&printer, parent);
    LumoraStyle::Style::instance()->applyTo(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

QString QtPrintDialogs::askOutputFile(const QString &start, QWidget *parent)
{
    // A queue that never printed into a file has no name yet: the chooser would open in the
    // program's working folder, which is no place of the user's. The documents folder is.
    QString from = start;
    if (from.isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        from = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    }
    // Qt writes no PostScript: PDF is the one kind of file offered.
    QString chosen = QFileDialog::getSaveFileName(parent, QCoreApplication::translate("PrintQueue", "Print to file"), from,
                                                  QCoreApplication::translate("PrintQueue", "PDF file (*.pdf)"));
    if (!chosen.isEmpty() && !chosen.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".pdf");
    return chosen;
}

void QtPrintDialogs::install()
{
    static QtPrintDialogs dialogs;
    PrintDialogs::install(&dialogs);
}
