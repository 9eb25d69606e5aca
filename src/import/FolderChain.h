#pragma once

#include "DbSpec.h"

struct FileOpenerHooks;
class MString;

// Makes sure a folder exists three times over: as a chain of Paths rows of the catalog, as a chain
// of folder containers (each the child of the one above) and as a real folder on disk. It walks
// the stored path from its first level down and makes what is missing on each level, in that
// order; a level that exists is only looked up (its container keeps its reference flag).
//
// The path is in the catalog's stored form: "__CATALOG_ROOT__/..." or absolute ("/" or "//" at
// the start begins at the root node "/"). Empty components (a trailing "/") name the level before.
// False, with nothing made, for an empty path, a "." or ".." component, or a level whose real
// folder is not absolute; false at the first level that cannot be made, the levels above it
// complete and the ones below untouched. Containers made on the way are reference containers when
// asked. The first level's container has no parent: the folder tree of a catalog starts at its
// top levels.
//
// Any thread: it blocks the caller while it waits for the containers. It keeps no state.
bool DBmkdirRecursive(const MString &path, DbIndex db, bool reference);

// Fills the file opener's folder-chain hook (plain containers, not references). Start-up calls it
// on the hooks it passes to CFileOpener::setHooks.
void fillFolderChainHook(FileOpenerHooks &hooks);
