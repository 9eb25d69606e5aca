#include "ClaravixConfigDialog.h"

#include "Globals.h"
#include "LumoraStyle.h"

#include <QPushButton>
#include <QSettings>

namespace {

const char *const kGroup = "/Dialogs/ClaravixConfig";

} // namespace

ClaravixConfigDialog::ClaravixConfigDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    setModal(modal);
    LumoraStyle::Style::instance()->applyTo(this);
    load();
    connect(buttonBox->button(QDialogButtonBox::Reset), &QAbstractButton::clicked, this, &ClaravixConfigDialog::reset);
    buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
    buttonBox->button(QDialogButtonBox::Ok)->setFocus();
}

void ClaravixConfigDialog::load()
{
    QSettings *settings = globals->appSettings();
    settings->beginGroup(QLatin1String(kGroup));
    tint_checkbox->setChecked(settings->value(QStringLiteral("tinton"), false).toBool());
    tint_comboBox->setCurrentIndex(settings->value(QStringLiteral("tinttype"), 2).toInt());
    tintscale_doubleSpinBox->setValue(settings->value(QStringLiteral("tintscale"), 1.0).toDouble());
    strength_combo->setCurrentIndex(settings->value(QStringLiteral("aggressiveness"), 1).toInt());
    autostrceil_spinBox->setValue(settings->value(QStringLiteral("autostrceil"), 65).toInt());
    autostr_checkBox->setChecked(settings->value(QStringLiteral("autostr"), true).toBool());
    contrast_checkBox->setChecked(settings->value(QStringLiteral("contrast"), true).toBool());
    contrast_doubleSpinBox->setValue(settings->value(QStringLiteral("contrastdeg"), 0.95).toDouble());
    sharpen_checkBox->setChecked(settings->value(QStringLiteral("sharpen"), false).toBool());
    vibrancy_checkBox->setChecked(settings->value(QStringLiteral("vibrancy"), true).toBool());
    vibrancy_spinBox->setValue(settings->value(QStringLiteral("vibrancyval"), 5).toInt());
    blackenhance_spinBox->setValue(settings->value(QStringLiteral("blackenhance"), 12).toInt());
    settings->endGroup();
}

void ClaravixConfigDialog::reset()
{
    tint_checkbox->setChecked(false);
    tint_comboBox->setCurrentIndex(0);
    tintscale_doubleSpinBox->setValue(1.0);
    strength_combo->setCurrentIndex(1);
    autostrceil_spinBox->setValue(65);
    autostr_checkBox->setChecked(true);
    contrast_checkBox->setChecked(true);
    contrast_doubleSpinBox->setValue(0.95);
    sharpen_checkBox->setChecked(false);
    vibrancy_checkBox->setChecked(true);
    vibrancy_spinBox->setValue(5);
    blackenhance_spinBox->setValue(12);
}

void ClaravixConfigDialog::on_buttonBox_accepted()
{
    ClaravixVariables &block = m_variables;
    block.tint = tint_checkbox->isChecked();
    block.tintType = tint_comboBox->currentIndex();
    block.tintScale = float(tintscale_doubleSpinBox->value());
    block.vibrancy = vibrancy_checkBox->isChecked();
    block.vibrancyLevel = vibrancy_spinBox->value();
    block.autoStrength = autostr_checkBox->isChecked();
    block.autoStrengthTarget = strength_combo->currentIndex();
    block.autoStrengthCeiling = autostrceil_spinBox->value();
    block.contrast = contrast_checkBox->isChecked();
    block.contrastDegree = float(contrast_doubleSpinBox->value());
    block.blackEnhancement = blackenhance_spinBox->value();
    block.sharpen = sharpen_checkBox->isChecked();

    // The doubles are stored from the block's floats, so what the next opening shows is what the
    // correction was given.
    QSettings *settings = globals->appSettings();
    settings->beginGroup(QLatin1String(kGroup));
    settings->setValue(QStringLiteral("tinton"), block.tint);
    settings->setValue(QStringLiteral("tinttype"), block.tintType);
    settings->setValue(QStringLiteral("tintscale"), double(block.tintScale));
    settings->setValue(QStringLiteral("aggressiveness"), block.autoStrengthTarget);
    settings->setValue(QStringLiteral("autostrceil"), block.autoStrengthCeiling);
    settings->setValue(QStringLiteral("autostr"), block.autoStrength);
    settings->setValue(QStringLiteral("contrast"), block.contrast);
    settings->setValue(QStringLiteral("contrastdeg"), double(block.contrastDegree));
    settings->setValue(QStringLiteral("sharpen"), block.sharpen);
    settings->setValue(QStringLiteral("vibrancy"), block.vibrancy);
    settings->setValue(QStringLiteral("vibrancyval"), block.vibrancyLevel);
    settings->setValue(QStringLiteral("blackenhance"), block.blackEnhancement);
    settings->endGroup();
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qWarning("ClaravixConfigDialog: the settings could not be stored (status %d)", int(settings->status()));
}

std::optional<ClaravixVariables> ClaravixConfigDialog::run(QWidget *parent)
{
    ClaravixConfigDialog dialog(parent, nullptr, true);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.variables();
}
