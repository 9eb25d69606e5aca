/*
 * Walks a folder tree through opendir() and readdir(), level by level: folders found wait at the
 * end of m_pending and are taken from its front. peek() does the reading; it draws entries from
 * the folder in m_open, sorts them by kind, filters the files and parks the first that passes in
 * m_peeked. next() only hands that parked file over, so the two can be mixed freely. open() must
 * succeed first, since a walk with no open and no pending folder counts as over.
 */
#include "FolderWalk.h"

#include <QDebug>
#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// Owns one handle from opendir(). It is made only with a handle that is not null, and a copy of it
// would close the same handle twice.
struct FolderWalk::Directory
{
    explicit Directory(DIR *handle, QByteArray path) : handle(handle), path(std::move(path)) {}
    ~Directory() { closedir(handle); }
    DIR *handle;
    QByteArray path;
};

namespace {

// Decodes UTF-8; none when the bytes are not valid UTF-8.
bool decodeUtf8(const QByteArray &bytes, QString &text)
{
    // Stateless makes a sequence cut off at the end an error instead of being kept for a next
    // call. After a failure the text may hold replacement characters, so callers must not use it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

QByteArray joined(const QByteArray &folder, const char *name)
{
    QByteArray path = folder;
    // Exactly one "/" goes between the parts ("/" and "a" give "/a"), which peek() relies on when
    // it cuts the top off a path.
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    return path;
}

} // namespace

FolderWalk::FolderWalk(const QString &folder, const QStringList &nameFilters, bool recurse, const QStringList &chosen)
    : m_top(QFile::encodeName(folder)), m_recurse(recurse), m_chosen(chosen.cbegin(), chosen.cend())
{
    for (const QString &name : chosen)
        m_chosenByPath = m_chosenByPath || name.contains(u'/');
    for (const QString &filter : nameFilters) {
        // Blank filters are dropped, so a list of blanks alone lets every name through. The
        // expression covers the whole name: "*.nef" takes "A.NEF" but not "a.nef.bak".
        const QString pattern = filter.trimmed();
        if (!pattern.isEmpty())
            m_filters << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                            QRegularExpression::CaseInsensitiveOption);
    }
}

// Defined here because the unique_ptr member needs the complete Directory to delete it.
FolderWalk::~FolderWalk() = default;

bool FolderWalk::open()
{
    return !m_top.isEmpty() && openDirectory(m_top, true);
}

bool FolderWalk::openDirectory(const QByteArray &path, bool top)
{
    DIR *handle = opendir(path.constData());
    if (!handle) {
        // Kept at once, because the calls below may change errno.
        const int error = errno;
        // A failure at the top is told by the result of open() alone; one further down is
        // recorded, and the walk goes on.
        if (!top)
            m_problems.append({displayName(path), QString::fromLocal8Bit(strerror(error))});
        qDebug().noquote() << "The import cannot read the folder" << displayName(path) << "-" << strerror(error);
        return false;
    }
    m_open = std::make_unique<Directory>(handle, path);
    return true;
}

bool FolderWalk::matchesFilters(const QString &name, const QString &path) const
{
    // With "a/1.jpg" and "2.jpg" chosen, names are compared as paths, so "2.jpg" is taken from the
    // top folder only.
    if (!m_chosen.isEmpty() && !m_chosen.contains(m_chosenByPath ? path : name))
        return false;
    if (m_filters.isEmpty())
        return true;
    for (const QRegularExpression &filter : m_filters) {
        if (filter.match(name).hasMatch())
            return true;
    }
    return false;
}

int FolderWalk::kindOf(const QByteArray &path, unsigned char type) const
{
    if (type == DT_REG)
        return 1;
    if (type == DT_DIR)
        return 2;
    struct stat info;
    // Some file systems give no type. lstat() looks at the entry itself, so that a link to a
    // folder is not mistaken for a folder; a link goes on to the stat() below.
    if (type == DT_UNKNOWN) {
        if (lstat(path.constData(), &info) != 0)
            return 0;
        if (S_ISREG(info.st_mode))
            return 1;
        if (S_ISDIR(info.st_mode))
            return 2;
        if (!S_ISLNK(info.st_mode))
            return 0;
    } else if (type != DT_LNK) {
        return 0;
    }
    // A link is listed when it leads to a file; a link to a folder is not followed.
    return stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) ? 1 : 0;
}

FolderWalk::Step FolderWalk::peek(int &budget)
{
    // A parked file is reported even with a budget of 0, as it was paid for when it was read.
    if (m_havePeeked)
        return Step::File;
    while (budget > 0) {
        if (!m_open) {
            if (m_pending.isEmpty())
                return Step::End;
            // If this fails, m_open stays empty and the next round takes the next pending folder.
            openDirectory(m_pending.takeFirst(), false);
            continue;
        }
        // readdir() returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent *item = readdir(m_open->handle);
        if (!item) {
            if (errno != 0)
                m_problems.append({displayName(m_open->path), QString::fromLocal8Bit(strerror(errno))});
            m_open.reset();
            continue;
        }
        const char *name = item->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        --budget;
        // Hidden entries are neither listed nor walked into.
        if (name[0] == '.')
            continue;
        const QByteArray path = joined(m_open->path, name);
        const int kind = kindOf(path, item->d_type);
        if (kind == 2) {
            if (m_recurse)
                m_pending.append(path);
            continue;
        }
        if (kind != 1)
            continue;
        // Copied, as the name in item lasts only until the next readdir().
        const QByteArray rawName(name);
        FolderEntry entry;
        // Both must decode: a valid name below a folder with an invalid one still has no text
        // path.
        entry.isText = decodeUtf8(rawName, entry.fileName) && decodeUtf8(path, entry.path);
        if (!entry.isText) {
            entry.path.clear();
            entry.fileName = displayName(rawName);
        }
        // The path from the top, as a chosen path names it: the top's own files by their name.
        const QString fromTop = entry.isText ? QFile::decodeName(path.mid(m_top.endsWith('/') ? m_top.size()
                                                                                              : m_top.size() + 1))
                                             : QString();
        // For the top "/card" the file "/card/a/1.jpg" is "a/1.jpg" here. The system is asked
        // about access only for files that pass the filters.
        if (!matchesFilters(entry.fileName, fromTop) || access(path.constData(), R_OK) != 0)
            continue;
        entry.rawPath = path;
        m_peeked = std::move(entry);
        m_havePeeked = true;
        return Step::File;
    }
    return Step::Paused;
}

FolderWalk::Step FolderWalk::next(FolderEntry &entry, int &budget)
{
    const Step step = peek(budget);
    if (step == Step::File) {
        entry = std::move(m_peeked);
        m_havePeeked = false;
    }
    return step;
}

QString FolderWalk::displayName(const QByteArray &bytes)
{
    QString text;
    if (decodeUtf8(bytes, text))
        return text;
    // Valid stretches stay text; each byte that cannot start or continue a character is shown.
    text.clear();
    qsizetype start = 0;
    // Bytes from start up to at are whole characters not yet written out. For 41 E9 42, E9 asks
    // for three bytes where two are left, so "A" and "\xE9" are written and start moves to 42:
    // "A\xE9B".
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype length = 1;
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // Other bytes from 0x80 up cannot begin a character; they keep length 1 and end up as hex.
        if (lead >= 0xC2 && lead <= 0xF4)
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        QString piece;
        if (lead < 0x80 || (length > 1 && at + length <= bytes.size() && decodeUtf8(bytes.mid(at, length), piece))) {
            at += length;
            continue;
        }
        QString stretch;
        decodeUtf8(bytes.mid(start, at - start), stretch);
        text += stretch + QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        // Only the one bad byte is skipped, so a valid character right after it is still found.
        start = ++at;
    }
    QString rest;
    decodeUtf8(bytes.mid(start), rest);
    return text + rest;
}
