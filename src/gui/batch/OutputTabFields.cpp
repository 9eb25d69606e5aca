// The output tabs filled from an output's fields and read back into them, as the batch queue's
// settings dialog loads and saves its outputs.

#include "CopyOutputWidget.h"
#include "NewFileOutputWidget.h"

#include "OutputFormat.h"
#include "OutputTabParts.h"
#include "utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// The first offered shortcut (in name order) whose template, made fit by the function, is the
// output's name; "custom" (0) when none is.
template <typename Fit>
int shortcutFor(const QComboBox *combo, const QString &rename, Fit fit)
{
    // Rows 0 and 1 are the fixed "custom" and "default" entries and are not compared. An output
    // named "[vname]" therefore shows as custom unless a stored shortcut has that same template.
    for (int i = 2; i < combo->count(); ++i) {
        QString stored = outputtabs::storedTemplate(combo->itemText(i));
        fit(stored);
        if (stored == rename)
            return i;
    }
    return 0;
}

// A loud change would run the handler of followShortcuts(), which writes the chosen entry's
// template into the rename edit and calls the tab's callback.
void selectQuietly(QComboBox *combo, int index)
{
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

} // namespace

void NewFileOutputWidget::showOutput(const FileOutputFormat &output)
{
    // This selection is not blocked: if it changes the row, its handler puts "[vname]" into the
    // edit. The output's own template must therefore be written after it, and quietly, so that
    // followRenameEdit() does not react. The matching row is picked further down.
    m_renameCombo->setCurrentIndex(1);
    outputtabs::writeQuietly(m_renameEdit, output.m_rename);
    m_saveinEdit->setText(output.m_subDir);
    setFileFormat(output.m_fileFormat);
    m_qualitySpin->setValue(output.m_quality);
    // Any value but 0 selects row 1, so a stored 3 is saved as 1.
    m_mipQuality->setCurrentIndex(output.m_mipQuality == 0 ? 0 : 1);
    m_widthEdit->setValue(output.m_size.width());
    m_heightEdit->setValue(output.m_size.height());
    m_DPI->setValue(output.m_tiffDpi);
    m_allowOverwrite->setChecked(output.m_allowOverwrite);
    askForJob->setChecked(output.m_askForJob);
    selectQuietly(m_renameCombo, shortcutFor(m_renameCombo, output.m_rename, [](QString &) {}));
    // The older "saveprofile" is overruled by the embedding choice.
    m_profileCheck->setChecked(output.m_saveProfile);
    m_profileCheck->setChecked(output.m_embedProfile);
    m_settingsEmbedEXIF->setChecked(output.m_embedExif);
    m_settingsEmbedXMP->setChecked(output.m_embedXMP);
    m_settingsEmbedIPTC->setChecked(output.m_embedIPTC);
    m_settingsEmbedCopyright->setChecked(output.m_embedCopyright);
    m_viewerCheck->setChecked(output.m_openExternal);
    const int mode = output.m_newScaleMode == 1 || output.m_newScaleMode == 2 ? output.m_newScaleMode : 0;
    (mode == 1 ? m_resizeWH : mode == 2 ? m_resizeLS : m_fullRadio)->setChecked(true);
    // setChecked() does not emit clicked, the signal setUpImageOutput() listens to, so the size
    // boxes and their labels are switched by this direct call.
    setScaleMode(mode);
    m_doNotEnlarge->setChecked(output.m_dontEnlarge);
    setOutputSharpen(output.m_outputSharpenAmt, output.m_outputSharpRad, output.m_outputSharpThresh,
                     output.m_outputSharpOn);
    setColorIndex(output.m_outputProfileName, output.m_outputProfilePath);
    m_presetList->clear();
    setPresets(output.m_presets.join(QLatin1Char(',')));
    setExternalViewer(output.m_viewer, output.m_viewerArgs);
    setTabText();
}

// The rename combo is not read: a chosen shortcut has already put its template into the edit, so
// the text there is the whole answer.
void NewFileOutputWidget::readOutput(FileOutputFormat &output) const
{
    output.m_rename = MString(m_renameEdit->text());
    output.m_subDir = MString(m_saveinEdit->text());
    output.m_fileFormat = fileFormat();
    output.m_quality = m_qualitySpin->value();
    output.m_mipQuality = m_mipQuality->currentIndex();
    // Read in full size mode too, although the boxes are disabled then, so the last size is still
    // there when sizing is switched on again.
    output.m_size = QSize(m_widthEdit->value(), m_heightEdit->value());
    output.m_tiffDpi = m_DPI->value();
    output.m_allowOverwrite = m_allowOverwrite->isChecked();
    output.m_askForJob = askForJob->isChecked();
    // One check box feeds both fields, so showOutput(), where the second overrules the first,
    // finds them equal.
    output.m_saveProfile = m_profileCheck->isChecked();
    output.m_embedProfile = m_profileCheck->isChecked();
    output.m_embedExif = m_settingsEmbedEXIF->isChecked();
    output.m_embedXMP = m_settingsEmbedXMP->isChecked();
    output.m_embedIPTC = m_settingsEmbedIPTC->isChecked();
    output.m_embedCopyright = m_settingsEmbedCopyright->isChecked();
    output.m_openExternal = m_viewerCheck->isChecked();
    output.m_newScaleMode = m_resizeWH->isChecked() ? 1 : m_resizeLS->isChecked() ? 2 : 0;
    output.m_dontEnlarge = m_doNotEnlarge->isChecked();
    getOutputSharpen(output.m_outputSharpenAmt, output.m_outputSharpRad, output.m_outputSharpThresh,
                     output.m_outputSharpOn);
    output.m_outputProfileName = MString(m_profileName);
    output.m_outputProfilePath = MString(m_profilePath);
    const QString presets = getPresets();
    // split() on an empty string yields a list with one empty entry, which would count as a
    // preset; the test keeps "no presets" an empty list.
    output.m_presets = presets.isEmpty() ? QStringList() : presets.split(QLatin1Char(','));
    output.m_viewer = MString(m_externalViewer);
    output.m_viewerArgs = MString(m_externalViewerArgs);
}

void CopyOutputWidget::showOutput(const CopyOutputFormat &output)
{
    m_renameCombo->setCurrentIndex(1);
    outputtabs::writeQuietly(m_renameEdit, output.m_rename);
    m_saveinEdit->setText(output.m_subDir);
    askForJob->setChecked(output.m_askForJob);
    // readOutput() saves the template after fixExtension(), so each stored template gets the same
    // treatment before the comparison; otherwise a shortcut that the function alters would show as
    // custom.
    selectQuietly(m_renameCombo, shortcutFor(m_renameCombo, output.m_rename, &CopyOutputWidget::fixExtension));
    m_removeCheck->setChecked(output.m_removeOriginal);
    m_importGroup->setChecked(output.m_importAfterCopy);
    m_allowOverwrite->setChecked(output.m_allowOverwrite);
    askForLibrary->setChecked(output.m_promptForLibrary);
    setImportSettings(output.m_importSettings);
    m_presetList->clear();
    setPresets(output.m_presets.join(QLatin1Char(',')));
    setTabText();
}

// Not const, because the trimmed keyword list is kept in m_importSettings as well as saved.
void CopyOutputWidget::readOutput(CopyOutputFormat &output)
{
    // Blanks are collapsed and the extension fixed in a copy; the edit keeps the text as typed.
    QString rename = m_renameEdit->text().simplified();
    fixExtension(rename);
    output.m_rename = MString(rename);
    output.m_subDir = MString(m_saveinEdit->text());
    output.m_removeOriginal = m_removeCheck->isChecked();
    output.m_importAfterCopy = m_importGroup->isChecked();
    output.m_promptForLibrary = askForLibrary->isChecked();
    output.m_allowOverwrite = m_allowOverwrite->isChecked();
    output.m_askForJob = askForJob->isChecked();
    m_importSettings.KeywordList = trimKeywordList(m_importSettings.KeywordList);
    output.m_importSettings = m_importSettings;
    output.m_presets = getPresetsList();
}
