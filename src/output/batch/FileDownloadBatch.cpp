/*
 * Keeps one heap-allocated download queue that is never deleted, so no destructor runs for it at
 * exit; BuildFilename and the constructor each spell the file name.
 */
#include "FileDownloadBatch.h"

#include "Globals.h"

#include <QCoreApplication>

FileDownloadBatch *FileDownloadBatch::instance()
{
    static FileDownloadBatch *queue = new FileDownloadBatch;
    return queue;
}

QString FileDownloadBatch::BuildFilename()
{
    return globals->getUserHome().qstring() + QStringLiteral("/Download.batch");
}

FileDownloadBatch::FileDownloadBatch()
    : BuiltInBatchQueue(MString("Download"), QStringLiteral("Download.batch"), QCoreApplication::translate("FileDownloadBatch", "Download"))
{
}
