#include "MAssert.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

void lumoraAssertFailed(const char *expression, const char *file, int line)
{
    // qFatal goes through the message handler, which writes the log line and aborts. Should a
    // handler return regardless, abort here all the same.
    std::fprintf(stderr, "ASSERT: %s in file %s, line %d\n", expression, file, line);
    std::fflush(stderr);
    qFatal("ASSERT: %s in file %s, line %d", expression, file, line);
    std::abort();
}
