#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/mount.h>
#include <unistd.h>

namespace lumoratest {

// A folder on a file system of a few kilobytes of its own (a tmpfs this process mounts, which
// needs root) that can be filled to the last byte, so that writers meet a full disk. mounted() is
// false when no file system can be mounted here; tests then skip. Unmounted when it goes.
class FullDisk
{
public:
    explicit FullDisk(int kilobytes = 64) : m_path(m_dir.path())
    {
        if (m_dir.isValid())
            mountHere(kilobytes);
    }
    // Mounted over an existing folder (whose entries it hides while it lives).
    FullDisk(const QString &folder, int kilobytes) : m_path(folder) { mountHere(kilobytes); }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return QDir(m_path).filePath(name); }
    const QString &path() const { return m_path; }

    // Takes every free byte with a filler file.
    void fill() const
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        ASSERT_TRUE(filler.open(QIODevice::Append));
        const QByteArray block(512, 'f');
        for (int i = 0; i < 100000; ++i) {
            if (filler.write(block) != block.size() || !filler.flush())
                break;
        }
        filler.close();
        // What a block could not take may still fit byte by byte.
        for (int i = 0; i < 4096; ++i) {
            QFile tail(filePath(QStringLiteral(".filler")));
            if (!tail.open(QIODevice::Append) || tail.write("f", 1) != 1 || !tail.flush())
                break;
        }
    }
    // The files other than the filler, sorted.
    QStringList entries() const
    {
        QStringList names = QDir(m_path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                                         QDir::Name);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

    // Lets the disk take files again.
    void empty() const { QFile::remove(filePath(QStringLiteral(".filler"))); }

private:
    void mountHere(int kilobytes)
    {
        if (::geteuid() != 0)
            return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
    }

    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
};

inline QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Puts the original bytes at the name on the disk, fills the disk, runs the write (which answers
// whether it claims success and sets the error it reports) and checks that it failed with an
// error, that the file's bytes are the same (sha256) and that no temporary file was left.
inline void expectRefusedWhenFull(const FullDisk &disk, const QString &name, const QByteArray &original,
                                  const std::function<bool(const QString &path, QString &error)> &write)
{
    const QString path = disk.filePath(name);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(original), original.size());
        ASSERT_TRUE(file.flush());
    }
    const QByteArray before = sha256Of(path);
    const QStringList entries = disk.entries();
    disk.fill();
    QString error;
    EXPECT_FALSE(write(path, error)) << "a write to a full disk counted as done: " << name.toStdString();
    EXPECT_FALSE(error.isEmpty()) << name.toStdString();
    EXPECT_EQ(sha256Of(path), before) << name.toStdString();
    EXPECT_EQ(disk.entries(), entries) << "a temporary file was left beside " << name.toStdString();
    disk.empty();
}

} // namespace lumoratest

#define LUMORA_REQUIRE_FULL_DISK(disk)                                                             \
    do {                                                                                           \
        if (!(disk).mounted())                                                                     \
            GTEST_SKIP() << "no small file system can be mounted here (needs root)";               \
    } while (0)
