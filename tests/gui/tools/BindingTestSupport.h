#pragma once

// Helpers of the option binding tests: versions on a temporary catalog (plain JPEGs, and the same
// pictures read as raw files of data format 0 or 1 by a scripted reader), the hot version set on
// the command stack, form files written beside them, and the hot version's values.

#include "ToolsTestSupport.h"
#include "VersionTestSupport.h"

#include "CameraReaderFactory.h"
#include "FactoryTables.h"
#include "Commander.h"
#include "GenericJpegReader.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <memory>

namespace bindingtest {

// A JPEG read as a camera raw file of the data format, with a fixed as-shot balance and a noise
// profile name; its white point calculation records the multipliers it is given and answers
// 4321 K, tint 7.
class ScriptedRawReader : public GenericJpegReader
{
public:
    ScriptedRawReader(const MString &fileName, int dataFormat) : GenericJpegReader(fileName)
    {
        m_dataFormat = dataFormat;
    }
    bool isRAW() const override { return true; }
    // Noise profiles of this camera are "scripted_iso<ISO>_wb<s or i>.mzp".
    MString quietrixName() const override { return MString("scripted"); }
    void getWB(float &red, float &green, float &blue, int mode) override
    {
        if (mode == eWbAsShot) {
            red = 2.0f;
            green = 1.0f;
            blue = 1.5f;
        } else {
            red = green = blue = 1.0f;
        }
    }
    bool calcTemp(float red, float green, float blue, int *temperature, int *tint) override
    {
        s_given = {red, green, blue};
        *temperature = 4321;
        *tint = 7;
        return true;
    }
    static inline std::array<float, 3> s_given{};
};

// Files named "*.raw0" and "*.raw1": raw files of data format 0 and 1.
class ScriptedRawFactory : public CameraReaderFactoryInstance
{
public:
    explicit ScriptedRawFactory(int dataFormat) : m_format(dataFormat) {}
    CameraReader *factory(const MString &fileName) override { return new ScriptedRawReader(fileName, m_format); }
    MString extension() const override { return MString(m_format == 0 ? ".RAW0" : ".RAW1"); }
    MString qualName() const override { return MString(m_format == 0 ? "ScriptedRaw0" : "ScriptedRaw1"); }

private:
    int m_format;
};

// The factory options and one that only plug-ins bring, a zoom level.
inline void registerPluginOptions()
{
    OptionList::madd(9002, 0, QStringLiteral("zoomlevel"), QStringLiteral("Zoom Level"), QString(),
                     QStringLiteral("Zoom level"), 0, 0, 0, 0x4, QString());
}

inline FactoryTables &pluginTables()
{
    static FactoryTables *const tables = lumoratest::keepForProcess(new FactoryTables(false, registerPluginOptions));
    return *tables;
}

class BindingTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        librarytest::VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Kept for the process, so that versions cached past a test keep a live table.
        m_savedTables = {OptionList::s_table, OptionList::s_ZeroTable};
        FactoryTables &tables = pluginTables();
        OptionList::s_table = tables.defaults();
        OptionList::s_ZeroTable = tables.zero();
    }
    void TearDown() override
    {
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        // The command stack announces the change once more a while after it (100 ms to 2 s);
        // that announcement would reach the next test's read-outs and panels, which follow the
        // command stack, and unbind what that test bound while it waits. Dropped here: every
        // test of a program run in one process (by hand, or shuffled) starts without it.
        Commander::the()->resetHotTiming();
        Commander::the()->clear();
        librarytest::VersionTest::TearDown();
        if (m_savedTables.first) {
            OptionList::s_table = m_savedTables.first;
            OptionList::s_ZeroTable = m_savedTables.second;
        }
    }

    // A version of a small picture under the name; "*.raw0" and "*.raw1" read as raw files.
    AssetPtr<VersionAsset> picture(const QString &name)
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(pathOf(name), "JPG"));
        const AssetPtr<VersionAsset> version = versionOf(name);
        if (!version.isNull()) {
            EXPECT_EQ(waitFor(BaseAssetPtr(version->settingsAsset().get())), 0);
        }
        return version;
    }
    // Makes the version hot, as selecting it does, and lets every notice arrive.
    static void makeHot(const AssetPtr<VersionAsset> &version)
    {
        Commander::the()->setHotness(version);
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<SettingsForm> form(const QByteArray &xml, const QString &name = QStringLiteral("Form.ui"))
    {
        const QString file = pathOf(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_EQ(out.write(xml), xml.size());
        out.close();
        return std::make_unique<SettingsForm>(file, nullptr);
    }

    static Settings *settingsOf(const AssetPtr<VersionAsset> &version)
    {
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        AutoUser user;
        settings->waitBlock(user);
        return settings->settings();
    }
    // The main layer's options of the version.
    static OptionList *mainOptions(const AssetPtr<VersionAsset> &version)
    {
        const SettingsLayer *main = settingsOf(version)->mainLayer();
        return main ? main->options() : nullptr;
    }

    QPair<OptionTable *, OptionTable *> m_savedTables{nullptr, nullptr};
    ScriptedRawFactory m_raw0{0};
    ScriptedRawFactory m_raw1{1};
};

} // namespace bindingtest
