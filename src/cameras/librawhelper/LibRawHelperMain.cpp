// lumora-libraw-helper: reads camera raw files with LibRaw for the program, in a process of its
// own, so that a file that crashes LibRaw ends this process and not the program. The program
// starts it with a stream socket as standard input and output, keeps it for further requests,
// and starts another when it ends (LibRawHelper). Each request is answered in turn; the helper
// ends when the program closes its side or itself ends, killed included, since the socket ends
// with the program: also in the middle of LibRaw's work, which nobody would read.
//
// Its life is tied to the socket, not to its parent: the kernel's death signal of a parent
// (PR_SET_PDEATHSIG) comes when the *thread* that started the helper ends, and the program's
// threads end while the helpers they started serve others.
#include "LibRawProtocol.h"
#include "LibRawSession.h"

#include <cerrno>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {

librawprotocol::Answer answerOf(const LibRawSession &session, bool ok)
{
    librawprotocol::Answer answer;
    answer.ok = ok;
    answer.identified = session.identified();
    answer.error = session.error();
    answer.facts = session.facts();
    return answer;
}

bool reply(const librawprotocol::Answer &answer, const QByteArray &data)
{
    const QByteArray head = librawprotocol::encodeAnswer(answer);
    return librawprotocol::writeFrame(STDOUT_FILENO, head.constData(), head.size()) &&
           librawprotocol::writeFrame(STDOUT_FILENO, data.constData(), data.size());
}

// Ends the process as soon as the program's side of the socket has gone, whatever LibRaw is
// doing. Only the hang-up is watched, not the requests, which the main thread reads.
void endWithTheSocket()
{
    for (;;) {
        pollfd watch{STDIN_FILENO, POLLRDHUP, 0};
        const int ready = ::poll(&watch, 1, -1);
        if (ready > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
            ::_exit(0);
        if (ready < 0 && errno != EINTR)
            return;
    }
}

} // namespace

int main()
{
    std::thread(endWithTheSocket).detach();
    for (;;) {
        QByteArray head, data;
        if (!librawprotocol::readFrame(STDIN_FILENO, head, librawprotocol::kMostHeadBytes) ||
            !librawprotocol::readFrame(STDIN_FILENO, data, librawprotocol::kMostDataBytes))
            return 0;
        librawprotocol::Request request;
        if (!librawprotocol::decodeRequest(head, request))
            return 2;
        LibRawSession session;
        bool ok = false;
        QByteArray out;
        switch (request.kind) {
        case librawprotocol::Kind::Identify:
            ok = session.open(request.path);
            break;
        case librawprotocol::Kind::Preview:
            // A file whose mosaic is refused still shows its preview: only LibRaw's own refusal
            // of its structure ends it.
            session.open(request.path);
            ok = session.jpegPreview(out);
            break;
        case librawprotocol::Kind::Decode:
            ok = session.open(data) && session.unpack();
            data.clear();
            if (ok)
                out = session.mosaic();
            break;
        }
        if (!reply(answerOf(session, ok), out))
            return 0;
    }
}
