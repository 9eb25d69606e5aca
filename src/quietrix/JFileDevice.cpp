/*
 * Wraps one POSIX file descriptor and turns failed system calls into a JEx that names the file.
 * open() works on the file itself, whereas openForSave() writes to a temporary file that commit()
 * renames over the target. Until that rename the target keeps its old content, and close(), which
 * the destructor also calls, removes an uncommitted temporary file. Both ways of opening first
 * close whatever was open.
 */
#include "JFileDevice.h"

#include "JEx.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The message with %1 and %2 filled in one pass, so a '%' in the path cannot capture the
// system's text.
qtless::QString fileErrorText(const char *text, const qtless::QString &name, int error)
{
    char buffer[256];
    // The GNU form of strerror_r returns the text, which need not lie in buffer, so only the
    // returned pointer is used.
    const char *systemText = strerror_r(error, buffer, sizeof buffer);
    std::string message(qtless::QObject::tr(text).utf8());
    const std::size_t first = message.find("%1");
    if (first != std::string::npos)
        message.replace(first, 2, name.utf8());
    const std::size_t second = message.find("%2", first == std::string::npos ? 0 : first + name.length());
    if (second != std::string::npos)
        message.replace(second, 2, systemText);
    return qtless::QString(message.c_str());
}

// Appends process id, counter and random number, as in "a.jpg.1234-0-0012ab34~". The name stays in
// the target's directory, since rename cannot cross file systems.
std::string temporaryNameFor(const std::string &target)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand random(std::random_device{}());
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%d-%u-%08x~", int(getpid()), counter++, unsigned(random()));
    return target + suffix;
}

// The file a save to path replaces: path itself, or, through symbolic links, the file they lead
// to, so that saving through a link rewrites its target and keeps the link. A dangling link
// leads to the name it holds.
std::string saveTargetOf(const std::string &path)
{
    std::string target = path;
    // The limit ends the walk when links form a circle.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return target;
        char buffer[4096];
        const ssize_t length = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
        if (length <= 0)
            return target;
        const std::string link(buffer, std::size_t(length));
        const std::size_t slash = target.rfind('/');
        // A relative link counts from the directory holding it: "/a/b/l" leading to "../c" becomes
        // "/a/b/../c".
        target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    return target;
}

} // namespace

JFileDevice::JFileDevice() : m_name("[No file]") {}

JFileDevice::~JFileDevice()
{
    close();
}

void JFileDevice::fail(const char *message, int error) const
{
    throw JEx(fileErrorText(message, m_name, error));
}

void JFileDevice::open(const qtless::QString &path, int flags)
{
    close();
    m_name = path;
    do
        m_fd = ::open(path.utf8(), flags | O_CLOEXEC, 0666);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        fail("Error opening %1: %2", errno);
}

void JFileDevice::openForSave(const qtless::QString &target)
{
    close();
    m_name = target;
    const std::string replaced = saveTargetOf(target.utf8());
    m_savePath = replaced.c_str();
    struct stat existing;
    const bool keepMode = ::stat(replaced.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporaryNameFor(replaced);
        // O_EXCL refuses a name that already exists, so no other file is overwritten; the loop
        // then tries a new name.
        m_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporaryPath = temporary.c_str();
            // A rewritten file keeps the permissions its owner gave it.
            if (keepMode)
                ::fchmod(m_fd, existing.st_mode & 07777);
            return;
        }
        if (errno != EEXIST && errno != EINTR)
            break;
    }
    fail("Error opening %1: %2", errno);
}

void JFileDevice::commit()
{
    // Nothing is pending after a plain open() or an earlier commit, so the call does nothing.
    if (m_temporaryPath.isEmpty())
        return;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content. If this throws, the temporary file stays pending until close().
    flush();
    const int fd = m_fd;
    // Cleared before the system call so that close() on the error path cannot close the same
    // descriptor number twice.
    m_fd = -1;
    if (::close(fd) != 0) {
        // Saved first, because the clean-up makes system calls that can change errno.
        const int error = errno;
        close();
        fail("Error writing %1: %2", error);
    }
    if (::rename(m_temporaryPath.utf8(), m_savePath.utf8()) != 0) {
        const int error = errno;
        close();
        fail("Error writing %1: %2", error);
    }
    // An empty name marks the save as finished, so close() has nothing to unlink.
    m_temporaryPath = qtless::QString();
}

void JFileDevice::close()
{
    if (m_fd != -1) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A save that was not committed leaves nothing behind.
    if (!m_temporaryPath.isEmpty()) {
        ::unlink(m_temporaryPath.utf8());
        m_temporaryPath = qtless::QString();
    }
}

// May write fewer than n bytes and returns the count, so a caller that needs them all has to
// repeat the call. Only an interrupted call is retried here.
unsigned JFileDevice::writeAtMost(const void *data, unsigned n)
{
    for (;;) {
        const ssize_t done = ::write(m_fd, data, n);
        if (done >= 0)
            return unsigned(done);
        if (errno != EINTR)
            fail("Error writing %1: %2", errno);
    }
}

// Can return fewer bytes than asked for; 0 for a nonzero n means the end of the file.
unsigned JFileDevice::readAtMost(void *data, unsigned n)
{
    for (;;) {
        const ssize_t done = ::read(m_fd, data, n);
        if (done >= 0)
            return unsigned(done);
        if (errno != EINTR)
            fail("Error reading %1: %2", errno);
    }
}

void JFileDevice::seek(int position)
{
    if (::lseek(m_fd, position, SEEK_SET) < 0)
        fail("Error seeking %1: %2", errno);
}

int JFileDevice::tell()
{
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        fail("Couldn't get position of %1: %2", errno);
    return int(position);
}

void JFileDevice::flush()
{
    if (::fsync(m_fd) != 0)
        fail("Error flushing %1: %2", errno);
}

std::uint64_t JFileDevice::bytesLeft()
{
    struct stat info;
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0 || ::fstat(m_fd, &info) != 0)
        fail("Couldn't get position of %1: %2", errno);
    // At position 40 of 100 bytes this gives 60. A position past the end gives 0, where a plain
    // unsigned difference would wrap to a huge number.
    return info.st_size > position ? std::uint64_t(info.st_size - position) : 0;
}
