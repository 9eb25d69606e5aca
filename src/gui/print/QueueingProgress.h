#pragma once

#include <QString>

#include <memory>

class QWidget;

// The progress shown while versions become a queue's items: its value is the number queued so
// far, and a cancel stops the queueing after the current item. Batch and print queueing share it.
class QueueingProgress
{
public:
    virtual ~QueueingProgress() = default;
    virtual void setValue(int value) = 0;
    virtual bool wasCanceled() const = 0;

    // A window-modal progress dialog over the parent, from 0 to the maximum, that shows only when
    // queueing takes longer than 2 s.
    static std::unique_ptr<QueueingProgress> makeDialog(const QString &label, const QString &cancel, int maximum,
                                                        QWidget *parent);
};
