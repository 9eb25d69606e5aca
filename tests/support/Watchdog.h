#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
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

// A death test's child reports nothing of its own failures; the parent shows what it writes to
// stderr, so it writes them there.
inline void reportChildFailures()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const ::testing::TestResult *result = test ? test->result() : nullptr;
    for (int i = 0; result && i < result->total_part_count(); ++i) {
        const ::testing::TestPartResult &part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(), part.message());
    }
}
} // namespace detail

// Runs the body in a child process (a death test, which re-runs this test binary) under a
// watchdog, so that a body that hangs fails the test after the given seconds instead of
// stalling the run. Failed expectations inside the body fail the child, which writes them out
// for the parent to show; the test fails unless the child ends normally and without a failure.
// Use it for code that could deadlock.
template<typename Body>
void expectEnds(unsigned int seconds, Body body)
{
    EXPECT_EXIT(
        {
            std::signal(SIGALRM, detail::watchdogFired);
            ::alarm(seconds);
            body();
            detail::reportChildFailures();
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The seconds a body that normally takes well under one gets before it counts as hung, with
// room for a loaded CI machine and ThreadSanitizer's slowdown.
constexpr unsigned int kHangSeconds = 60;

} // namespace lumoratest
