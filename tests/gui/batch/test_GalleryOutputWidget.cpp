#include "GalleryOutputWidget.h"

#include "BatchDialogTestSupport.h"
#include "Screenshot.h"

#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A gallery tab on a page of an output tab widget, as the settings dialog makes it.
struct GalleryPage
{
    GalleryPage() : tab(new GalleryOutputWidget(&tabs)) { tabs.addTab(tab, QStringLiteral("Gallery")); }
    QString title() const { return tabs.tabText(0); }
    QString tip() const { return tabs.tabToolTip(0); }

    QTabWidget tabs;
    GalleryOutputWidget *tab;
};

} // namespace

// The title always carries the quality; the tooltip names the shortcut chosen (the template only
// for "custom") and the size once the tab resizes.
TEST(GalleryOutputWidgetTest, TitleAndTooltip)
{
    batchdialogtest::DialogHome home;
    GalleryPage page;
    GalleryOutputWidget &tab = *page.tab;
    tab.m_qualitySpin->setValue(72);
    EXPECT_EQ(page.title(), QStringLiteral("Gallery (72%)"));
    EXPECT_EQ(page.tip(), QStringLiteral("Gallery (72%) - Rename: default"));

    tab.m_renameCombo->setCurrentText(QStringLiteral("custom"));
    tab.m_renameEdit->setText(QStringLiteral("web_[vname]"));
    tab.m_qualitySpin->setValue(60);
    EXPECT_EQ(page.tip(), QStringLiteral("Gallery (60%) - Rename: web_[vname]"));

    tab.m_widthEdit->setValue(800);
    tab.m_heightEdit->setValue(600);
    tab.m_resizeWH->click();
    EXPECT_EQ(page.tip(), QStringLiteral("Gallery (60%) - Rename: web_[vname]\nResize: 800x600"));
    EXPECT_TRUE(tab.m_widthEdit->isEnabled());
    tab.m_resizeLS->click();
    EXPECT_EQ(tab.m_widthLabel->text(), QStringLiteral("Long"));
    tab.m_fullRadio->click();
    EXPECT_FALSE(tab.m_doNotEnlarge->isEnabled());
    EXPECT_EQ(tab.m_widthLabel->text(), QStringLiteral("Width"));
}

// The shortcuts: "custom" keeps the template, any other name puts its template in, typing keeps
// the choice. Shortcuts with per-run sequence tokens are not offered.
TEST(GalleryOutputWidgetTest, RenameShortcuts)
{
    QMap<QString, QString> formats = batchdialogtest::DialogHome::defaultFormats();
    formats.insert(QStringLiteral("Run"), QStringLiteral("[rseq]_[vname]"));
    batchdialogtest::DialogHome home(formats);
    GalleryPage page;
    GalleryOutputWidget &tab = *page.tab;
    QStringList offered;
    for (int i = 0; i < tab.m_renameCombo->count(); ++i)
        offered << tab.m_renameCombo->itemText(i);
    EXPECT_EQ(offered, (QStringList{"custom", "default", "Date", "Dated", "Job"}));
    EXPECT_EQ(tab.m_renameCombo->currentText(), QStringLiteral("default"));
    EXPECT_EQ(tab.m_renameEdit->text(), QStringLiteral("[vname]"));

    tab.m_renameCombo->setCurrentText(QStringLiteral("Job"));
    EXPECT_EQ(tab.m_renameEdit->text(), QStringLiteral("[jobname]_[3seq]"));
    QTest::keyClicks(tab.m_renameEdit, QStringLiteral("_x"));
    EXPECT_EQ(tab.m_renameCombo->currentText(), QStringLiteral("Job"));
    tab.m_renameCombo->setCurrentText(QStringLiteral("custom"));
    EXPECT_EQ(tab.m_renameEdit->text(), QStringLiteral("[jobname]_[3seq]_x"));

    // Leaving the field cleans the template up.
    const struct {
        const char *typed;
        const char *kept;
    } cleanups[] = {{"  a   [oext]", "a [ext]"}, {"b[>OEXT]", "b[>ext]"}, {"c[Ext]", "c[Ext]"}, {"   ", "[vname]"}};
    for (const auto &cleanup : cleanups) {
        SCOPED_TRACE(cleanup.typed);
        tab.m_renameEdit->setText(QString::fromUtf8(cleanup.typed));
        emit tab.m_renameEdit->editingFinished();
        EXPECT_EQ(tab.m_renameEdit->text(), QString::fromUtf8(cleanup.kept));
    }
}

// The set combo lists the metadata sets in their order and follows "Display MetaData", keeping
// its choice; presets come back in the string's order, unknown paths and empty parts dropped.
TEST(GalleryOutputWidgetTest, MetadataSetsAndPresets)
{
    batchdialogtest::DialogHome home;
    GalleryPage page;
    GalleryOutputWidget &tab = *page.tab;
    ASSERT_EQ(tab.m_metaDataSetComboBox->count(), 2);
    EXPECT_EQ(tab.m_metaDataSetComboBox->itemText(1), QStringLiteral("Camera"));
    tab.m_metaDataSetComboBox->setCurrentIndex(1);
    EXPECT_TRUE(tab.m_metaDataSetComboBox->isEnabled());
    tab.m_displayMetaDataCheckBox->click();
    EXPECT_FALSE(tab.m_metaDataSetComboBox->isEnabled());
    tab.m_displayMetaDataCheckBox->click();
    EXPECT_TRUE(tab.m_metaDataSetComboBox->isEnabled());
    EXPECT_EQ(tab.m_metaDataSetComboBox->currentText(), QStringLiteral("Camera"));

    tab.setPresets(QStringLiteral("Presets/Looks/Cool,,Presets/Gone,Presets/Warm"));
    ASSERT_EQ(tab.m_presetList->count(), 2);
    EXPECT_EQ(tab.m_presetList->item(0)->text(), QStringLiteral("Cool"));
    EXPECT_EQ(tab.getPresets(), QStringLiteral("Presets/Looks/Cool,Presets/Warm"));
    emit tab.m_presetList->itemDoubleClicked(tab.m_presetList->item(0));
    EXPECT_EQ(tab.getPresets(), QStringLiteral("Presets/Warm"));
}

// The output profile: empty selects sRGB; a built-in name takes its own file whatever path came
// with it; another name becomes the one custom entry before "Browse...".
TEST(GalleryOutputWidgetTest, OutputProfile)
{
    batchdialogtest::DialogHome home;
    GalleryPage page;
    GalleryOutputWidget &tab = *page.tab;
    EXPECT_EQ(tab.m_profileName, QStringLiteral("sRGB"));
    EXPECT_EQ(tab.m_profilePath, QStringLiteral("srgb.icm"));
    const int entries = tab.m_settingColor->count();
    EXPECT_EQ(tab.m_settingColor->itemText(entries - 1), QStringLiteral("Browse..."));

    tab.setColorIndex(QStringLiteral("sRGB"), QStringLiteral("/somewhere/else.icc"));
    EXPECT_EQ(tab.m_profilePath, QStringLiteral("srgb.icm"));
    tab.setColorIndex(QStringLiteral("Pro Photo RGB"), QStringLiteral("x"));
    EXPECT_EQ(tab.m_profilePath, QStringLiteral("ProPhotoRGB.icm"));
    tab.setColorIndex(QStringLiteral("Printer"), QStringLiteral("/p/printer.icc"));
    tab.setColorIndex(QStringLiteral("Screen"), QStringLiteral("/p/screen.icc"));
    EXPECT_EQ(tab.m_settingColor->count(), entries + 1) << "one custom entry";
    EXPECT_EQ(tab.m_settingColor->currentText(), QStringLiteral("Screen"));
    EXPECT_EQ(tab.m_profilePath, QStringLiteral("/p/screen.icc"));

    // A cancelled browse goes back to the profile before; so does a file that is no profile, which
    // the information box refuses.
    tab.m_settingColor->setCurrentIndex(tab.m_settingColor->count() - 1);
    EXPECT_EQ(tab.m_settingColor->currentText(), QStringLiteral("Screen"));
    EXPECT_EQ(tab.m_profilePath, QStringLiteral("/p/screen.icc"));
    const QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.icc"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("no profile") == 10 && file.flush());
    file.close();
    home.prompter.scriptFiles({text});
    tab.m_settingColor->setCurrentIndex(tab.m_settingColor->count() - 1);
    EXPECT_EQ(tab.m_settingColor->currentText(), QStringLiteral("Screen"));
    EXPECT_EQ(tab.m_profilePath, QStringLiteral("/p/screen.icc"));
    EXPECT_EQ(home.prompter.informationBoxes(),
              QStringList{QStringLiteral("Not a valid output profile.: Lumora Pro only supports RGB color profiles. []")});
}

TEST(GalleryOutputWidgetTest, Screenshot)
{
    batchdialogtest::DialogHome home;
    GalleryPage page;
    page.tabs.resize(900, 560);
    page.tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.tabs));
    lumoratest::saveScreenshotAtRatio(&page.tabs, QStringLiteral("GalleryOutputWidget"));
}
