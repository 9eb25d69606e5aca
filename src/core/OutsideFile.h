#pragma once

// The one way to open a file that comes from outside the program (a picture, a sidecar, a file a
// catalog names): without blocking, so that a FIFO, a terminal or a device put at the path cannot
// hold the open; only a regular file, as fstat of the opened descriptor tells, so that what was
// checked is what is read; and no larger than the caller allows, checked before any byte is read.
// Any thread may call these.

#include <QByteArray>
#include <QString>

#include <limits>

class QFile;

namespace outsidefile {

inline constexpr qint64 kAnySize = std::numeric_limits<qint64>::max();

// Why an open failed: the file's own fault (not there, not readable, not a regular file, too
// large), or the process's (no descriptor or memory left), which says nothing of the file.
enum class Failure {
    None,
    File,
    Process,
};

// Opens the path for reading into `file` (a QFile over the descriptor, which it closes). True when
// it is a regular file of at most maxBytes; otherwise false with the reason in the user's words
// ("not a regular file", "larger than 16 MiB", the system's text) and, when asked, whose failure
// it is.
bool open(const QString &path, QFile &file, QString &reason, qint64 maxBytes = kAnySize,
          Failure *failure = nullptr);

// Reads the whole file, opened as open() opens it, at most maxBytes: a file that grew past the
// limit since it was looked at is refused at the first byte past it, and memory is taken only as
// bytes arrive. False with the reason (bytes empty) when it cannot be read.
bool readWhole(const QString &path, qint64 maxBytes, QByteArray &bytes, QString &reason,
               Failure *failure = nullptr);

// "larger than N MiB" (or KiB, or bytes) for a limit, as the refusals say it.
QString tooLarge(qint64 maxBytes);

} // namespace outsidefile
