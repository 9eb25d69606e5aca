// The head of an answer from the LibRaw helper, through the program's reader of it: the helper
// runs LibRaw on outside files and may be left by a damaged one in any state, so its answers are
// outside data too. A crash, or an answer read whole whose values lie outside what the facts can
// hold, or one that does not read back the same once written again, is a finding. Requests are
// read by the helper the same way.
#include "FuzzSupport.h"
#include "LibRawProtocol.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

bool inSide(int value)
{
    return value >= 0 && value <= 65535;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(librawprotocol::kMostHeadBytes))
        return 0;
    const QByteArray head(reinterpret_cast<const char *>(data), qsizetype(size));
    librawprotocol::Answer answer;
    if (librawprotocol::decodeAnswer(head, answer)) {
        const LibRawFile::Facts &facts = answer.facts;
        if (facts.orientation < 1 || facts.orientation > 8 || !inSide(facts.rawWidth) || !inSide(facts.rawHeight) ||
            !inSide(facts.width) || !inSide(facts.height) || facts.white < 0 || facts.white > 65535)
            __builtin_trap();
        librawprotocol::Answer again;
        if (!librawprotocol::decodeAnswer(librawprotocol::encodeAnswer(answer), again) || again.ok != answer.ok ||
            again.identified != answer.identified || again.error != answer.error ||
            again.facts.rawWidth != facts.rawWidth || again.facts.orientation != facts.orientation)
            __builtin_trap();
    }
    librawprotocol::Request request;
    if (librawprotocol::decodeRequest(head, request)) {
        librawprotocol::Request again;
        if (!librawprotocol::decodeRequest(librawprotocol::encodeRequest(request), again) || again.path != request.path ||
            again.kind != request.kind)
            __builtin_trap();
    }
    return 0;
}
