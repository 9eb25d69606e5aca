#include "BuiltInBatchQueue.h"

#include "Globals.h"

#include <QDebug>
#include <QFileInfo>

BuiltInBatchQueue::BuiltInBatchQueue(const MString &name, const QString &fileName)
    : BatchQueue(name), m_fileName(fileName)
{
    // A first run has no file yet: the queue keeps its defaults until it is saved.
    const QString path = queueFilePath();
    QString error;
    if (QFileInfo::exists(path) && !loadQueue(path, this, &error))
        qWarning().noquote() << "The built-in queue" << name.qstring() << "was not read:" << error;
}

QString BuiltInBatchQueue::queueFilePath() const
{
    return globals->getUserHome().qstring() + u'/' + m_fileName;
}
