#include "MessageHandler.h"

#include "DiskPresence.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kClockWrapMs = 24LL * 60 * 60 * 1000;
// Lines are only held back during start-up; a program that never learns its log folder must
// not grow the collection without bound, so beyond this the oldest lines are dropped.
constexpr qsizetype kMaxHeldBackLines = 10000;

const QString kLogFileName = QStringLiteral("LumoraPro.log");
const QString kMarkerConsole = QStringLiteral("marletdebug");
const QString kMarkerFile = QStringLiteral("marletdebugfile");

std::atomic<int> s_debugOutput{0};
std::atomic<QtMessageHandler> oldhand{nullptr};

// debugTime: started by the first message that reaches the handler above level 0.
std::atomic<MessageClockSource> g_clockSource{nullptr};
std::atomic<bool> g_clockStarted{false};
std::atomic<qint64> g_clockStart{0};
std::mutex g_clockLock;

// Messages come from any thread. The log folder, the collected lines and the writes to the log
// file are kept under one lock, so that collected lines are written exactly once and before
// the line that flushes them. The lock is never held while another handler runs.
std::mutex g_logLock;
QString g_logFolder;
QByteArray g_logFilePath; // encoded for open(2); empty while the folder is unknown
QStringList missedOutputList;

qint64 clockNowMs()
{
    if (MessageClockSource source = g_clockSource.load())
        return source();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds since the first message, starting the clock on the first call.
qint64 elapsedMs()
{
    const qint64 now = clockNowMs();
    if (!g_clockStarted.load(std::memory_order_acquire)) {
        std::lock_guard guard(g_clockLock);
        if (!g_clockStarted.load(std::memory_order_relaxed)) {
            g_clockStart.store(now, std::memory_order_relaxed);
            g_clockStarted.store(true, std::memory_order_release);
        }
    }
    const qint64 elapsed = now - g_clockStart.load(std::memory_order_relaxed);
    // A thread that read the time just before another one started the clock sees a little
    // less than nothing.
    return elapsed < 0 ? 0 : elapsed % kClockWrapMs;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

QByteArray fileLine(const QString &line)
{
    QByteArray bytes = line.toLocal8Bit();
    bytes += '\n';
    return bytes;
}

// Level 3 holds the line back; level 2 appends the held-back lines and then the line to the
// log file, which is opened and closed for this one message.
void writeOrHoldBack(int level, const QString &line)
{
    if (level == 3) {
        std::lock_guard guard(g_logLock);
        if (missedOutputList.size() >= kMaxHeldBackLines)
            missedOutputList.removeFirst();
        missedOutputList.append(line);
        return;
    }
    if (level != 2)
        return;
    std::lock_guard guard(g_logLock);
    if (g_logFilePath.isEmpty())
        return;
    // Where the log's disk was (pulled, its mount point left empty) nothing is made: the line is
    // held back as at level 3, for the log once the disk is back.
    if (!diskpresence::mayWrite(QFile::decodeName(g_logFilePath))) {
        if (missedOutputList.size() >= kMaxHeldBackLines)
            missedOutputList.removeFirst();
        missedOutputList.append(line);
        return;
    }
    const int fd = ::open(g_logFilePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return; // no log file this time; the console still gets the line
    QByteArray bytes;
    for (const QString &held : std::as_const(missedOutputList))
        bytes += fileLine(held);
    bytes += fileLine(line);
    // One write for the whole batch: lines of concurrent writers (other processes appending to
    // the same file) do not interleave within a line.
    if (writeAll(fd, bytes))
        missedOutputList.clear();
    ::close(fd);
}

} // namespace

void myMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const int level = s_debugOutput.load();
    if (level == 0)
        return;
    const qint64 ms = elapsedMs();
    if (message.isNull())
        return;

    // Three digits of milliseconds, so that the stamps read and sort as decimals (12.005, not 12.5).
    const QString line = QString::number(ms / 1000) + QLatin1Char('.') + QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'))
                         + QLatin1String(": ") + message;
    const bool fatal = type == QtFatalMsg;
    if (fatal) {
        std::fprintf(stdout, "Fatal: %s\n", message.toLocal8Bit().constData());
        std::fflush(stdout);
    }

    // The file first: should the console handler end the process, the log still has the line.
    writeOrHoldBack(level, line);

    if (QtMessageHandler previous = oldhand.load()) {
        previous(type, context, line);
    } else {
        const QByteArray bytes = fileLine(line);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    if (fatal)
        std::abort();
}

void TiffErrorMessage(const char *module, const char *format, va_list arguments)
{
    QString text;
    if (format) {
        char small[512];
        va_list copy;
        va_copy(copy, arguments);
        const int n = std::vsnprintf(small, sizeof small, format, copy);
        va_end(copy);
        if (n < 0) {
            text = QString::fromLocal8Bit(format);
        } else if (size_t(n) < sizeof small) {
            text = QString::fromLocal8Bit(small, n);
        } else {
            std::string big(size_t(n) + 1, '\0');
            std::vsnprintf(big.data(), big.size(), format, arguments);
            text = QString::fromLocal8Bit(big.data(), n);
        }
    }
    qDebug() << "TIFF Error: " << module << text;
}

void lcms2Logger(cmsContext context, cmsUInt32Number errorCode, const char *text)
{
    qDebug() << "lcms error: " << errorCode << ", Context: " << static_cast<const void *>(context) << " - "
             << text;
}

void installMessageHandler()
{
    s_debugOutput.store(3);
    const QtMessageHandler previous = qInstallMessageHandler(myMessageOutput);
    // Installing twice must not make the handler its own predecessor.
    if (previous != myMessageOutput)
        oldhand.store(previous);
}

void uninstallMessageHandler()
{
    s_debugOutput.store(0);
    qInstallMessageHandler(oldhand.exchange(nullptr));
}

QtMessageHandler previousMessageHandler()
{
    return oldhand.load();
}

void installTiffErrorHandler()
{
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(TiffErrorMessage);
}

void installLcmsErrorHandler()
{
    cmsSetLogErrorHandler(lcms2Logger);
}

void setDebugOutputLevel(int level)
{
    if (level < 0 || level > 3) {
        qWarning("setDebugOutputLevel: no output level %d; the level stays %d", level, s_debugOutput.load());
        return;
    }
    s_debugOutput.store(level);
}

int debugOutputLevel()
{
    return s_debugOutput.load();
}

void setLogFolder(const QString &folder)
{
    diskpresence::remember(folder);
    std::lock_guard guard(g_logLock);
    g_logFolder = folder;
    g_logFilePath = folder.isEmpty() ? QByteArray() : QFile::encodeName(QDir(folder).filePath(kLogFileName));
}

QString logFolder()
{
    std::lock_guard guard(g_logLock);
    return g_logFolder;
}

QString logFilePath()
{
    std::lock_guard guard(g_logLock);
    return g_logFilePath.isEmpty() ? QString() : QFile::decodeName(g_logFilePath);
}

int applyDebugMarkerFiles()
{
    const QString folder = logFolder();
    if (folder.isEmpty())
        return debugOutputLevel();
    const QDir dir(folder);
    const QString consoleMarker = dir.filePath(kMarkerConsole);
    qDebug().noquote() << consoleMarker;
    if (QFileInfo::exists(consoleMarker))
        setDebugOutputLevel(1);
    if (QFileInfo::exists(dir.filePath(kMarkerFile))) {
        setDebugOutputLevel(2);
        QFile::remove(logFilePath());
    }
    return debugOutputLevel();
}

void setMessageClockSource(MessageClockSource source)
{
    g_clockSource.store(source);
}

void resetMessageClock()
{
    std::lock_guard guard(g_clockLock);
    g_clockStarted.store(false, std::memory_order_release);
}

void resetMessageLogForTesting()
{
    resetMessageClock();
    std::lock_guard guard(g_logLock);
    missedOutputList.clear();
    g_logFolder.clear();
    g_logFilePath.clear();
}

QStringList heldBackMessageLines()
{
    std::lock_guard guard(g_logLock);
    return missedOutputList;
}
