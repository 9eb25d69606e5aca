// The Hardware Acceleration page over a fake OpenCL layer (platforms in any order, an OpenCL 1.0
// platform, devices of one name, a platform without devices) and on the machine's PoCL, beside
// clinfo and an OpenCL manager in another process.

#include "PreferencePagesTestSupport.h"
#include "PreferencesTestSupport.h"

#include "CLSettingsWidget.h"
#include "CLTestSupport.h"
#include "ChildProcess.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <iostream>

namespace {

// Each test picks the OpenCL layer with useLayer() and writes its keys before it makes a page,
// since the page takes both in while it is built and loaded. The settings are the ini file in the
// test's temporary home.
class CLPageTest : public preferencestest::PreferencesTest
{
protected:
    void TearDown() override
    {
        // The options outlive a test and hold a plain pointer to a FakeCL that is local to the
        // test body. Resetting them keeps the next test from reaching a layer that no longer
        // exists.
        CLManager::setOptions({});
        PreferencesTest::TearDown();
    }
    // The layer is not owned, so it has to outlive the page that uses it. Null selects the
    // machine's own OpenCL, as the PoCL test does.
    void useLayer(CLApi *api, bool allowCpu)
    {
        CLManager::Options options;
        options.api = api;
        options.allowCpu = allowCpu;
        CLManager::setOptions(options);
    }
    QSettings &settings() { return *(*m_globals)->appSettings(); }
    QStringList platforms(const CLSettingsWidget &page) const
    {
        QStringList names;
        for (int i = 0; i < page.platformCombo()->count(); ++i)
            names << page.platformCombo()->itemText(i);
        return names;
    }
};

// The platforms are out of alphabetical order and "Card A" appears twice, so sorting and merging
// both show in the results. A device given without a type counts as a GPU.
cltest::FakeCL fakeLayer()
{
    return cltest::FakeCL({
            {"Zeta Graphics", "OpenCL 1.2 Zeta", {{"Card B"}, {"Card A"}, {"Card A"}, {"Zeta CPU", CL_DEVICE_TYPE_CPU}}},
            {"Legacy Inc", "OpenCL 1.0 Legacy", {{"Old Card"}}},
            {"Alpha Compute", "OpenCL 2.0 Alpha", {}},
    });
}

// Of the three platforms, Legacy drops out for its version 1.0 and the other two are sorted, which
// puts Alpha at index 0 and Zeta at index 1. Zeta's four devices become two buttons: the CPU is
// left out and the two "Card A" share one.
TEST_F(CLPageTest, PlatformsAreSortedAboveOpenCL10AndDevicesOfOneNameAreOneButton)
{
    cltest::FakeCL layer = fakeLayer();
    useLayer(&layer, false);
    settings().setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), true);
    settings().setValue(QStringLiteral("/Preferences/OpenCL/PreferredPlatform"), QStringLiteral("Zeta Graphics"));
    settings().setValue(QStringLiteral("/Preferences/OpenCL/DeviceEnabled"), QStringLiteral("Gone Card"));
    CLSettingsWidget page(nullptr);
    page.loadSettings();
    EXPECT_EQ(platforms(page), (QStringList{QStringLiteral("Alpha Compute"), QStringLiteral("Zeta Graphics")}));
    EXPECT_EQ(page.platformCombo()->currentText(), QStringLiteral("Zeta Graphics"));
    // GPUs only, by name; a stored device that is gone checks the first.
    EXPECT_EQ(page.deviceNames(), (QStringList{QStringLiteral("Card A"), QStringLiteral("Card B")}));
    EXPECT_EQ(page.checkedDevice(), QStringLiteral("Card A"));
    EXPECT_TRUE(page.enableCheck()->isEnabled());
    EXPECT_TRUE(page.enableCheck()->isChecked());

    // A platform without devices: OpenCL cannot be used, and applying stores it off.
    page.platformCombo()->setCurrentIndex(0);
    EXPECT_TRUE(page.deviceNames().isEmpty());
    EXPECT_FALSE(page.enableCheck()->isEnabled());
    EXPECT_FALSE(page.enableCheck()->isChecked());
    // The platform list stays usable, otherwise the user could not get back to a platform that has
    // devices.
    EXPECT_TRUE(page.platformCombo()->isEnabled());
    page.saveSettings();
    // The switch was stored as true above, so false here shows that saving overwrote it.
    EXPECT_FALSE(settings().value(QStringLiteral("/Preferences/OpenCL/Enabled")).toBool());
    EXPECT_EQ(settings().value(QStringLiteral("/Preferences/OpenCL/PreferredPlatform")).toString(),
              QStringLiteral("Alpha Compute"));
    EXPECT_EQ(settings().value(QStringLiteral("/Preferences/OpenCL/DeviceEnabled")).toString(), QString());
}

TEST_F(CLPageTest, CpuDevicesCountWhenTheManagerAllowsThem)
{
    cltest::FakeCL layer = fakeLayer();
    useLayer(&layer, true);
    // The stored device belongs to the second platform, while the page opens on the first. The
    // choice has to survive that empty device list and be checked once its platform is selected.
    settings().setValue(QStringLiteral("/Preferences/OpenCL/DeviceEnabled"), QStringLiteral("Zeta CPU"));
    CLSettingsWidget page(nullptr);
    page.loadSettings();
    // No stored platform: the first by name, which has none.
    EXPECT_EQ(page.platformCombo()->currentText(), QStringLiteral("Alpha Compute"));
    page.platformCombo()->setCurrentIndex(1);
    EXPECT_EQ(page.deviceNames(), (QStringList{QStringLiteral("Card A"), QStringLiteral("Card B"), QStringLiteral("Zeta CPU")}));
    EXPECT_EQ(page.checkedDevice(), QStringLiteral("Zeta CPU"));
}

// Unlike a platform without devices, which unchecks the switch and stores it off, having no usable
// platform only disables the controls. The check mark stays and saving keeps the stored true.
TEST_F(CLPageTest, NoPlatformKeepsTheControlsOffAndTheStoredSwitch)
{
    // The one platform is OpenCL 1.0, so it is filtered out and the page is left with an empty
    // list.
    cltest::FakeCL layer({{"Legacy Inc", "OpenCL 1.0 Legacy", {{"Old Card"}}}});
    useLayer(&layer, false);
    settings().setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), true);
    CLSettingsWidget page(nullptr);
    page.loadSettings();
    EXPECT_TRUE(platforms(page).isEmpty());
    EXPECT_FALSE(page.enableCheck()->isEnabled());
    EXPECT_FALSE(page.platformCombo()->isEnabled());
    EXPECT_TRUE(page.enableCheck()->isChecked());
    EXPECT_TRUE(page.enableCheck()->toolTip().startsWith(QStringLiteral("OpenCL is disabled because no supported GPUs")));
    page.saveSettings();
    EXPECT_TRUE(settings().value(QStringLiteral("/Preferences/OpenCL/Enabled")).toBool());
    EXPECT_EQ(settings().value(QStringLiteral("/Preferences/OpenCL/PreferredPlatform")).toString(), QString());
}

TEST_F(CLPageTest, TheUtilizationLevelNamesItself)
{
    cltest::FakeCL layer = fakeLayer();
    useLayer(&layer, false);
    CLSettingsWidget page(nullptr);
    page.loadSettings();
    // Nothing is stored for the level, so 2 is the default.
    EXPECT_EQ(page.utilizationSlider()->value(), 2);
    EXPECT_EQ(page.utilizationLabel()->text(), QStringLiteral("Standard - for average systems"));
    // Level 2 is covered by the default above. Level 3 comes last, so the slider is left on a
    // value other than the default and the stored 3 must come from the save.
    const std::pair<int, const char *> levels[] = {
            {0, "Minimum - for fast CPUs with low-end GPUs"},
            {1, "Low - for systems with lower processing capabilities"},
            {3, "High - for high-performance systems"},
    };
    for (const auto &[level, text] : levels) {
        page.utilizationSlider()->setValue(level);
        EXPECT_EQ(page.utilizationLabel()->text(), QString::fromLatin1(text));
    }
    page.saveSettings();
    EXPECT_EQ(settings().value(QStringLiteral("/Preferences/OpenCL/CLUtilization")).toInt(), 3);
}

// clinfo's raw values of a property, in its order.
QStringList clinfoValues(const QByteArray &output, const char *property)
{
    QStringList values;
    for (const QByteArray &line : output.split('\n')) {
        // The property may stand anywhere in the line, as clinfo puts a platform and device tag
        // before it; the value is what follows the name, without the padding.
        const qsizetype at = line.indexOf(property);
        if (at >= 0)
            values << QString::fromUtf8(line.mid(at + qsizetype(qstrlen(property)))).trimmed();
    }
    return values;
}

// The device an OpenCL manager opens over the settings file, with CPU devices allowed.
LUMORA_TEST_CHILD(openChosenDevice)
{
    QSettings settings(arguments.value(0), QSettings::IniFormat);
    CLManager::Options options;
    // This has to match what the parent allows for its page, or a CPU device chosen there could
    // not be opened here.
    options.allowCpu = true;
    options.settings = &settings;
    CLManager manager(options);
    // Exit code 1 tells the parent that the stored choice gave no usable queue; otherwise the
    // device name is the output it compares.
    if (!manager.useOpenCL_p() || manager.queueCount() == 0)
        return 1;
    std::cout << manager.queue(0)->name().toStdString() << std::endl;
    return 0;
}

TEST_F(CLPageTest, OnPoCLThePageShowsWhatClinfoSeesAndTheManagerOpensTheChoice)
{
    if (QStandardPaths::findExecutable(QStringLiteral("clinfo")).isEmpty())
        GTEST_SKIP() << "clinfo is not installed";
    QProcess clinfo;
    clinfo.start(QStringLiteral("clinfo"), {QStringLiteral("--raw")});
    ASSERT_TRUE(clinfo.waitForFinished(60000));
    const QByteArray raw = clinfo.readAllStandardOutput();
    const QStringList vendors = clinfoValues(raw, "CL_PLATFORM_VENDOR");
    const QStringList devices = clinfoValues(raw, "CL_DEVICE_NAME");
    if (vendors.isEmpty() || devices.isEmpty())
        GTEST_SKIP() << "no OpenCL platform with a device";

    // PoCL offers the processor as its device, so without CPU devices the page could have nothing
    // to choose.
    useLayer(nullptr, true);
    CLSettingsWidget page(nullptr);
    page.loadSettings();
    // The list shows platform vendors, hence the comparison with CL_PLATFORM_VENDOR.
    EXPECT_EQ(page.platformCombo()->currentText(), vendors.first());
    ASSERT_FALSE(page.deviceNames().isEmpty());
    EXPECT_TRUE(devices.contains(page.checkedDevice())) << page.checkedDevice().toStdString();
    page.enableCheck()->setChecked(true);
    page.saveSettings();
    // QSettings may delay its writes, and the child reads the file itself, so the keys must be on
    // disk before it starts.
    settings().sync();

    // A separate process knows the choice only from the settings file, so a match proves that what
    // the page stored is enough to open the device.
    QProcess child;
    lumoratest::startChild(child, "openChosenDevice", {settings().fileName()});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), page.checkedDevice());
}

TEST_F(CLPageTest, TabVisitsTheInputsInOrder)
{
    cltest::FakeCL layer = fakeLayer();
    useLayer(&layer, false);
    // Zeta has devices, so the switch is enabled and there are device buttons to visit. With the
    // default, Alpha, Tab would skip both.
    settings().setValue(QStringLiteral("/Preferences/OpenCL/PreferredPlatform"), QStringLiteral("Zeta Graphics"));
    // The empty name stands for the device buttons, which have no object name; the two cards take
    // a single Tab stop between the platform list and the slider.
    preferencestest::expectTabChainAndScreenshot(PreferencesDialog::eHardwareAccelerationPane,
                                                 {"m_enableCheck", "m_platformCombo", "", "m_CLUtilizationSlider"},
                                                 QStringLiteral("PreferencesHardwareAcceleration"));
}

} // namespace
