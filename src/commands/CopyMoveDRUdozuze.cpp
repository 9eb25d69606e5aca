#include "CopyMoveDRUdozuze.h"

#include "CatalogTables.h"
#include "DurableFiles.h"
#include "FileMover.h"
#include "MString.h"
#include "MasterFileTable.h"
#include "MasterGroups.h"
#include "PartFile.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>

namespace {

std::function<void()> &retryPause()
{
    static std::function<void()> s_pause;
    return s_pause;
}

void pause()
{
    if (retryPause())
        retryPause()();
    else
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool startsWith(const QString &name, const QString &prefix)
{
    return name.startsWith(prefix, Qt::CaseInsensitive);
}


// The side files of the master in its folder, in name order (case ignored), and which of them
// another catalogued master of the folder keeps (left out) or shares (copied).
struct SideFile
{
    QString name;
    bool copy = false;
};

QList<SideFile> sideFiles(const QFileInfo &source, const mastergroups::FolderFiles &folder)
{
    QList<SideFile> files;
    const QString prefix = source.completeBaseName() + u'.';
    const auto less = [](const QString &name, const QString &key) { return name.compare(key, Qt::CaseInsensitive) < 0; };
    for (auto it = std::lower_bound(folder.names.cbegin(), folder.names.cend(), prefix, less);
         it != folder.names.cend() && startsWith(*it, prefix); ++it) {
        const QString &name = *it;
        if (name == source.fileName())
            continue;
        bool kept = false;
        bool shared = false;
        // The master's full-name side files ("IMG_1.CR2.xmp") are its own alone. Another master
        // can only claim the name through a base name that ends before one of its dots.
        if (!startsWith(name, source.fileName() + u'.')) {
            for (qsizetype dot = name.indexOf(u'.'); dot > 0 && !kept; dot = name.indexOf(u'.', dot + 1)) {
                for (const QString &other : folder.othersByBase.values(name.left(dot).toLower())) {
                    if (other == source.fileName())
                        continue;
                    if (name.compare(other, Qt::CaseInsensitive) == 0 || startsWith(name, other + u'.'))
                        kept = true;
                    else
                        shared = true;
                }
            }
        }
        if (!kept)
            files.append({name, shared});
    }
    return files;
}

// The name with the counter before its first dot (none at 0).
QString counted(const QString &name, int counter)
{
    if (counter == 0)
        return name;
    const qsizetype dot = name.indexOf(u'.');
    const QString mark = QStringLiteral("(%1)").arg(counter);
    return dot < 0 ? name + mark : name.left(dot) + mark + name.mid(dot);
}

int ask(const QString &from, const QString &to)
{
    const QString text = QCoreApplication::translate("CopyMoveDRUdozuze", "Cannot Rename or Move the following file:")
                         + QStringLiteral("\n") + QStringLiteral("From: ") + from + QStringLiteral("\n")
                         + QStringLiteral("  To: ") + to + QStringLiteral("\n\n")
                         + QCoreApplication::translate(
                             "CopyMoveDRUdozuze",
                             "** Cancelling or ignoring this error might result in the loss of master files. **");
    const std::optional<ProblemAnswer> answer = Prompter::current()->askAbortRetryIgnore(
        QCoreApplication::translate("CopyMoveDRUdozuze", "Unable to move or rename file."), text);
    // A box closed without a button, or no one to ask, stops: master files are at stake.
    return answer ? int(*answer) : CopyMoveDRUdozuze::kAbort;
}

bool passing(int error)
{
    return error == EBUSY || error == EAGAIN || error == EINTR;
}

// Tries the file's move, again after a pause while it fails for a passing reason, ten tries in
// all; triedOnce counts a try the file's group made already.
bool tryMove(FileMover &mover, int group, int file, bool triedOnce)
{
    constexpr int kAttempts = 10;
    for (int attempt = triedOnce ? 1 : 0;; ++attempt) {
        if (attempt > 0) {
            if (!passing(mover.error(group, file)) || attempt == kAttempts)
                return false;
            pause();
        }
        if (mover.moveOne(group, file))
            return true;
    }
}


} // namespace

namespace mastergroups {

QStringList plainNames(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // A name beginning with "." is a master's or a side file's like any other; only the
        // entries of the folder itself and the temporaries of a write are none.
        if (name == QLatin1String(".") || name == QLatin1String("..") || partfile::isTemporary(name))
            continue;
        bool plain = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            plain = ::lstat(QFile::encodeName(folder + u'/' + name).constData(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (plain)
            names << name;
    }
    ::closedir(dir);
    names.sort(Qt::CaseInsensitive);
    return names;
}

// The moves of the master's group, the master first; empty when there is nothing to move (no
// source, or the source is its own destination). Names claimed by other groups of the same batch
// count as taken.
QList<FileMover::Move> plan(const QString &from, const QString &to, const FolderFiles &folder,
                            const QSet<QString> &claimed)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    if (!FileMover::taken(source.absoluteFilePath()))
        return {};
    const QString sourceFolder = QDir::cleanPath(source.absolutePath());
    const QString targetFolder = QDir::cleanPath(target.absolutePath());
    const QString base = source.completeBaseName();
    const QString newBase = target.completeBaseName();
    if (sourceFolder == targetFolder && source.fileName() == target.fileName())
        return {};
    const QList<SideFile> sides = sideFiles(source, folder);

    // The master first, then its side files; each takes the new base name before its own tail
    // (or keeps its own, in its own case, when the base name stays).
    const auto renamed = [&](const QString &name) {
        return (newBase == base ? name.left(base.size()) : newBase) + name.mid(base.size());
    };
    QStringList names{source.fileName()};
    QStringList newNames{renamed(source.fileName())};
    QList<bool> copies{false};
    for (const SideFile &side : sides) {
        names << side.name;
        newNames << renamed(side.name);
        copies << side.copy;
    }
    // One counter for the group; a side file whose new place already holds its bytes merges.
    QList<bool> merges(names.size(), false);
    for (int counter = 0;; ++counter) {
        bool free = true;
        for (qsizetype i = 0; i < names.size() && free; ++i) {
            const QString path = targetFolder + u'/' + counted(newNames[i], counter);
            merges[i] = false;
            if (claimed.contains(path)) {
                free = false;
                continue;
            }
            if (!FileMover::taken(path))
                continue;
            if (counter == 0 && i > 0 && !copies[i] && marlet::sameContents(sourceFolder + u'/' + names[i], path))
                merges[i] = true;
            else
                free = false;
        }
        if (free) {
            for (QString &name : newNames)
                name = counted(name, counter);
            break;
        }
    }

    QList<FileMover::Move> moves;
    for (qsizetype i = 0; i < names.size(); ++i)
        moves.append({sourceFolder + u'/' + names[i], targetFolder + u'/' + newNames[i], copies[i], merges[i]});
    return moves;
}

FolderFiles folderFiles(const QString &folder, const DbID &node)
{
    FolderFiles files;
    files.names = plainNames(folder);
    if (node.isValid()) {
        for (const QString &name : CatalogTables::instance().masterFileTable()->liveNamesIn(node))
            files.othersByBase.insert(QFileInfo(name).completeBaseName().toLower(), name);
    }
    return files;
}

// Tries again and asks about what failed of a group the mover moved side by side, the master
// first. Answers as CopySimilarFiles does; on Abort, or Ignore for the master, the group is taken
// back whole (a master kept where it is keeps its side files beside it).
int settle(FileMover &mover, int group, bool &asked)
{
    const QList<FileMover::Move> moves = mover.moves(group);
    int result = 0;
    for (int i = 0; i < moves.size(); ++i) {
        if (mover.state(group, i) == FileMover::State::Done)
            continue;
        int answer = 0;
        for (bool triedOnce = !asked; !tryMove(mover, group, i, triedOnce); triedOnce = false) {
            asked = true;
            answer = ask(moves[i].from, moves[i].to);
            if (answer != int(ProblemAnswer::Retry))
                break;
        }
        if (i == 0)
            result = answer;
        if (answer == CopyMoveDRUdozuze::kAbort || (i == 0 && answer == int(ProblemAnswer::Ignore))) {
            mover.moveBack(group);
            return answer;
        }
        if (answer == int(ProblemAnswer::Ignore))
            mover.leaveOut(group, i);
    }
    return result;
}

} // namespace mastergroups

void CopyMoveDRUdozuze::setRetryPause(std::function<void()> pause)
{
    retryPause() = std::move(pause);
}

int CopyMoveDRUdozuze::CopySimilarFiles(MString &from, MString &to, QList<QPair<QString, QString>> *moved,
                                        MasterPlace *place)
{
    if (place)
        place->group = -1;
    const mastergroups::FolderFiles folder =
        mastergroups::folderFiles(QFileInfo(from.qstring()).absolutePath(), place ? place->folder : DbID());
    const QList<FileMover::Move> moves = mastergroups::plan(from.qstring(), to.qstring(), folder, {});
    if (moves.isEmpty())
        return 0;

    FileMover own;
    FileMover &mover = place && place->mover ? *place->mover : own;
    const int group = place && place->master.isValid()
                          ? mover.addMasterGroup(place->master.database(), place->master, 0, moves)
                          : mover.addGroup(moves);
    if (!mover.record()) {
        qDebug().noquote() << "Could not journal the move of" << moves.first().from;
        return kAbort;
    }
    if (place && place->mover)
        place->group = group;

    // The whole group side by side first (each folder synced once for it); a file that failed
    // is then tried again on its own and asked about, the master first.
    mover.moveAll();
    bool asked = false;
    const int result = mastergroups::settle(mover, group, asked);
    if (result == kAbort || result == int(ProblemAnswer::Ignore)) {
        if (place)
            place->group = -1;
        return result;
    }
    if (moved) {
        for (int i = 0; i < moves.size(); ++i) {
            if (!moves[i].copy && !moves[i].merge && mover.state(group, i) == FileMover::State::Done)
                moved->append({moves[i].from, moves[i].to});
        }
    }
    to = MString(moves[0].to);
    if (&mover == &own)
        own.finish(group);
    return result;
}
