#include "PartFile.h"

#include "PosixFileCalls.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <functional>
#include <mutex>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kSuffix(".part");

bool allOf(const QString &text, qsizetype from, qsizetype count, bool (*test)(QChar))
{
    if (from < 0 || count <= 0 || from + count > text.size())
        return false;
    for (qsizetype i = from; i < from + count; ++i)
        if (!test(text.at(i)))
            return false;
    return true;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "<digits>-<12 hex>", the naming with the writing process.
bool processPart(const QString &middle, long long &pid)
{
    const qsizetype dash = middle.indexOf(u'-');
    if (dash <= 0 || dash > 10 || middle.size() != dash + 13 || !allOf(middle, 0, dash, isDigit)
        || !allOf(middle, dash + 1, 12, isHex))
        return false;
    bool ok = false;
    pid = middle.left(dash).toLongLong(&ok);
    return ok && pid > 0;
}

// The two older namings: 12 hex digits, or a UUID without braces.
bool olderPart(const QString &middle)
{
    if (middle.size() == 12)
        return allOf(middle, 0, 12, isHex);
    if (middle.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? middle.at(i) != u'-' : !isHex(middle.at(i)))
            return false;
    }
    return true;
}

// Whether the process may still be writing: this one, or any that exists (also one of another
// user, which answers EPERM).
bool mayBeWriting(long long pid)
{
    if (pid == static_cast<long long>(::getpid()))
        return true;
    if (pid > 0x7fffffffLL)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// The target's name as its temporaries carry it: cut (on a character boundary) so that a
// temporary's name, with the longest process part, fits in a folder entry of 255 bytes.
QString nameInTemporary(const QString &targetName)
{
    constexpr qsizetype kNameBytes = 255;
    constexpr qsizetype kAround = 1 + 1 + 10 + 1 + 12 + 5; // ".", ".", the process, "-", the hex, ".part"
    return posixfile::leadingUtf8(targetName, kNameBytes - kAround);
}

} // namespace

namespace partfile {

QString temporaryFor(const QString &target)
{
    const QFileInfo info(target);
    const quint64 random = QRandomGenerator::global()->generate64() & 0xffffffffffffULL;
    return info.absolutePath() + QStringLiteral("/.") + nameInTemporary(info.fileName()) + u'.'
           + QString::number(::getpid()) + u'-' + QStringLiteral("%1").arg(random, 12, 16, QLatin1Char('0')) + kSuffix;
}

bool isTemporaryOf(const QString &fileName, const QString &wholeTargetName, long long *pid)
{
    const QString targetName = nameInTemporary(wholeTargetName);
    const qsizetype head = targetName.size() + 2;
    if (targetName.isEmpty() || fileName.size() <= head + kSuffix.size() || !fileName.startsWith(u'.')
        || !fileName.endsWith(kSuffix) || fileName.mid(1, targetName.size()) != targetName || fileName.at(head - 1) != u'.')
        return false;
    const QString middle = fileName.mid(head, fileName.size() - head - kSuffix.size());
    long long process = 0;
    if (!processPart(middle, process) && !olderPart(middle))
        return false;
    if (pid)
        *pid = process;
    return true;
}

bool isTemporary(const QString &fileName)
{
    if (!fileName.startsWith(u'.') || !fileName.endsWith(kSuffix))
        return false;
    // The target's name is what lies between the leading dot and the last dot before the suffix.
    const QString inner = fileName.mid(1, fileName.size() - 1 - kSuffix.size());
    const qsizetype dot = inner.lastIndexOf(u'.');
    return dot > 0 && isTemporaryOf(fileName, inner.left(dot));
}

namespace {

// Removes the folder's regular files that the test calls stale temporaries.
int sweep(const QString &folder, const std::function<bool(const QString &fileName)> &stale)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString fileName = QFile::decodeName(entry->d_name);
        if (!stale(fileName))
            continue;
        const QByteArray path = QFile::encodeName(folder + u'/' + fileName);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(path.constData()) == 0) {
            ++removed;
            qDebug().noquote() << QStringLiteral("Removed the stale temporary file %1").arg(QString::fromLocal8Bit(path));
        } else if (errno != ENOENT) {
            qDebug().noquote() << QStringLiteral("Could not remove the stale temporary file %1: %2")
                                      .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace

int sweepStale(const QString &target)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    if (name.isEmpty())
        return 0;
    return sweep(info.absolutePath(), [&name](const QString &fileName) {
        long long pid = 0;
        return isTemporaryOf(fileName, name, &pid) && (pid == 0 || !mayBeWriting(pid));
    });
}

int sweepStaleInFolder(const QString &folder)
{
    return sweep(folder, [](const QString &fileName) {
        if (!fileName.startsWith(u'.') || !fileName.endsWith(kSuffix))
            return false;
        // The target's name is what lies between the leading dot and the last dot before the
        // suffix; only the naming with the process counts here.
        const QString inner = fileName.mid(1, fileName.size() - 1 - kSuffix.size());
        const qsizetype dot = inner.lastIndexOf(u'.');
        long long pid = 0;
        return dot > 0 && isTemporaryOf(fileName, inner.left(dot), &pid) && pid != 0 && !mayBeWriting(pid);
    });
}

int sweepStaleInFolderOnce(const QString &folder)
{
    static std::mutex mutex;
    static QSet<QString> swept;
    const QString key = QFileInfo(folder).absoluteFilePath();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (swept.contains(key))
            return 0;
        swept.insert(key);
    }
    return sweepStaleInFolder(key);
}

} // namespace partfile
