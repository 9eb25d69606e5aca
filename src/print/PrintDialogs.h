#pragma once

#include <QString>

class QPrinter;
class QWidget;

// The dialogs of printing that only a user can answer: the system print dialog on a queue's
// printer, the page setup of a printer and the chooser of the file a queue prints into. Behind one interface, as the
// prompter's questions are, so that tests script the answers; the program installs Qt's dialogs
// (src/gui/print). Without an installed one every question is cancelled, with a log line.
class PrintDialogs
{
public:
    virtual ~PrintDialogs();

    // The system print dialog on the printer, over the window given. Whether it was accepted;
    // the printer then carries the user's choices (its name, paper, margins, orientation,
    // source, and an output file name when the user chose to print into a file).
    virtual bool askPrinter(QPrinter &printer, QWidget *parent);
    // The page setup dialog on the printer (paper, orientation, margins, paper source), over the
    // window given. Whether it was accepted; the printer then carries the user's choices.
    virtual bool askPageSetup(QPrinter &printer, QWidget *parent);
    // The save-file chooser titled "Print to file", starting at the name given, offering
    // "PDF file (*.pdf)". The file chosen; empty when cancelled.
    virtual QString askOutputFile(const QString &start, QWidget *parent);

    // The installed dialogs, or the base that cancels everything.
    static PrintDialogs *current();
    // Installs dialogs (not owned) and returns those installed before; null puts the base back.
    static PrintDialogs *install(PrintDialogs *dialogs);
};
