#pragma once

#include "DbSpec.h"

#include <QUuid>

#include <functional>

class BatchQueue;
class CopyOutputFormat;

// The catalog folder that copy outputs import their copies into, asked of the user when needed
// through the prompter's catalog chooser. GUI thread.
namespace BatchQueuePrompts {

// What the prompt asks of the catalog manager; by default DbManager answers. Tests install their
// own catalogs.
struct CatalogLookup
{
    // The catalog of that identity, or DbSpec::Invalid.
    std::function<DbSpec(const QUuid &catalog)> byUuid;
    // The catalog with that index in this run, or DbSpec::Invalid.
    std::function<DbSpec(DbIndex index)> byIndex;
    std::function<bool(DbIndex index)> isMounted;
    // The first mounted catalog, or DbSpec::Invalid.
    std::function<DbSpec()> first;
};
void setCatalogLookup(CatalogLookup lookup);
// DbManager's answers again.
void resetCatalogLookup();

// Whether the copy output has a catalog folder to import into: its own when it names a mounted
// catalog, else the last one chosen ("/Dialogs/CopyOutput/...") when that is mounted; the
// chooser is shown when the output asks each time or neither names a mounted catalog,
// preselecting the folder found (else folder 1 of the first catalog). An accepted valid folder
// is stored in the output and as the last choice, and the output stops asking; a cancel or an
// invalid folder clears the output's catalog folder and answers false.
bool checkImportLocation(CopyOutputFormat &output);

// Asks each copy output of the queue that imports for its catalog folder. One without a folder
// stops importing (its copies are still made) and the answer becomes false. After a successful
// prompt an output that asks each time keeps asking unless keepAnswer is true. The queue lock is
// not held while the chooser shows (the batch controller takes items meanwhile): the outputs are
// read under it, asked about as copies, and the answers written back under it to the outputs
// still in the queue.
bool promptForLibrary(BatchQueue &queue, bool keepAnswer);

} // namespace BatchQueuePrompts
