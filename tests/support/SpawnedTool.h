#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumoratest {

// What an outside program run to its end gave.
struct ToolResult
{
    bool started = false;
    bool finished = false; // ended by itself within the time limit
    int exitCode = -1;     // -1 when it did not exit normally
    QByteArray out;
    QByteArray err;
};

// Runs the program (a path, or a name looked up on PATH) with the arguments, the input on its
// standard input, and the given limit in milliseconds, after which it is killed. Started with
// posix_spawn rather than QProcess: QProcess starts children with a vfork whose child runs
// intercepted calls on the parent thread's sanitizer state, after which ThreadSanitizer no
// longer sees that thread's locks, joins or exit, and reports races that are none.
ToolResult spawnTool(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                     int timeoutMs = 120000);

} // namespace lumoratest
