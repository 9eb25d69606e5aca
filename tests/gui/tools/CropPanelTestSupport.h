#pragma once

// Helpers of the crop panel tests: plain JPEG versions of a size on a temporary catalog, made hot
// on the command stack, a presets file under the test's own user home, and what reached the
// version's settings: each change's crop options in the order the command stack applied them.

#include "PanelTestSupport.h"

#include "AssetRequestor.h"
#include "CropToolWidget.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace croppaneltest {

using Options = std::map<QString, QVariant>;

// The 24-megapixel frame the crop figures are worked out for.
constexpr QSize kLandscape(6000, 4000);

// The crop options a change can hold.
inline const QStringList &cropOptionNames()
{
    static const QStringList names{
            QStringLiteral("cropon"),       QStringLiteral("cropwidth"),     QStringLiteral("cropheight"),
            QStringLiteral("cropdpi"),      QStringLiteral("cropstickydpi"), QStringLiteral("cropstickyx"),
            QStringLiteral("cropstickyy"),  QStringLiteral("cropmenuitem"),  QStringLiteral("cropstyle"),
            QStringLiteral("croplocked"),   QStringLiteral("croptop"),       QStringLiteral("cropleft"),
            QStringLiteral("croppercent"),  QStringLiteral("hasSettings"),   QStringLiteral("optionchanged")};
    return names;
}

// Records the crop options of every change applied to the version's settings.
class ChangeSpy : private AssetRequestor
{
public:
    explicit ChangeSpy(const AssetPtr<SettingsAsset> &settings) : m_settings(settings)
    {
        addAsset(BaseAssetPtr(m_settings.get()), 0);
    }
    ~ChangeSpy() override { removeAsset(BaseAssetPtr(m_settings.get())); }

    QList<Options> changes;

private:
    void settingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *change,
                         bool before) override
    {
        const SettingsLayer *main = change ? change->layerByID(0) : nullptr;
        if (before || !main || !main->options())
            return;
        Options options;
        for (const QString &name : cropOptionNames())
            if (const OptionList *list = main->options(); list->contains(name, 0)) {
                bool found = false;
                if (name == QLatin1String("cropmenuitem"))
                    options[name] = list->getString(name, 0, found).qstring();
                else if (name == QLatin1String("cropstyle"))
                    options[name] = list->getInt(name, 0, found);
                else if (name == QLatin1String("cropon") || name == QLatin1String("croplocked")
                         || name == QLatin1String("hasSettings") || name == QLatin1String("optionchanged"))
                    options[name] = list->getBool(name, 0, found) ? 1 : 0;
                else
                    options[name] = list->getDouble(name, 0, found);
            }
        changes << options;
    }

    AssetPtr<SettingsAsset> m_settings;
};

// Compares what a change held with what was expected: numbers within a thousandth (single
// precision on the way), texts exactly, and no option more or less.
inline void expectOptions(const Options &held, const Options &expected)
{
    QStringList heldNames, expectedNames;
    for (const auto &entry : held)
        heldNames << entry.first;
    for (const auto &entry : expected)
        expectedNames << entry.first;
    EXPECT_EQ(heldNames.join(u' ').toStdString(), expectedNames.join(u' ').toStdString());
    for (const auto &[name, value] : expected) {
        const auto found = held.find(name);
        if (found == held.end())
            continue;
        if (value.typeId() == QMetaType::QString) {
            EXPECT_EQ(found->second.toString(), value.toString()) << name.toStdString();
        } else {
            const double want = value.toDouble(), got = found->second.toDouble();
            EXPECT_NEAR(got, want, std::max(1e-3, std::fabs(want) * 1e-6)) << name.toStdString();
        }
    }
}

class CropPanelTest : public paneltest::PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_savedHome = globals->getUserHome();
        globals->setFolders(MString(pathOf(QStringLiteral("home"))), globals->getSystemHome());
        ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("home/locale/en"))));
        Commander::the()->clear();
    }
    void TearDown() override
    {
        m_spy.reset();
        m_panel.reset();
        if (globals && !m_savedHome.isEmpty())
            globals->setFolders(m_savedHome, globals->getSystemHome());
        PanelTest::TearDown();
    }

    QString presetsPath() const { return pathOf(QStringLiteral("home/locale/en/cropsize.txt")); }
    void writePresets(const QByteArray &lines)
    {
        QFile file(presetsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(lines), lines.size());
    }

    // A flat grey JPEG of the size; its main layer first gets the options.
    AssetPtr<VersionAsset> image(QSize size, const std::function<void(OptionList &)> &options = {})
    {
        QImage picture(size, QImage::Format_Grayscale8);
        picture.fill(128);
        const QString name = QStringLiteral("crop%1.jpg").arg(++m_images);
        EXPECT_TRUE(picture.save(pathOf(name), "JPG", 50));
        const AssetPtr<VersionAsset> version = versionOf(name);
        EXPECT_FALSE(version.isNull());
        if (!version.isNull() && options)
            librarytest::changeMainOptions(version, options);
        return version;
    }

    // The panel over the version made hot, with a spy on what reaches its settings.
    CropToolWidget &panelOn(const AssetPtr<VersionAsset> &version)
    {
        makeHot(version);
        m_panel = std::make_unique<CropToolWidget>();
        m_spy = std::make_unique<ChangeSpy>(version->settingsAsset());
        settleAll();
        return *m_panel;
    }

    // Lets every command's notices arrive.
    static void settleAll()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QStringList captions() const
    {
        QStringList texts;
        for (int i = 0; i < Commander::the()->count(); ++i)
            texts << Commander::the()->text(i);
        return texts;
    }
    const QList<Options> &changes() const { return m_spy->changes; }

    const OptionList &mainOptions(const AssetPtr<VersionAsset> &version) const
    {
        return *settingsOf(version)->layerByID(0)->options();
    }

    std::unique_ptr<CropToolWidget> m_panel;
    std::unique_ptr<ChangeSpy> m_spy;

private:
    MString m_savedHome;
    int m_images = 0;
};

// The main options of a crop in aspect mode.
inline std::function<void(OptionList &)> aspectCrop(QSizeF aspect, double dpi, bool on = true)
{
    return [=](OptionList &o) {
        o.setBool(QStringLiteral("cropon"), 0, on);
        o.setInt(QStringLiteral("cropstyle"), 0, 0);
        o.setBool(QStringLiteral("croplocked"), 0, true);
        o.setDouble(QStringLiteral("cropwidth"), 0, aspect.width());
        o.setDouble(QStringLiteral("cropheight"), 0, aspect.height());
        o.setDouble(QStringLiteral("cropdpi"), 0, dpi);
    };
}

// The main options of a crop in pixel mode.
inline std::function<void(OptionList &)> pixelCrop(QSizeF size, bool locked, bool on = true)
{
    return [=](OptionList &o) {
        o.setBool(QStringLiteral("cropon"), 0, on);
        o.setInt(QStringLiteral("cropstyle"), 0, 1);
        o.setBool(QStringLiteral("croplocked"), 0, locked);
        o.setDouble(QStringLiteral("cropwidth"), 0, size.width());
        o.setDouble(QStringLiteral("cropheight"), 0, size.height());
        o.setDouble(QStringLiteral("cropdpi"), 0, 1);
    };
}

} // namespace croppaneltest
