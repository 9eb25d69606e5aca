/*
 * Gives the requestor its base priority at construction.
 */
#include "BatchController.h"

BatchController::BatchController()
{
    setBasePriority(kBasePriority);
}

BatchController::~BatchController() = default;

// The pointer is never read, so null is accepted.
void BatchController::cancel(BatchItem *) {}
