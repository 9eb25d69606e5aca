#pragma once

#include "BatchQueue.h"

// A batch queue built into the program (export, download): its file lies in the user home under
// a fixed name instead of the batches folder, it is read when the queue is made, and the queue is
// a singleton that is never deleted and stays out of the queue lists (an internal queue).
class BuiltInBatchQueue : public BatchQueue
{
public:
    QString queueFilePath() const override;
    bool isOnHeap() const override { return false; }
    bool isInternal() const override { return true; }

protected:
    BuiltInBatchQueue(const MString &name, const QString &fileName);

private:
    QString m_fileName;
};
