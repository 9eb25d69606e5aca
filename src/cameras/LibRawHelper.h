#pragma once

#include "LibRawProtocol.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The program's side of its LibRaw helpers (lumora-libraw-helper): LibRaw reads raw files in
// those processes, so a file that crashes or hangs LibRaw ends a helper and is refused, and the
// program goes on.
//
// Helpers are kept running between requests (browsing a folder asks for each raw file's
// metadata and preview, and starting a process for each would cost more than the reading): a
// request takes an idle helper or starts one, and gives it back after a whole answer. Requests
// on several threads run in as many helpers at once; a few idle ones are kept. A helper that
// ends, answers what is no answer, takes longer than the request's limit or whose request is
// cancelled is ended and reaped, and the next request starts another. The pool's lock guards
// only its list of idle helpers, never a request.
namespace librawhelper {

struct Reply
{
    // Whether LibRaw read the file; when not, answer.error (or failure) says why.
    librawprotocol::Answer answer;
    QByteArray data;
    // Set when no answer came: the helper ended (a crash), hung, could not start, or answered
    // what is no answer. It names what happened, for "… could not be read: " and the log.
    QString failure;
    // No helper could be had for want of the process (no socket, no process to spawn): no
    // verdict on the file, which a later request may read.
    bool notStarted = false;
    bool cancelled = false;
};

// The helper program; the program installs the one beside it at start-up. Until then (tests,
// tools) it is the build tree's.
void setProgram(const QString &path);
QString program();

// Runs one request in a helper. data is the request's data frame (a Decode's file bytes);
// mostData bounds the answer's data; cancelled is asked about every 50 ms while the helper
// works and ends it at true; limitMs bounds the whole request.
Reply run(const librawprotocol::Request &request, const QByteArray &data, qint64 mostData, int limitMs,
          const std::function<bool()> &cancelled = {});

// How many helpers have been started, and how many requests run, in this process (the cost
// figures and the tests of the pool's reuse read them).
int startedCount();
int requestCount();

} // namespace librawhelper
