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
// only its list of idle helpers, never a request; a thread of the pool's own reaps the idle
// helpers that end while they wait (killed from outside).
//
// A helper lives as long as the program, whichever thread started it: it ends when its socket
// does, and the socket ends with the program, also when the program is killed.
namespace librawhelper {

struct Reply
{
    // Whether LibRaw read the file; when not, answer.error (or failure) says why.
    librawprotocol::Answer answer;
    QByteArray data;
    // Set when no answer came: the helper ended (a crash), hung, could not start, or answered
    // what is no answer. It names what happened, for "… could not be read: " and the log.
    QString failure;
    // Whether the file made the helper fail: LibRaw crashed on it (a crash signal, or the exit
    // status a sanitizer gives a crash), the helper answered what is no answer, or LibRaw worked
    // on it for the whole limit. Only such a failure says anything of the file; any other (the
    // program missing or not executable, the helper killed or stopped from outside, no process
    // for it) is the helper's, named as the helper's, and a later request reads the file again.
    bool fileCaused = false;
    // No helper could be had at all (the program missing or not executable, no socket, no
    // process to spawn): no verdict on the file.
    bool notStarted = false;
    // The caller's cancel, or the program's end (shutDown), ended the request.
    bool cancelled = false;
};

// The helper program; the program installs the one beside it at start-up. Until then the build
// tree's serves the build tree's own programs (tests, tools, benchmarks); a program elsewhere
// has none.
void setProgram(const QString &path);
QString program();

// Runs one request in a helper. data is the request's data frame (a Decode's file bytes);
// mostData bounds the answer's data; cancelled is asked about every 50 ms, while the request is
// sent and while the helper works, and ends it at true; limitMs bounds the whole request. A
// failure that is not the file's and came before the limit is tried once more on a fresh helper.
Reply run(const librawprotocol::Request &request, const QByteArray &data, qint64 mostData, int limitMs,
          const std::function<bool()> &cancelled = {});

// For the program's end: every request under way is cancelled, later ones start no helper, and
// the idle helpers are ended (a helper that does not end within half a second is killed). The
// pool's own end does the same.
void shutDown();

// How many helpers have been started, and how many requests run, in this process (the cost
// figures and the tests of the pool's reuse read them).
int startedCount();
int requestCount();

} // namespace librawhelper
