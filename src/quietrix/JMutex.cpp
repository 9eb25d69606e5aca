/*
 * Unlocks the held mutex before locking the next, never holding both.
 */
#include "JMutex.h"

JMutexLocker::~JMutexLocker()
{
    if (m_mutex)
        m_mutex->unlock();
}

void JMutexLocker::acquire(JMutex *mutex)
{
    if (m_mutex)
        m_mutex->unlock();
    m_mutex = mutex;
    if (m_mutex)
        m_mutex->lock();
}
