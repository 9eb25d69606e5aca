#pragma once

#include "BuiltInBatchQueue.h"

// The "Download" queue of the main menu's download command, stored in "Download.batch" in the user
// home.
class FileDownloadBatch : public BuiltInBatchQueue
{
public:
    // Made on first use; panes, menus and the batch list keep pointers to it to the end of the run.
    static FileDownloadBatch *instance();
    // The user home followed by "/Download.batch".
    static QString BuildFilename();

private:
    FileDownloadBatch();
};
