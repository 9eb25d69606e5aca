#pragma once

#include "PrintDialogs.h"

// The printing dialogs as Qt shows them: QPrintDialog on the queue's printer, QPageSetupDialog
// on a printer and a save-file chooser for the PDF a queue prints into. The start-up installs one for the run.
class QtPrintDialogs : public PrintDialogs
{
public:
    bool askPrinter(QPrinter &printer, QWidget *parent) override;
    bool askPageSetup(QPrinter &printer, QWidget *parent) override;
    QString askOutputFile(const QString &start, QWidget *parent) override;

    // The dialogs the program uses, installed once.
    static void install();
};
