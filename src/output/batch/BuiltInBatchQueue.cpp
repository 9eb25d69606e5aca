#include "BuiltInBatchQueue.h"

#include "Globals.h"

#include <QDebug>
#include <QFileInfo>

BuiltInBatchQueue::BuiltInBatchQueue(const MString &name, const QString &fileName)
    : BatchQueue(name), m_fileName(fileName)
{
    // Named in every language, so that its file names it too.
    setNamesQuietly(name);
    // A first run has no file yet: the queue keeps its defaults until it is saved.
    const QString path = queueFilePath();
    QString error;
    if (QFileInfo::exists(path) && !loadQueue(path, this, &error))
        qWarning().noquote() << "The built-in queue" << name.qstring() << "was not read:" << error;
    // A file without a name for the current language does not unname a built-in queue.
    if (this->name().isEmpty())
        setNamesQuietly(name);
}

QString BuiltInBatchQueue::queueFilePath() const
{
    return globals->getUserHome().qstring() + u'/' + m_fileName;
}
