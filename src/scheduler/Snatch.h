#pragma once

#include "TMTask.h"

#include <QObject>

// The painting hook's task on the CPU resource. It is disabled: snatch() returns at once and the
// task is never queued, so painting has no effect on scheduling.
class Snatch : public QObject, public TmTask
{
    Q_OBJECT

public:
    explicit Snatch(TMResource *cpu, QObject *parent = nullptr);

    void snatch();
    bool isEnabled() const { return false; }

    TMResource *resource() const override { return m_resource; }
    int waitListPriority() override;
    TMReturnStatus run() override;
    QList<TMWaitList *> waitLists() override { return {}; }

private:
    TMResource *m_resource;
};
