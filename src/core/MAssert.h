#pragma once

// The program's assertion. It is active in every build type: a broken invariant logs its
// reason with the place it was found and aborts, rather than corrupting a catalog or an image
// further on. The reason text reads like the condition it guards ("pData != NULL && \"Cannot
// be NULL.\"").

[[noreturn]] void lumoraAssertFailed(const char *expression, const char *file, int line);

#define M_ASSERT(cond, reason)                                                                     \
    do {                                                                                           \
        if (!(cond)) [[unlikely]]                                                                  \
            ::lumoraAssertFailed(#cond " && \"" reason "\"", __FILE__, __LINE__);                  \
    } while (0)
