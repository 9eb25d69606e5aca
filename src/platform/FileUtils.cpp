#include "FileUtils.h"

#include "CameraReaderFactory.h"
#include "MUuid.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPrinterInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex s_renameLock;

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Whether anything, a dangling link included, exists at the path.
bool entryExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0;
}

bool isRealDir(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Renames without ever replacing what exists at the destination. errno tells why it failed.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray src = native(from), dst = native(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without no-replace renames: a hard link claims the name atomically.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Folders, or no hard links either: the check and the rename are not atomic here.
    if (entryExists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(src.constData(), dst.constData()) == 0;
}

// Copies a file to a path at which nothing may exist yet; a failed copy leaves nothing behind.
bool copyToNewFile(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    bool ok = true;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && out.flush();
    out.setPermissions(in.permissions());
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok)
        out.remove();
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names and destinations

MString uniqueName(const MString &path)
{
    const QString given = path;
    if (!entryExists(given))
        return path;

    const QFileInfo info(given);
    QString folder = info.absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString fileName = info.fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    QString base = dot < 0 ? fileName : fileName.left(dot);
    QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);

    // A sidecar keeps the raw file's extension next to its own: x.NEF.XMP becomes x_1.NEF.XMP.
    if (extension.toLower() == QStringLiteral("xmp") && base.contains(u'.')
        && CameraReaderFactory::supportedExtension(MString(base))) {
        const qsizetype rawDot = base.lastIndexOf(u'.');
        extension = base.mid(rawDot + 1) + u'.' + extension;
        base = base.left(rawDot);
    }

    for (int n = 1;; ++n) {
        // All parts are substituted in one pass, so a "%" inside a name is left alone. A name
        // without an extension gets none, rather than a trailing dot.
        const QString candidate = dot < 0
            ? QStringLiteral("%1%2_%3").arg(folder, base, QString::number(n))
            : QStringLiteral("%1%2_%3.%4").arg(folder, base, QString::number(n), extension);
        if (!entryExists(candidate))
            return MString(candidate);
    }
}

bool checkDestination(MString &destination, CopyMode mode, CopyState &state, QWidget *parent)
{
    if (state == CopyCancel)
        return false;
    switch (mode) {
    case CopyUnique:
        destination = uniqueName(destination);
        state = CopyYes;
        break;
    case CopyAsk:
        if (state != CopyYesToAll && state != CopyNoToAll) {
            if (entryExists(destination)) {
                const QString text = QCoreApplication::translate("FileUtils", "The folder already contains a file named:\n %1")
                                         .arg(destination.qstring());
                // A dialog closed without an answer stops the run, like its Cancel button.
                state = Prompter::current()->askReplaceFile(text, parent).value_or(CopyCancel);
            } else {
                state = CopyYes;
            }
        }
        break;
    case CopyOverwrite:
        break;
    }
    return state == CopyYes || state == CopyYesToAll;
}

MString makeTmpDBPath(const MString &folder)
{
    const QString path = folder;
    return path.startsWith(u'/') ? folder : MString(u'/' + path);
}

// ---------------------------------------------------------------------------------------------
// Folders

bool mkdirRecursive(const MString &folder)
{
    const QString path = folder;
    if (path.isEmpty())
        return false;
    const QStringList parts = absoluteClean(path).split(u'/', Qt::SkipEmptyParts);
    QString partial = QStringLiteral("/");
    QDir root;
    for (const QString &part : parts) {
        partial += part;
        // A folder another thread made at the same moment is as good as one made here.
        if (!QFileInfo(partial).isDir() && !root.mkdir(partial) && !QFileInfo(partial).isDir())
            return false;
        partial += u'/';
    }
    return true;
}

bool checkAndCreate(const MString &folder)
{
    if (entryExists(folder))
        return true;
    return mkdirRecursive(folder);
}

namespace {

bool removeTree(const QString &folder, bool logFolders)
{
    // A link is removed, never followed, also when it is the folder given.
    struct stat st;
    if (::lstat(native(folder).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return ::unlink(native(folder).constData()) == 0;

    bool ok = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!entry.isSymLink() && entry.isDir()) {
            if (logFolders)
                qDebug() << "removing old cache folder" << path;
            ok = removeTree(path, logFolders) && ok;
        } else {
            ok = ::unlink(native(path).constData()) == 0 && ok;
        }
    }
    return ::rmdir(native(folder).constData()) == 0 && ok;
}

} // namespace

bool rmdirRecursive(const MString &folder, bool result)
{
    const QString path = folder;
    if (path.isEmpty())
        return false;
    return removeTree(path, true) && result;
}

namespace marlet {

bool rmdir(const MString &folder)
{
    const QString path = folder;
    return !path.isEmpty() && removeTree(path, false);
}

namespace {

void copyMissing(const QString &source, const QString &target, QSet<QString> &visited)
{
    if (!QFileInfo(source).isDir() || !QFileInfo(target).isDir())
        return;
    // A linked folder that leads back up the tree is walked once only.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString targetPath = target + u'/' + entry.fileName();
        if (entryExists(targetPath))
            continue; // nothing is ever replaced, and an existing folder is left as it is
        if (entry.isDir()) {
            if (QDir().mkdir(targetPath))
                copyMissing(entry.absoluteFilePath(), targetPath, visited);
        } else {
            QFile::copy(entry.absoluteFilePath(), targetPath);
        }
    }
}

} // namespace

void copyFiles(const MString &source, const MString &target)
{
    QSet<QString> visited;
    copyMissing(source, target, visited);
}

} // namespace marlet

// ---------------------------------------------------------------------------------------------
// Standard folders

MString macUserApplicationSupportPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QFileInfo(path).isDir() ? MString(path) : MString();
}

MString macSystemApplicationSupportPath()
{
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &path : all) {
        if (path != user && QFileInfo(path).isDir())
            return MString(path);
    }
    return MString();
}

MString bundleResourcesPath()
{
    if (!QCoreApplication::instance())
        return MString();
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lumora"));
    return QFileInfo(path).isDir() ? MString(path) : MString();
}

// ---------------------------------------------------------------------------------------------
// Copies and processes

namespace marlet {

bool copyAndRename(const MString &source, const MString &destination, MString &finalPath)
{
    const QString sourcePath = source;
    if (!QFileInfo(sourcePath).isFile())
        return false;
    const QString folder = QFileInfo(destination.qstring()).absolutePath();
    QString temporary;
    bool copied = false;
    for (int attempt = 0; attempt < 10 && !copied; ++attempt) {
        temporary = folder + u'/' + MUuid::createUuid().toString(QUuid::WithBraces);
        copied = copyToNewFile(sourcePath, temporary);
    }
    if (!copied)
        return false;

    if (placeFile(temporary, destination, false, finalPath))
        return true;
    QFile::remove(temporary);
    return false;
}

bool placeFile(const QString &temporary, const MString &target, bool replace, MString &finalPath)
{
    const QFileInfo targetInfo(target.qstring());
    const QString folder = targetInfo.absolutePath();
    const QString wantedName = targetInfo.fileName();
    if (replace) {
        const QString path = folder + u'/' + wantedName;
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
            return false;
        finalPath = path;
        return true;
    }
    // Another thread may take a free name between the look-up and the rename; the rename then
    // fails with "exists" and the next free name is tried. Any other failure will not go away.
    constexpr int kMaxRenames = 1000;
    QString name = wantedName;
    int lastError = 0;
    for (int attempt = 0; attempt < kMaxRenames; ++attempt) {
        const QString path = folder + u'/' + name;
        bool renamed;
        {
            QMutexLocker lock(&s_renameLock);
            renamed = renameNoReplace(temporary, path);
            lastError = errno;
        }
        if (renamed) {
            finalPath = path;
            return true;
        }
        if (lastError != EEXIST)
            break;
        name = QFileInfo(uniqueName(MString(folder + u'/' + wantedName)).qstring()).fileName();
    }
    qWarning().noquote() << "placeFile: cannot rename" << temporary << "to" << folder + u'/' + name << ":"
                         << QString::fromLocal8Bit(std::strerror(lastError));
    errno = lastError;
    return false;
}

} // namespace marlet

namespace {

// Splits an Exec value of a desktop entry into words: blanks separate, double quotes group, and
// inside quotes a backslash escapes the next character. quoted tells which words were quoted
// (field codes are expanded only outside quotes).
QStringList splitExec(const QString &exec, QList<bool> &quoted)
{
    QStringList words;
    QString word;
    bool inWord = false, inQuotes = false, wordQuoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == u'\\' && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == u'"')
                inQuotes = false;
            else
                word += c;
        } else if (c == u'"') {
            inQuotes = inWord = wordQuoted = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord) {
                words << word;
                quoted << wordQuoted;
            }
            word.clear();
            inWord = wordQuoted = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words << word;
        quoted << wordQuoted;
    }
    return words;
}

// The unescaped string value of a desktop entry key ("\s", "\n", "\t", "\r", "\\").
QString desktopValue(const QString &raw)
{
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 == raw.size()) {
            value += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's': value += u' '; break;
        case 'n': value += u'\n'; break;
        case 't': value += u'\t'; break;
        case 'r': value += u'\r'; break;
        default: value += next; break;
        }
    }
    return value;
}

struct Command
{
    QString program;
    QStringList arguments;
};

// The commands that start a desktop entry's application on the files: one command, or one for
// each file when the entry takes a single file (%f, %u).
QList<Command> desktopCommands(const QString &desktopFile, const QStringList &files)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntry = false;
    QString exec, icon, name;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = desktopValue(line.mid(eq + 1).trimmed());
        if (key == QStringLiteral("Exec"))
            exec = value;
        else if (key == QStringLiteral("Icon"))
            icon = value;
        else if (key == QStringLiteral("Name"))
            name = value;
    }
    QList<bool> quoted;
    const QStringList words = splitExec(exec, quoted);
    if (words.isEmpty())
        return {};

    bool single = false, takesFiles = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (quoted[i])
            continue;
        if (words[i].contains(QStringLiteral("%f")) || words[i].contains(QStringLiteral("%u")))
            single = takesFiles = true;
        if (words[i] == QStringLiteral("%F") || words[i] == QStringLiteral("%U"))
            takesFiles = true;
    }

    auto expand = [&](const QString &fileForSingle) {
        QStringList out;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString &w = words[i];
            if (quoted[i]) {
                out << w;
                continue;
            }
            if (w == QStringLiteral("%F") || w == QStringLiteral("%U")) {
                out << files;
                continue;
            }
            if (w == QStringLiteral("%i")) {
                if (!icon.isEmpty())
                    out << QStringLiteral("--icon") << icon;
                continue;
            }
            QString expanded;
            bool hadSingle = false;
            for (qsizetype k = 0; k < w.size(); ++k) {
                if (w.at(k) != u'%' || k + 1 == w.size()) {
                    expanded += w.at(k);
                    continue;
                }
                const QChar code = w.at(++k);
                switch (code.unicode()) {
                case '%': expanded += u'%'; break;
                case 'f':
                case 'u':
                    expanded += fileForSingle;
                    hadSingle = true;
                    break;
                case 'c': expanded += name; break;
                case 'k': expanded += desktopFile; break;
                default: break; // deprecated or unknown codes are dropped
                }
            }
            // A lone %f without a file vanishes rather than giving an empty argument.
            if (hadSingle && expanded.isEmpty())
                continue;
            out << expanded;
        }
        if (!takesFiles)
            out << files;
        return out;
    };

    QList<Command> commands;
    const QStringList perFile = (single && !files.isEmpty()) ? files : QStringList{QString()};
    for (const QString &f : perFile) {
        QStringList argv = expand(f);
        if (argv.isEmpty())
            continue;
        Command c;
        c.program = argv.takeFirst();
        c.arguments = argv;
        commands << c;
    }
    return commands;
}

} // namespace

namespace marlet {

bool launchProcess(const MString &program, const QStringList &arguments, const MString &workingFolder)
{
    const QString path = program;
    QList<Command> commands;
    if (path.endsWith(QStringLiteral(".desktop")) && QFileInfo(path).isFile())
        commands = desktopCommands(path, arguments);
    else if (!path.isEmpty() && !QFileInfo(path).isDir())
        commands << Command{path, arguments};
    if (commands.isEmpty())
        return false;
    bool started = true;
    for (const Command &c : commands)
        started = QProcess::startDetached(c.program, c.arguments, workingFolder) && started;
    return started;
}

} // namespace marlet

// ---------------------------------------------------------------------------------------------
// Trash

namespace {

struct Trash
{
    QString root;   // the trash folder, holding "files" and "info"
    QString topdir; // the volume's top folder for a volume trash; empty for the home trash
};

QString homeTrashRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

bool deviceOf(const QString &path, dev_t &device)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    return true;
}

// The device of the nearest folder of the path that exists.
bool deviceOfNearest(QString path, dev_t &device)
{
    for (;;) {
        if (deviceOf(path, device))
            return true;
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return false;
        path = parent;
    }
}

// The top folder of the mount that holds the folder.
QString mountTop(const QString &folder, dev_t device)
{
    QString current = folder;
    while (current != QStringLiteral("/")) {
        const QString parent = QFileInfo(current).absolutePath();
        dev_t parentDevice;
        if (!deviceOf(parent, parentDevice) || parentDevice != device)
            return current;
        current = parent;
    }
    return current;
}

bool ownedFolder(const QString &path, bool &exists)
{
    struct stat st;
    exists = ::lstat(native(path).constData(), &st) == 0;
    return exists && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool writable(const QString &path) { return ::access(native(path).constData(), W_OK) == 0; }

// The trash serving the entry at an absolute path (which must exist), following the freedesktop
// trash rules. A trash that does not exist yet counts when it could be created.
std::optional<Trash> trashFor(const QString &absolutePath)
{
    struct stat st;
    if (::lstat(native(absolutePath).constData(), &st) != 0)
        return std::nullopt;
    const QString folder = QFileInfo(absolutePath).absolutePath();
    dev_t device;
    if (!deviceOf(folder, device))
        return std::nullopt;

    dev_t homeDevice;
    const QString home = homeTrashRoot();
    if (deviceOfNearest(home, homeDevice) && homeDevice == device)
        return Trash{home, QString()};

    const QString top = mountTop(folder, device);
    const QString uid = QString::number(::getuid());
    const QString base = top == QStringLiteral("/") ? QString() : top;

    // The administrator's trash: "$top/.Trash", a real folder with the sticky bit.
    const QString shared = base + QStringLiteral("/.Trash");
    struct stat sharedSt;
    if (::lstat(native(shared).constData(), &sharedSt) == 0 && S_ISDIR(sharedSt.st_mode) && (sharedSt.st_mode & S_ISVTX)) {
        bool exists;
        const QString mine = shared + u'/' + uid;
        if (ownedFolder(mine, exists) || (!exists && writable(shared)))
            return Trash{mine, top};
    }
    bool exists;
    const QString own = base + QStringLiteral("/.Trash-") + uid;
    if (ownedFolder(own, exists) || (!exists && writable(top)))
        return Trash{own, top};
    return std::nullopt;
}

QString trashCandidate(const QString &name, int counter)
{
    if (counter == 0)
        return name;
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return name + u'.' + QString::number(counter);
    return name.left(dot) + u'.' + QString::number(counter) + u'.' + name.mid(dot + 1);
}

QString infoPath(const Trash &trash, const QString &name)
{
    return trash.root + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
}

bool makeTrashFolders(const Trash &trash)
{
    if (trash.topdir.isEmpty() && !QDir().mkpath(QFileInfo(trash.root).absolutePath()))
        return false;
    for (const QString &path : {trash.root, trash.root + QStringLiteral("/files"), trash.root + QStringLiteral("/info")}) {
        if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!isRealDir(path))
            return false;
    }
    return true;
}

// The path recorded in a trash info file: absolute for the home trash, relative to the volume's
// top folder for a volume trash.
QString recordedPath(const Trash &trash, const QString &absolutePath)
{
    if (trash.topdir.isEmpty() || trash.topdir == QStringLiteral("/"))
        return absolutePath;
    return QDir(trash.topdir).relativeFilePath(absolutePath);
}

QString trashOne(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString absolute = absoluteClean(path);
    const QString name = QFileInfo(absolute).fileName();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QString();
    const std::optional<Trash> trash = trashFor(absolute);
    if (!trash || !makeTrashFolders(*trash))
        return QString();

    const QByteArray info = "[Trash Info]\nPath="
        + QUrl::toPercentEncoding(recordedPath(*trash, absolute), "/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    for (int counter = 0; counter < 100000; ++counter) {
        const QString candidate = trashCandidate(name, counter);
        const QString target = trash->root + QStringLiteral("/files/") + candidate;
        if (entryExists(target))
            continue;
        // The info file is made first and exclusively: it reserves the name in the trash.
        const QString infoFile = infoPath(*trash, candidate);
        const int fd = ::open(native(infoFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        ::close(fd);
        if (written && renameNoReplace(absolute, target))
            return target;
        const int error = errno;
        ::unlink(native(infoFile).constData());
        if (!written || error != EEXIST)
            return QString();
    }
    return QString();
}

// The former path recorded for a trashed entry, or an empty string when no info file is there.
QString recordedFormerPath(const Trash &trash, const QString &name)
{
    QFile file(infoPath(trash, name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Path="))
            continue;
        const QString recorded = QUrl::fromPercentEncoding(line.mid(5).trimmed());
        if (recorded.startsWith(u'/'))
            return QDir::cleanPath(recorded);
        return QDir::cleanPath(trash.topdir + u'/' + recorded);
    }
    return QString();
}

bool restoreOne(const QString &formerPath, const QString &trashedPath)
{
    if (formerPath.isEmpty() || trashedPath.isEmpty())
        return false;
    const QString trashed = absoluteClean(trashedPath);
    const QString name = QFileInfo(trashed).fileName();
    if (!entryExists(trashed) || name.isEmpty() || name == QStringLiteral("..") || name == QStringLiteral("."))
        return false;
    // Only an entry that lies directly in the files folder of its volume's trash is taken out.
    const std::optional<Trash> trash = trashFor(trashed);
    if (!trash)
        return false;
    const QString files = QFileInfo(trash->root + QStringLiteral("/files")).canonicalFilePath();
    if (files.isEmpty() || QFileInfo(QFileInfo(trashed).absolutePath()).canonicalFilePath() != files)
        return false;

    const QString former = absoluteClean(formerPath);
    // It goes back only where it came from, when the trash recorded that.
    const QString recorded = recordedFormerPath(*trash, name);
    if (!recorded.isEmpty() && recorded != former)
        return false;
    if (entryExists(former) || !mkdirRecursive(MString(QFileInfo(former).absolutePath())))
        return false;
    if (!renameNoReplace(trashed, former))
        return false;
    ::unlink(native(infoPath(*trash, name)).constData());
    return true;
}

} // namespace

namespace marlet {

MString trashLocation(const MString &path)
{
    const QString p = path;
    if (p.isEmpty())
        return MString();
    const std::optional<Trash> trash = trashFor(absoluteClean(p));
    return trash ? MString(trash->root + QStringLiteral("/files")) : MString();
}

MString trashPath(const MString &path)
{
    const QString p = path;
    if (p.isEmpty())
        return MString();
    const QString absolute = absoluteClean(p);
    const std::optional<Trash> trash = trashFor(absolute);
    if (!trash)
        return MString();
    const QString name = QFileInfo(absolute).fileName();
    for (int counter = 0;; ++counter) {
        const QString candidate = trashCandidate(name, counter);
        if (!entryExists(trash->root + QStringLiteral("/files/") + candidate) && !entryExists(infoPath(*trash, candidate)))
            return MString(trash->root + QStringLiteral("/files/") + candidate);
    }
}

bool moveToTrash(const QStringList &paths, QStringList &trashPaths)
{
    trashPaths.clear();
    bool all = true;
    for (const QString &path : paths) {
        const QString moved = trashOne(path);
        trashPaths << moved;
        all = !moved.isEmpty() && all;
    }
    return all;
}

bool removeFromTrash(const QStringList &paths, const QStringList &trashPaths)
{
    if (paths.size() != trashPaths.size())
        return false;
    bool all = true;
    for (qsizetype i = 0; i < paths.size(); ++i)
        all = restoreOne(paths[i], trashPaths[i]) && all;
    return all;
}

bool canMoveToTrash(const MString &path)
{
    return !path.isEmpty() && !trashLocation(path).isEmpty();
}

bool deleteImmediately(const QStringList &paths)
{
    bool all = true;
    for (const QString &path : paths) {
        const bool deleted = !path.isEmpty() && !isRealDir(path) && ::unlink(native(path).constData()) == 0;
        all = deleted && all;
    }
    return all;
}

bool printerExists(const MString &printerName)
{
    const QString name = printerName;
    return !name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name);
}

} // namespace marlet
