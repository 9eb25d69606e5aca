// The preferences file: read and written as the INI text Qt's IniFormat reads and writes (Qt's
// IniFormat, in a process of its own, is the oracle), and a write that fails on a full disk keeps
// the old file byte for byte and is told.

#include "SettingsFile.h"

#include "ChildProcess.h"
#include "FullDisk.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <memory>

namespace {

// A preferences file as Qt writes one: the general group, groups with nested keys, escaped keys
// and texts, a byte array with bytes that are no text, a rectangle, a list and a date.
const QByteArray kPreferences = "[General]\n"
                                "CleanExit=true\n"
                                "\n"
                                "[%General]\n"
                                "literal=a group named General\n"
                                "\n"
                                "[Browser]\n"
                                "dir=/home/anna/Pictures/2026 \\xe9t\\xe9\n"
                                "geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0)\n"
                                "list=one, \"two, three\", @@four\n"
                                "rect=@Rect(10 20 300 400)\n"
                                "\n"
                                "[Preferences]\n"
                                "General\\CatalogFolder=/home/anna/Pictures/Lumora Pro Catalog\n"
                                "General\\UserFolder=/home/anna/.local/share/Lumora Pro\n"
                                "Output\\when=@Variant(\\0\\0\\0\\x10\\0%\\x86\\x9d\\x3\\xd3\\xf5\\x80\\x1)\n"
                                "key%20with%20spaces=\"  padded  \"\n";

QString writeFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    return QString();
}

// Runs a child role and answers its output; empty with a failure recorded when it failed.
QString runChild(const char *role, const QStringList &arguments)
{
    QProcess child;
    lumoratest::startChild(child, role, arguments);
    EXPECT_TRUE(child.waitForFinished(60000)) << role;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << role;
    EXPECT_EQ(child.exitCode(), 0) << role << child.readAllStandardError().toStdString();
    return QString::fromUtf8(child.readAllStandardOutput());
}

// Every key with its value as QDebug shows a QVariant (its type and contents), a line each.
QString dump(const QSettings &settings)
{
    QString text;
    QStringList keys = settings.allKeys();
    keys.sort();
    for (const QString &key : keys) {
        QString value;
        QDebug(&value) << settings.value(key);
        text += key + u'\t' + value.trimmed() + u'\n';
    }
    return text;
}

} // namespace

// Arguments: the file and "ini" (Qt's IniFormat reads it) or "conf" (the preferences format).
// Prints the dump; a fresh process, so that no settings read earlier stand in for the file.
LUMORA_TEST_CHILD(preferencesReader)
{
    std::unique_ptr<QSettings> settings = arguments.value(1) == QLatin1String("ini")
                                              ? std::make_unique<QSettings>(arguments.value(0), QSettings::IniFormat)
                                              : settingsfile::openFile(arguments.value(0));
    const QString text = dump(*settings);
    std::fputs(text.toUtf8().constData(), stdout);
    return settings->status() == QSettings::NoError ? 0 : 3;
}

// Arguments: the file. Changes a folder, adds a byte array and a list, and removes the rectangle,
// in the preferences format, then syncs.
LUMORA_TEST_CHILD(preferencesChanger)
{
    std::unique_ptr<QSettings> settings = settingsfile::openFile(arguments.value(0));
    settings->setValue(QStringLiteral("Preferences/General/CatalogFolder"), QStringLiteral("/media/disk/Catalogs ü"));
    settings->setValue(QStringLiteral("Browser/state"), QByteArray("\x00\xff\x10=", 4));
    settings->setValue(QStringLiteral("Recent/files"), QStringList{QStringLiteral("a,b"), QStringLiteral("c")});
    settings->remove(QStringLiteral("Browser/rect"));
    return settingsfile::syncChecked(*settings) ? 0 : 3;
}

// The program's preferences stay in the file Qt's native format used on this system, so an
// existing file is read at the first start with the checked format.
TEST(SettingsFile, TheProgramsPreferencesStayInTheNativeFile)
{
    const QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumora"), QStringLiteral("Lumora Pro"));
    EXPECT_EQ(settingsfile::open(QStringLiteral("Lumora"), QStringLiteral("Lumora Pro"))->fileName(), native.fileName());
    EXPECT_TRUE(native.fileName().endsWith(QStringLiteral("/Lumora/Lumora Pro.conf"))) << native.fileName().toStdString();
}

// A file Qt wrote reads as Qt's IniFormat reads it, every value of every kind; written again
// after changes, Qt's IniFormat reads the changes and every entry left alone as before.
TEST(SettingsFile, ReadsAndWritesTheTextQtsIniFormatDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lumora Pro.conf"));
    ASSERT_EQ(writeFixture(path, kPreferences), QString());

    const QString byQt = runChild("preferencesReader", {path, QStringLiteral("ini")});
    EXPECT_EQ(runChild("preferencesReader", {path, QStringLiteral("conf")}), byQt);
    // What the file says, as Qt's own reading gives it.
    for (const char *line : {"Preferences/General/UserFolder\tQVariant(QString, \"/home/anna/.local/share/Lumora Pro\")",
                             "General/literal\tQVariant(QString, \"a group named General\")",
                             "Browser/geometry\tQVariant(QByteArray, \"\\x01\\xD9\\xD0\\xCB\\x00\\x03\\x00\\x00\")",
                             "Browser/rect\tQVariant(QRect, QRect(10,20 300x400))",
                             "Browser/list\tQVariant(QStringList, QList(\"one\", \"two, three\", \"@four\"))",
                             "Preferences/key with spaces\tQVariant(QString, \"  padded  \")"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(byQt.contains(QString::fromUtf8(line) + u'\n')) << byQt.toStdString();
    }
    EXPECT_TRUE(byQt.contains(QStringLiteral("Browser/dir\tQVariant(QString, \"/home/anna/Pictures/2026 été\")"))) << byQt.toStdString();
    EXPECT_TRUE(byQt.contains(QStringLiteral("Preferences/Output/when\tQVariant(QDateTime,"))) << byQt.toStdString();

    runChild("preferencesChanger", {path});
    const QString after = runChild("preferencesReader", {path, QStringLiteral("ini")});
    QStringList expected = byQt.split(u'\n', Qt::SkipEmptyParts);
    expected.removeIf([](const QString &line) {
        return line.startsWith(QLatin1String("Browser/rect\t")) || line.startsWith(QLatin1String("Preferences/General/CatalogFolder\t"));
    });
    expected << QStringLiteral("Preferences/General/CatalogFolder\tQVariant(QString, \"/media/disk/Catalogs ü\")")
             << QStringLiteral("Browser/state\tQVariant(QByteArray, \"\\x00\\xFF\\x10=\")")
             << QStringLiteral("Recent/files\tQVariant(QStringList, QList(\"a,b\", \"c\"))");
    expected.sort();
    EXPECT_EQ(after.split(u'\n', Qt::SkipEmptyParts), expected);
    EXPECT_EQ(runChild("preferencesReader", {path, QStringLiteral("conf")}), after);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Lumora Pro.conf")})
        << "nothing left beside the file";
}

// On a full disk Qt's own save emptied the preferences (5,679 bytes to 0) and the program said
// nothing; the next start had lost the chosen folders. Now the file keeps its bytes, the user is
// told which file could not be saved (by the caller that synced, or from the event loop after a
// change), the next start reads the folders chosen before, and with room again the change is
// saved. Without room even for Qt's lock file beside the preferences Qt refuses first; with room
// for the lock only, the write itself fails.
TEST(SettingsFile, AFullDiskKeepsTheFileByteForByteAndIsTold)
{
    lumoratest::FullDisk disk;
    LUMORA_REQUIRE_FULL_DISK(disk);
    struct Case
    {
        const char *what;
        bool roomForTheLock;
        bool fromTheEventLoop;
    };
    const Case cases[] = {
        {"no room, synced by the caller", false, false},
        {"room for the lock only, synced by the caller", true, false},
        {"no room, synced after a change", false, true},
        {"room for the lock only, synced after a change", true, true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own each round: Qt keeps what it read of a file for the process.
        const QString path = disk.filePath(QStringLiteral("Lumora Pro %1.conf").arg(++round));
        ASSERT_EQ(writeFixture(path, kPreferences), QString());
        const QByteArray before = lumoratest::sha256Of(path);
        const QStringList entries = disk.entries();
        lumoratest::ScriptedPrompter prompter;
        {
            std::unique_ptr<QSettings> settings = settingsfile::openFile(path);
            ASSERT_EQ(settings->value(QStringLiteral("Preferences/General/UserFolder")).toString(),
                      QStringLiteral("/home/anna/.local/share/Lumora Pro"));
            disk.fill();
            if (c.roomForTheLock) {
                QFile filler(disk.filePath(QStringLiteral(".filler")));
                ASSERT_TRUE(filler.resize(filler.size() - 4096));
            }
            settings->setValue(QStringLiteral("Preferences/General/UserFolder"), QStringLiteral("/elsewhere"));
            QString told;
            if (c.fromTheEventLoop) {
                QElapsedTimer clock;
                clock.start();
                while (prompter.warnings().isEmpty() && clock.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                ASSERT_EQ(prompter.warnings().size(), 1);
                told = prompter.warnings().first();
            } else {
                QString reason;
                EXPECT_FALSE(settingsfile::syncChecked(*settings, &reason));
                EXPECT_FALSE(reason.isEmpty());
                told = QStringLiteral("Preferences Not Saved: ") + settingsfile::failureText(path, reason);
                QCoreApplication::processEvents();
                EXPECT_EQ(prompter.warnings(), QStringList()) << "told by the caller only";
            }
            EXPECT_TRUE(told.startsWith(QStringLiteral("Preferences Not Saved: The preferences could not be saved to ") + path))
                << told.toStdString();
            EXPECT_EQ(lumoratest::sha256Of(path), before);
            EXPECT_EQ(disk.entries(), entries) << "a temporary or lock file was left";
            // The next start, while the disk is still full, reads the folders chosen before.
            EXPECT_TRUE(runChild("preferencesReader", {path, QStringLiteral("conf")})
                            .contains(QStringLiteral("Preferences/General/UserFolder\tQVariant(QString, \"/home/anna/.local/share/Lumora Pro\")")));

            // With room again the change goes in.
            disk.empty();
            EXPECT_TRUE(settingsfile::syncChecked(*settings));
        }
        EXPECT_TRUE(runChild("preferencesReader", {path, QStringLiteral("ini")})
                        .contains(QStringLiteral("Preferences/General/UserFolder\tQVariant(QString, \"/elsewhere\")")));
        QFile::remove(path);
    }
}
