#pragma once

#include <QProcess>
#include <QStringList>

namespace lumoratest {

// A function of the test executable that tests run in a child process of their own: to kill it
// at a random moment, to give it limits (file size, another user) or to have two processes use one
// file. The child is the same executable, started with the role's name in LUMORA_TEST_CHILD; the
// test main runs the role instead of the tests, with a QApplication, and exits with its result.
using ChildMain = int (*)(const QStringList &arguments);

struct ChildRole
{
    ChildRole(const char *name, ChildMain main);
};

// Starts the role in the process with the arguments (which must not contain "\n"); the caller
// waits for it, reads its output or kills it.
void startChild(QProcess &process, const char *role, const QStringList &arguments);

// For the test main: when the process was started as a child, runs its role and answers true with
// the exit code.
bool runChildRole(int &exitCode);

} // namespace lumoratest

// Defines a child role: LUMORA_TEST_CHILD(writer) { ...; return 0; } with `arguments` in scope.
#define LUMORA_TEST_CHILD(role)                                                                    \
    static int role##ChildMain(const QStringList &arguments);                                      \
    static const lumoratest::ChildRole role##ChildRole(#role, &role##ChildMain);                   \
    static int role##ChildMain(const QStringList &arguments)
