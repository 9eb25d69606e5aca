#pragma once

#include <QUuid>

// A queue as the globals object's registries see it: the batch, print and folder queues of
// higher layers derive from it. A batch queue made for one import job answers the three questions
// by which Globals::addBatchQueue finds and deletes it once the job is over; the defaults keep a
// queue for good.
class RegisteredQueue
{
public:
    virtual ~RegisteredQueue();

    // The import job the queue serves; null when it serves none.
    virtual QUuid importJobUid() const { return QUuid(); }
    // Whether the queue may be deleted once its job is over.
    virtual bool canDeleteIfTemporary() const { return false; }
    // Whether nothing of the queue is running or waiting.
    virtual bool isIdle() const { return false; }
};
