#pragma once

// Helpers of the file mover tests: a second file system the test mounts, file trees with their
// bytes' sha256, and masters catalogued row by row in a folder.

#include "CatalogTables.h"
#include "ChildProcess.h"
#include "DbManager.h"
#include "MString.h"
#include "MasterTable.h"
#include "MasterTableItem.h"
#include "PathTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/mount.h>

namespace filemovetest {

// A tmpfs mounted on a temporary folder for the object's lifetime; ok() is false where the test
// may not mount (tests then skip with a message).
class ScratchMount
{
public:
    explicit ScratchMount(bool readOnly = false)
    {
        if (!m_dir.isValid())
            return;
        m_ok = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                       readOnly ? MS_RDONLY : 0, "size=256m")
               == 0;
    }
    ~ScratchMount()
    {
        if (m_ok)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    // Makes the mount read-only or writable again.
    bool remount(bool readOnly)
    {
        return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), "size=256m")
               == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.flush());
}

inline QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Every file below the folder (hidden ones too) by its relative path, with its sha256.
inline QMap<QString, QByteArray> hashes(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), sha256(path));
    }
    return files;
}

// The names of the folder's files, hidden ones too, in name order.
inline QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The folder's node in the catalogue, made when missing; null on a failure.
inline DbID folderNode(DbIndex db, const QString &folder)
{
    PathTableItem item;
    const MString stored = DbManager::instance()->compressFilesystemPath(db, MString(folder));
    if (!CatalogTables::instance().pathTable()->getItemOrAdd(item, db, stored))
        return DbID();
    return item.getID();
}

// A master of the file in the folder: its MasterFile and Master rows.
inline DbID catalogue(DbIndex db, const DbID &node, const QString &folder, const QString &name)
{
    const MasterTableItem master = CatalogTables::instance().masterTable()->getItemOrAdd(
        MString(name), DbManager::instance()->compressFilesystemPath(db, MString(folder)), MString(), node, HID());
    return master.getID();
}

// Runs the test child of the role with the arguments, SIGKILLed when it has not ended after
// killAfterMs (negative: waited for up to five minutes). Its output; finished says whether it
// ended by itself with code 0.
inline QString runChild(const char *role, const QStringList &arguments, int killAfterMs, bool &finished)
{
    QProcess child;
    lumoratest::startChild(child, role, arguments);
    finished = false;
    if (killAfterMs >= 0) {
        if (child.waitForFinished(killAfterMs)) {
            finished = true;
        } else {
            ::kill(pid_t(child.processId()), SIGKILL);
            // A killed child stuck in a long disk wait ends only when that returns; the next one
            // must not start beside it, or both would work on the same files.
            if (!child.waitForFinished(300000))
                ADD_FAILURE() << "a killed child did not end within five minutes";
        }
    } else {
        finished = child.waitForFinished(300000);
    }
    if (finished)
        finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
}

} // namespace filemovetest
