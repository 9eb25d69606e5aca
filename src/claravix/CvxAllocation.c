/*
 * Allocation through one seam, so that tests can fail any allocation and count what is left.
 */
#include "CvxInternal.h"

static _Thread_local int tlFailAllocation = -1;
static _Thread_local long tlAllocationBalance = 0;
static _Thread_local long tlAllocations = 0;

void CvxTestFailAllocation(int n)
{
    tlFailAllocation = n;
}

long CvxTestAllocationBalance(void)
{
    return tlAllocationBalance;
}

long CvxTestAllocations(void)
{
    return tlAllocations;
}

static int cvx_allocation_refused(void)
{
    ++tlAllocations;
    if (tlFailAllocation < 0)
        return 0;
    if (tlFailAllocation-- == 0)
        return 1;
    return 0;
}

/* count x size bytes, null when that overflows or memory is short. */
void *cvx_malloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes) || cvx_allocation_refused())
        return NULL;
    void *p = malloc(bytes ? bytes : 1);
    if (p)
        ++tlAllocationBalance;
    return p;
}

void *cvx_calloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes) || cvx_allocation_refused())
        return NULL;
    void *p = calloc(bytes ? bytes : 1, 1);
    if (p)
        ++tlAllocationBalance;
    return p;
}

void cvx_free(void *p)
{
    if (p) {
        --tlAllocationBalance;
        free(p);
    }
}
