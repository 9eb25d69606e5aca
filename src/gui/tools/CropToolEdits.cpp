// The crop panel's edits: each use of a control becomes one change of the crop options of the
// hot version's main layer, posted as one command with the control's caption.

#include "CropToolWidget.h"

#include "OptionList.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Goes with each write of cropdpi in these edits, so the three options never keep values belonging
// to an earlier resolution. Swapping and typing a side leave cropdpi alone and so leave these
// alone too.
void setSticky(OptionList &options)
{
    options.setDouble(QStringLiteral("cropstickydpi"), 0, -1);
    options.setDouble(QStringLiteral("cropstickyx"), 0, -1);
    options.setDouble(QStringLiteral("cropstickyy"), 0, -1);
}

} // namespace

// Writes the geometry as one set: size, dpi, menu entry and style, where style 0 is an aspect crop
// and 1 a pixel crop. The on switch, the lock and the position are left to the caller, which adds
// them to the same change when it needs them.
void CropToolWidget::setCropOptions(OptionList &options, const CropSettings &crop)
{
    options.setDouble(QStringLiteral("cropwidth"), 0, crop.size.width());
    options.setDouble(QStringLiteral("cropheight"), 0, crop.size.height());
    options.setDouble(QStringLiteral("cropdpi"), 0, crop.dpi);
    setSticky(options);
    options.setString(QStringLiteral("cropmenuitem"), 0, crop.toString());
    options.setInt(QStringLiteral("cropstyle"), 0, crop.aspect ? 0 : 1);
}

// The current crop is written along with the switch, so the settings hold a complete crop and not
// just a flag.
void CropToolWidget::enableCrop(bool enable)
{
    auto change = newChange();
    OptionList &options = optionsOf(*change);
    options.setBool(QStringLiteral("cropon"), 0, enable);
    setCropOptions(options, m_cropSettings);
    sendSettingsChange(std::move(change), tr("Enable/Disable Crop"));
}

void CropToolWidget::setLockAspect(bool lock)
{
    auto change = newChange();
    OptionList &options = optionsOf(*change);
    options.setBool(QStringLiteral("croplocked"), 0, lock);
    if (m_cropSettings.aspect && !lock) {
        // Unlocking an aspect crop makes it a pixel crop of the same size.
        const float dpi = m_cropSettings.dpi;
        // An aspect crop holds its proportions in size and its scale in dpi, so their product is
        // the size in pixels: 3 by 2 at 1000 becomes 3000 by 2000 at dpi 1.
        options.setDouble(QStringLiteral("cropwidth"), 0, float(m_cropSettings.size.width()) * dpi);
        options.setDouble(QStringLiteral("cropheight"), 0, float(m_cropSettings.size.height()) * dpi);
        options.setDouble(QStringLiteral("cropdpi"), 0, 1);
        setSticky(options);
        options.setInt(QStringLiteral("cropstyle"), 0, 1);
        options.setString(QStringLiteral("cropmenuitem"), 0, QString::fromLatin1(kCustomData));
    }
    sendSettingsChange(std::move(change), tr("Lock/Unlock Aspect"));
}

// Index 0 stands for an aspect crop and 1 for a pixel crop. The pair and dpi remembered on the way
// to pixels let the way back restore the same proportions: 4 by 6 at 500 becomes 2000 by 3000, and
// returns as 4 by 6 at 500 if the pixels were not changed.
void CropToolWidget::unitsChanged(int index)
{
    float w = float(m_cropSettings.size.width());
    float h = float(m_cropSettings.size.height());
    float dpi = m_cropSettings.dpi;
    bool locked = m_lockButton->isChecked();
    int style;
    if (index == 1 && m_cropSettings.aspect) {
        m_aspectSize = QSizeF(w, h);
        m_aspectDpi = dpi;
        w *= dpi;
        h *= dpi;
        dpi = 1;
        style = 1;
    } else if (index == 0 && !m_cropSettings.aspect) {
        // With no usable pair remembered, one is derived from the pixels: 3000 by 2400 with a
        // remembered dpi of 300 gives 10 by 8.
        if (m_aspectSize.width() < 1 || m_aspectSize.height() < 1)
            m_aspectSize = QSizeF(w / m_aspectDpi, h / m_aspectDpi);
        // The largest crop of the pair's ratio inside the pixel crop as it stood.
        dpi = std::min(h / float(m_aspectSize.height()), w / float(m_aspectSize.width()));
        // The smaller quotient keeps both sides inside the old crop: for a 4 by 6 pair and 2000 by
        // 2700 pixels, the minimum of 450 and 500 gives 1800 by 2700.
        w = float(m_aspectSize.width());
        h = float(m_aspectSize.height());
        style = 0;
        locked = true;
    } else {
        // The crop is already of the chosen kind, so no command is posted.
        return;
    }
    auto change = newChange();
    OptionList &options = optionsOf(*change);
    options.setDouble(QStringLiteral("cropwidth"), 0, w);
    options.setDouble(QStringLiteral("cropheight"), 0, h);
    options.setDouble(QStringLiteral("cropdpi"), 0, dpi);
    setSticky(options);
    options.setInt(QStringLiteral("cropstyle"), 0, style);
    options.setBool(QStringLiteral("croplocked"), 0, locked);
    sendSettingsChange(std::move(change), tr("Adjust Crop Units"));
}

// The remembered pair is turned together with the crop, since commitSide takes its ratio from it
// and unitsChanged its proportions; left unturned, it would bring the old orientation back. The
// cleared value of -1 by -1 is unaffected by turning.
void CropToolWidget::swapDimensions()
{
    CropSettings swapped = m_cropSettings;
    swapped.size.transpose();
    m_aspectSize.transpose();
    auto change = newChange();
    OptionList &options = optionsOf(*change);
    options.setDouble(QStringLiteral("cropwidth"), 0, swapped.size.width());
    options.setDouble(QStringLiteral("cropheight"), 0, swapped.size.height());
    options.setString(QStringLiteral("cropmenuitem"), 0, swapped.toString());
    sendSettingsChange(std::move(change), tr("Swap Crop Dimensions"));
}

void CropToolWidget::setWidth()
{
    commitSide(Qt::Horizontal);
}

void CropToolWidget::setHeight()
{
    commitSide(Qt::Vertical);
}

// Posts only if the side's touched flag is set, and clears it before doing anything else, so a
// repeated call for the same edit returns at once and posts no second command.
void CropToolWidget::commitSide(Qt::Orientation side)
{
    const bool horizontal = side == Qt::Horizontal;
    bool &touched = horizontal ? m_widthTouched : m_heightTouched;
    if (!touched)
        return;
    touched = false;
    const float typed = float((horizontal ? m_widthEdit : m_heightEdit)->value());
    float w = horizontal ? typed : float(m_cropSettings.size.width());
    float h = horizontal ? float(m_cropSettings.size.height()) : typed;
    auto change = newChange();
    OptionList &options = optionsOf(*change);
    options.setBool(QStringLiteral("hasSettings"), 0, true);
    // The remembered pair is preferred as the ratio. The crop's own size serves when the pair has
    // been cleared.
    const QSizeF reference = m_aspectSize.width() > 0 && m_aspectSize.height() > 0 ? m_aspectSize : m_cropSettings.size;
    const float rw = float(reference.width()), rh = float(reference.height());
    if (m_lockButton->isChecked() && rw != 0 && rh != 0) {
        // In a locked aspect crop the typed number changes the proportions themselves, so the
        // other side stays put. In a locked pixel crop the other side follows the ratio: with a 3
        // by 2 reference, a typed width of 1500 gives a height of 1000.
        if (m_cropSettings.aspect)
            m_aspectSize = QSizeF(w, h);
        else if (horizontal)
            h = typed * (rh / rw);
        else
            w = typed * (rw / rh);
    } else {
        // Unlocked, or locked to no ratio: a size of the user's own.
        CropSettings custom = m_cropSettings;
        custom.name = tr("Custom");
        custom.size = QSizeF(w, h);
        options.setString(QStringLiteral("cropmenuitem"), 0, custom.toString());
        // Forgetting the pair keeps a later lock or change of units from reviving proportions this
        // size no longer has.
        m_aspectSize = QSizeF(-1, -1);
    }
    options.setDouble(QStringLiteral("cropwidth"), 0, w);
    options.setDouble(QStringLiteral("cropheight"), 0, h);
    sendSettingsChange(std::move(change), horizontal ? tr("Set crop width") : tr("Set crop height"));
}

// An entry without a size means a free crop, an aspect entry is scaled to the image, and a pixel
// entry is taken at its own size.
void CropToolWidget::selectSize(int index)
{
    CropSettings preset = presetAt(index);
    if (preset.sizeIsEmpty()) {
        // A free crop: unlocking posts the change (an aspect crop becomes a pixel crop).
        m_lockButton->setChecked(false);
        // If the lock was already off, setChecked emits nothing and the settings stay as they
        // were.
        return;
    }
    const float maxDpi = calcMaxCropDPI(preset);
    // Only an aspect preset needs the computed dpi, so a pixel preset goes ahead even when no
    // image is at hand and the result is -1.
    if (maxDpi < 0 && preset.aspect) {
        qDebug() << "Calculating max dpi failed";
        showMessage(tr("Select size couldn't calculate the dpi. Do you have an image selected?"));
        return;
    }
    if (preset.aspect) {
        m_aspectSize = preset.size;
        // The preset gives only proportions; the dpi makes them as large as the image allows. On
        // an unturned 6000 by 4000 image, 3 by 2 gets 2000.
        preset.dpi = maxDpi;
    } else {
        // A pixel preset has no pair to remember. Clearing it makes unitsChanged derive one,
        // dividing by the dpi set here.
        m_aspectSize = QSizeF(-1, -1);
        m_aspectDpi = 300;
    }
    auto change = newChange();
    OptionList &options = optionsOf(*change);
    options.setBool(QStringLiteral("hasSettings"), 0, true);
    setCropOptions(options, preset);
    // Overwrites the earlier crop's position, which belonged to another size; fitCrop writes the
    // same values.
    options.setDouble(QStringLiteral("croptop"), 0, -1);
    options.setDouble(QStringLiteral("cropleft"), 0, -1);
    // A preset picked is a crop wanted: it is turned on, as a fit turns it on.
    options.setBool(QStringLiteral("cropon"), 0, true);
    // Locking first posts its own command, before the size.
    m_lockButton->setChecked(true);
    sendSettingsChange(std::move(change), tr("Select crop size"));
}
