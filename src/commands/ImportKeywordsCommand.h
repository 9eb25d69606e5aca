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
class ImportKeywordsCommand : public MCommand
{
public:
    // Imports the stream under the keyword of the id; an id without a row part (its catalogue part
    // still names the catalogue) imports under the "Keywords" branch. Nodes are made through the
    // store given, by default the metadata browser's nodes.
    ImportKeywordsCommand(QTextStream &stream, const DbID &parent, MetaNodeStore *nodes = nullptr);

    bool redo() override { return false; }
    bool undo() override { return false; }

    // How many keyword paths the import handed to the metadata tree.
    int importedCount() const { return m_imported; }

private:
    // The path every line is placed below; empty (logged) when there is none.
    static QString startPath(const DbID &parent);

    // The nodes the import made; nothing replays it.
    MUndoData m_record;
    int m_imported = 0;
};
