#pragma once

#include "BatchQueue.h"

// A batch queue built into the program (export, download): its file lies in the user home under
// a fixed name instead of the batches folder, it is read when the queue is made (its name and hot
// key excepted), and the queue is a singleton that is never deleted and stays out of the queue
// lists (an internal queue).
class BuiltInBatchQueue : public BatchQueue
{
public:
    QString queueFilePath() const override;
    bool isOnHeap() const override { return false; }
    bool isInternal() const override { return true; }

protected:
    // The name given to the base, the file's name in the user home, and the name it shows (the
    // translated name), which it keeps whatever the file holds.
    BuiltInBatchQueue(const MString &name, const QString &fileName, const QString &shownName);

private:
    QString m_fileName;
};
