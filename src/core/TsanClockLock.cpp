// Built into ThreadSanitizer builds only (empty otherwise).
//
// std::timed_mutex::try_lock_for (and the recursive one's) waits with pthread_mutex_clocklock on
// the steady clock. gcc 12's ThreadSanitizer runtime does not intercept that call, so a lock
// taken through it is invisible: every access it guards is reported as a race, and a race it
// should order is missed. This definition, found before the C library's, forwards to
// pthread_mutex_timedlock, which the runtime does intercept, with the deadline moved to the
// real-time clock that call waits on.
#if defined(__SANITIZE_THREAD__)

#include <pthread.h>
#include <time.h>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t *mutex, clockid_t clock, const struct timespec *deadline) noexcept
{
    if (clock == CLOCK_REALTIME)
        return pthread_mutex_timedlock(mutex, deadline);
    timespec now{}, realNow{};
    if (clock_gettime(clock, &now) != 0 || clock_gettime(CLOCK_REALTIME, &realNow) != 0)
        return pthread_mutex_timedlock(mutex, deadline);
    long long nanoseconds = (deadline->tv_sec - now.tv_sec) * 1000000000LL + (deadline->tv_nsec - now.tv_nsec);
    if (nanoseconds < 0)
        nanoseconds = 0;
    nanoseconds += realNow.tv_nsec;
    timespec realDeadline{};
    realDeadline.tv_sec = realNow.tv_sec + time_t(nanoseconds / 1000000000LL);
    realDeadline.tv_nsec = long(nanoseconds % 1000000000LL);
    return pthread_mutex_timedlock(mutex, &realDeadline);
}

#endif
