#pragma once

// Marks for ThreadSanitizer where one thread hands data to another through Qt: a queued call
// (QMetaObject::invokeMethod), a posted event, a task given to a QThreadPool. Qt is not built
// with the sanitizer and its post-event list and pool queue are guarded by its own futex-based
// QMutex, which the sanitizer cannot see; without a mark it reports the receiver's first read of
// what the sender wrote as a race. The sender marks the data as released just before posting it,
// the receiver marks it as taken before reading it: the sanitizer then orders the two as Qt's
// lock does. Outside a ThreadSanitizer build both marks are empty.
//
// The mark names one address both sides know (the handed-over object, or the shared_ptr's
// target); what the sender wrote before the release is ordered before what the receiver reads
// after the take. A task given to a pool through startHandedOver is marked by the runnable
// itself, closure included.

#include <QRunnable>
#include <QThreadPool>

#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace handover {

inline void released(const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(token));
#else
    (void)token;
#endif
}

inline void taken(const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(token));
#else
    (void)token;
#endif
}

// A pool task that marks its own hand-over: it is built (closure and all) on the starting thread,
// released there, and taken first thing in run() on the pool's thread.
template <typename Function>
class HandedOverRunnable final : public QRunnable
{
public:
    explicit HandedOverRunnable(Function &&function) : m_function(std::move(function)) {}
    void run() override
    {
        taken(this);
        m_function();
    }

private:
    Function m_function;
};

// QThreadPool::start(function) with the hand-over marked. The pool deletes the task after its run.
template <typename Function>
void startHandedOver(QThreadPool &pool, Function function)
{
    auto *task = new HandedOverRunnable<Function>(std::move(function));
    released(task);
    pool.start(task);
}

} // namespace handover
