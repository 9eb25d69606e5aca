/*
 * Counts per thread, so add() and its matching remove() must run on the same thread; no lock is
 * needed.
 */
#include "HeldQueries.h"

#include "MAssert.h"

namespace {

thread_local int t_heldQueries = 0;

} // namespace

void HeldQueries::add()
{
    ++t_heldQueries;
}

void HeldQueries::remove()
{
    M_ASSERT(t_heldQueries > 0, "A query was let go that was never counted");
    --t_heldQueries;
}

int HeldQueries::count()
{
    return t_heldQueries;
}
