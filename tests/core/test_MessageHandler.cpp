/*
 * Drives the message handler with a fake clock and a captured console, then compares exact lines
 * on the console, in the log file and among the held-back lines. Time moves only when a test
 * changes g_now, so each stamp can be worked out in advance. The handler's level, clock start, log
 * folder and held lines outlive a single test, so the fixture resets them before and after each
 * one. Levels run from 0 (silent) through 1 (console only) and 2 (console and log file) to 3
 * (console, with lines held for the file).
 */
#include "MAssert.h"
#include "MessageHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstdarg>
#include <unistd.h>

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Milliseconds, as the handler's clock source sees them.
qint64 g_now = 0;
qint64 fakeNow()
{
    return g_now;
}

// Stands in for the handler that was installed before ours.
QStringList g_console;
// Drops the type and context and keeps the finished line, so a test sees just the text the handler
// passes on.
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &line)
{
    g_console.append(line);
}

// A file that cannot be opened gives "<missing>" and not an empty string, so an absent log never
// compares equal to an empty one.
QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromLocal8Bit(file.readAll());
}

// TiffErrorMessage takes a va_list, which only a variadic function can build, hence this wrapper.
void tiffError(const char *module, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    TiffErrorMessage(module, format, arguments);
    va_end(arguments);
}

// Moves the clock before logging, so the line is stamped with now. The text goes through "%s",
// which leaves percent signs in it untouched. A caller's g_now + n is evaluated before the
// assignment, so successive calls add up.
void logAt(qint64 now, const char *text)
{
    g_now = now;
    qDebug("%s", text);
}

class MessageHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetMessageLogForTesting();
        setMessageClockSource(fakeNow);
        // Not zero, so that a stamp taken from the absolute clock would show: the first line would
        // read 1000.000 and not 0.000.
        g_now = 1000000;
        g_console.clear();
        // A fatal failure in SetUp makes gtest skip the test body; TearDown still runs.
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        uninstallMessageHandler();
        // Puts Qt's own default handler back, so captureHandler does not stay installed for later
        // tests.
        qInstallMessageHandler(nullptr);
        setMessageClockSource(nullptr);
        resetMessageLogForTesting();
    }

    // Our handler over a capturing previous handler, collecting (level 3).
    void installOverCapture()
    {
        qInstallMessageHandler(captureHandler);
        installMessageHandler();
    }

    // Built apart from logFilePath(), so that the two can be compared.
    QString logPath() const { return dir.filePath(QStringLiteral("LumoraPro.log")); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(MessageHandlerTest, LineStampIsSecondsDotMillisecondsSinceFirstMessage)
{
    installOverCapture();
    // Installing twice must not chain the handler to itself.
    installMessageHandler();
    EXPECT_EQ(previousMessageHandler(), &captureHandler);

    // Kept because logAt overwrites g_now; every offset below counts from this one moment.
    const qint64 start = g_now;
    // The first entry starts the clock, so it has to stay first. The others may go back in time,
    // as 62045 to 12005 does, because a stamp depends on the start and not on the line before. One
    // day plus 1500 ms gives 1.500: whole days drop out.
    struct Case { qint64 after; const char *text; const char *expected; } cases[] = {
        {0, "first", "0.000: first"},
        {62045, "text", "62.045: text"},
        {12005, "a", "12.005: a"},
        {999, "b", "0.999: b"},
        {1000, "c", "1.000: c"},
        {3599999, "d", "3599.999: d"},
        {24LL * 3600 * 1000 + 1500, "wrapped", "1.500: wrapped"},
        {7, "50%1 done %2", "0.007: 50%1 done %2"},
        // Stamps sort as the times they are: .038 before .99.
        {31038, "e", "31.038: e"},
        {31990, "f", "31.990: f"},
    };
    for (const Case &c : cases) {
        logAt(start + c.after, c.text);
        // takeLast needs a list that is not empty, so a missing line must end the test here.
        ASSERT_FALSE(g_console.isEmpty());
        EXPECT_EQ(g_console.takeLast(), QString::fromLatin1(c.expected)) << c.text;
    }
}

TEST_F(MessageHandlerTest, NullTextStartsTheClockAndPrintsNothing)
{
    installOverCapture();
    QMessageLogContext context;
    myMessageOutput(QtDebugMsg, context, QString());
    EXPECT_TRUE(g_console.isEmpty());
    EXPECT_TRUE(heldBackMessageLines().isEmpty());
    // The null text came at 1000000 and this line at 1002005, hence 2.005; had the null text not
    // started the clock, it would read 0.000.
    logAt(g_now + 2005, "later");
    EXPECT_THAT(g_console, ElementsAre(QStringLiteral("2.005: later")));

    // Nothing at all happens at level 0, not even the start of the clock.
    resetMessageClock();
    setDebugOutputLevel(0);
    logAt(g_now + 5000, "silent");
    setDebugOutputLevel(2);
    // Had the silent message started the clock, this line, 300 ms later, would read 0.300.
    logAt(g_now + 300, "restarted");
    EXPECT_THAT(g_console, ElementsAre(QStringLiteral("2.005: later"), QStringLiteral("0.000: restarted")));
}

TEST_F(MessageHandlerTest, HeldBackLinesAreWrittenFirstOnceTheLogFolderIsKnown)
{
    installOverCapture();
    logAt(g_now, "early one");
    logAt(g_now + 10, "early two");
    EXPECT_THAT(heldBackMessageLines(), ElementsAre(QStringLiteral("0.000: early one"), QStringLiteral("0.010: early two")));
    EXPECT_FALSE(QFile::exists(logPath()));

    setLogFolder(dir.path());
    EXPECT_EQ(logFilePath(), logPath());
    setDebugOutputLevel(2);
    // Offsets add to the time the last call left: 0, 10, 20 and 30 give stamps of 0, 10, 30 and 60
    // ms. The held lines keep the stamps they got on arrival.
    logAt(g_now + 20, "first logged");
    logAt(g_now + 30, "second logged");
    EXPECT_EQ(readAll(logPath()),
              QStringLiteral("0.000: early one\n0.010: early two\n0.030: first logged\n0.060: second logged\n"));
    EXPECT_TRUE(heldBackMessageLines().isEmpty());
    // The console saw every line as it came.
    EXPECT_EQ(g_console.size(), 4);
}

TEST_F(MessageHandlerTest, LevelOneWritesNoFileAndAnUnopenableFileKeepsHeldLines)
{
    installOverCapture();
    setLogFolder(dir.path());
    setDebugOutputLevel(1);
    // Content already in the file shows that level 1 neither appends to it nor truncates it.
    QFile existing(logPath());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old\n");
    existing.close();
    logAt(g_now, "console only");
    EXPECT_EQ(readAll(logPath()), QStringLiteral("old\n"));
    EXPECT_THAT(g_console, ElementsAre(QStringLiteral("0.000: console only")));

    // A log folder that does not exist (yet): lines go to the console, held lines wait.
    const QString later = dir.filePath(QStringLiteral("later"));
    setLogFolder(later);
    setDebugOutputLevel(3);
    logAt(g_now + 1, "held");
    setDebugOutputLevel(2);
    // At level 2 a line that finds no file to open is not added to the held ones, so 0.002 never
    // reaches the log, while 0.001 waits for the next message that can open the file.
    logAt(g_now + 1, "not logged");
    EXPECT_EQ(g_console.size(), 3);
    EXPECT_EQ(heldBackMessageLines().size(), 1);
    ASSERT_TRUE(QDir().mkpath(later));
    logAt(g_now + 1, "logged");
    EXPECT_EQ(readAll(later + QStringLiteral("/LumoraPro.log")), QStringLiteral("0.001: held\n0.003: logged\n"));

    // Levels outside 0 to 3 are refused.
    setDebugOutputLevel(4);
    setDebugOutputLevel(-1);
    // Refused means unchanged: 4 is not lowered to 3, nor -1 raised to 0.
    EXPECT_EQ(debugOutputLevel(), 2);
}

TEST_F(MessageHandlerTest, WithoutPreviousHandlerLinesGoToStandardError)
{
    // Called directly, never installed: there is no previous handler.
    ASSERT_EQ(previousMessageHandler(), nullptr);
    QMessageLogContext context;
    setDebugOutputLevel(3);
    ::testing::internal::CaptureStderr();
    // Level 3 holds this line for the file and also prints it at once; the second call, at level
    // 2, writes both to the log.
    myMessageOutput(QtWarningMsg, context, QStringLiteral("collected"));
    setLogFolder(dir.path());
    setDebugOutputLevel(2);
    g_now += 1234;
    myMessageOutput(QtDebugMsg, context, QStringLiteral("logged"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "0.000: collected\n1.234: logged\n");
    // Held-back lines reach the log file here too.
    EXPECT_EQ(readAll(logPath()), QStringLiteral("0.000: collected\n1.234: logged\n"));
}

TEST_F(MessageHandlerTest, MarkerFilesChooseTheLevelAfterStartUp)
{
    // The file marker decides when both exist: level 2, with the old log deleted. The console
    // marker alone gives level 1 and leaves the log in place.
    struct Case { bool console; bool file; int expected; bool logRemoved; } cases[] = {
        {false, false, 2, false},
        {true, false, 1, false},
        {false, true, 2, true},
        {true, true, 2, true},
    };
    installOverCapture();
    setLogFolder(dir.path());
    for (const Case &c : cases) {
        // The case before may have left level 1, at which the line below would create no log whose
        // removal could be checked.
        setDebugOutputLevel(2);
        QFile::remove(dir.filePath(QStringLiteral("marletdebug")));
        QFile::remove(dir.filePath(QStringLiteral("marletdebugfile")));
        // Opening for writing creates the empty marker, and the temporary QFile closes it at once.
        if (c.console)
            QFile(dir.filePath(QStringLiteral("marletdebug"))).open(QIODevice::WriteOnly);
        if (c.file)
            QFile(dir.filePath(QStringLiteral("marletdebugfile"))).open(QIODevice::WriteOnly);
        logAt(g_now, "before");
        ASSERT_TRUE(QFile::exists(logPath()));
        EXPECT_EQ(applyDebugMarkerFiles(), c.expected) << c.console << c.file;
        EXPECT_EQ(debugOutputLevel(), c.expected);
        EXPECT_EQ(QFile::exists(logPath()), !c.logRemoved) << c.console << c.file;
    }
    EXPECT_EQ(g_console.last(), QStringLiteral("0.000: ") + dir.filePath(QStringLiteral("marletdebug")));
}

TEST_F(MessageHandlerTest, TiffAndLcmsMessagesCarryTheirPrefixes)
{
    installOverCapture();
    tiffError("TIFFReadDirectory", "Bad count %d for tag %s", 7, "StripOffsets");
    EXPECT_EQ(g_console.takeLast(), QStringLiteral("0.000: TIFF Error:  TIFFReadDirectory \"Bad count 7 for tag StripOffsets\""));
    // Longer than any fixed buffer, and without a module.
    const std::string longName(2000, 'x');
    // A null module leaves its place empty, so three spaces stand before the quote.
    tiffError(nullptr, "%s.tif: Cannot open", longName.c_str());
    EXPECT_EQ(g_console.takeLast(),
              QStringLiteral("0.000: TIFF Error:   \"") + QString::fromStdString(longName) + QStringLiteral(".tif: Cannot open\""));

    lcms2Logger(nullptr, 12, "Corrupted profile");
    EXPECT_EQ(g_console.takeLast(), QStringLiteral("0.000: lcms error:  12 , Context:  0x0  -  Corrupted profile"));

    // Installed as the libraries' handlers: real errors arrive, libtiff warnings do not.
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(nullptr);
    // Both handlers are global to libtiff, so the old ones are kept and put back at the end.
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(nullptr);
    installTiffErrorHandler();
    installLcmsErrorHandler();
    TIFFWarning("TIFFReadDirectory", "Unknown field with tag %d", 50000);
    EXPECT_TRUE(g_console.isEmpty());
    TIFF *tif = TIFFOpen(dir.filePath(QStringLiteral("missing.tif")).toLocal8Bit().constData(), "r");
    EXPECT_EQ(tif, nullptr);
    ASSERT_EQ(g_console.size(), 1);
    EXPECT_THAT(g_console.takeLast().toStdString(), AllOf(StartsWith("0.000: TIFF Error:  "), HasSubstr("missing.tif")));
    const char garbage[] = "not an ICC profile at all, far too short";
    // The 41 bytes are fewer than the 128 of an ICC header, so lcms cannot open them as a profile.
    EXPECT_EQ(cmsOpenProfileFromMem(garbage, sizeof garbage), nullptr);
    ASSERT_FALSE(g_console.isEmpty());
    EXPECT_THAT(g_console.last().toStdString(), StartsWith("0.000: lcms error:  "));
    // Null gives lcms its default error handler back.
    cmsSetLogErrorHandler(nullptr);
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
}

// Each EXPECT_DEATH statement runs in a child process, so the redirected output, the handler and
// the level set there do not reach this one. gtest matches only the child's standard error.
TEST_F(MessageHandlerTest, FatalMessageIsWrittenAndAborts)
{
    // Standard output is folded into standard error so that both copies can be matched.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            installMessageHandler();
            qFatal("disk on fire");
        },
        AllOf(HasSubstr("Fatal: disk on fire\n"), ContainsRegex("[0-9]+\\.[0-9]+: disk on fire")));

    // Without a previous handler the text appears twice: unformatted, then stamped.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            setDebugOutputLevel(1);
            QMessageLogContext context;
            myMessageOutput(QtFatalMsg, context, QStringLiteral("no handler"));
        },
        AllOf(HasSubstr("Fatal: no handler\n"), HasSubstr("0.000: no handler\n")));

    // The assertion aborts through the handler, which stamps its line.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            installMessageHandler();
            const int *p = nullptr;
            M_ASSERT(p != nullptr, "Cannot be NULL.");
        },
        ContainsRegex("[0-9]+\\.[0-9]+: ASSERT: p != nullptr && \"Cannot be NULL.\""));
}
