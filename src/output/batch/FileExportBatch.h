#pragma once

#include "BuiltInBatchQueue.h"

// The "Save As" queue of the main menu's export command, stored in "SaveAs.batch" in the user
// home.
class FileExportBatch : public BuiltInBatchQueue
{
public:
    // Made on first use; panes, menus and the batch list keep pointers to it to the end of the run.
    static FileExportBatch *instance();
    // The user home followed by "/SaveAs.batch".
    static QString BuildFilename();

private:
    FileExportBatch();
};
