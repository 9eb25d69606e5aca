/*
 * Moves, copies and merges files in groups, each backed by a journal row, so that a later start
 * can settle what an ended process left half done. Groups are added first, record() then gives
 * their rows ids, and only recorded groups are transferred, by moveAll() or moveOne(). Each file's
 * state says whether it waits, is done or is left out; finish() drops the row with the files where
 * they are, and moveBack() returns the done ones first. settleLeft() works from the journal alone
 * and takes each row forward or back as a whole.
 */
#include "FileMover.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "DurableFiles.h"
#include "FileWatcher.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "PartFile.h"
#include "PathTable.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileMoveTable &journal()
{
    return *CatalogTables::instance().fileMoveTable();
}

bool removeFile(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return false;
    marlet::syncFolder(QFileInfo(path).absolutePath());
    return true;
}

// The arguments are those of the original move, so the box shows them swapped: a move from a to b
// that cannot be undone reads "From: b, To: a".
void tellNotBack(const QString &from, const QString &to)
{
    qDebug().noquote() << "FileMover: could not move" << to << "back to" << from;
    Prompter::current()->tellCritical(
        QCoreApplication::translate("MUndoData", "Unable to move a file back."),
        QCoreApplication::translate("MUndoData",
                                    "The change was cancelled, but this file could not be moved back:\n"
                                    "From: %1\n  To: %2")
            .arg(to, from));
}

// Whether the process that wrote a row has ended (a live one, or one we may not signal, keeps it).
bool processEnded(qint64 process)
{
    if (process <= 0)
        return true;
    // This process's own rows are passed over, as their groups may still be in use by a live
    // mover.
    if (process == qint64(::getpid()))
        return false;
    // Signal 0 delivers nothing; it only asks whether the process exists.
    return ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

// Brings one file to its new place (forward) or back to its old one; true when it is there and
// nothing of it is left on the other side but what a copy keeps.
bool settleFile(const FileMoveTable::Move &move, bool forward)
{
    const bool atFrom = FileMover::taken(move.from);
    const bool atTo = FileMover::taken(move.to);
    if (forward) {
        if (atTo && atFrom && !move.copy) {
            // A copy onto another file system made whole before the kill: its source goes only
            // beside identical bytes.
            if (marlet::sameContents(move.from, move.to))
                return removeFile(move.from);
            qDebug().noquote() << "FileMover: two different files at" << move.from << "and" << move.to << "stay";
            return true;
        }
        // With the file in place, or at neither place, there is nothing left to transfer. Both
        // count as settled, since a retry could not change them and the row would otherwise stay
        // for good.
        if (atTo || !atFrom) {
            if (!atTo)
                qDebug().noquote() << "FileMover: neither" << move.from << "nor" << move.to << "exists";
            return true;
        }
        return move.copy ? marlet::copyFileDurably(move.from, move.to) : marlet::moveFileDurably(move.from, move.to);
    }
    if (!atTo)
        return true;
    // A merge deleted its source beside identical bytes, so the source is made again from the
    // destination's file, which stays.
    if (move.merge && !atFrom)
        return marlet::copyFileDurably(move.to, move.from);
    if (atFrom) {
        if (marlet::sameContents(move.from, move.to))
            return removeFile(move.to);
        qDebug().noquote() << "FileMover: two different files at" << move.from << "and" << move.to << "stay";
        return true;
    }
    return marlet::moveFileDurably(move.to, move.from);
}

// A merged file goes only beside identical bytes at its destination.
bool mergeInto(const FileMoveTable::Move &move)
{
    // transfer() clears errno before it comes here, so a 0 after a failed comparison means that no
    // system call gave a cause; EEXIST then stands for a destination taken by other bytes.
    if (!marlet::sameContents(move.from, move.to)) {
        if (errno == 0)
            errno = EEXIST;
        return false;
    }
    return removeFile(move.from);
}

// A file that left its place: the file watcher's watch follows it, so the program's own move is
// not imported as an outside change. A copy leaves its source where it was.
void tellWatcher(const FileMoveTable::Move &move, bool forward)
{
    if (move.copy && !move.merge)
        return;
    if (forward)
        FileWatcher::tellMoved(move.from, move.to);
    else if (!move.merge)
        FileWatcher::tellMoved(move.to, move.from);
}

bool transferFile(const FileMoveTable::Move &move)
{
    if (move.merge)
        return mergeInto(move);
    return move.copy ? marlet::copyFileDurably(move.from, move.to) : marlet::moveFileDurably(move.from, move.to);
}

// Whether the two paths name one file: the same text once cleaned, or the same real folder.
bool samePlace(const QString &a, const QString &b)
{
    // An empty path matches nothing, so a catalogue row that is gone sends settleLeft() on to look
    // at the files themselves.
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QFileInfo first(a);
    const QFileInfo second(b);
    // Only the folder is resolved, because the file may be at just one of the places and a missing
    // path has no canonical form. With /a a link to /b, /a/x and /b/x are one place; two folders
    // that are both missing never match here.
    const QString firstFolder = QFileInfo(first.absolutePath()).canonicalFilePath();
    return first.fileName() == second.fileName() && !firstFolder.isEmpty()
           && firstFolder == QFileInfo(second.absolutePath()).canonicalFilePath();
}

// The real path the master's MasterFile row names; empty when there is none.
QString masterFilePath(DbIndex db, quint64 master)
{
    CatalogTables &tables = CatalogTables::instance();
    const MasterFileTableItem row = tables.masterFileTable()->getItem(DbID(db, master));
    if (!row.id().isValid())
        return QString();
    const MString stored = tables.pathTable()->getNameRecursive(row.pathID());
    if (stored.isEmpty())
        return QString();
    const QString folder = DbManager::instance()->expandFilesystemPath(db, stored).qstring();
    return QDir::cleanPath(folder + u'/' + row.filename().qstring());
}

// The real path of the folder node's Paths row; empty when there is none.
QString folderPath(DbIndex db, quint64 node)
{
    const MString stored = CatalogTables::instance().pathTable()->getNameRecursive(DbID(db, node));
    if (stored.isEmpty())
        return QString();
    return QDir::cleanPath(DbManager::instance()->expandFilesystemPath(db, stored).qstring());
}

} // namespace

bool FileMover::taken(const QString &path)
{
    // lstat does not follow links, so a dangling symbolic link also counts as taking its name.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Nothing is rolled back here. A recorded group that was neither finished nor wholly moved back
// keeps its journal row, which settleLeft() takes up once this process has ended.
FileMover::~FileMover()
{
    for (const Group &group : std::as_const(m_groups)) {
        if (group.row.id != 0 && !group.closed)
            qDebug().noquote() << QStringLiteral("FileMover: the moves of row %1 are left for the next start").arg(group.row.id);
    }
}

int FileMover::add(FileMoveTable::Group row)
{
    Group group;
    // States and errors run parallel to the row's moves and are sized from them, so this must come
    // before the row is moved from.
    group.states = QList<State>(row.moves.size(), State::Waiting);
    group.errors = QList<int>(row.moves.size(), 0);
    group.row = std::move(row);
    m_groups.append(group);
    return int(m_groups.size()) - 1;
}

int FileMover::addGroup(const QList<Move> &moves)
{
    FileMoveTable::Group row;
    row.moves = moves;
    return add(row);
}

// subjectFile is the index in moves of the master's own file. After a kill, settleLeft() compares
// that file's two places with the path the catalogue names, and the side files go the same way.
int FileMover::addMasterGroup(DbIndex db, const DbID &master, int subjectFile, const QList<Move> &moves)
{
    FileMoveTable::Group row;
    row.catalogue = DbManager::guidOf(db);
    row.settle = FileMoveTable::ByMasterFile;
    row.subject = master.id();
    row.subjectFile = subjectFile;
    row.moves = moves;
    return add(row);
}

// The folder itself is the group's one move and so its subject, at index 0.
int FileMover::addFolderGroup(DbIndex db, const DbID &node, const Move &move)
{
    FileMoveTable::Group row;
    row.catalogue = DbManager::guidOf(db);
    row.settle = FileMoveTable::ByPathsRow;
    row.subject = node.id();
    row.subjectFile = 0;
    row.moves = {move};
    return add(row);
}

// Writes the groups that have no row yet, so it can be called again after more were added. If the
// journal refuses, their ids stay 0 and moveAll() and moveOne() leave them alone.
bool FileMover::record()
{
    QList<FileMoveTable::Group> rows;
    QList<int> indexes;
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].row.id == 0 && !m_groups[i].closed) {
            rows << m_groups[i].row;
            indexes << i;
        }
    }
    if (rows.isEmpty())
        return true;
    if (!journal().record(rows)) {
        qDebug() << "FileMover: the moves could not be recorded; nothing moves";
        return false;
    }
    // The rows are taken back with the ids they got, which open the group for transfer and let
    // finish() remove it.
    for (int i = 0; i < indexes.size(); ++i)
        m_groups[indexes[i]].row = rows[i];
    return true;
}

// One hook shared by all movers: it returns the errno a transfer shall fail with, or 0 to let it
// run.
static std::function<int(const FileMover::Move &)> &injectedFault()
{
    static std::function<int(const FileMover::Move &)> s_fault;
    return s_fault;
}

void FileMover::setFault(std::function<int(const Move &)> fault)
{
    injectedFault() = std::move(fault);
}

bool FileMover::transfer(Group &group, int file)
{
    const Move &move = group.row.moves.at(file);
    // Clearing errno first keeps a stale value from an earlier call out of this file's error; a
    // failure that sets none is recorded as EIO.
    errno = injectedFault() ? injectedFault()(move) : 0;
    const bool done = errno == 0 && transferFile(move);
    group.errors[file] = done ? 0 : (errno ? errno : EIO);
    if (done) {
        group.states[file] = State::Done;
        tellWatcher(move, true);
    }
    return done;
}

void FileMover::moveAll()
{
    // Moves and copies in two batches, each file's place in its group kept beside it.
    QList<marlet::DurableTransfer> batches[2];
    QList<QPair<int, int>> places[2];
    for (int g = 0; g < m_groups.size(); ++g) {
        const Group &group = m_groups[g];
        if (group.row.id == 0 || group.closed)
            continue;
        for (int f = 0; f < group.row.moves.size(); ++f) {
            // Files done or left out are skipped, while failed ones are still Waiting, so a second
            // call tries just those again.
            if (group.states[f] != State::Waiting)
                continue;
            const Move &move = group.row.moves[f];
            // A merge has to compare contents before its source goes, and a fault has to be asked
            // for file by file, so both bypass the batches and run at once.
            if (move.merge || injectedFault()) {
                transfer(m_groups[g], f);
                continue;
            }
            const int kind = move.copy ? 1 : 0;
            batches[kind].append({move.from, move.to});
            // If the third file of group 0 is the first copy found, it becomes batches[1][0] and
            // places[1][0] holds {0, 2}, which leads its result back to the right state.
            places[kind].append({g, f});
        }
    }
    for (int kind = 0; kind < 2; ++kind) {
        if (batches[kind].isEmpty())
            continue;
        marlet::transferDurably(batches[kind], kind == 0);
        for (qsizetype i = 0; i < batches[kind].size(); ++i) {
            Group &group = m_groups[places[kind][i].first];
            const int file = places[kind][i].second;
            // One file's failure does not stop the others: it keeps its error and stays Waiting,
            // and the caller decides whether to leave it out or move the group back.
            group.errors[file] = batches[kind][i].done ? 0 : batches[kind][i].error;
            if (batches[kind][i].done) {
                group.states[file] = State::Done;
                tellWatcher(group.row.moves[file], true);
            }
        }
    }
}

bool FileMover::moveOne(int group, int file)
{
    Group &entry = m_groups[group];
    // A group without a journal row is refused, as a kill in the middle of its move would leave no
    // trace to settle.
    if (entry.row.id == 0 || entry.closed || entry.states[file] != State::Waiting) {
        errno = EINVAL;
        return false;
    }
    return transfer(entry, file);
}

bool FileMover::leaveOut(int group, int file)
{
    Group &entry = m_groups[group];
    if (entry.states[file] != State::Waiting)
        return true;
    entry.states[file] = State::LeftOut;
    if (entry.row.id == 0)
        return true;
    // The row lists what is still to move, so that a settling never moves what the user kept.
    FileMoveTable::Group row = entry.row;
    row.moves.clear();
    row.subjectFile = -1;
    for (int f = 0; f < entry.row.moves.size(); ++f) {
        if (entry.states[f] == State::LeftOut)
            continue;
        // The subject's index shifts with the files dropped before it: with three moves and
        // subject 1, leaving out file 0 writes two moves and subject 0. Leaving out the subject
        // keeps the -1. entry.row itself stays whole, so that file indexes still fit the states.
        if (f == entry.row.subjectFile)
            row.subjectFile = int(row.moves.size());
        row.moves << entry.row.moves[f];
    }
    // A master that stays (no subject file left) settles its side files back to it.
    return journal().rewrite(row);
}

bool FileMover::moveBack(int group)
{
    Group &entry = m_groups[group];
    if (entry.closed)
        return true;
    bool allBack = true;
    // Files go back in the reverse of their order in the group, and only those that are Done; one
    // that failed or was left out is still at its old place.
    for (int f = int(entry.row.moves.size()) - 1; f >= 0; --f) {
        if (entry.states[f] != State::Done)
            continue;
        const Move &move = entry.row.moves[f];
        bool back;
        if (move.merge)
            back = marlet::copyFileDurably(move.to, move.from);
        else if (move.copy && FileMover::taken(move.from))
            back = marlet::sameContents(move.from, move.to) && removeFile(move.to);
        else
            back = marlet::moveFileDurably(move.to, move.from);
        if (back) {
            entry.states[f] = State::Waiting;
            tellWatcher(move, false);
        } else {
            allBack = false;
            tellNotBack(move.from, move.to);
        }
    }
    // With a file not back, the group stays open and its row stays in the journal; another call
    // tries only the files still Done.
    if (allBack)
        finish(group);
    return allBack;
}

// Ends the group with its files where they are. Once closed, it is passed over by moveAll(),
// moveBack() and the destructor and refused by moveOne(); an unrecorded group has no row to
// remove.
bool FileMover::finish(int group)
{
    Group &entry = m_groups[group];
    if (entry.closed)
        return true;
    entry.closed = true;
    return entry.row.id == 0 || journal().remove({entry.row.id});
}

bool FileMover::finishAll()
{
    QList<qint64> ids;
    for (Group &group : m_groups) {
        if (group.closed)
            continue;
        group.closed = true;
        if (group.row.id != 0)
            ids << group.row.id;
    }
    return journal().remove(ids);
}

bool FileMover::moveBackAll()
{
    bool allBack = true;
    // moveBack() stands before the && so that it runs for every group even after one has failed.
    for (int g = int(m_groups.size()) - 1; g >= 0; --g)
        allBack = moveBack(g) && allBack;
    return allBack;
}

int FileMover::settleLeft()
{
    int settled = 0;
    for (const FileMoveTable::Group &row : journal().groups()) {
        if (!processEnded(row.process))
            continue;
        bool forward = true;
        if (row.settle != FileMoveTable::Forward) {
            const DbIndex db = DbManager::indexOf(row.catalogue);
            // Without its catalogue the row cannot be decided, so it stays in the journal
            // untouched.
            if (db == 0) {
                qDebug().noquote() << QStringLiteral("File move %1 waits for its catalogue %2")
                                          .arg(row.id)
                                          .arg(row.catalogue.toString(QUuid::WithBraces));
                continue;
            }
            const QString named = row.settle == FileMoveTable::ByPathsRow ? folderPath(db, row.subject)
                                                                          : masterFilePath(db, row.subject);
            const bool hasSubject = row.subjectFile >= 0 && row.subjectFile < row.moves.size();
            if (!hasSubject) {
                // The master stayed: its side files go back to it.
                forward = false;
            } else if (samePlace(named, row.moves[row.subjectFile].to)) {
                // The catalogue decides: if it names the new place, its change was committed and
                // the files must follow; if it still names the old one, they go back.
                forward = true;
            } else if (samePlace(named, row.moves[row.subjectFile].from)) {
                forward = false;
            } else {
                // A row gone or naming another place: the group stays whole where its master is.
                const FileMoveTable::Move &subject = row.moves[row.subjectFile];
                // Forward only when the subject is at the new place alone; with files at both
                // places, or at neither, the group is taken back.
                forward = FileMover::taken(subject.to) && !FileMover::taken(subject.from);
                qDebug().noquote() << QStringLiteral("File move %1: the catalogue names neither place of %2; the "
                                                     "group follows its master's file")
                                          .arg(row.id)
                                          .arg(subject.from);
            }
        }
        bool whole = true;
        const int count = int(row.moves.size());
        for (int i = 0; i < count; ++i) {
            // Taking back runs from the last file to the first, as moveBack() does: with three
            // files, 2, 1, 0.
            const FileMoveTable::Move &move = row.moves[forward ? i : count - 1 - i];
            // What a killed copy left beside either place goes first.
            partfile::sweepStale(move.to);
            partfile::sweepStale(move.from);
            // The remaining files are still tried after a failure, so that as much of the group as
            // possible ends on one side.
            if (!settleFile(move, forward)) {
                whole = false;
                qDebug().noquote() << QStringLiteral("File move %1: %2 could not be settled (%3)")
                                          .arg(row.id)
                                          .arg(forward ? move.from : move.to, QString::fromLocal8Bit(std::strerror(errno)));
            }
        }
        qDebug().noquote() << QStringLiteral("File move %1 left by process %2 %3")
                                  .arg(row.id)
                                  .arg(row.process)
                                  .arg(forward ? QStringLiteral("finished") : QStringLiteral("taken back"));
        // A row with an unsettled file stays for another start. Going over it again does no harm
        // to files already settled forward, since settleFile() finds them in place.
        if (whole && journal().remove({row.id}))
            ++settled;
    }
    return settled;
}
