#pragma once

#include "DbID.h"
#include "MCommand.h"
#include "MUndoData.h"

class MetaNodeStore;
class QTextStream;

// Imports a keyword list into a catalogue's metadata tree: one keyword a line, the number of tabs
// on a line giving its depth (MetaDataTable::keywordImportPaths reads it), each keyword added as a
// node under the "Keywords" branch or under a given keyword. The constructor does the whole import
// and never throws. An import is not undoable: redo and undo answer false, so the command stack
// drops the command once pushed and the keywords stay. GUI thread.
//
// The whole list goes in as one transaction of the catalogue, so a program killed half way, a
// Cancel or a failed write leaves the tree as it was, and a list of tens of thousands of lines
// commits once instead of once a line. The lines are written on a worker thread of its own while
// the GUI thread shows a step count with Cancel and keeps the window painting; the worker holds
// the catalogue's query throughout, so its nodes are stored through the table (the node store
// waits for no asset there), and once it committed the metadata assets already loaded hear of
// their new children on the GUI thread. A caller that holds a catalogue query itself gets the
// lines written on its own thread, inside its transaction, since the worker would wait for it.
class ImportKeywordsCommand : public MCommand
{
public:
    // Imports the stream under the keyword of the id; an id without a row part (its catalogue part
    // still names the catalogue) imports under the "Keywords" branch. Nodes are made through the
    // store given (used on the worker thread, inside the transaction), by default the metadata
    // browser's nodes.
    ImportKeywordsCommand(QTextStream &stream, const DbID &parent, MetaNodeStore *nodes = nullptr);

    bool redo() override { return false; }
    bool undo() override { return false; }

    // How many keyword paths the import handed to the metadata tree; 0 when it was cancelled or
    // failed, since then none of them stayed.
    int importedCount() const { return m_imported; }

private:
    // The path every line is placed below; empty (logged) when there is none.
    static QString startPath(const DbID &parent);

    // The nodes the import made; nothing replays it.
    MUndoData m_record;
    int m_imported = 0;
};
