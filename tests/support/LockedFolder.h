#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumoratest {

// Makes a folder's entries impossible to add, remove or rename for this process while the object
// lives: the folder is made read-only for a normal user, and immutable for root (whom permissions
// do not stop). locked() is false when that is not possible here; tests then skip.
class LockedFolder
{
public:
    explicit LockedFolder(const QString &folder) : m_path(QFile::encodeName(folder))
    {
        if (::geteuid() != 0) {
            m_mode = true;
            m_locked = ::chmod(m_path.constData(), 0555) == 0;
            return;
        }
        setImmutable(true);
    }
    ~LockedFolder()
    {
        if (!m_locked)
            return;
        if (m_mode)
            ::chmod(m_path.constData(), 0755);
        else
            setImmutable(false);
    }
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

    bool locked() const { return m_locked; }

private:
    void setImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0)
                m_locked = on;
        }
        ::close(fd);
    }

    QByteArray m_path;
    bool m_mode = false;
    bool m_locked = false;
};

} // namespace lumoratest

#define LUMORA_REQUIRE_LOCKED(lock)                                                                \
    do {                                                                                           \
        if (!(lock).locked())                                                                      \
            GTEST_SKIP() << "cannot make a folder read-only here";                                 \
    } while (0)
