/*
 * Runs the gallery output page: it fills the rename and metadata lists, keeps the rename field in
 * step with the chosen shortcut, and writes quality, naming and size into the page's title and
 * tooltip. The constructor builds the form first, then fills the lists, then hands the controls to
 * the shared set-up. Changes of quality or shortcut end in setTabText, which reads the controls as
 * they are.
 */
#include "GalleryOutputWidget.h"

#include "BatchOutputRules.h"
#include "CIptcDataManager.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "OutputTabParts.h"
#include "RenameFormats.h"

#include <QSignalBlocker>

namespace {

const char *const kContext = "GalleryOutputWidget";

} // namespace

GalleryOutputWidget::GalleryOutputWidget(QWidget *parent)
    : QWidget(parent), OutputTabBase(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    fillRenameCombo();
    m_renameEdit->setText(QStringLiteral("[vname]"));
    m_allowOverwrite->setChecked(false);

    setUpOutputTab(this, kContext, askForJob, m_presetList, m_addPresetButton, m_removePresetButton,
                   m_addRenameButton);
    fillMetadataSets();
    setUpImageOutput(tr("ICC Profiles ( *.icm *.icc )"));
}

GalleryOutputWidget::~GalleryOutputWidget() = default;

void GalleryOutputWidget::fillRenameCombo()
{
    outputtabs::fillRenameCombo(m_renameCombo, kContext);
    // Keeps the selection below from running the shortcut's handler, which would write to
    // m_renameEdit; the constructor sets that field itself.
    const QSignalBlocker blocker(m_renameCombo);
    m_renameCombo->setCurrentIndex(1);
}

void GalleryOutputWidget::fillMetadataSets()
{
    auto *manager = globals ? dynamic_cast<CIptcDataManager *>(globals->metadataManager()) : nullptr;
    // Without a metadata manager of this type the list simply stays empty.
    if (!manager)
        return;
    CIptcDataSetController *sets = manager->setsController();
    for (int row = 0; row < sets->setCount(); ++row)
        m_metaDataSetComboBox->addItem(sets->getSet(row)->name());
}

void GalleryOutputWidget::setTabText()
{
    const QString title = tr("Gallery") + QStringLiteral(" (%1)").arg(m_qualitySpin->text());
    QString tip = title;
    const int rename = m_renameCombo->currentIndex();
    // Entry 0 shows the typed template and later entries their own name; with nothing selected,
    // index -1, no rename part is added. arg() fills the lowest numbered marker, so a lone %2
    // takes the first argument.
    if (rename == 0)
        tip += tr(" - Rename: %2").arg(m_renameEdit->text());
    else if (rename > 0)
        tip += tr(" - Rename: %2").arg(m_renameCombo->currentText());
    if (!m_fullRadio->isChecked())
        tip += tr("\nResize: %1x%2").arg(m_widthEdit->text(), m_heightEdit->text());
    showOnPage(this, title, tip);
}

void GalleryOutputWidget::on_m_renameCombo_currentTextChanged(const QString &text)
{
    // "custom" leaves the typed template alone. Another entry replaces it with the format stored
    // under that name, or empties it when no formats are at hand.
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
        // Writing the cleaned text sends no change signals, so the correction does not look like a
        // new edit.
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

void GalleryOutputWidget::on_m_qualitySpin_textChanged(const QString &)
{
    setTabText();
}
