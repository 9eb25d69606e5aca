// The crop panel's presets: the combo filled from the presets file, written back, and the current
// crop added as a named preset.

#include "CropToolWidget.h"

#include "Globals.h"
#include "MarletMainWindow.h"
#include "Prompter.h"

#include <QComboBox>

bool CropToolWidget::loadSettings()
{
    QList<CropSettings> presets;
    if (!croppresets::read(m_presetsPath, presets))
        return false;
    for (const CropSettings &preset : std::as_const(presets))
        m_presetsCombo->addItem(preset.name, preset.toString());
    return true;
}

bool CropToolWidget::reloadSettings()
{
    // The untranslated text, as the preferences' list of sizes names it.
    m_presetsCombo->clear();
    m_presetsCombo->addItem(QStringLiteral("Custom"), QString::fromLatin1(kCustomData));
    return loadSettings();
}

bool CropToolWidget::saveSettings()
{
    QList<CropSettings> presets;
    for (int i = 1; i < m_presetsCombo->count(); ++i)
        presets.append(presetAt(i));
    QString error;
    if (croppresets::write(m_presetsPath, presets, error))
        return true;
    Prompter::current()->tellWarning(
            tr("Crop Presets"),
            tr("The crop presets could not be saved to %1: %2. The file keeps the presets it had.").arg(m_presetsPath, error));
    return false;
}

void CropToolWidget::saveCropPreset()
{
    const QString suggested =
            m_cropSettings.unit == 1
                    ? QStringLiteral("%1x%2").arg(qint64(m_cropSettings.size.width())).arg(qint64(m_cropSettings.size.height()))
                    : QString::asprintf("%.2f : %.2f", m_cropSettings.size.width(), m_cropSettings.size.height());
    QWidget *parent = globals ? static_cast<QWidget *>(globals->getMainWindow()) : nullptr;
    const QString title = tr("Crop Preset Name");
    std::optional<QString> answer = Prompter::current()->askText(title, tr("Enter a name for the crop preset"), suggested, parent);
    // A name is asked for again while it is taken (in any letter case, "Custom" too) or holds a
    // ";", which would split its line in the presets file so that it could not be read back. The
    // name is compared as it will be stored, without the spaces around it; a blank answer, first
    // or later, adds nothing.
    const auto refused = [this](const QString &name) {
        return m_presetsCombo->findText(name, Qt::MatchFixedString) >= 0 || !CropSettings::nameFits(name);
    };
    while (answer && !answer->trimmed().isEmpty() && refused(answer->trimmed()))
        answer = Prompter::current()->askText(title, tr("That name is already in the list. Please enter a different name."),
                                              suggested, parent);
    if (!answer || answer->trimmed().isEmpty())
        return;
    CropSettings preset = m_cropSettings;
    preset.name = answer->trimmed();
    m_presetsCombo->addItem(preset.name, preset.toString());
    m_presetsCombo->setCurrentIndex(m_presetsCombo->count() - 1);
    saveSettings();
}
