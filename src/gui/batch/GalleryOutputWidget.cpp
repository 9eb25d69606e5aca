#include "GalleryOutputWidget.h"

#include "BatchOutputRules.h"
#include "CIptcDataManager.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "ExternalAppDialog.h"
#include "CPresetsDataModel.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "NewFileOutputWidget.h"
#include "OutputTabParts.h"
#include "OutputSharpeningDialog.h"
#include "RenameFormats.h"

#include <QDebug>
#include <QDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTabWidget>

namespace {

const char *const kContext = "GalleryOutputWidget";

} // namespace

GalleryOutputWidget::GalleryOutputWidget(QWidget *parent)
    : QWidget(parent), m_ownerTabs(qobject_cast<QTabWidget *>(parent))
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    fillRenameCombo();
    m_renameEdit->setText(QStringLiteral("[vname]"));
    m_allowOverwrite->setChecked(false);

    outputtabs::setAddIcon(m_addPresetButton);
    outputtabs::setAddIcon(m_addRenameButton);
    outputtabs::setRemoveIcon(m_removePresetButton);
    outputtabs::buildPresetPicker(this, kContext, m_presetsDialog, m_presetsView, m_presetsController, m_presetsModel);

    m_sharpeningDialog = new OutputSharpeningDialog(this);
    m_externalAppDialog = new ExternalAppDialog(this);

    fillMetadataSets();

    {
        const QSignalBlocker blocker(m_settingColor);
        m_settingColor->addItems(NewFileOutputWidget::builtInProfileNames());
        m_settingColor->addItem(tr("Browse..."));
        m_settingColor->setCurrentIndex(1);
    }
    m_customProfileIndex = -1;
    m_profileIndex = 0;
    setColorIndex(QString(), QString());
    m_askForJobToggled = false;
}

GalleryOutputWidget::~GalleryOutputWidget()
{
    // The model deletes its controller, which stores the tree's expanded folders from the view.
    delete m_presetsModel;
}

void GalleryOutputWidget::fillRenameCombo()
{
    outputtabs::fillRenameCombo(m_renameCombo, kContext);
    const QSignalBlocker blocker(m_renameCombo);
    m_renameCombo->setCurrentIndex(1);
}

void GalleryOutputWidget::fillMetadataSets()
{
    auto *manager = globals ? dynamic_cast<CIptcDataManager *>(globals->metadataManager()) : nullptr;
    if (!manager)
        return;
    CIptcDataSetController *sets = manager->setsController();
    for (int row = 0; row < sets->setCount(); ++row)
        m_metaDataSetComboBox->addItem(sets->getSet(row)->name());
}

void GalleryOutputWidget::setTabText()
{
    if (!m_ownerTabs)
        return;
    const int index = m_ownerTabs->indexOf(this);
    if (index < 0)
        return;
    const QString title = tr("Gallery") + QStringLiteral(" (%1)").arg(m_qualitySpin->text());
    QString tip = title;
    const int rename = m_renameCombo->currentIndex();
    if (rename == 0)
        tip += tr(" - Rename: %2").arg(m_renameEdit->text());
    else if (rename > 0)
        tip += tr(" - Rename: %2").arg(m_renameCombo->currentText());
    if (!m_fullRadio->isChecked())
        tip += tr("\nResize: %1x%2").arg(m_widthEdit->text(), m_heightEdit->text());
    m_ownerTabs->setTabText(index, title);
    m_ownerTabs->setTabToolTip(index, tip);
}

void GalleryOutputWidget::on_m_renameCombo_currentTextChanged(const QString &text)
{
    if (text != tr("custom")) {
        RenameFormats *formats = globals ? globals->getRenameFormats() : nullptr;
        m_renameEdit->setText(formats ? formats->format(text.trimmed()) : QString());
    }
    setTabText();
}

void GalleryOutputWidget::on_m_renameEdit_editingFinished()
{
    const QString cleaned = batchrules::cleanRenameTemplate(m_renameEdit->text());
    if (cleaned != m_renameEdit->text()) {
        const QSignalBlocker blocker(m_renameEdit);
        m_renameEdit->setText(cleaned);
    }
}

void GalleryOutputWidget::on_m_addRenameButton_clicked()
{
    outputtabs::addRenameShortcut(this, m_renameCombo, m_renameEdit, kContext);
}

void GalleryOutputWidget::on_m_displayMetaDataCheckBox_toggled(bool on)
{
    m_metaDataSetComboBox->setEnabled(on);
}

void GalleryOutputWidget::setScaleMode(int mode)
{
    const bool sized = mode != 0;
    for (QWidget *widget : {static_cast<QWidget *>(m_widthEdit), static_cast<QWidget *>(m_heightEdit),
                            static_cast<QWidget *>(m_widthLabel), static_cast<QWidget *>(m_heightLabel),
                            static_cast<QWidget *>(m_doNotEnlarge)})
        widget->setEnabled(sized);
    m_widthLabel->setText(mode == 2 ? tr("Long") : tr("Width"));
    m_heightLabel->setText(mode == 2 ? tr("Short") : tr("Height"));
    setTabText();
}

void GalleryOutputWidget::on_m_fullRadio_clicked()
{
    setScaleMode(0);
}

void GalleryOutputWidget::on_m_resizeWH_clicked()
{
    setScaleMode(1);
}

void GalleryOutputWidget::on_m_resizeLS_clicked()
{
    setScaleMode(2);
}

void GalleryOutputWidget::on_m_qualitySpin_textChanged(const QString &)
{
    setTabText();
}

void GalleryOutputWidget::on_askForJob_clicked()
{
    m_askForJobToggled = !m_askForJobToggled;
}

void GalleryOutputWidget::on_m_addPresetButton_clicked()
{
    outputtabs::pickPreset(m_presetsDialog, m_presetsView, m_presetList);
}

void GalleryOutputWidget::on_m_removePresetButton_clicked()
{
    outputtabs::removeSelectedPresets(m_presetList);
}

void GalleryOutputWidget::on_m_presetList_itemDoubleClicked(QListWidgetItem *item)
{
    delete item;
}

void GalleryOutputWidget::setPresets(const QString &presets)
{
    outputtabs::setPresets(m_presetList, m_presetsController, presets);
}

QString GalleryOutputWidget::getPresets() const
{
    return outputtabs::presetPaths(m_presetList).join(u',');
}

void GalleryOutputWidget::setColorIndex(const QString &name, const QString &path)
{
    batchrules::chooseProfile(m_settingColor, profileChoice(), name, path, NewFileOutputWidget::builtInProfileFiles());
}

void GalleryOutputWidget::on_m_settingColor_currentIndexChanged(int index)
{
    batchrules::profileRowChosen(m_settingColor, profileChoice(), index, NewFileOutputWidget::builtInProfileFiles(),
                                 [this] { browseProfile(); });
}

void GalleryOutputWidget::browseProfile()
{
    const std::optional<batchrules::ChosenProfile> chosen =
            batchrules::askOutputProfile(this, tr("ICC Profiles ( *.icm *.icc )"));
    if (chosen)
        setColorIndex(chosen->name, chosen->path);
    else
        m_settingColor->setCurrentIndex(m_profileIndex);
}

void GalleryOutputWidget::setOutputSharpen(int amount, float radius, int threshold, bool enabled)
{
    m_sharpeningDialog->setAmount(amount);
    m_sharpeningDialog->setRadius(radius);
    m_sharpeningDialog->setThreshold(threshold);
    m_sharpeningDialog->setEnabled(enabled);
    showSharpening();
}

void GalleryOutputWidget::getOutputSharpen(int &amount, float &radius, int &threshold, bool &enabled) const
{
    amount = m_sharpeningDialog->amount();
    radius = m_sharpeningDialog->radius();
    threshold = m_sharpeningDialog->threshold();
    enabled = m_sharpeningDialog->enabled();
}

void GalleryOutputWidget::showSharpening()
{
    m_outputSharpeningLabel->setText(batchrules::sharpeningSummary(m_sharpeningDialog->amount(), m_sharpeningDialog->radius(),
                                                                   m_sharpeningDialog->threshold(),
                                                                   m_sharpeningDialog->enabled()));
}

void GalleryOutputWidget::on_m_outputSharpeningAdjust_pressed()
{
    if (m_sharpeningDialog->exec() == QDialog::Accepted)
        showSharpening();
}

void GalleryOutputWidget::on_m_selectButton_pressed()
{
    m_externalAppDialog->m_appLabel->setText(m_externalViewer);
    m_externalAppDialog->m_argsEdit->setText(m_externalViewerArgs);
    if (m_externalAppDialog->exec() == QDialog::Rejected)
        return;
    m_externalViewer = m_externalAppDialog->m_appLabel->text();
    m_externalViewerArgs = m_externalAppDialog->m_argsEdit->text();
    showViewer();
}

void GalleryOutputWidget::setExternalViewer(const QString &application, const QString &arguments)
{
    if (ExternalAppDialog::isUsableApplication(application)) {
        m_externalViewer = application;
        m_externalViewerArgs = arguments;
    } else {
        m_externalViewer.clear();
        m_externalViewerArgs = QStringLiteral("%1");
    }
    showViewer();
}

void GalleryOutputWidget::showViewer()
{
    batchrules::showViewer(m_viewerLabel, m_externalViewer, m_externalViewerArgs);
}
