#pragma once

#include <QSemaphore>

// A reader/writer lock over a counting semaphore: a reader takes one permit, a writer all of
// them. Readers nest on one thread; a thread that holds a read permit must not ask for the
// write lock on the same MLock. Writers have no priority over arriving readers.
class MLock
{
public:
    static constexpr int kPermits = 2006;

    MLock() : m_semaphore(kPermits) {}
    MLock(const MLock &) = delete;
    MLock &operator=(const MLock &) = delete;

    QSemaphore &semaphore() { return m_semaphore; }

private:
    QSemaphore m_semaphore;
};

// Scoped guard: holds MLock for reading, or for writing when the flag is set.
class MLocker
{
public:
    MLocker(MLock *lock, bool write);
    ~MLocker();
    MLocker(const MLocker &) = delete;
    MLocker &operator=(const MLocker &) = delete;

private:
    MLock *m_lock = nullptr;
    bool m_write;
};
