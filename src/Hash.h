#pragma once

#include "MString.h"

// The digest text of a file: the MD5 digest of all its bytes, each of the 16 digest bytes written
// as an unpadded lowercase base-32 number (digits 0-9a-v) and the pieces concatenated. The text
// is only ever compared with texts made here, so its layout must never change: stored digests of
// the installed default files depend on it. A file that cannot be opened counts as empty.
void Hash(const MString &path, MString &digest);
