#include "QtPrintDialogs.h"

#include "LumoraStyle.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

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
    // Qt writes no PostScript: PDF is the one kind of file offered.
    QString chosen = QFileDialog::getSaveFileName(parent, QCoreApplication::translate("PrintQueue", "Print to file"), start,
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
