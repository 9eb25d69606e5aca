#pragma once

#include "DbID.h"
#include "MString.h"
#include "MUndoData.h"
#include "SelectionCommand.h"

#include <QMap>
#include <QString>

#include <functional>

class ImageMasterAsset;
class Rename;
class SelectionList;
class VersionAsset;
template <class T> class AssetPtr;

// Renames the selected versions from a rename template. A version that is its master's principal
// one renames the master's image file and side files (the legacy and own settings sidecars,
// thumbnail and sound files) in its folder, and the master's file row follows; every entry's
// version takes the new name. With includeVersions each selected version stands for its master's
// principal one, and the master's other versions are named after it (base_v2, base_v3, ...).
//
// The work is done while the command is built, one entry at a time: its files move under the
// file-move journal, then its rows are written in one transaction, so a crash leaves each master
// with its files and rows agreeing, old names or new. Names never replace a file; a name that is
// taken, on disk or by an earlier entry, gets "_1", "_2", .... A file that cannot be renamed is
// asked about (Abort, Retry, Ignore): an ignored side file keeps its name, an ignored image file
// leaves the entry as it was, and Abort takes the entry back. Undo and redo move the files again,
// each try repeated up to five times, and write the rows of each entry in its own transaction;
// the first redo writes the rows once more and moves nothing. GUI thread only.
class RenameVersionCommand : public SelectionCommand
{
public:
    // Throws 1 for an empty template and for a principal version whose placement is not found.
    RenameVersionCommand(const SelectionList &selection, const MString &renameTemplate, bool includeVersions,
                         int rseqStart, const QString &jobName);
    ~RenameVersionCommand() override;

    bool redo() override;
    bool undo() override;

    // The records of the renamed entries, by version id.
    const QMap<DbID, MUndoData> &records() const { return m_undoData; }

    // The name the master's image file gets when its principal version alone is renamed with the
    // template (an extension token added when it ends in none, as the command adds it): what the
    // rename dialog previews. Its own name when the template makes no base or the base it has.
    // Inside the caller's renamer session, which it uses as the command does.
    static QString plannedFileName(Rename &renamer, const AssetPtr<ImageMasterAsset> &master,
                                   const AssetPtr<VersionAsset> &version, const QString &renameTemplate);

    // What waits between two tries of a file move in undo and redo; by default a second. Tests put
    // their own in its place; an empty function restores the default.
    static void setRetryPause(std::function<void()> pause);

private:
    struct Entry;
    // The base and extension of a principal version's new file name, before a taken name's
    // counter: the base the template makes before an ending that names the stored extension
    // (or the generated full name's base), cut to leave room for side-file names.
    struct FileNameParts
    {
        QString base;
        QString extension;
    };
    static FileNameParts newFileNameParts(Rename &renamer, const AssetPtr<ImageMasterAsset> &master,
                                          const AssetPtr<VersionAsset> &version, const QString &renameTemplate);
    bool buildNames(QList<Entry> &entries, const MString &renameTemplate, bool includeVersions, int rseqStart,
                    const QString &jobName);
    bool apply(Entry &entry);
    bool replayRecord(const DbID &version, MUndoData &record, bool forward);
    // Every record in one direction; one that fails has those before it replayed back.
    bool replayAll(bool forward);

    QMap<DbID, MUndoData> m_undoData;
    bool m_firstRedo = true;
};
