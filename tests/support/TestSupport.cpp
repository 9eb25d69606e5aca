/*
 * Helpers shared by the tests: they locate test data, guard environment variables, run outside
 * tools and read or write whole files. Tools that run to their end go through spawnTool, while the
 * virtual display stays alive in a QProcess that the caller owns. Several helpers report trouble
 * as a gtest failure and still return an empty value, so the calling test goes on and has to cope
 * with that value.
 */
#include "TestSupport.h"

#include "SpawnedTool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QList>
#include <QMutex>
#include <QFileInfo>

namespace lumoratest {

// A non-empty LUMORA_TEST_IMAGES wins over the folder compiled in. The result is empty when the
// chosen folder does not exist.
QString testImagesDir()
{
    const QByteArray env = qgetenv("LUMORA_TEST_IMAGES");
    const QString dir = env.isEmpty() ? QStringLiteral(LUMORA_TEST_IMAGES_DIR) : QString::fromLocal8Bit(env);
    QFileInfo info(dir);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// Only joins the paths: whether the file exists is not checked, and an absolute argument comes
// back unchanged.
QString dataFile(const QString &relative)
{
    return QDir(QStringLiteral(LUMORA_TEST_DATA_DIR)).filePath(relative);
}

QString fixtureFile(const QString &relative)
{
    return QDir(QStringLiteral(LUMORA_TEST_FIXTURES_DIR)).filePath(relative);
}

QString sourceFile(const QString &relative)
{
    return QDir(QStringLiteral(LUMORA_SOURCE_DIR)).filePath(relative);
}

// m_wasSet is kept apart from the value because qgetenv gives an empty array both for an unset
// variable and for one set to nothing.
ScopedEnv::ScopedEnv(const char *name)
    : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
{
}

ScopedEnv::~ScopedEnv() { set(m_wasSet ? m_value.constData() : nullptr); }

// A null value removes the variable, while "" sets it to an empty string.
void ScopedEnv::set(const char *value)
{
    if (value)
        qputenv(m_name, value);
    else
        qunsetenv(m_name);
}

// The arguments must make exiftool print JSON, as nothing here adds that option. The temporary
// folder goes away on return, after the tool has ended.
QJsonObject exiftoolJsonOfXmp(const QByteArray &packet, const QStringList &arguments)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        ADD_FAILURE() << "no temporary folder";
        return {};
    }
    const QString path = dir.filePath(QStringLiteral("packet.xmp"));
    writeBytes(path, packet);
    const ToolResult run = spawnTool(QStringLiteral("exiftool"), QStringList(arguments) << path, {}, 60000);
    if (!run.finished || run.exitCode != 0) {
        ADD_FAILURE() << "exiftool failed: " << run.err.constData();
        return {};
    }
    // exiftool prints an array with one object per file, and there is one file. Output that does
    // not parse gives an empty object.
    return QJsonDocument::fromJson(run.out).array().at(0).toObject();
}

bool haveTool(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString startVirtualDisplay(QProcess &server)
{
    // -displayfd takes the first free display and writes its number.
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted(10000))
        return {};
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    // The number may arrive in pieces, so only the newline shows that it is complete: "99\n"
    // becomes ":99". The short waits let the loop notice a server that died.
    while (!number.contains('\n') && clock.elapsed() < 30000 && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    return number.contains('\n') ? u':' + QString::fromLatin1(number.trimmed()) : QString();
}

QStringList numpyScriptLines(const QString &script, const QByteArray &input)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!haveTool(python))
        return {};
    int exitCode = 0;
    // Passing exitCode keeps runTool from reporting a non-zero exit, so a Python without numpy
    // gives an empty list and no test failure.
    runTool(python, {QStringLiteral("-c"), QStringLiteral("import numpy")}, {}, &exitCode);
    if (exitCode != 0)
        return {};
    // A reference model may take minutes on a machine loaded by a parallel test run: the limit
    // only stops a script that hangs.
    const ToolResult run = spawnTool(python, {fixtureFile(script)}, input, 300000);
    if (!run.started || !run.finished || run.exitCode != 0) {
        ADD_FAILURE() << script.toStdString() << " did not finish: " << run.err.toStdString();
        return {};
    }
    return QString::fromLatin1(run.out).split('\n', Qt::SkipEmptyParts);
}

// Without exitCode a non-zero exit is a test failure; with it the caller judges the code. The
// pointer is written only when the program exited normally, so set it beforehand.
QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input, int *exitCode)
{
    const ToolResult run = spawnTool(program, arguments, input);
    if (!run.started) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    if (!run.finished || run.exitCode < 0) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    if (exitCode)
        *exitCode = run.exitCode;
    else if (run.exitCode != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << run.err.toStdString();
    return run.out;
}

void keepPointerForProcess(const void *object)
{
    static QMutex lock;
    // The list is never deleted, so no static destructor drops the pointers at exit and a leak
    // checker still finds the objects reachable. It does not own them.
    static QList<const void *> *kept = new QList<const void *>;
    QMutexLocker guard(&lock);
    kept->append(object);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

// An unreadable file and an empty one both give an empty array.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString defaultSystemHome()
{
    // With the program in /opt/app/bin this looks for /opt/app/share/lumora; if that folder is
    // missing, the relative path is returned unresolved.
    const QString bundle = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lumora"));
    return QFileInfo(bundle).isDir() ? bundle + QStringLiteral("/supportfiles") : QStringLiteral("../../../supportfiles");
}

} // namespace lumoratest
