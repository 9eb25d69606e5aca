#pragma once

#include "PrintQueue.h"

// The built-in "Print" queue, which the main menu's print command fills with the selected
// images: read from "Print.queue" in the user home when it is made, named "Print" in every
// language whatever the file says, never with a hot key. A singleton that is never deleted; the
// print list holds it last, and the print panes leave it out (it is not on the heap).
class FilePrintBatch : public PrintQueue
{
public:
    // Made on first use; kept to the end of the run.
    static FilePrintBatch *instance();
    // The user home followed by "/Print.queue".
    static QString buildFilename();

    QString queueFilePath() const override { return buildFilename(); }
    bool isOnHeap() const override { return false; }

private:
    FilePrintBatch();
};
