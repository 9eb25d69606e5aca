/*
 * Sets up the one export queue; the base class gets a fixed name and a translated text, so the
 * name stays the same in every language.
 */
#include "FileExportBatch.h"

#include "Globals.h"

#include <QCoreApplication>

FileExportBatch *FileExportBatch::instance()
{
    static FileExportBatch *queue = new FileExportBatch;
    return queue;
}

QString FileExportBatch::BuildFilename()
{
    return globals->getUserHome().qstring() + QStringLiteral("/SaveAs.batch");
}

FileExportBatch::FileExportBatch()
    : BuiltInBatchQueue(MString("Save As"), QStringLiteral("SaveAs.batch"), QCoreApplication::translate("FileExportBatch", "Save As"))
{
}
