#include "Snatch.h"

#include <climits>

Snatch::Snatch(TMResource *cpu, QObject *parent) : QObject(parent), m_resource(cpu) {}

void Snatch::snatch()
{
    // Disabled: painting does not take the CPU workers.
}

int Snatch::waitListPriority()
{
    return INT_MAX;
}

TMReturnStatus Snatch::run()
{
    return TMReturnStatus(TmTask::Complete, nullptr);
}
