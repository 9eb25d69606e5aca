#include "BuiltInBatchQueue.h"

#include "Globals.h"

#include <QDebug>
#include <QFileInfo>

BuiltInBatchQueue::BuiltInBatchQueue(const MString &name, const QString &fileName, const QString &shownName)
    : BatchQueue(name), m_fileName(fileName)
{
    // Named in every language, so that its file names it too.
    setNamesQuietly(name);
    // A first run has no file yet: the queue keeps its defaults until it is saved.
    const QString path = queueFilePath();
    QString error;
    if (QFileInfo::exists(path) && !loadQueue(path, this, &error))
        qWarning().noquote() << "The built-in queue" << name.qstring() << "was not read:" << error;
    // Whatever the file says, a built-in queue keeps its own (translated) name, which the menus
    // and the notices find it by, and never has a hot key.
    setNamesQuietly(MString(shownName));
    m_hotkey = QKeySequence();
    m_hotkeyId = -1;
}

QString BuiltInBatchQueue::queueFilePath() const
{
    return globals->getUserHome().qstring() + u'/' + m_fileName;
}
