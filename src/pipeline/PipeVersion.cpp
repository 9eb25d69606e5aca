/*
 * Defines the interface's virtual destructor out of line, in one translation unit.
 */
#include "PipeVersion.h"

PipeVersion::~PipeVersion() = default;
