#pragma once

// Helpers of the settings command tests: versions of the corpus JPEG on a test catalogue, exposure
// changes, the settings rows as sqlite3 dumps them and the whole settings of a version.

#include "SettingsTestSupport.h"
#include "UndoDataTestSupport.h"

#include "MUndoStack.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsHistoryRecord.h"
#include "VersionAllocator.h"

namespace settingscommandtest {

class SettingsCommandTest : public undotest::UndoDataTest
{
public:
    void SetUp() override
    {
        UndoDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        version = versionOf(QStringLiteral("one.jpg"), librarytest::corpusJpeg());
        ASSERT_FALSE(version.isNull());
    }

    // A change of the main layer's exposure; owned by the caller.
    static Settings *exposureChange(double value, const char *option = "exposureval")
    {
        auto *change = new Settings(false);
        SettingsLayer *layer = settingstest::deltaLayer(0, -1);
        layer->setOptions(new OptionList(true));
        layer->options()->setDouble(QString::fromLatin1(option), 0, value);
        change->addLayer(layer);
        return change;
    }
    AssetPtr<SettingsAsset> settingsOf(const AssetPtr<VersionAsset> &of)
    {
        const AssetPtr<SettingsAsset> settings = of->settingsAsset();
        AutoUser user;
        EXPECT_EQ(settings->waitBlock(user), 0);
        return settings;
    }
    double exposure(const AssetPtr<VersionAsset> &of, const char *option = "exposureval")
    {
        bool found = false;
        Settings *current = settingsOf(of)->settings();
        return current->mainLayer() ? current->mainLayer()->options()->getDouble(QString::fromLatin1(option), 0, found)
                                    : -1;
    }
    // The whole settings of the version, as text.
    std::string whole(const AssetPtr<VersionAsset> &of) { return settingstest::describe(*settingsOf(of)->settings()); }
    // The stored settings (the NewSettings rows) once every pending settings write went out. The
    // history rows and the settings row's date are left to the tests that look at them.
    QString settingsRows(const QList<DbID> &versions)
    {
        VersionAllocator::instance()->writeSettings(false, versions);
        return lumoratest::cli(m_catalog.file("settings"),
                               QStringLiteral("SELECT * FROM NewSettings ORDER BY settingsID, name, layer; "
                                              "SELECT * FROM NewSettingsMulti ORDER BY rowid;"));
    }

    AssetPtr<VersionAsset> version;
    MUndoStack stack;
};

} // namespace settingscommandtest
