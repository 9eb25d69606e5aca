#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace lumoratest {

namespace detail {
inline void watchdogFired(int)
{
    static const char message[] = "watchdog: the test did not end in time (a hang)\n";
    const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    std::_Exit(3);
}
} // namespace detail

// Runs the body in a child process (a death test, which re-runs this test binary) under a
// watchdog, so that a body that hangs fails the test after the given seconds instead of
// stalling the run. Failed expectations inside the body fail the child, whose output shows
// them; the test fails unless the child ends normally and without a failure. Use it for code
// that could deadlock.
template<typename Body>
void expectEnds(unsigned int seconds, Body body)
{
    EXPECT_EXIT(
        {
            std::signal(SIGALRM, detail::watchdogFired);
            ::alarm(seconds);
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The seconds a body that normally takes well under one gets before it counts as hung, with
// room for a loaded CI machine and ThreadSanitizer's slowdown.
constexpr unsigned int kHangSeconds = 60;

} // namespace lumoratest
