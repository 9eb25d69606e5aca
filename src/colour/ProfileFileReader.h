#pragma once

#include <QByteArray>
#include <QString>

// Reads the bytes of a colour profile file whose path comes from outside the program (settings,
// presets, sidecars): only a regular file, at most kMaxBytes, opened without waiting, so that a
// path naming /dev/zero, a FIFO or a huge file ends in a clear error instead of filling memory or
// blocking a worker.
//
// Profiles are asked for by every tile, so a failure is remembered per path together with the
// file's identity (device, inode, size, change and modification times): asking again costs a
// stat and answers the same reason until the path names another or a changed file. The user is
// told once of each remembered failure of a file that exists; a missing file is only logged,
// since profile names are also tried as files before other sources. Any thread; a process-wide mutex guards the remembered
// failures and is held for no file access.
class ProfileFileReader
{
public:
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

    // The file's bytes; false with the reason (and no bytes) when the path is no regular file,
    // the file is too large, cannot be read, or failed before and has not changed since.
    static bool read(const QString &path, QByteArray &bytes, QString &reason);
    // The bytes read from the path were refused by the colour engine: remembered like a failed
    // read, until the file changes.
    static void rememberFailure(const QString &path, const QString &reason);
    // The reason given when the colour engine refuses the bytes.
    static QString notAProfile();

    // For tests: how many times a profile file was opened, and forgetting every failure.
    static int openCount();
    static void forgetFailures();
};
