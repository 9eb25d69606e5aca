#pragma once

// Test helpers of the preferences pages' models: a globals object of the test's own over a
// temporary user home, with the program's renamer and rename formats in it.

#include "GlobalsTestSupport.h"
#include "Rename.h"
#include "RenameFormats.h"
#include "RenameSession.h"
#include "ShortcutSettingsModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace preferencestest {

// Registers three actions owned by the owner, in this order (rows 0, 1, 2; a hot-key file lists
// them by name): "Slideshow..." on V, "Exit" on Ctrl+Q, "Crop" on C.
inline void addThreeActions(ShortcutSettingsModel &model, QObject &owner)
{
    for (const auto &[name, key] : {std::pair{"Slideshow...", "V"}, {"Exit", "Ctrl+Q"}, {"Crop", "C"}}) {
        auto *action = new QAction(QString::fromLatin1(name), &owner);
        action->setShortcut(QKeySequence(QString::fromLatin1(key)));
        model.addAction(action, QString::fromLatin1(name), QString());
    }
}

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_globals = std::make_unique<lumoratest::ScopedGlobals>(m_home.filePath(QStringLiteral("settings.ini")));
        (*m_globals)->setFolders(MString(m_home.path()), MString(m_home.path()));
        (*m_globals)->setLanguage(0, true);
        ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("locale/en"))));
    }
    void TearDown() override { m_globals.reset(); }

    // The program's renamer and formats, made as the start-up makes them, over the files as they
    // are now.
    void startRenamer()
    {
        Rename::createForGlobals(**m_globals);
        RenameFormats::createForGlobals(**m_globals);
    }
    Rename &renamer() const { return *(*m_globals)->getRenamer(); }
    RenameFormats &formats() const { return *(*m_globals)->getRenameFormats(); }

    QString sequencesFile() const { return m_home.filePath(QStringLiteral("sequences.txt")); }
    QString formatsFile() const { return m_home.filePath(QStringLiteral("locale/en/rename.txt")); }

    QHash<QString, qint64> counters() const
    {
        RenameSession session(renamer(), true);
        return renamer().hash();
    }

    QTemporaryDir m_home;
    std::unique_ptr<lumoratest::ScopedGlobals> m_globals;
};

} // namespace preferencestest
