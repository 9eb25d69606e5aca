/*
 * Edits one print size, either freely under "Custom" or by picking a named size that locks the
 * size controls. setConfig loads the format into the controls, lets fillSizeCombo look for a
 * listed size equal to them, and saves the outcome. Later a pick in the size box goes through
 * updateSizes, while an edit of width, height or unit goes straight to saveConfig. Both setConfig
 * and updateSizes raise m_loading while they set several controls, and lower it before their own
 * call of saveConfig, which would otherwise return at once.
 */
#include "FixedSizeFormatWidget.h"

#include "FixedSizePrintFormat.h"
#include "LumoraStyle.h"
#include "PrintQueue.h"

#include <QSignalBlocker>

namespace {

// The units box's index of a stored unit: millimetres for 1, inches for anything else.
int unitsIndex(int units)
{
    return units == FixedSizePrintFormat::Millimetres ? 1 : 0;
}

// An index other than 1 reads as inches, also the -1 of a box with nothing chosen.
int unitsOfIndex(int index)
{
    return index == 1 ? FixedSizePrintFormat::Millimetres : FixedSizePrintFormat::Inches;
}

} // namespace

FixedSizeFormatWidget::FixedSizeFormatWidget(QWidget *parent) : PrintFormatPage(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    {
        const QSignalBlocker blocked(m_unitsComboBox);
        m_unitsComboBox->insertItem(0, tr("in"));
        m_unitsComboBox->insertItem(1, tr("mm"));
        m_unitsComboBox->setCurrentIndex(0);
    }
    m_unitsComboBox->setAccessibleName(tr("Units"));
    m_widthSpin->setAccessibleName(tr("Width"));
    m_heightSpin->setAccessibleName(tr("Height"));
    // activated comes only from a choice by the user, so fillSizeCombo can set the current entry
    // without running updateSizes.
    connect(m_sizeCombo, &QComboBox::activated, this, &FixedSizeFormatWidget::updateSizes);
    connect(m_widthSpin, &QDoubleSpinBox::valueChanged, this, &FixedSizeFormatWidget::saveConfig);
    connect(m_heightSpin, &QDoubleSpinBox::valueChanged, this, &FixedSizeFormatWidget::saveConfig);
    connect(m_unitsComboBox, &QComboBox::activated, this, &FixedSizeFormatWidget::saveConfig);
    connect(m_singleImageCheck, &QCheckBox::toggled, this, &FixedSizeFormatWidget::saveConfig);
    connect(m_picturesSpin, &QSpinBox::valueChanged, this, &FixedSizeFormatWidget::saveConfig);
    connect(m_scaleCropRadio, &QRadioButton::toggled, this, &FixedSizeFormatWidget::scaleModeToggle);
    connect(m_scaleReduceRadio, &QRadioButton::toggled, this, &FixedSizeFormatWidget::scaleModeToggle);
}

void FixedSizeFormatWidget::setQueue(PrintQueue *queue)
{
    m_queue = queue;
    m_format = queue ? queue->fixedSizeFormat() : nullptr;
}

// setValue fires signals that run saveConfig, so both callers hold m_loading; otherwise the new
// width would be stored together with the old height.
void FixedSizeFormatWidget::setSizeControls(double width, double height, int units)
{
    m_widthSpin->setValue(width);
    m_heightSpin->setValue(height);
    m_unitsComboBox->setCurrentIndex(unitsIndex(units));
}

void FixedSizeFormatWidget::lockSizeControls(bool locked)
{
    for (QWidget *control : {static_cast<QWidget *>(m_widthSpin), static_cast<QWidget *>(m_heightSpin),
                             static_cast<QWidget *>(m_unitsComboBox)})
        control->setEnabled(!locked);
}

void FixedSizeFormatWidget::setConfig()
{
    if (!m_queue)
        return;
    m_loading = true;
    // The spin boxes have to be set before fillSizeCombo, which compares the listed sizes with
    // their values.
    setSizeControls(m_format->m_width, m_format->m_height, m_format->m_units);
    m_picturesSpin->setValue(m_format->m_picsPerPage);
    m_singleImageCheck->setChecked(m_format->m_singleImage);
    if (m_format->m_scaleMode == PrintCell::Crop)
        m_scaleCropRadio->setChecked(true);
    else
        m_scaleReduceRadio->setChecked(true);
    fillSizeCombo();
    // No named size matched, so the custom size replaces the one shown: a format at 5 by 7, not in
    // the list, with a custom size of 4 by 6 shows 4 by 6. Without a list the box is empty and the
    // format's own size stays.
    if (m_sizeCombo->count() > 0 && m_sizeCombo->currentIndex() == 0)
        setSizeControls(m_format->m_customWidth, m_format->m_customHeight, m_format->m_customUnits);
    m_loading = false;
    saveConfig();
}

bool FixedSizeFormatWidget::fillSizeCombo()
{
    // Loading twice (a dialog that builds its pages again) must not list the sizes twice.
    m_sizeCombo->clear();
    // An earlier call may have locked the controls, and without a list there is no "Custom" entry
    // to unlock them.
    lockSizeControls(false);
    if (!m_controller.loadData())
        return false;
    m_sizeCombo->addItem(tr("Custom"));
    // The box index and FixedSizeData's enum both use 0 for inches and 1 for millimetres, so the
    // two compare as ints.
    const int units = unitsIndex(m_format->m_units);
    int chosen = 0;
    const QList<FixedSizeData> &sizes = m_controller.fixedSizeDataList();
    for (int i = 0; i < sizes.size(); ++i) {
        const FixedSizeData &entry = sizes.at(i);
        m_sizeCombo->addItem(entry.name());
        // The spin boxes' values, already rounded and kept within range: a size they cannot show
        // is never chosen here.
        if (int(entry.sizeUnit()) == units && entry.size().width() == m_widthSpin->value()
            && entry.size().height() == m_heightSpin->value())
            chosen = i + 1;
    }
    // Entry 0 is "Custom", so the size at list index 2 is entry 3.
    m_sizeCombo->setCurrentIndex(chosen);
    if (chosen != 0)
        lockSizeControls(true);
    return true;
}

void FixedSizeFormatWidget::saveConfig()
{
    if (m_loading || !m_queue)
        return;
    m_format->m_width = m_widthSpin->value();
    m_format->m_height = m_heightSpin->value();
    m_format->m_units = unitsOfIndex(m_unitsComboBox->currentIndex());
    // The custom fields follow the controls only while "Custom" is current. From a custom 4 by 6,
    // picking a named 5 by 7 sets m_width to 5 and leaves m_customWidth at 4, which updateSizes
    // shows again on the return to "Custom".
    if (m_sizeCombo->count() > 0 && m_sizeCombo->currentIndex() == 0) {
        m_format->m_customWidth = m_format->m_width;
        m_format->m_customHeight = m_format->m_height;
        m_format->m_customUnits = m_format->m_units;
    }
    m_format->m_picsPerPage = m_picturesSpin->value();
    m_format->m_singleImage = m_singleImageCheck->isChecked();
    m_format->m_scaleMode = m_scaleCropRadio->isChecked() ? PrintCell::Crop : PrintCell::Reduce;
    scheduleWriteBack();
}

void FixedSizeFormatWidget::updateSizes(int index)
{
    if (!m_queue)
        return;
    m_loading = true;
    if (index != 0) {
        if (const std::optional<FixedSizeData> entry = m_controller.findByName(m_sizeCombo->currentText())) {
            lockSizeControls(true);
            setSizeControls(entry->size().width(), entry->size().height(),
                            entry->sizeUnit() == FixedSizeData::Millimetres ? FixedSizePrintFormat::Millimetres
                                                                            : FixedSizePrintFormat::Inches);
        }
    } else {
        lockSizeControls(false);
        setSizeControls(m_format->m_customWidth, m_format->m_customHeight, m_format->m_customUnits);
    }
    m_loading = false;
    saveConfig();
}
