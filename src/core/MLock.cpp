/*
 * The constructor takes the permits and the destructor gives back the same number.
 */
#include "MLock.h"

MLocker::MLocker(MLock *lock, bool write) : m_write(write)
{
    lock->semaphore().acquire(write ? MLock::kPermits : 1);
    m_lock = lock;
}

MLocker::~MLocker()
{
    if (m_lock)
        m_lock->semaphore().release(m_write ? MLock::kPermits : 1);
}
