#include "FileExportBatch.h"

#include "Globals.h"

FileExportBatch *FileExportBatch::instance()
{
    static FileExportBatch *queue = new FileExportBatch;
    return queue;
}

QString FileExportBatch::BuildFilename()
{
    return globals->getUserHome().qstring() + QStringLiteral("/SaveAs.batch");
}

FileExportBatch::FileExportBatch() : BuiltInBatchQueue(MString("Save As"), QStringLiteral("SaveAs.batch")) {}
