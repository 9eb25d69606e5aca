#pragma once

// Test helpers of the renamer: a renamer over a temporary user home, the option and metadata
// tables and the globals' modulator as start-up makes them, the locale pinned to American English,
// and the inputs of the engine's examples.

#include "BatchItem.h"
#include "ExifList.h"
#include "FactoryTables.h"
#include "GlobalsTestSupport.h"
#include "MModulator.h"
#include "MetadataTestSupport.h"
#include "OptionList.h"
#include "Rename.h"
#include "RenameSession.h"
#include "Settings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <memory>

namespace renametest {

// The example capture date of the tokens, as the version's metadata stores it.
inline const QString kCaptureDate = QStringLiteral("2011-06-01T14:30:05.120");
inline const QString kMasterPath = QStringLiteral("/Photos/2011/Trip/IMG_0012.CR2");

// Settings whose main layer holds the string options given by id (126 is the capture date).
inline std::unique_ptr<ProcessingSettings> settingsWith(const QList<QPair<int, QString>> &strings)
{
    Settings main;
    auto *layer = new SettingsLayer;
    layer->setLayerID(0);
    layer->setLayerPos(0);
    layer->setOptions(new OptionList(true));
    for (const auto &[id, text] : strings)
        EXPECT_TRUE(layer->options()->setString(id, 0, text, false)) << id;
    main.addLayer(layer);
    return std::make_unique<ProcessingSettings>(&main);
}

// One row of a case table: a template and its expansion.
struct Case
{
    const char *pattern;
    const char *expected;
};

class RenameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built once: lists made over the tables outlive a test.
        static const bool built = [] {
            lumoratest::keepForProcess(new FactoryTables);
            lumoratest::keepForProcess(new lumoratest::ExifTables);
            if (!globals) {
                auto *home = lumoratest::keepForProcess(new QTemporaryDir);
                lumoratest::keepForProcess(new lumoratest::ScopedGlobals(home->filePath(QStringLiteral("settings.ini"))));
            }
            return true;
        }();
        ASSERT_TRUE(built);
        if (!globals->modulator())
            MModulator::createForGlobals(*globals);
        m_previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(m_home.isValid());
        m_renamer = std::make_unique<Rename>(m_home.path());
    }
    void TearDown() override { QLocale::setDefault(m_previousLocale); }

    // The inputs of the examples: IMG_0012.CR2 in /Photos/2011/Trip, no settings, no batch item.
    static RenameInputs example()
    {
        RenameInputs inputs;
        inputs.masterPath = kMasterPath;
        return inputs;
    }

    // The template expanded in a session of its own, by default one that advances no counter.
    QString expand(const QString &pattern, RenameInputs inputs = example(), bool noAdvance = true)
    {
        inputs.pattern = pattern;
        RenameSession session(*m_renamer, noAdvance);
        return m_renamer->tokenize(inputs);
    }

    // Each template of the table expanded with the inputs, in a session that advances nothing.
    void expectCases(std::initializer_list<Case> cases, const RenameInputs &inputs)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.pattern);
            EXPECT_EQ(expand(QString::fromUtf8(c.pattern), inputs), QString::fromUtf8(c.expected));
        }
    }

    void setCounter(const QString &name, qint64 value)
    {
        RenameSession session(*m_renamer, false);
        m_renamer->hash()[name] = value;
    }
    qint64 counter(const QString &name)
    {
        RenameSession session(*m_renamer, false);
        return m_renamer->hash().value(name, -1);
    }

    QTemporaryDir m_home;
    std::unique_ptr<Rename> m_renamer;
    QLocale m_previousLocale;
};

} // namespace renametest

