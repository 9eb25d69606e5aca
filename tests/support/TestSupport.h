#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

class QProcess;

namespace lumoratest {

// The folder of real camera and program files shared by the project, or an empty string when it
// is not there; tests that need it call GTEST_SKIP with a message then.
QString testImagesDir();

// A file under tests/data.
QString dataFile(const QString &relative);
// A file under tests/fixtures (reference scripts that tests run).
QString fixtureFile(const QString &relative);
// A file of the project's source tree, for tests that check a source file against what the
// program builds from it.
QString sourceFile(const QString &relative);

// The system home a test program gets by default: the build tree holds share/lumora one level
// above the test executables, as an install does beside bin/; without it, the fixed fallback.
QString defaultSystemHome();

// Writes a file, making its folders; a failure fails the current test.
void writeBytes(const QString &path, const QByteArray &bytes);
// A file's bytes, or nothing when it cannot be read.
QByteArray readBytes(const QString &path);

// Remembers an environment variable and puts it back (or unsets it again) when it goes.
class ScopedEnv
{
public:
    explicit ScopedEnv(const char *name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    // Sets the variable, or unsets it for a null value.
    void set(const char *value);

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_value;
};

// Runs exiftool with the arguments on the bytes written to a temporary ".xmp" file and answers
// the JSON object of its "-j" output; a failure fails the current test and answers an empty
// object. Callers skip when exiftool is missing (QStandardPaths::findExecutable).
QJsonObject exiftoolJsonOfXmp(const QByteArray &packet, const QStringList &arguments);

// Whether an outside program is on the path.
bool haveTool(const QString &program);
// Starts Xvfb (1600 x 1000, 24 bits, no TCP) in the server process on the first free display and
// answers its name (":N"); empty when it did not start or named no display within 30 s.
QString startVirtualDisplay(QProcess &server);
// Runs an outside program found on the path with the arguments and the input on its standard
// input, and answers its standard output. A program that cannot be started or runs longer than
// two minutes fails the current test; so does a non-zero exit, unless exitCode is given, which
// then receives it.
QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                   int *exitCode = nullptr);

// The output lines of tests/fixtures/<script> run by Debian's Python with the input on its
// standard input; none when that Python or its NumPy is missing (the caller then skips). A script
// that fails, or runs longer than five minutes, fails the current test.
QStringList numpyScriptLines(const QString &script, const QByteArray &input);

// Keeps an object for the rest of the process, reachable, for objects that work finishing on
// other threads may still use after a test is over (resources, allocators). Never deleted.
void keepPointerForProcess(const void *object);
template <typename T> T *keepForProcess(T *object)
{
    keepPointerForProcess(object);
    return object;
}

} // namespace lumoratest

// Skips the current test when the shared test images are missing.
#define LUMORA_REQUIRE_TEST_IMAGES()                                                               \
    do {                                                                                           \
        if (lumoratest::testImagesDir().isEmpty())                                                 \
            GTEST_SKIP() << "shared test images not found (../shared/testimages)";                \
    } while (0)
