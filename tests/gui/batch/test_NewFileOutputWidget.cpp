// The file output tab: its rename shortcuts and the rules of the rename field, the output profile
// with its one custom entry and the browse that refuses what is no RGB profile, the title and
// tooltip, the sharpening summary, a stored format without an entry, presets, the external
// application, the keyboard walk and the screenshot.

#include "OutputTabsTestSupport.h"

#include "CIconButton.h"
#include "CPresetsController.h"
#include "CPresetsDataModel.h"
#include "SimplePresetsView.h"
#include "ExternalAppDialog.h"
#include "NewFileOutputWidget.h"
#include "OutputFormat.h"
#include "OutputSharpeningDialog.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <lcms2.h>

using outputtabstest::OutputTabsTest;

namespace {

class NewFileOutputWidgetTest : public OutputTabsTest
{
protected:
    NewFileOutputWidget *makeTab()
    {
        auto *tab = new NewFileOutputWidget(&m_tabs);
        m_tabs.addTab(tab, QStringLiteral("new"));
        return tab;
    }
    // The text typed into the rename field, then Return, which ends the editing.
    static void finishEditing(NewFileOutputWidget *tab, const QString &typed)
    {
        tab->m_renameEdit->setText(typed);
        QTest::keyClick(tab->m_renameEdit, Qt::Key_Return);
    }
    QString profileFolder() const { return lumoratest::defaultSystemHome() + QStringLiteral("/Profiles"); }
};

// The colour space iccdump reads in a profile's header, so that a fixture is what its name says.
QString iccdumpColourSpace(const QString &file)
{
    QProcess dump;
    dump.start(QStringLiteral("iccdump"), {QStringLiteral("-v1"), file});
    if (!dump.waitForFinished(20000))
        return QString();
    for (const QString &line : QString::fromLocal8Bit(dump.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("Color Space")))
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    return QString();
}

bool writeGreyProfile(const QString &file)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // Version 2, which iccdump reads.
    if (profile)
        cmsSetProfileVersion(profile, 2.1);
    const bool saved = profile && cmsSaveProfileToFile(profile, QFile::encodeName(file).constData());
    if (profile)
        cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return saved;
}

} // namespace

// Built, the tab offers "custom", "default" and the stored shortcuts that a batch can use, in name
// order: not a second "default", nor a template with the rename dialog's sequence token. It
// starts at "default" with "[vname]", JPEG with its quality greyed, sRGB and no sharpening.
TEST_F(NewFileOutputWidgetTest, StartsWithTheOfferedShortcuts)
{
    formats().add(QStringLiteral("default"), QStringLiteral("[name]_x"), false);
    formats().add(QStringLiteral("Seq"), QStringLiteral("[name]_[rseq]"), false);
    formats().add(QStringLiteral("Seq digits"), QStringLiteral("[name]_[3rseq]"), false);
    formats().add(QStringLiteral("Seq upper"), QStringLiteral("[name]_[RSEQ]"), false);
    formats().add(QStringLiteral("Dated"), QStringLiteral("[date]_[name]"), false);
    formats().add(QStringLiteral("Camera"), QStringLiteral("[camera]-[name]"), false);
    NewFileOutputWidget *tab = makeTab();
    EXPECT_EQ(entries(tab->m_renameCombo), (QStringList{QStringLiteral("custom"), QStringLiteral("default"),
                                                        QStringLiteral("Camera"), QStringLiteral("Dated"),
                                                        QStringLiteral("Seq upper")}));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("default"));
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[vname]"));
    EXPECT_EQ(tab->m_formatCombo->currentIndex(), 0);
    EXPECT_FALSE(tab->m_qualitySpin->isEnabled());
    EXPECT_EQ(tab->m_settingColor->currentText(), QStringLiteral("sRGB"));
    EXPECT_EQ(tab->m_profilePath, QStringLiteral("srgb.icm"));
    EXPECT_EQ(tab->m_settingColor->count(), 15);
    EXPECT_EQ(tab->m_settingColor->itemText(14), QStringLiteral("Browse..."));
    EXPECT_EQ(tab->m_outputSharpeningLabel->text(), QStringLiteral("none"));
    EXPECT_EQ(tab->m_viewerLabel->text(), QStringLiteral("<none selected>"));
    EXPECT_FALSE(tab->m_askForJobToggled);
    EXPECT_FALSE(tab->m_widthEdit->isEnabled());
}

// Ending the editing: an output takes its own extension, so a source-extension ending becomes the
// output's; blanks alone become "[vname]"; other text is simplified; a text that ends in the
// output's extension token stays exactly as typed. The shortcut chosen is kept.
TEST_F(NewFileOutputWidgetTest, EditingFinishedNormalisesTheEnding)
{
    formats().add(QStringLiteral("Dated"), QStringLiteral("[date]_[name]"), false);
    const struct {
        const char *typed;
        const char *result;
    } cases[] = {
        {"[vname][oext]", "[vname][ext]"},
        {"[vname].[OEXT]", "[vname].[ext]"},
        {"a[>oext]", "a[>ext]"},
        {"a[<OExt]", "a[<ext]"},
        {"   ", "[vname]"},
        {"", "[vname]"},
        {"  a   b  ", "a b"},
        {"  a   b[ext]  ", "  a   b[ext]  "},
        {"x  [>EXT]", "x  [>EXT]"},
        {"[vname]", "[vname]"},
        {"[oext]_x", "[oext]_x"},
    };
    NewFileOutputWidget *tab = makeTab();
    tab->show();
    for (const auto &test : cases) {
        SCOPED_TRACE(test.typed);
        tab->m_renameCombo->setCurrentText(QStringLiteral("Dated"));
        tab->m_renameEdit->setFocus();
        finishEditing(tab, QLatin1String(test.typed));
        EXPECT_EQ(tab->m_renameEdit->text(), QLatin1String(test.result));
    }
    // Normalising writes with the field's signals held, so a stored template stays chosen.
    tab->m_renameCombo->setCurrentText(QStringLiteral("Dated"));
    QTest::keyClick(tab->m_renameEdit, Qt::Key_Return);
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("Dated"));
}

// A shortcut puts its template in; typing something else makes the choice "custom" without
// touching the text or the title; typing the template back does not choose it again.
TEST_F(NewFileOutputWidgetTest, TypingMakesTheChoiceCustom)
{
    formats().add(QStringLiteral("Dated"), QStringLiteral("[date]_[name]"), false);
    formats().add(QStringLiteral("Empty"), QStringLiteral("x"), false);
    NewFileOutputWidget *tab = makeTab();
    tab->m_renameCombo->setCurrentText(QStringLiteral("Dated"));
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[date]_[name]"));
    EXPECT_EQ(m_tabs.tabToolTip(0), QStringLiteral("JPEG (90%) - Rename: Dated"));
    tab->m_renameEdit->setText(QStringLiteral(" [date]_[name] "));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("Dated")) << "the same template, simplified";
    tab->m_renameEdit->setText(QStringLiteral("[date]_[name]_2"));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("custom"));
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[date]_[name]_2"));
    EXPECT_EQ(m_tabs.tabToolTip(0), QStringLiteral("JPEG (90%) - Rename: Dated")) << "typing refreshes no title";
    tab->m_renameEdit->setText(QStringLiteral("[date]_[name]"));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("custom"));

    tab->m_renameCombo->setCurrentText(QStringLiteral("default"));
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[vname]"));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("default"));
    tab->m_renameEdit->setText(QStringLiteral("[vname]_b"));
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("custom"));
    tab->m_renameCombo->setCurrentText(QStringLiteral("custom"));
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[vname]_b")) << "custom keeps the text";
}

// Saving a shortcut asks its name, stores the field's template in the rename file at once and
// chooses it; a cancelled question stores nothing.
TEST_F(NewFileOutputWidgetTest, SavesTheTemplateAsAShortcut)
{
    NewFileOutputWidget *tab = makeTab();
    tab->m_renameEdit->setText(QStringLiteral("  [date]_[vname] "));
    m_prompter.scriptText(std::nullopt);
    tab->m_addRenameButton->click();
    EXPECT_EQ(tab->m_renameCombo->count(), 2);
    EXPECT_FALSE(QFile::exists(RenameFormats::file()));

    m_prompter.scriptText(QStringLiteral("Day first"));
    tab->m_addRenameButton->click();
    EXPECT_EQ(m_prompter.textQuestions().size(), 2);
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("Day first"));
    EXPECT_EQ(tab->m_renameEdit->text(), QStringLiteral("[date]_[vname]"));
    QFile file(RenameFormats::file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Day first|||[date]_[vname]"));
}

// The output profile: a built-in name takes its own file whatever path comes with it; any other
// name is the one custom entry before "Browse...", replaced by the next; no name is sRGB.
TEST_F(NewFileOutputWidgetTest, SetColorIndexKeepsOneCustomEntry)
{
    NewFileOutputWidget *tab = makeTab();
    const struct {
        const char *name, *path;
        int index;
        const char *profilePath;
        int count;
    } steps[] = {
        {"sRGB", "/elsewhere/mine.icc", 1, "srgb.icm", 15},
        {"Ekta Space PS 5", "x", 12, "EktaSpacePS5.icm", 15},
        {"RIMM", "x", 13, "rimm.icm", 15},
        {"Studio", "/p/studio.icc", 14, "/p/studio.icc", 16},
        {"Press", "/p/press.icm", 14, "/p/press.icm", 16},
        {"Adobe RGB (1998)", "/p/a.icc", 0, "Adobe.icm", 16},
        {"", "/p/x.icc", 1, "srgb.icm", 16},
        {"Studio", "", 1, "srgb.icm", 16},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        tab->setColorIndex(QLatin1String(step.name), QLatin1String(step.path));
        EXPECT_EQ(tab->m_settingColor->currentIndex(), step.index);
        EXPECT_EQ(tab->m_profilePath, QLatin1String(step.profilePath));
        EXPECT_EQ(tab->m_settingColor->count(), step.count);
        EXPECT_EQ(tab->m_settingColor->itemText(tab->m_settingColor->count() - 1), QStringLiteral("Browse..."));
    }
    EXPECT_EQ(tab->m_settingColor->itemText(14), QStringLiteral("Press"));
    // Choosing the custom entry again takes its remembered file.
    tab->m_settingColor->setCurrentIndex(14);
    EXPECT_EQ(tab->m_profileName, QStringLiteral("Press"));
    EXPECT_EQ(tab->m_profilePath, QStringLiteral("/p/press.icm"));
    tab->m_settingColor->setCurrentIndex(6);
    EXPECT_EQ(tab->m_profileName, QStringLiteral("ColorMatch RGB"));
    EXPECT_EQ(tab->m_profilePath, QStringLiteral("ColorMatch.icm"));
}

// Browsing: a cancelled chooser or a file that is no RGB output profile (the shipped Lab profile,
// a grey one) keeps the profile before, the refusal with its box; an RGB profile becomes the
// custom entry and its folder is remembered; a file named like a built-in profile picks that.
TEST_F(NewFileOutputWidgetTest, BrowseAcceptsRgbProfilesOnly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("iccdump")).isEmpty())
        GTEST_SKIP() << "iccdump (argyll) is not installed";
    const QString dir = m_tmp.filePath(QStringLiteral("icc"));
    const QString rgb = dir + QStringLiteral("/Studio.v2.icm");
    const QString namedSrgb = dir + QStringLiteral("/sRGB.icc");
    const QString grey = dir + QStringLiteral("/grey.icc");
    const QString lab = profileFolder() + QStringLiteral("/zovid.icm");
    lumoratest::writeBytes(rgb, lumoratest::readBytes(profileFolder() + QStringLiteral("/ProPhotoRGB.icm")));
    lumoratest::writeBytes(namedSrgb, lumoratest::readBytes(profileFolder() + QStringLiteral("/Apple.icm")));
    ASSERT_TRUE(writeGreyProfile(grey));
    EXPECT_EQ(iccdumpColourSpace(rgb), QStringLiteral("RGB"));
    EXPECT_EQ(iccdumpColourSpace(grey), QStringLiteral("Gray"));
    EXPECT_EQ(iccdumpColourSpace(lab), QStringLiteral("Lab"));

    NewFileOutputWidget *tab = makeTab();
    const auto browse = [tab] { tab->m_settingColor->setCurrentIndex(tab->m_settingColor->count() - 1); };
    const QString folderKey = QStringLiteral("/LastPrompt/ProfileFolder");
    const QString refused = QStringLiteral("Not a valid output profile.: Lumora Pro only supports RGB color profiles. []");

    m_prompter.scriptFiles({});
    browse();
    EXPECT_EQ(tab->m_settingColor->currentIndex(), 1);
    EXPECT_EQ(tab->m_profilePath, QStringLiteral("srgb.icm"));
    ASSERT_EQ(m_prompter.fileQuestions().size(), 1);
    EXPECT_TRUE(m_prompter.fileQuestions().first().startsWith(
        QStringLiteral("Please choose an ICC output profile for this batch.: ") + QDir(profileFolder()).absolutePath()))
        << m_prompter.fileQuestions().first().toStdString();

    m_prompter.scriptFiles({rgb});
    browse();
    EXPECT_EQ(tab->m_settingColor->currentText(), QStringLiteral("Studio"));
    EXPECT_EQ(tab->m_profileName, QStringLiteral("Studio"));
    EXPECT_EQ(tab->m_profilePath, rgb);
    EXPECT_EQ(store().value(folderKey).toString(), dir);
    store().remove(folderKey);

    for (const QString &bad : {lab, grey, dir + QStringLiteral("/missing.icc")}) {
        SCOPED_TRACE(bad.toStdString());
        m_prompter.scriptFiles({bad});
        browse();
        EXPECT_EQ(tab->m_settingColor->currentText(), QStringLiteral("Studio"));
        EXPECT_EQ(tab->m_profilePath, rgb);
        EXPECT_EQ(m_prompter.informationBoxes().value(m_prompter.informationBoxes().size() - 1), refused);
        EXPECT_FALSE(store().contains(folderKey));
    }
    EXPECT_EQ(m_prompter.informationBoxes().size(), 3);

    m_prompter.scriptFiles({namedSrgb});
    browse();
    EXPECT_EQ(tab->m_settingColor->currentIndex(), 1);
    EXPECT_EQ(tab->m_profilePath, QStringLiteral("srgb.icm"));
}

// The title is the format, JPEG with its quality; the tooltip adds the template (or the shortcut)
// and, while resizing, the two sizes. A quality change refreshes it only for JPEG.
TEST_F(NewFileOutputWidgetTest, TitleAndTooltip)
{
    NewFileOutputWidget *tab = makeTab();
    tab->setFileFormat(0);
    EXPECT_TRUE(tab->m_qualitySpin->isEnabled());
    EXPECT_EQ(m_tabs.tabText(0), QStringLiteral("JPEG (90%)"));
    EXPECT_EQ(m_tabs.tabToolTip(0), QStringLiteral("JPEG (90%) - Rename: [vname]"));
    tab->m_widthEdit->setValue(640);
    tab->m_heightEdit->setValue(480);
    tab->m_resizeWH->click();
    EXPECT_TRUE(tab->m_widthEdit->isEnabled());
    EXPECT_EQ(m_tabs.tabToolTip(0), QStringLiteral("JPEG (90%) - Rename: [vname]\nResize: 640x480"));
    tab->m_qualitySpin->setValue(75);
    EXPECT_EQ(m_tabs.tabText(0), QStringLiteral("JPEG (75%)"));
    tab->m_resizeLS->click();
    EXPECT_EQ(tab->m_widthLabel->text(), QStringLiteral("Long"));
    EXPECT_EQ(tab->m_heightLabel->text(), QStringLiteral("Short"));
    tab->m_fullRadio->click();
    EXPECT_FALSE(tab->m_heightEdit->isEnabled());
    EXPECT_FALSE(tab->m_doNotEnlarge->isEnabled());
    EXPECT_EQ(tab->m_widthLabel->text(), QStringLiteral("Width"));

    tab->setFileFormat(1);
    EXPECT_FALSE(tab->m_qualitySpin->isEnabled());
    EXPECT_EQ(m_tabs.tabText(0), QStringLiteral("TIFF (8 bit)"));
    tab->m_qualitySpin->setValue(50);
    EXPECT_EQ(m_tabs.tabText(0), QStringLiteral("TIFF (8 bit)"));
    EXPECT_EQ(m_tabs.tabToolTip(0), QStringLiteral("TIFF (8 bit) - Rename: [vname]"));
}

// A stored PNG format has no entry: none shows and the same value goes back, until the user picks
// one; each format the combo has comes back as itself, with the handler run.
TEST_F(NewFileOutputWidgetTest, StoredFormatWithoutEntryIsKept)
{
    NewFileOutputWidget *tab = makeTab();
    for (int format : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(format);
        tab->setFileFormat(format);
        EXPECT_EQ(tab->fileFormat(), format);
        EXPECT_EQ(tab->m_formatCombo->currentIndex(), format <= 2 ? format : -1);
        EXPECT_EQ(tab->m_qualitySpin->isEnabled(), format == 0);
    }
    EXPECT_EQ(m_tabs.tabText(0), QStringLiteral("PNG (16 bit)"));
    tab->m_formatCombo->setCurrentIndex(2);
    EXPECT_EQ(tab->fileFormat(), 2);
    tab->m_formatCombo->setCurrentIndex(-1);
    EXPECT_EQ(tab->fileFormat(), -1) << "a format the user cleared is not the stored one";
}

// The sharpening values live in the dialog; the summary shows them after a push or an accepted
// dialog, "None" while off, and stays after a cancelled one.
TEST_F(NewFileOutputWidgetTest, SharpeningSummary)
{
    NewFileOutputWidget *tab = makeTab();
    tab->setOutputSharpen(100, 0.8f, 0, false);
    EXPECT_EQ(tab->m_outputSharpeningLabel->text(), QStringLiteral("None"));
    tab->setOutputSharpen(100, 0.8f, 0, true);
    EXPECT_EQ(tab->m_outputSharpeningLabel->text(), QStringLiteral("100 / 0.8 / 0"));
    tab->setOutputSharpen(250, 0.85f, 12, true);
    int amount = 0, threshold = 0;
    float radius = 0;
    bool enabled = false;
    tab->getOutputSharpen(amount, radius, threshold, enabled);
    EXPECT_EQ(amount, 250);
    EXPECT_EQ(radius, 0.85f);
    EXPECT_EQ(threshold, 12);
    EXPECT_TRUE(enabled);

    for (bool accept : {false, true}) {
        QTimer::singleShot(0, tab->m_sharpeningDialog, [tab, accept] {
            tab->m_sharpeningDialog->m_amountSpin->setValue(40);
            accept ? tab->m_sharpeningDialog->accept() : tab->m_sharpeningDialog->reject();
        });
        QTest::mousePress(tab->m_outputSharpeningAdjust, Qt::LeftButton);
        QTest::mouseRelease(tab->m_outputSharpeningAdjust, Qt::LeftButton);
        EXPECT_EQ(tab->m_outputSharpeningLabel->text(), accept ? QStringLiteral("40 / 0.9 / 12")
                                                               : QStringLiteral("250 / 0.9 / 12"))
            << "0.85 shown with one decimal";
    }
}

// Presets go into the list in the text's order above the rows there; empty parts and paths that
// name no preset are dropped; the list's text form gives the paths back.
TEST_F(NewFileOutputWidgetTest, PresetsRoundTrip)
{
    makeFile(QStringLiteral("Warm.xmp"));
    makeFile(QStringLiteral("Looks/Mono.xmp"));
    NewFileOutputWidget *tab = makeTab();
    EXPECT_EQ(tab->getPresets(), QString());
    tab->setPresets(QString());
    EXPECT_EQ(tab->m_presetList->count(), 0);
    tab->setPresets(QStringLiteral("Presets/Looks/Mono,,Presets/Gone,Presets/Warm"));
    ASSERT_EQ(tab->m_presetList->count(), 2);
    EXPECT_EQ(tab->m_presetList->item(0)->text(), QStringLiteral("Mono"));
    EXPECT_EQ(tab->getPresets(), QStringLiteral("Presets/Looks/Mono,Presets/Warm"));
    tab->setPresets(QStringLiteral("Presets/Warm"));
    EXPECT_EQ(tab->getPresets(), QStringLiteral("Presets/Warm,Presets/Looks/Mono,Presets/Warm"));

    tab->m_presetList->item(1)->setSelected(true);
    tab->m_removePresetButton->click();
    EXPECT_EQ(tab->getPresets(), QStringLiteral("Presets/Warm,Presets/Warm"));
}

// The application chosen in its dialog shows by file name, its arguments in the tooltip; a
// cancelled dialog keeps the values, and the next opening starts from them again.
TEST_F(NewFileOutputWidgetTest, ExternalApplication)
{
    const QString viewer = m_tmp.filePath(QStringLiteral("bin/viewer"));
    lumoratest::writeBytes(viewer, "#!/bin/sh\n");
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    NewFileOutputWidget *tab = makeTab();
    const auto run = [tab](const QString &app, const QString &args, bool accept) {
        QTimer::singleShot(0, tab->m_externalAppDialog, [tab, app, args, accept] {
            ExternalAppDialog *dialog = tab->m_externalAppDialog;
            dialog->m_appLabel->setText(app);
            dialog->m_argsEdit->setText(args);
            accept ? dialog->accept() : dialog->reject();
        });
        QTest::mousePress(tab->m_selectButton, Qt::LeftButton);
        QTest::mouseRelease(tab->m_selectButton, Qt::LeftButton);
    };
    run(viewer, QStringLiteral("--open %1"), true);
    EXPECT_EQ(tab->m_externalViewer, viewer);
    EXPECT_EQ(tab->m_externalViewerArgs, QStringLiteral("--open %1"));
    EXPECT_EQ(tab->m_viewerLabel->text(), QStringLiteral("viewer"));
    EXPECT_EQ(tab->m_viewerLabel->toolTip(), QStringLiteral("viewer --open %1"));
    run(QStringLiteral("/x/other"), QStringLiteral("%1 -q"), false);
    EXPECT_EQ(tab->m_externalViewer, viewer);
    EXPECT_EQ(tab->m_externalAppDialog->m_appLabel->text(), QStringLiteral("/x/other"));
    QTimer::singleShot(0, tab->m_externalAppDialog, [tab, viewer] {
        EXPECT_EQ(tab->m_externalAppDialog->m_appLabel->text(), viewer);
        EXPECT_EQ(tab->m_externalAppDialog->m_argsEdit->text(), QStringLiteral("--open %1"));
        tab->m_externalAppDialog->reject();
    });
    QTest::mousePress(tab->m_selectButton, Qt::LeftButton);
    QTest::mouseRelease(tab->m_selectButton, Qt::LeftButton);
    EXPECT_FALSE(tab->m_viewerCheck->isChecked()) << "choosing is not switching it on";

    // A stored application that is gone is none.
    tab->setExternalViewer(m_tmp.filePath(QStringLiteral("bin/gone")), QStringLiteral("-x %1"));
    EXPECT_EQ(tab->m_externalViewer, QString());
    EXPECT_EQ(tab->m_externalViewerArgs, QStringLiteral("%1"));
    EXPECT_EQ(tab->m_viewerLabel->text(), QStringLiteral("<none selected>"));
}

// Only the user's clicks on the job-name box flip the flag the dialog reads.
TEST_F(NewFileOutputWidgetTest, AskForJobCountsClicksOnly)
{
    NewFileOutputWidget *tab = makeTab();
    tab->askForJob->setChecked(true);
    EXPECT_FALSE(tab->m_askForJobToggled);
    tab->askForJob->click();
    EXPECT_TRUE(tab->m_askForJobToggled);
    tab->askForJob->click();
    EXPECT_FALSE(tab->m_askForJobToggled);
}

// Tab walks the inputs column by column in the form's order; the screenshot.
TEST_F(NewFileOutputWidgetTest, KeyboardAndScreenshot)
{
    makeFile(QStringLiteral("Warm.xmp"));
    NewFileOutputWidget *tab = makeTab();
    tab->setFileFormat(0);
    tab->setPresets(QStringLiteral("Presets/Warm"));
    tab->setOutputSharpen(100, 0.8f, 0, true);
    tab->m_resizeWH->click();
    m_tabs.resize(m_tabs.sizeHint());
    m_tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tabs));
    m_tabs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_tabs));
    lumoratest::saveScreenshotAtRatio(&m_tabs, QStringLiteral("NewFileOutputWidget"));

    const QList<QWidget *> order = {
        tab->m_formatCombo,        tab->m_qualitySpin,        tab->m_renameCombo,      tab->m_addRenameButton,
        tab->m_renameEdit,         tab->m_saveinEdit,         tab->m_allowOverwrite,   tab->askForJob,
        tab->m_mipQuality,         tab->m_doNotEnlarge,       tab->m_resizeWH,         tab->m_widthEdit,
        tab->m_heightEdit,         tab->m_removePresetButton, tab->m_addPresetButton,  tab->m_presetList,
        tab->m_settingColor,       tab->m_settingsEmbedEXIF,  tab->m_settingsEmbedXMP, tab->m_settingsEmbedIPTC,
        tab->m_settingsEmbedCopyright, tab->m_profileCheck,   tab->m_DPI,              tab->m_outputSharpeningAdjust,
        tab->m_viewerCheck,        tab->m_selectButton,
    };
    outputtabstest::expectTabOrder(order);
}

// The sizing modes are one Tab stop, the checked mode; Down checks the next, which runs its mode.
TEST_F(NewFileOutputWidgetTest, SizingModesAreOneTabStop)
{
    NewFileOutputWidget *tab = makeTab();
    m_tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tabs));
    m_tabs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_tabs));
    tab->m_mipQuality->setFocus();
    QTest::keyClick(tab->m_mipQuality, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab->m_fullRadio);
    QTest::keyClick(tab->m_fullRadio, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), tab->m_resizeWH);
    EXPECT_TRUE(tab->m_resizeWH->isChecked());
    EXPECT_TRUE(tab->m_widthEdit->isEnabled());
    QTest::keyClick(tab->m_resizeWH, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab->m_widthEdit);
}

// Every control and member comes from an output's fields and goes back into them: an output whose
// every field differs from the defaults reads back as itself, and the controls show it.
TEST_F(NewFileOutputWidgetTest, EveryFieldRoundTrips)
{
    makeFile(QStringLiteral("Warm.xmp"));
    makeFile(QStringLiteral("Looks/Mono.xmp"));
    formats().add(QStringLiteral("Dated"), QStringLiteral("[date]_[vname]"), false);
    const QString viewer = m_tmp.filePath(QStringLiteral("bin/viewer"));
    lumoratest::writeBytes(viewer, "#!/bin/sh\n");
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    FileOutputFormat stored;
    stored.m_rename = MString("[date]_[vname]");
    stored.m_subDir = MString("[year]/out");
    stored.m_fileFormat = OutputFormat::Tiff16;
    stored.m_quality = 77;
    stored.m_mipQuality = 1;
    stored.m_size = QSize(1280, 960);
    stored.m_tiffDpi = 240;
    stored.m_allowOverwrite = true;
    stored.m_askForJob = true;
    stored.m_saveProfile = false;
    stored.m_embedProfile = false;
    stored.m_embedExif = false;
    stored.m_embedXMP = false;
    stored.m_embedIPTC = false;
    stored.m_embedCopyright = false;
    stored.m_openExternal = true;
    stored.m_newScaleMode = 2;
    stored.m_dontEnlarge = true;
    stored.m_outputSharpenAmt = 220;
    stored.m_outputSharpRad = 1.3f;
    stored.m_outputSharpThresh = 7;
    stored.m_outputSharpOn = true;
    stored.m_outputProfileName = MString("Studio");
    stored.m_outputProfilePath = MString("/p/studio.icc");
    stored.m_presets = QStringList{QStringLiteral("Presets/Looks/Mono"), QStringLiteral("Presets/Warm")};
    stored.m_viewer = MString(viewer);
    stored.m_viewerArgs = MString("--fit %1");

    NewFileOutputWidget *tab = makeTab();
    tab->showOutput(stored);
    EXPECT_EQ(tab->m_renameCombo->currentText(), QStringLiteral("Dated"));
    EXPECT_TRUE(tab->m_resizeLS->isChecked());
    EXPECT_EQ(tab->m_widthLabel->text(), QStringLiteral("Long"));
    EXPECT_EQ(tab->m_settingColor->currentText(), QStringLiteral("Studio"));
    EXPECT_EQ(tab->m_viewerLabel->text(), QStringLiteral("viewer"));
    EXPECT_EQ(tab->m_outputSharpeningLabel->text(), QStringLiteral("220 / 1.3 / 7"));
    EXPECT_EQ(m_tabs.tabText(0), QStringLiteral("TIFF (16 bit)"));
    EXPECT_EQ(m_tabs.tabToolTip(0), QStringLiteral("TIFF (16 bit) - Rename: Dated\nResize: 1280x960"));

    FileOutputFormat read;
    tab->readOutput(read);
    EXPECT_EQ(read.m_rename, stored.m_rename);
    EXPECT_EQ(read.m_subDir, stored.m_subDir);
    EXPECT_EQ(read.m_fileFormat, stored.m_fileFormat);
    EXPECT_EQ(read.m_quality, stored.m_quality);
    EXPECT_EQ(read.m_mipQuality, stored.m_mipQuality);
    EXPECT_EQ(read.m_size, stored.m_size);
    EXPECT_EQ(read.m_tiffDpi, stored.m_tiffDpi);
    EXPECT_EQ(read.m_allowOverwrite, stored.m_allowOverwrite);
    EXPECT_EQ(read.m_askForJob, stored.m_askForJob);
    EXPECT_EQ(read.m_saveProfile, stored.m_saveProfile);
    EXPECT_EQ(read.m_embedProfile, stored.m_embedProfile);
    EXPECT_EQ(read.m_embedExif, stored.m_embedExif);
    EXPECT_EQ(read.m_embedXMP, stored.m_embedXMP);
    EXPECT_EQ(read.m_embedIPTC, stored.m_embedIPTC);
    EXPECT_EQ(read.m_embedCopyright, stored.m_embedCopyright);
    EXPECT_EQ(read.m_openExternal, stored.m_openExternal);
    EXPECT_EQ(read.m_newScaleMode, stored.m_newScaleMode);
    EXPECT_EQ(read.m_dontEnlarge, stored.m_dontEnlarge);
    EXPECT_EQ(read.m_outputSharpenAmt, stored.m_outputSharpenAmt);
    EXPECT_EQ(read.m_outputSharpRad, stored.m_outputSharpRad);
    EXPECT_EQ(read.m_outputSharpThresh, stored.m_outputSharpThresh);
    EXPECT_EQ(read.m_outputSharpOn, stored.m_outputSharpOn);
    EXPECT_EQ(read.m_outputProfileName, stored.m_outputProfileName);
    EXPECT_EQ(read.m_outputProfilePath, stored.m_outputProfilePath);
    EXPECT_EQ(read.m_presets, stored.m_presets);
    EXPECT_EQ(read.m_viewer, stored.m_viewer);
    EXPECT_EQ(read.m_viewerArgs, stored.m_viewerArgs);

    // The other way round: the defaults read back as the defaults, the stored PNG as PNG, and
    // the profile's older "saveprofile" gives way to the embedding choice.
    FileOutputFormat plain;
    plain.m_fileFormat = OutputFormat::Png16;
    plain.m_saveProfile = false;
    plain.m_embedProfile = true;
    plain.m_size = QSize(-1, -1);
    NewFileOutputWidget *second = makeTab();
    second->showOutput(plain);
    FileOutputFormat back;
    second->readOutput(back);
    EXPECT_EQ(back.m_fileFormat, OutputFormat::Png16);
    EXPECT_TRUE(back.m_saveProfile);
    EXPECT_TRUE(back.m_embedProfile);
    EXPECT_EQ(back.m_size, QSize(16, 16)) << "the smallest size the fields take";
    EXPECT_EQ(back.m_presets, QStringList());
    EXPECT_EQ(back.m_outputProfilePath, MString("srgb.icm"));
    EXPECT_EQ(back.m_viewerArgs, MString("%1"));
    EXPECT_EQ(second->m_renameCombo->currentText(), QStringLiteral("custom"));
}

// The preset picker: after OK the preset behind the current row goes to the top of the list;
// Cancel, or OK on no row or on a folder, adds nothing. Its screenshot.
TEST_F(NewFileOutputWidgetTest, PresetPicker)
{
    makeFile(QStringLiteral("Warm.xmp"));
    makeFile(QStringLiteral("Looks/Mono.xmp"));
    NewFileOutputWidget *tab = makeTab();
    tab->setPresets(QStringLiteral("Presets/Warm"));
    const auto pick = [tab](const char *relative, bool accept, bool screenshot) {
        QTimer::singleShot(0, tab->m_presetsDialog, [=] {
            CPresetsItem *item = relative ? tab->m_presetsController->findRelative(QLatin1String(relative)) : nullptr;
            tab->m_presetsView->setCurrentIndex(item ? tab->m_presetsModel->createModelIndex(item) : QModelIndex());
            if (screenshot) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(tab->m_presetsDialog));
                lumoratest::saveScreenshotAtRatio(tab->m_presetsDialog, QStringLiteral("OutputPresetPicker"));
            }
            accept ? tab->m_presetsDialog->accept() : tab->m_presetsDialog->reject();
        });
        tab->m_addPresetButton->click();
    };
    EXPECT_EQ(tab->m_presetsDialog->windowTitle(), QStringLiteral("Presets"));
    pick("Presets/Looks/Mono", true, true);
    EXPECT_EQ(tab->getPresets(), QStringLiteral("Presets/Looks/Mono,Presets/Warm"));
    pick("Presets/Warm", false, false);
    pick(nullptr, true, false);
    pick("Presets/Looks", true, false);
    EXPECT_EQ(tab->getPresets(), QStringLiteral("Presets/Looks/Mono,Presets/Warm"));
    delete tab->m_presetList->item(0);
    EXPECT_EQ(tab->getPresets(), QStringLiteral("Presets/Warm"));
}
