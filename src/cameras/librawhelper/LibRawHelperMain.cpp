// lumora-libraw-helper: reads camera raw files with LibRaw for the program, in a process of its
// own, so that a file that crashes LibRaw ends this process and not the program. The program
// starts it with a stream socket as standard input and output, keeps it for further requests,
// and starts another when it ends (LibRawHelper). Each request is answered in turn; the helper
// ends when the program closes its side or itself ends.
#include "LibRawProtocol.h"
#include "LibRawSession.h"

#include <csignal>
#include <sys/prctl.h>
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

} // namespace

int main()
{
    // A helper outlives no program: it ends with the process that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 0;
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
