// A copy set run on the hot version: the clipboard's settings packet read back against the
// version's values of the set's options, the layers of each mode, the message, and the record's
// copies.

#include "VersionTestSupport.h"

#include "PresetsTestSupport.h"

#include "Commander.h"
#include "CopySetData.h"
#include "OptionList.h"
#include "ScriptedPrompter.h"
#include "SettingsAsset.h"
#include "SettingsSelectionTestSupport.h"
#include "XQString.h"

#include <QClipboard>
#include <QGuiApplication>

using settingsselectiontest::layer;
using settingsselectiontest::mainOnly;

namespace {

class CopySetRunTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        if (HasFatalFailure())
            return;
        m_version = madeVersion(QStringLiteral("a.jpg"));
        ASSERT_FALSE(m_version.isNull());
        AutoUser user;
        m_asset = m_version->settingsAsset();
        ASSERT_FALSE(m_asset.isNull());
        ASSERT_EQ(m_asset->waitBlock(user), 0);
        // The hot version's settings: its base layer, two layers above it (the second current)
        // and the heal/clone layer.
        auto settings = mainOnly({{"kelvin", 5100}, {"tint", 7}, {"exposureval", 0.5}});
        settings->addLayer(layer(5, 1, {{"fillamount", 1.0}}, "One"));
        settings->addLayer(layer(6, 2, {{"fillamount", 2.0}}, "Two"));
        settings->addLayer(layer(Settings::kCloneLayerID, 3, {{"fillamount", 3.0}}, "Heal"));
        settings->setCurrentLayer(2);
        *m_asset->settings() = *settings;
    }
    void TearDown() override
    {
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        m_asset = AssetPtr<SettingsAsset>();
        m_version = AssetPtr<VersionAsset>();
        VersionTest::TearDown();
    }

    // What a run of the set puts on the clipboard, read back; null when it put nothing there.
    std::unique_ptr<Settings> run(CopySetData &set)
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        set.trigger();
        const QString text = QGuiApplication::clipboard()->text();
        if (text == QLatin1String("before"))
            return nullptr;
        auto read = std::make_unique<Settings>(false);
        XQString packet(text);
        EXPECT_TRUE(read->readFromString(packet));
        return read;
    }

    AssetPtr<VersionAsset> m_version;
    AssetPtr<SettingsAsset> m_asset;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// The hot version's values of exactly the set's options, and the layers its mode names.
TEST_F(CopySetRunTest, ARunCopiesTheHotVersionsChosenSettings)
{
    CopySetData set;
    set.setName(QStringLiteral("Warm"));
    set.settings(mainOnly({{"kelvin", 1}, {"tint", 1}}).release());
    EXPECT_EQ(run(set), nullptr) << "no hot version";
    Commander::the()->setHotness(m_version);

    struct Case
    {
        CopySetData::CopyLayers mode;
        QStringList layers;  // above the base layer, in position order
    };
    const Case cases[] = {
            {CopySetData::CopyLayersNone, {}},
            {CopySetData::CopyLayersAll, {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Heal")}},
            {CopySetData::CopyLayersCurrent, {QStringLiteral("Two")}},
            {CopySetData::CopyLayersHealClone, {QStringLiteral("Heal")}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(int(test.mode));
        set.copyLayers(test.mode);
        const std::unique_ptr<Settings> copied = run(set);
        ASSERT_NE(copied, nullptr);
        const OptionList &options = *copied->mainLayer()->options();
        bool found = false;
        EXPECT_EQ(options.getInt(QStringLiteral("kelvin"), 0, found), 5100);
        EXPECT_TRUE(found);
        EXPECT_EQ(options.getInt(QStringLiteral("tint"), 0, found), 7);
        EXPECT_TRUE(found);
        options.getDouble(QStringLiteral("exposureval"), 0, found);
        EXPECT_FALSE(found) << "not one of the set's settings";
        QStringList layers;
        for (int position = 1; position < copied->numLayers(); ++position)
            layers << copied->layerByPos(position)->name().qstring();
        EXPECT_EQ(layers, test.layers);
        EXPECT_EQ(m_prompter.transientMessages().last(), QStringLiteral("Copy Set: Warm (1 s)"));
    }
    // Running changed nothing of the version.
    bool found = false;
    EXPECT_EQ(m_asset->settings()->mainLayer()->options()->getDouble(QStringLiteral("exposureval"), 0, found), 0.5);
    EXPECT_EQ(m_asset->settings()->numLayers(), 4);
}

// With the base layer current, "Current" takes no layer; a version without a heal/clone layer
// gives none for that mode.
TEST_F(CopySetRunTest, LayerModesWithoutTheirLayer)
{
    auto settings = mainOnly({{"kelvin", 5100}});
    settings->addLayer(layer(5, 1, {{"fillamount", 1.0}}, "One"));
    settings->setCurrentLayer(0);
    *m_asset->settings() = *settings;
    Commander::the()->setHotness(m_version);
    CopySetData set;
    set.settings(mainOnly({{"kelvin", 1}}).release());
    for (CopySetData::CopyLayers mode : {CopySetData::CopyLayersCurrent, CopySetData::CopyLayersHealClone}) {
        SCOPED_TRACE(int(mode));
        set.copyLayers(mode);
        const std::unique_ptr<Settings> copied = run(set);
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->numLayers(), 1);
    }
}

// A copy is independent and never claims the source's shortcut; a layer mode read from a file
// outside 0 to 3 changes nothing.
class CopySetRecord : public presetstest::PresetsHomeTest
{
};

TEST_F(CopySetRecord, CopiesAndLayerModes)
{
    CopySetData source;
    source.setName(QStringLiteral("Warm"));
    source.setDisplayName(QStringLiteral("Chaud"));
    source.hotkey(QKeySequence(QStringLiteral("Ctrl+4")));
    source.hotkeyID(7);
    source.copyLayers(CopySetData::CopyLayersAll);
    source.settings(new Settings(true));
    CopySetData target;
    source.copy(&target);
    EXPECT_EQ(target.hotkeyID(), -1);
    EXPECT_EQ(target.displayName(), QStringLiteral("Chaud"));
    EXPECT_EQ(target.hotkey(), source.hotkey());
    EXPECT_EQ(target.copyLayers(), CopySetData::CopyLayersAll);
    ASSERT_NE(target.settings(), source.settings());
    target.settings()->mainLayer()->options()->setInt(QStringLiteral("kelvin"), 0, 3000);
    bool found = false;
    source.settings()->mainLayer()->options()->getInt(QStringLiteral("kelvin"), 0, found);
    EXPECT_FALSE(found);
    for (int mode : {4, -1}) {
        target.copyLayers(mode);
        EXPECT_EQ(target.copyLayers(), CopySetData::CopyLayersAll);
    }
    target.copyLayers(3);
    EXPECT_EQ(target.copyLayers(), CopySetData::CopyLayersHealClone);
}
