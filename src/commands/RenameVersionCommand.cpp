// The rename of versions: names from the renamer, the files of each principal version's master
// renamed under the file-move journal, and the rows of each entry written in its own transaction
// by its change record.

#include "RenameVersionCommand.h"

#include "CatalogTables.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "ExifAsset.h"
#include "FileMover.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MasterFileTable.h"
#include "PosixFileCalls.h"
#include "Prompter.h"
#include "Rename.h"
#include "SelectionList.h"
#include "VersionAsset.h"
#include "WaitedAssets.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using commandassets::ready;
using commandassets::waited;

constexpr int kReplayAttempts = 5;

std::function<void()> &renameRetryPause()
{
    static std::function<void()> s_pause;
    return s_pause;
}

void pauseBeforeRetry()
{
    if (renameRetryPause())
        renameRetryPause()();
    else
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The endings of a template that name the image file's extension, in the order they are tried.
const char *const kExtensionEndings[] = {"[oext]", "[>oext]", "[<oext]", "[ofullname]", "[>ofullname]", "[<ofullname]"};

bool endsWithExtensionToken(const QString &text)
{
    for (const char *ending : kExtensionEndings)
        if (text.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

// The extension the image file takes: the stored one, in the case the template's ending asks
// for; for a full-name ending, the one the generated name ends with.
QString newExtension(const QString &renameTemplate, const QString &stored, const QString &generated)
{
    // Tokens are read without regard to case, as the rename dialog reads them.
    if (renameTemplate.endsWith(QLatin1String("[>oext]"), Qt::CaseInsensitive))
        return stored.toUpper();
    if (renameTemplate.endsWith(QLatin1String("[<oext]"), Qt::CaseInsensitive))
        return stored.toLower();
    if (renameTemplate.endsWith(QLatin1String("[oext]"), Qt::CaseInsensitive))
        return stored;
    return QFileInfo(generated).suffix();
}

// The template's ending that names the stored extension alone, else empty.
QString extensionOnlyEnding(const QString &renameTemplate)
{
    for (const char *ending : {"[oext]", "[>oext]", "[<oext]"})
        if (renameTemplate.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return QLatin1String(ending);
    return QString();
}

// The first of base.ext, base_1.ext, base_2.ext, ... in the folder that no file has and that
// taken (names given to earlier entries) does not hold.
QString freeFileName(const QString &folder, const QString &base, const QString &ext, const QSet<QString> &taken)
{
    QString candidate = base + u'.' + ext;
    for (int n = 1; FileMover::taken(folder + candidate) || taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(ext);
    return candidate;
}

ProblemAnswer askAboutRename(const QString &from, const QString &to, int error)
{
    qDebug().noquote() << QString::asprintf("File error %d : %s", error, std::strerror(error));
    const std::optional<ProblemAnswer> answer = Prompter::current()->askAbortRetryIgnore(
        QCoreApplication::translate("RenameVersionCommand", "Lumora Pro"),
        QCoreApplication::translate("RenameVersionCommand", "There was a problem renaming %1 to %2").arg(from, to));
    // A box closed without a button, or no one to ask, stops: it is the safe answer.
    return answer.value_or(ProblemAnswer::Abort);
}

// The moves of a master's group when its file is renamed from oldName to newName in the folder
// (which ends with "/"), for the files there now: the side files first and the image file last,
// its index in imageMove (-1 when it is not there). With freeOnly a file whose new name is taken
// is left out: it is not the group's.
QList<FileMover::Move> groupMoves(const QString &folder, const QString &oldName, const QString &newName, int &imageMove,
                                  bool freeOnly)
{
    const QFileInfo oldFile(oldName);
    const QFileInfo newFile(newName);
    const QString oldStem = folder + oldFile.completeBaseName();
    const QString newStem = folder + newFile.completeBaseName();
    const QString ext = oldFile.suffix();
    const QString newExt = newFile.suffix();
    // The image file, its full-name sidecars, then the side files of its base name.
    QList<FileMover::Move> candidates{
        {oldStem + u'.' + ext, newStem + u'.' + newExt},
        {oldStem + u'.' + ext + QStringLiteral(".xmp"), newStem + u'.' + newExt + QStringLiteral(".xmp")},
        {oldStem + u'.' + ext + QStringLiteral(".mib"), newStem + u'.' + newExt + QStringLiteral(".mib")},
    };
    for (const char *side : {".xmp", ".thm", ".wav", ".XMP", ".THM", ".WAV"})
        candidates.append({oldStem + QLatin1String(side), newStem + QLatin1String(side)});
    QList<FileMover::Move> moves;
    QSet<QString> seen;
    imageMove = -1;
    for (qsizetype k = candidates.size() - 1; k >= 0; --k) {
        const FileMover::Move &move = candidates.at(k);
        if (seen.contains(move.from) || !FileMover::taken(move.from))
            continue;
        if (freeOnly && FileMover::taken(move.to))
            continue;
        seen.insert(move.from);
        if (k == 0)
            imageMove = int(moves.size());
        moves.append(move);
    }
    return moves;
}

} // namespace

// One entry of the command: a version, and for a principal version its master's files.
struct RenameVersionCommand::Entry
{
    DbID version;
    HID hid;
    AssetPtr<VersionAsset> versionAsset;
    AssetPtr<ImageMasterAsset> master;
    MString newName;
    bool skipped = false;
    bool renamesMaster = false;
    // The files that move, side files first and the image file last; imageMove is its index, -1
    // when the image file is not there.
    QList<FileMover::Move> moves;
    int imageMove = -1;
    MasterFileTableItem masterBefore;
    MasterFileTableItem masterAfter;
    // The master's other versions and their new names (includeVersions).
    QList<QPair<DbID, MString>> otherVersions;
};

void RenameVersionCommand::setRetryPause(std::function<void()> pause)
{
    renameRetryPause() = std::move(pause);
}

RenameVersionCommand::FileNameParts RenameVersionCommand::newFileNameParts(Rename &renamer,
                                                                           const AssetPtr<ImageMasterAsset> &master,
                                                                           const AssetPtr<VersionAsset> &version,
                                                                           const QString &renameTemplate)
{
    const QFileInfo current(master->filePathName().qstring());
    const QString ending = extensionOnlyEnding(renameTemplate);
    FileNameParts parts;
    QString base;
    if (!ending.isEmpty()) {
        // The base is made without the ending: quoted whole, a base of dots alone ("..") took the
        // extension's dot with its own and left the extension as the base ("jpg.jpg").
        base = renamer.generateFilename(master, version, renameTemplate.chopped(ending.size()), std::nullopt, true);
        parts.extension = newExtension(renameTemplate, current.suffix(), QString());
    } else {
        const QString generated = renamer.generateFilename(master, version, renameTemplate, std::nullopt, true);
        base = QFileInfo(current.absolutePath() + u'/' + generated).completeBaseName();
        parts.extension = newExtension(renameTemplate, current.suffix(), generated);
    }
    // The group's longest name (the image's full-name sidecar, with a counter) within the 255
    // bytes of a folder entry: a long title is cut on a character boundary.
    constexpr qsizetype kNameBytes = 255;
    constexpr qsizetype kCounterBytes = 8;
    const qsizetype room = kNameBytes - (u'.' + parts.extension + QStringLiteral(".xmp")).toUtf8().size() - kCounterBytes;
    parts.base = posixfile::leadingUtf8(base, room);
    return parts;
}

QString RenameVersionCommand::plannedFileName(Rename &renamer, const AssetPtr<ImageMasterAsset> &master,
                                              const AssetPtr<VersionAsset> &version, const QString &givenTemplate)
{
    QString renameTemplate = givenTemplate.simplified();
    if (!endsWithExtensionToken(renameTemplate))
        renameTemplate += QStringLiteral("[oext]");
    const QFileInfo current(master->filePathName().qstring());
    const FileNameParts parts = newFileNameParts(renamer, master, version, renameTemplate);
    if (parts.base.isEmpty() || parts.base == current.completeBaseName())
        return current.fileName();
    return freeFileName(current.absolutePath() + u'/', parts.base, parts.extension, {});
}

RenameVersionCommand::RenameVersionCommand(const SelectionList &selection, const MString &givenTemplate,
                                           bool includeVersions, int rseqStart, const QString &jobName)
    : SelectionCommand(selection)
{
    M_ASSERT(!selection.selected().isEmpty(), "RenameVersionCommand called with no selection list");
    QString renameTemplate = givenTemplate.qstring();
    if (renameTemplate.isEmpty()) {
        qDebug().noquote() << "No rename string";
        throw 1;
    }
    // A template that names no extension keeps the image file's own, as the rename dialog makes
    // it: a master must not lose its extension.
    if (!endsWithExtensionToken(renameTemplate.simplified()))
        renameTemplate = renameTemplate.simplified() + QStringLiteral("[oext]");

    // The entries: each selected version, or each master once through its principal version.
    QList<Entry> entries;
    {
        AutoUser user;
        QSet<DbID> listed;
        for (const SelectionRecord &record : selection.selected()) {
            Entry entry;
            if (!includeVersions) {
                entry.version = record.versionId();
                entry.hid = record.hid();
            } else {
                const AssetPtr<VersionAsset> version = waited<VersionAsset>(record.versionId(), user);
                if (version.isNull() || !ready(version->imageMaster(), user)) {
                    qDebug().noquote() << "RenameVersionCommand failed to get version";
                    throw 1;
                }
                ContainerChildItem principal;
                principal.setHid(version->imageMaster()->masterVersionHID());
                if (!CatalogTables::instance().containerTable()->getItemByHid(principal)) {
                    qDebug().noquote() << "RenameVersionCommand failed to find the master's principal version";
                    throw 1;
                }
                entry.version = principal.id();
                entry.hid = principal.hid();
            }
            if (listed.contains(entry.version))
                continue;
            listed.insert(entry.version);
            entries << entry;
        }
    }
    if (!buildNames(entries, MString(renameTemplate), includeVersions, rseqStart, jobName))
        return;

    // Applied in ascending version id order, as the records are kept.
    QMap<DbID, Entry *> byId;
    for (Entry &entry : entries)
        if (!entry.skipped)
            byId.insert(entry.version, &entry);
    for (Entry *entry : std::as_const(byId)) {
        if (!apply(*entry))
            break;
    }
}

RenameVersionCommand::~RenameVersionCommand() = default;

bool RenameVersionCommand::buildNames(QList<Entry> &entries, const MString &renameTemplate, bool includeVersions,
                                      int rseqStart, const QString &jobName)
{
    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    if (!renamer) {
        qDebug().noquote() << "RenameVersionCommand: no renamer";
        return false;
    }
    renamer->sessionStart(false);
    renamer->hash()[QStringLiteral("rseq")] = rseqStart;
    renamer->sessionEnd();

    AutoUser user;
    QSet<QString> newNames;
    // By an image file's folder and name without its extension: the counters its name took,
    // which the other image files of its set (the JPEG of a RAW+JPEG pair) take again, so that
    // the set keeps one name.
    QHash<QString, QHash<QString, qint64>> setCounters;
    for (Entry &entry : entries) {
        entry.versionAsset = waited<VersionAsset>(entry.version, user);
        if (entry.versionAsset.isNull()) {
            qDebug().noquote() << "RenameVersionCommand failed to get version";
            return false;
        }
        entry.master = entry.versionAsset->imageMaster();
        if (!ready(entry.master, user)) {
            qDebug().noquote() << "RenameVersionCommand failed to get master";
            return false;
        }
        const AssetPtr<ExifAsset> exif = entry.master->exifAsset();
        if (exif.isNull()) {
            qDebug().noquote() << "No EXIF asset";
            return false;
        }
        if (!ready(exif, user)) {
            qDebug().noquote() << "RenameVersionCommand failed to validate EXIF";
            return false;
        }

        renamer->sessionStart(false);
        renamer->setJobname(jobName);
        const bool principal = entry.hid == entry.master->masterVersionHID();
        QString generated;
        FileNameParts parts;
        if (principal) {
            const QFileInfo image(entry.master->filePathName().qstring());
            const QString set = image.absolutePath() + u'/' + image.completeBaseName();
            const auto named = setCounters.constFind(set);
            const bool repeats = named != setCounters.cend();
            if (repeats)
                renamer->repeatCounters(*named);
            parts = newFileNameParts(*renamer, entry.master, entry.versionAsset, renameTemplate.qstring());
            if (!repeats)
                setCounters.insert(set, renamer->countersTaken());
        } else {
            generated = renamer->generateFilename(entry.master, entry.versionAsset, renameTemplate.qstring(), std::nullopt, true);
        }
        // A number the counters' file does not hold would name another file again after the
        // next start: nothing is renamed.
        if (QString failure; !renamer->sessionEnd(&failure)) {
            Prompter::current()->showTransientMessage(
                    QCoreApplication::translate("RenameVersionCommand", "Nothing was renamed: the rename counters could not be written (%1).")
                            .arg(failure),
                    10);
            return false;
        }

        if (!principal) {
            entry.newName = MString(generated);
            newNames.insert(generated);
            continue;
        }
        const QFileInfo current(entry.master->filePathName().qstring());
        if (current.fileName().isEmpty()) {
            qDebug().noquote() << "RenameVersionCommand Version command failed to validate master's path asset";
            return false;
        }
        const QString folder = current.absolutePath() + u'/';
        const QString oldBase = current.completeBaseName();
        // An empty base would leave only ".ext", a hidden name: the file keeps its own.
        if (parts.base == oldBase || parts.base.isEmpty()) {
            // Nothing to rename; its counters were used all the same.
            entry.skipped = true;
            continue;
        }
        entry.renamesMaster = true;

        // The image file's name: the first of base, base_1, base_2, ... that no file has and no
        // earlier entry took.
        const QString candidate = folder + freeFileName(folder, parts.base, parts.extension, newNames);

        entry.masterBefore = CatalogTables::instance().masterFileTable()->getItem(entry.master->getID());
        entry.masterAfter = entry.masterBefore;
        entry.masterAfter.setFilename(MString(QFileInfo(candidate).fileName()));

        entry.moves = groupMoves(folder, current.fileName(), QFileInfo(candidate).fileName(), entry.imageMove, false);

        entry.newName = entry.masterAfter.filename();
        newNames.insert(entry.newName.qstring());
        if (!includeVersions)
            continue;
        const QString base = QFileInfo(candidate).completeBaseName();
        const QList<DbID> versions = entry.master->versions();
        for (qsizetype j = 0; j < versions.size(); ++j) {
            if (versions.at(j) == entry.version)
                continue;
            const QString name = j == 0 ? base : QStringLiteral("%1_v%2").arg(base).arg(j + 1);
            entry.otherVersions.append({versions.at(j), MString(name)});
        }
    }
    return true;
}

bool RenameVersionCommand::apply(Entry &entry)
{
    const quint64 db = entry.version.database();
    M_ASSERT(db != 0, "db != 0");
    MUndoData record;
    record.SetDatabase(db);
    VersionTableItem before = entry.versionAsset->vti();
    VersionTableItem after = before;
    after.setName(entry.newName);
    record.m_versionRows.insert(entry.version, {before, after});
    for (const ContainerChildItem &row : CatalogTables::instance().containerTable()->getCCIsByID(entry.version)) {
        ContainerChildItem renamed = row;
        renamed.setName(entry.newName);
        record.m_childRows.append({row, renamed});
    }
    {
        AutoUser user;
        for (const auto &[id, name] : std::as_const(entry.otherVersions)) {
            const AssetPtr<VersionAsset> other = waited<VersionAsset>(id, user);
            if (other.isNull())
                continue;
            VersionTableItem otherAfter = other->vti();
            otherAfter.setName(name);
            record.m_versionRows.insert(id, {other->vti(), otherAfter});
        }
    }
    if (db == quint64(DbManager::tmpDb()) || globals->preferences().allowCatalogXMPCreation)
        record.m_xmpExport.append(entry.master->getID());

    FileMover mover;
    int group = -1;
    if (!entry.moves.isEmpty()) {
        group = entry.imageMove >= 0
                    ? mover.addMasterGroup(DbIndex(db), entry.master->getID(), entry.imageMove, entry.moves)
                    : mover.addGroup(entry.moves);
        if (!mover.record()) {
            qDebug().noquote() << "RenameVersionCommand could not journal the rename of" << entry.moves.last().from;
            return true;
        }
        mover.moveAll();
        for (int i = 0; i < entry.moves.size(); ++i) {
            while (mover.state(group, i) != FileMover::State::Done) {
                const ProblemAnswer answer = askAboutRename(entry.moves[i].from, entry.moves[i].to, mover.error(group, i));
                if (answer == ProblemAnswer::Retry) {
                    mover.moveOne(group, i);
                    continue;
                }
                if (answer == ProblemAnswer::Ignore && i != entry.imageMove) {
                    // The side file keeps its name, and nothing is recorded for it.
                    mover.leaveOut(group, i);
                    break;
                }
                // An ignored image file leaves the entry as it was; Abort stops the command. What
                // moved comes back, and the entries done before stay done.
                mover.moveBack(group);
                return answer == ProblemAnswer::Ignore;
            }
        }
        for (int i = 0; i < entry.moves.size(); ++i) {
            if (mover.state(group, i) == FileMover::State::Done) {
                qDebug().noquote() << "Successfully renamed" << entry.moves[i].from << "to\n" << entry.moves[i].to;
                record.m_fileMoves.append({MString(entry.moves[i].from), MString(entry.moves[i].to)});
            }
        }
    }
    if (entry.renamesMaster)
        record.m_masterFileRows.insert(entry.master->getID(), {entry.masterBefore, entry.masterAfter});

    if (!record.redo()) {
        qDebug().noquote() << "RenameVersionCommand could not write the rows of" << entry.newName.qstring();
        if (group >= 0)
            mover.moveBack(group);
        return true;
    }
    if (group >= 0)
        mover.finish(group);
    m_undoData.insert(entry.version, record);
    return true;
}

bool RenameVersionCommand::replayRecord(const DbID &version, MUndoData &record, bool forward)
{
    Q_UNUSED(version)
    QList<FileMover::Move> moves;
    int subject = -1;
    if (!record.m_masterFileRows.isEmpty() && !record.m_fileMoves.isEmpty()) {
        // The group as it is now: a sidecar written since (the program's own, a second or two
        // after the rename) goes with the others, where the files moved when the command was
        // built would leave it behind under the name it was written for. A file whose new name
        // is taken stays, as a side file left out then did.
        const auto &[before, after] = record.m_masterFileRows.first();
        const QString folder = QFileInfo(record.m_fileMoves.first().first.qstring()).absolutePath() + u'/';
        moves = groupMoves(folder, (forward ? before : after).filename().qstring(),
                           (forward ? after : before).filename().qstring(), subject, true);
    }
    FileMover mover;
    int group = -1;
    if (!moves.isEmpty()) {
        group = subject >= 0 ? mover.addMasterGroup(DbIndex(record.m_db), record.m_masterFileRows.firstKey(), subject, moves)
                             : mover.addGroup(moves);
        if (!mover.record())
            return false;
        mover.moveAll();
        for (int i = 0; i < moves.size(); ++i) {
            for (int attempt = 1; mover.state(group, i) != FileMover::State::Done; ++attempt) {
                if (attempt == kReplayAttempts) {
                    qDebug().noquote() << QString(forward ? "Redo" : "Undo") + QStringLiteral(" rename failed to move ")
                                                  + moves[i].from + QStringLiteral("\n to:") + moves[i].to;
                    mover.moveBack(group);
                    return false;
                }
                pauseBeforeRetry();
                mover.moveOne(group, i);
            }
        }
    }
    if (!(forward ? record.redo() : record.undo())) {
        if (group >= 0)
            mover.moveBack(group);
        return false;
    }
    if (group >= 0)
        mover.finish(group);
    return true;
}

bool RenameVersionCommand::replayAll(bool forward)
{
    QList<DbID> done;
    for (auto it = m_undoData.begin(); it != m_undoData.end(); ++it) {
        if (!replayRecord(it.key(), it.value(), forward)) {
            qDebug().noquote() << (forward ? "RenameVersionCommand::redo() error. Aborting"
                                           : "RenameVersionCommand::undo() error. Aborting");
            // A step that failed part way takes back what it did, so the command stays whole.
            for (auto id = done.crbegin(); id != done.crend(); ++id)
                replayRecord(*id, m_undoData[*id], !forward);
            return false;
        }
        done << it.key();
    }
    return true;
}

bool RenameVersionCommand::redo()
{
    bool ok = true;
    if (m_firstRedo) {
        // The files moved and the rows were written while the command was built; the rows once
        // more, which changes nothing.
        for (MUndoData &record : m_undoData)
            ok = record.redo() && ok;
    } else {
        ok = replayAll(true);
    }
    m_firstRedo = false;
    if (ok)
        SelectionCommand::redo();
    return ok;
}

bool RenameVersionCommand::undo()
{
    if (!replayAll(false))
        return false;
    SelectionCommand::undo();
    return true;
}
