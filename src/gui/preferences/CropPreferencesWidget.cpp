/*
 * Loads the crop overlay options and the crop presets, lets the user change the presets in memory
 * and writes them back on save. The list widget and m_presets run in parallel: row n of one is
 * element n of the other, so a row added, renamed or removed must change in both. Adding, editing
 * and removing set m_changed, and saveSettings rewrites the presets only when it is set. The
 * preset editor and the crop panel are reached through the shared hooks, either of which may be
 * empty.
 */
#include "CropPreferencesWidget.h"

#include "CropEditDialog.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "Prompter.h"

#include <QDebug>
#include <QSettings>

#include <algorithm>
#include <cmath>

bool CropPreferencesWidget::editWithDialog(QWidget *parent, CropSettings &preset)
{
    // The dialog starts from the caller's record, which is assigned the result only after
    // Accepted.
    CropEditDialog dialog(parent, "cropeditdlg", true, {});
    dialog.cropSettings(&preset);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    preset = *dialog.cropSettings();
    return true;
}

CropPreferencesWidget::Hooks &CropPreferencesWidget::hooks()
{
    // Built at the first call and shared by every page; the reference lets the installer assign
    // the two functions, which are empty until then.
    static Hooks installed;
    return installed;
}

CropPreferencesWidget::CropPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // setupUi creates the widgets, so the styling and the connections have to follow it.
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    connect(m_newButton, &QPushButton::clicked, this, &CropPreferencesWidget::addNew);
    connect(m_editButton, &QPushButton::clicked, this, &CropPreferencesWidget::editCurrent);
    connect(m_deleteButton, &QPushButton::clicked, this, &CropPreferencesWidget::removeCurrent);
    connect(m_sizeList, &QListWidget::itemSelectionChanged, this, &CropPreferencesWidget::enableButtons);
    // A double click edits the row, and so does Return on it (both activate it).
    connect(m_sizeList, &QListWidget::itemActivated, this, [this] { editCurrent(); });
}

void CropPreferencesWidget::loadSettings()
{
    if (globals) {
        // The spin box holds whole numbers: an opacity of 62.7 shows as 62, and the next save
        // stores 62.
        m_opacitySpin->setValue(int(std::trunc(globals->cropOpacity())));
        m_divSpin->setValue(globals->cropGridSize());
        m_frameCombo->setCurrentIndex(globals->cropFrameOn());
        m_gridCombo->setCurrentIndex(globals->cropGridOn());
        m_sizeCombo->setCurrentIndex(globals->cropShowSize());
    }
    m_sizeList->clear();
    m_presets.clear();
    QList<CropSettings> read;
    croppresets::read(croppresets::path(), read);
    for (const CropSettings &preset : std::as_const(read))
        appendRow(preset);
    if (m_sizeList->count() > 0)
        m_sizeList->setCurrentRow(0);
    enableButtons();
}

void CropPreferencesWidget::saveSettings()
{
    if (globals) {
        globals->setCropOpacity(float(m_opacitySpin->value()));
        globals->setCropGridSize(m_divSpin->value());
        globals->setCropFrameOn(m_frameCombo->currentIndex());
        globals->setCropGridOn(m_gridCombo->currentIndex());
        globals->setCropShowSize(m_sizeCombo->currentIndex());
    }
    // The overlay values above are already stored; only the presets depend on the flag.
    if (!m_changed)
        return;
    const QString path = croppresets::path();
    QString error;
    if (!croppresets::write(path, m_presets, error)) {
        // The edits stay on the page and the flag set, so the next apply writes them again.
        Prompter::current()->tellWarning(
                tr("Crop Sizes"),
                tr("The crop sizes could not be saved to %1: %2. The file keeps the sizes it had.").arg(path, error));
        return;
    }
    // Reached only after a successful write, so the crop panel reads the new file.
    m_changed = false;
    if (hooks().reloadCropTool)
        hooks().reloadCropTool();
}

QString CropPreferencesWidget::uniqueName(const QString &name) const
{
    // The comparison is case-sensitive, and the number is added to the name as given: a second
    // "A_1" becomes "A_1_1" if that is free.
    const auto taken = [this](const QString &candidate) {
        return std::any_of(m_presets.cbegin(), m_presets.cend(),
                           [&candidate](const CropSettings &preset) { return preset.name == candidate; });
    };
    QString candidate = name;
    // The rows are finite, so some number is free before the count passes them.
    for (int counter = 1; taken(candidate); ++counter)
        candidate = QStringLiteral("%1_%2").arg(name).arg(counter);
    return candidate;
}

void CropPreferencesWidget::appendRow(const CropSettings &preset)
{
    m_presets.append(preset);
    m_sizeList->addItem(preset.name);
}

void CropPreferencesWidget::addNew()
{
    CropSettings preset;
    preset.size = QSizeF(4, 3);
    if (!hooks().editPreset || !hooks().editPreset(this, preset))
        return;
    m_changed = true;
    // Pick the name before the row is added; afterwards the preset would meet itself, and a free
    // "Wide" would become "Wide_1".
    preset.name = uniqueName(preset.name);
    appendRow(preset);
    m_sizeList->scrollToItem(m_sizeList->item(m_sizeList->count() - 1));
}

void CropPreferencesWidget::editCurrent()
{
    const int row = m_sizeList->currentRow();
    // The current row can be unselected, and it is -1 when there is none, so both are checked
    // before the row is used.
    if (row >= 0 && m_sizeList->item(row)->isSelected()) {
        CropSettings preset = m_presets.at(row);
        if (hooks().editPreset && hooks().editPreset(this, preset)) {
            m_changed = true;
            // An unchanged name skips the check, because the row's own entry would count as taken.
            if (preset.name != m_presets.at(row).name)
                preset.name = uniqueName(preset.name);
            m_presets[row] = preset;
            m_sizeList->item(row)->setText(preset.name);
        }
    }
    enableButtons();
}

void CropPreferencesWidget::removeCurrent()
{
    // Going from the bottom up keeps the numbers of the rows still to visit: with rows 1 and 3
    // selected, removing 3 leaves 1 where it was.
    for (int row = m_sizeList->count() - 1; row >= 0; --row) {
        if (!m_sizeList->item(row)->isSelected())
            continue;
        m_changed = true;
        // takeItem hands the item over, so it is deleted here. The selection signal may run
        // enableButtons before m_presets catches up, so that method must not rely on the two
        // matching.
        delete m_sizeList->takeItem(row);
        m_presets.removeAt(row);
    }
    enableButtons();
}

void CropPreferencesWidget::enableButtons()
{
    const bool selected = !m_sizeList->selectedItems().isEmpty();
    // Without the preset editor the rows can only be removed.
    const bool editable = bool(hooks().editPreset);
    m_newButton->setEnabled(editable);
    m_editButton->setEnabled(editable && selected);
    m_deleteButton->setEnabled(selected);
}
