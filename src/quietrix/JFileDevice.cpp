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

std::string temporaryNameFor(const std::string &target)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand random(std::random_device{}());
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%d-%u-%08x~", int(getpid()), counter++, unsigned(random()));
    return target + suffix;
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
    struct stat existing;
    const bool keepMode = ::stat(target.utf8(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporaryNameFor(target.utf8());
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
    if (m_temporaryPath.isEmpty())
        return;
    flush();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        close();
        fail("Error writing %1: %2", error);
    }
    if (::rename(m_temporaryPath.utf8(), m_name.utf8()) != 0) {
        const int error = errno;
        close();
        fail("Error writing %1: %2", error);
    }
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
    return info.st_size > position ? std::uint64_t(info.st_size - position) : 0;
}
