/*
 * Checks the marks a run leaves in its settings file, the flags the next start draws from them,
 * and the resets asked for at the start. A start reads the old marks, sets the crash and purge
 * flags and stores CleanExit as false; an orderly end stores it as true. A start that finds false
 * therefore follows a run that never reached its end. The tests go through the program's global
 * settings object, so each puts its own in place over a temporary file, and they read that file
 * separately to see what was really stored.
 */
#include "LastRun.h"

#include "FullDisk.h"
#include "Globals.h"
#include "GlobalsTestSupport.h"
#include "ScriptedPrompter.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(LastRun, CrashSignsSetTheFlagsAndMarkTheRunAsRunning)
{
    // An invalid QVariant means that the key is not written at all, as on a first start. A crash
    // or a database error purges the cache only when the last selection was a folder: CleanExit
    // false with "FileSystem" sets both flags, while the same crash with "Library" sets only
    // crashed.
    const struct {
        const char *what;
        QVariant cleanExit;
        QVariant dbError;
        QVariant lastSelection;
        bool crashed;
        bool purged;
    } cases[] = {
        {"first start", {}, {}, {}, false, false},
        {"clean exit", true, false, QStringLiteral("FileSystem"), false, false},
        {"crash in the library", false, false, QStringLiteral("Library"), true, false},
        {"crash in a folder", false, false, QStringLiteral("FileSystem"), true, true},
        {"database error in a folder", true, true, QStringLiteral("FileSystem"), false, true},
        {"database error in the library", true, true, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.ini"));
        {
            // This object must be gone before the globals open the file, as its destructor writes
            // out what is pending.
            QSettings settings(file, QSettings::IniFormat);
            if (c.cleanExit.isValid())
                settings.setValue(QStringLiteral("CleanExit"), c.cleanExit);
            if (c.dbError.isValid())
                settings.setValue(QStringLiteral("DbError"), c.dbError);
            if (c.lastSelection.isValid())
                settings.setValue(QStringLiteral("LastSelection/active"), c.lastSelection);
        }
        lumoratest::ScopedGlobals scoped(file);
        // The old marks have to be read before the new one replaces them. In the "clean exit" row
        // CleanExit goes in as true, crashed stays false, and the file then holds false.
        EXPECT_TRUE(LastRun::readAndMarkRunning(*globals));
        EXPECT_EQ(globals->crashed(), c.crashed);
        EXPECT_EQ(globals->cachePurged(), c.purged);
        EXPECT_EQ(globals->nukeCacheDB(), c.purged);
        // On disk at once, not only in the settings object.
        EXPECT_FALSE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("CleanExit"), true).toBool());
        EXPECT_TRUE(LastRun::markCleanExit(*globals));
        // The fallback is the opposite of the expected value, here and in the check for false, so
        // a missing key cannot pass for a stored one.
        EXPECT_TRUE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("CleanExit"), false).toBool());
    }
}

// The marks of a run go through the preferences' checked save: on a full disk the end's mark fails,
// the file keeps what the start wrote byte for byte, and the user is told which file (the run
// ended with status 0 saying nothing, and the file was empty).
TEST(LastRun, AMarkThatCannotBeWrittenIsToldAndKeepsTheFile)
{
    lumoratest::FullDisk disk;
    LUMORA_REQUIRE_FULL_DISK(disk);
    const QString file = disk.filePath(QStringLiteral("Lumora Pro.conf"));
    lumoratest::ScriptedPrompter prompter;
    auto *previous = globals;
    {
        // These globals are a local object put behind the global pointer by hand, so the pointer
        // has to be set back before the scope ends.
        Globals own(settingsfile::openFile(file));
        globals = &own;
        own.appSettings()->setValue(QStringLiteral("Preferences/General/UserFolder"), QStringLiteral("/home/anna/Lumora"));
        EXPECT_TRUE(LastRun::readAndMarkRunning(own));
        // The hash is taken after the start's mark and before the disk fills, so it stands for the
        // last good state of the file.
        const QByteArray written = lumoratest::sha256Of(file);
        disk.fill();
        EXPECT_FALSE(LastRun::markCleanExit(own));
        EXPECT_EQ(lumoratest::sha256Of(file), written);
        // Stops the test here if nothing was told, since first() needs a list that is not empty.
        ASSERT_EQ(prompter.warnings().size(), 1);
        EXPECT_TRUE(prompter.warnings().first().startsWith(
            QStringLiteral("Preferences Not Saved: The preferences could not be saved to ") + file))
            << prompter.warnings().first().toStdString();
        // Space is given back before the globals are destroyed; the file is then read afresh to
        // see that the user folder is still in it.
        disk.empty();
        globals = previous;
    }
    const QSettings stored(file, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Preferences/General/UserFolder")).toString(), QStringLiteral("/home/anna/Lumora"));
}

TEST(LastRun, ResetRequestsFollowTheArgumentAndTheHeldKeys)
{
    // The argument, or Shift with Control, resets the catalogue; Shift alone resets only the
    // cache. A catalogue reset leaves the cache flag unset, so "-nuke with Shift and Alt" gives
    // true, false, true. Alt works independently of the other two, and Control alone does nothing.
    const struct {
        const char *what;
        bool nuke;
        Qt::KeyboardModifiers held;
        bool catalogReset;
        bool cacheReset;
        bool forgetsSelection;
    } cases[] = {
        {"nothing", false, Qt::NoModifier, false, false, false},
        {"-nuke", true, Qt::NoModifier, true, false, false},
        {"Shift and Control", false, Qt::ShiftModifier | Qt::ControlModifier, true, false, false},
        {"Shift", false, Qt::ShiftModifier, false, true, false},
        {"Control", false, Qt::ControlModifier, false, false, false},
        {"Alt", false, Qt::AltModifier, false, false, true},
        {"-nuke with Shift and Alt", true, Qt::ShiftModifier | Qt::AltModifier, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
        // A selection is stored first so that a kept one can be told from a forgotten one.
        // Forgetting writes "Invalid" over the value.
        globals->appSettings()->setValue(QStringLiteral("LastSelection/active"), QStringLiteral("FileSystem"));
        LastRun::applyResetRequests(*globals, c.nuke, c.held);
        EXPECT_EQ(globals->nukeDB(), c.catalogReset);
        EXPECT_EQ(globals->nukeCacheDB(), c.cacheReset);
        EXPECT_EQ(globals->appSettings()->value(QStringLiteral("LastSelection/active")).toString(),
                  c.forgetsSelection ? QStringLiteral("Invalid") : QStringLiteral("FileSystem"));
    }
}

} // namespace
