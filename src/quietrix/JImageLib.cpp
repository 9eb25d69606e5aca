/*
 * Defines the strip width, 3400 pixels until something sets another value.
 */
#include "JImageLib.h"

int JImageLib::DenoiseStripWidth = 3400;
