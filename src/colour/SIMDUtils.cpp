/*
 * Reports a fixed SSE2 level without asking the processor.
 */
#include "SIMDUtils.h"

int CSIMDUtils::getSIMDVersion()
{
    return kSSE2;
}
