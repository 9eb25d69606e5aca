/*
 * Both answers are fixed constants, and neither function reads any state.
 */
#include "SIMDUtils.h"

int CSIMDUtils::getSIMDVersion()
{
    return kSSE2;
}

bool CSIMDUtils::checkSIMD()
{
    return true;
}
