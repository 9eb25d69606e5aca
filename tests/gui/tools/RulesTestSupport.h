#pragma once

// Helpers of the dependency rule, button, lens and noise profile tests: a version read by a
// reader double with scripted white-balance presets and a lens guess, the lens database
// fixture, settings with a main layer and a current side layer, and the change list's values
// as text.

#include "BindingTestSupport.h"
#include "ToolsTestSupport.h"

#include "CameraReaderAsset.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LensDB.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsReceiver.h"
#include "TestSupport.h"
#include "VersionAsset.h"

#include <QList>
#include <QPair>
#include <QString>

namespace rulestest {

// A JPEG read as a raw file whose preset W has the multipliers (2 + W, 1, 1), turned by its
// white point calculation into 1000 × red kelvin and tint 10 × W; a preset named failing has
// a red multiplier of 0, which gives no white point. Its as-shot temperature and tint are
// 5100 and 3, and the metadata's lens guess is a Canon EOS 30D at 35 mm with an 18-55 mm lens.
class RulesReader : public bindingtest::ScriptedRawReader
{
public:
    explicit RulesReader(const MString &fileName) : ScriptedRawReader(fileName, 0) {}
    void getWB(float &red, float &green, float &blue, int mode) override
    {
        red = mode == s_failing ? 0.0f : 2.0f + float(mode);
        green = 1.0f;
        blue = float(mode);
    }
    bool calcTemp(float red, float, float blue, int *temperature, int *tint) override
    {
        if (red <= 0.0f)
            return false;
        *temperature = int(red * 1000.0f + 0.5f);
        *tint = int(blue * 10.0f + 0.5f);
        return true;
    }
    void setupFromExif(ExifList *exif) override
    {
        ScriptedRawReader::setupFromExif(exif);
        m_temp = 5100;
        m_tint = 3;
        LensGuessInfo_tag guess;
        guess.make = MString("Canon");
        guess.model = MString("Canon EOS 30D");
        guess.focal = 35.0f;
        guess.minFocal = 18.0f;
        guess.maxFocal = 55.0f;
        guess.aperture = 4.0f;
        setLensGuess(guess);
    }
    static inline int s_failing = -1;
};

// Files named "*.rules".
class RulesFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new RulesReader(fileName); }
    MString extension() const override { return MString(".RULES"); }
    MString qualName() const override { return MString("RulesRaw"); }
};

using Values = QList<QPair<QString, QString>>;

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Writes the values, given as text, by the options' types (group 0).
inline void setValues(OptionList &options, const Values &values)
{
    for (const auto &[name, text] : values) {
        const int id = options.idFromName(name, 0);
        ASSERT_GE(id, 0) << name.toStdString();
        bool found = false;
        switch (options.getType(id, 0, found)) {
        case OptionTable::eInt:
            options.setInt(id, 0, text.toInt(), false);
            break;
        case OptionTable::eDouble:
            options.setDouble(id, 0, text.toDouble(), false);
            break;
        case OptionTable::eBool:
            options.setBool(id, 0, text == QLatin1String("true"), false);
            break;
        default:
            options.setString(id, 0, text, false);
            break;
        }
    }
}

// The value the list holds for the option as text; "absent" when it holds none.
inline QString held(const OptionList &options, const QString &name, int group = 0)
{
    const int id = options.idFromName(name, group);
    if (id < 0 || !options.contains(id, group))
        return QStringLiteral("absent");
    bool found = false;
    switch (options.getType(id, group, found)) {
    case OptionTable::eInt:
        return QString::number(options.getInt(id, group, found));
    case OptionTable::eDouble:
        return QString::number(options.getDouble(id, group, found));
    case OptionTable::eBool:
        return options.getBool(id, group, found) ? QStringLiteral("true") : QStringLiteral("false");
    case OptionTable::eString:
        return options.getString(id, group, found).qstring();
    default:
        return QStringLiteral("?");
    }
}

// A version of the reader double made hot, the lens database fixture in the globals and a fake
// plug-in host.
class RulesTest : public bindingtest::BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto *database = new LensDB;
        ASSERT_EQ(database->LoadLensProfiles(MString(lumoratest::dataFile(QStringLiteral("lens/folder/")))), 0);
        globals->setLensDB(database, [](LensDB *db) { delete db; });
        m_version = picture(QStringLiteral("shot.rules"));
        ASSERT_FALSE(m_version.isNull());
        makeHot(m_version);
        AutoUser user;
        m_reader = m_version->imageMaster()->cameraReaderAsset();
        ASSERT_FALSE(m_reader.isNull());
        m_reader->waitBlock(user);
        ASSERT_NE(m_reader->cameraReader(), nullptr);
        m_settings = m_version->settingsAsset();
    }
    void TearDown() override
    {
        RulesReader::s_failing = -1;
        if (globals)
            globals->setLensDB(nullptr, nullptr);
        m_reader = AssetPtr<CameraReaderAsset>();
        m_settings = AssetPtr<SettingsAsset>();
        m_version = AssetPtr<VersionAsset>();
        BindingTest::TearDown();
    }

    // The hot settings with a main layer and a current side layer (id 1) holding the values.
    void setLayers(const Values &main, const Values &side)
    {
        Settings *settings = settingsOf(m_version);
        SettingsLayer *base = settings->mainLayer();
        ASSERT_NE(base, nullptr);
        delete base->options();
        base->setOptions(new OptionList(true));
        setValues(*base->options(), main);
        SettingsLayer *layer = settings->layerByID(1);
        if (!layer) {
            QMap<int, SettingsRegion *> noRegions;
            layer = new SettingsLayer(new OptionList(true), noRegions);
            layer->setLayerID(1);
            layer->setLayerPos(1);
            settings->addLayer(layer);
        } else {
            delete layer->options();
            layer->setOptions(new OptionList(true));
        }
        setValues(*layer->options(), side);
        settings->setCurrentLayer(1);
    }

    // Runs the rules for the option over a change list holding the values.
    std::unique_ptr<OptionList> run(SettingsReceiver &receiver, const QString &option, const Values &changes,
                                    int group = 0, const QString &plugin = QString())
    {
        auto list = std::make_unique<OptionList>(true);
        setValues(*list, changes);
        QString name = option;
        receiver.doDependencies(name, group, list.get(), m_reader, m_settings, plugin);
        return list;
    }

    toolstest::FakeToolHost m_host;
    RulesFactory m_rulesFactory;
    AssetPtr<VersionAsset> m_version;
    AssetPtr<CameraReaderAsset> m_reader;
    AssetPtr<SettingsAsset> m_settings;
};

} // namespace rulestest
