/* The interface header must compile as C, with its layout checks, for hosts written in C. */
#include "Quietrix.h"

int quietrixHeaderCompilesAsC(void)
{
    _QxQuietrixSettings settings = {0};
    return (int)sizeof settings;
}
