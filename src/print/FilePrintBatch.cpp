#include "FilePrintBatch.h"

#include "Globals.h"

#include <QFileInfo>

FilePrintBatch *FilePrintBatch::instance()
{
    // Never destroyed: its printer and dialog must not outlive the application object at exit.
    static FilePrintBatch *queue = new FilePrintBatch;
    return queue;
}

QString FilePrintBatch::buildFilename()
{
    return globals->getUserHome().qstring() + QStringLiteral("/Print.queue");
}

FilePrintBatch::FilePrintBatch() : PrintQueue(MString("Print"))
{
    // A first run has no file yet: the queue keeps a new queue's settings until it is saved.
    const QString path = buildFilename();
    if (QFileInfo::exists(path))
        loadQueue(path, this);
    setName(MString("Print"));
    m_hotkey = QKeySequence();
    m_hotkeyId = -1;
}
