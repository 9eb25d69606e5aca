#pragma once

#include "MString.h"

// The default support files. The program ships them in "<system home>/defaults"; the user works
// on copies at the same relative paths in the user home. For every installed file the digest of
// the shipped file is kept under "/DefaultFiles/<relative path>" in the application settings;
// removing that group (the reset of the default files) makes the next start install all of them
// again.

// Brings the user's copies in line with the shipped files (see copyFiles); creates the user home
// on the first run and then installs everything. Runs once per start.
void createDefaultFiles();

// Installs the files of the source tree into the target tree. A file is copied when force is set;
// when it carries one of the names that always come back and is missing; when no digest of it is
// stored; or when the shipped file changed and the user's copy is still the one last installed.
// A copy the user edited is never replaced by an update. The digest is stored only after the file
// was written.
void copyFiles(const MString &source, const MString &target, bool force);
