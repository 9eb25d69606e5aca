// The update service's answer, HTML or plain text from the network, through the program's own
// reader of it: paragraphs of runs, links only to web addresses, the shown text capped. A crash,
// a hang on deep or unclosed markup, a link of another scheme or a notice past its cap is a
// finding.
#include "FuzzSupport.h"
#include "UpdateNotice.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QString answer = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateNotice::Notice notice = UpdateNotice::read(answer);
    qsizetype shown = 0;
    for (const UpdateNotice::Paragraph &paragraph : notice.paragraphs) {
        for (const UpdateNotice::Run &run : paragraph) {
            shown += run.text.size();
            const QString scheme = run.link.scheme();
            if (!run.link.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                __builtin_trap();
        }
    }
    // The cut is marked with one more character.
    if (shown > UpdateNotice::kMaxCharacters + 1)
        __builtin_trap();
    return 0;
}
