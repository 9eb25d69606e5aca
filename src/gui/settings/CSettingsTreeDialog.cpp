/*
 * Builds the selection dialog around one controller and passes the caller's requests on to it. The
 * two pages and the layers panel share that controller, so a change of settings or mode goes to
 * the controller first and the views are told to refresh afterwards. copySetMode and viewOnlyMode
 * reshape a dialog already built, and the copy methods read back what the user left checked. A
 * null m_nameEdit means the dialog has no name row, and the name handling tests for it.
 */
#include "CSettingsTreeDialog.h"

#include "CFilenameValidator.h"
#include "CPresetsController.h"
#include "CSettingsGridWidget.h"
#include "CSettingsLayersWidget.h"
#include "CSettingsTreeWidget.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "ui_SettingsTreeDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("SettingsTreeDialog");
}

// The order matters: the controller must exist before the views that receive its pointer, and the
// tabs must exist before readSettings can select one.
CSettingsTreeDialog::CSettingsTreeDialog(QWidget *parent, bool withNameRow)
    : QDialog(parent), m_ui(std::make_unique<Ui::SettingsTreeDialog>()), m_withNameRow(withNameRow)
{
    // Numbers the proposed names across the run, whatever each dialog was then used for.
    static int s_UntitledNum = 1;

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    m_controller = std::make_unique<CSettingsTreeController>(nullptr);
    m_tabWidget = m_ui->tabWidget;
    m_okButton = m_ui->okButton;

    if (withNameRow) {
        m_nameEdit = m_ui->nameEdit;
        m_nameEdit->setText(tr("Untitled ") + QString::number(s_UntitledNum++));
        m_nameEdit->setValidator(
                new CFilenameValidator(this, QFileInfo(CPresetsController::presetsHome()), QStringLiteral("xmp")));
        // textEdited fires for typing but not for setText, so code that sets the name itself has
        // to call enableButtons.
        connect(m_nameEdit, &QLineEdit::textEdited, this, &CSettingsTreeDialog::enableButtons);
        QString name = m_nameEdit->text();
        // The validator may adjust the proposal, so the field shows the repaired name rather than
        // the raw one.
        m_nameEdit->validator()->fixup(name);
        m_nameEdit->setText(name);
        setWindowTitle(tr("Save Preset"));
    } else {
        delete m_ui->nameRow;
        m_ui->nameRow = nullptr;
        m_ui->nameEdit = nullptr;
        m_ui->nameLabel = nullptr;
        // removeItem hands the spacer back without deleting it. Deleting it while still in the
        // layout would leave the layout with a dangling pointer.
        m_ui->mainLayout->removeItem(m_ui->nameSpacing);
        delete m_ui->nameSpacing;
        m_ui->nameSpacing = nullptr;
        setWindowTitle(tr("Select Settings"));
    }

    m_basicPage = new CSettingsGridWidget(m_tabWidget, m_controller.get());
    m_advancedPage = new CSettingsTreeWidget(m_tabWidget, m_controller.get());
    m_basicPage->layout()->setContentsMargins(12, 12, 12, 12);
    m_advancedPage->layout()->setContentsMargins(12, 12, 12, 12);
    m_tabWidget->addTab(m_basicPage, tr("Main Layer: Basic"));
    m_tabWidget->addTab(m_advancedPage, tr("Main Layer: Advanced"));
    m_ui->mainLayout->setStretchFactor(m_tabWidget, 10);

    m_layersPanel = new CSettingsLayersWidget(this, m_controller.get());
    m_ui->mainLayout->insertWidget(m_ui->mainLayout->indexOf(m_tabWidget) + 1, m_layersPanel, 0);

    // All and None act on the layer check boxes as well, while Reset below reaches just the two
    // pages.
    for (CBaseSettingsWidget *view : std::initializer_list<CBaseSettingsWidget *>{m_basicPage, m_advancedPage, m_layersPanel}) {
        connect(m_ui->allButton, &QPushButton::clicked, view, &CBaseSettingsWidget::enableAll);
        connect(m_ui->noneButton, &QPushButton::clicked, view, &CBaseSettingsWidget::enableNone);
    }
    connect(m_ui->resetButton, &QPushButton::clicked, m_basicPage, &CBaseSettingsWidget::resetEnabled);
    connect(m_ui->resetButton, &QPushButton::clicked, m_advancedPage, &CBaseSettingsWidget::resetEnabled);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    m_okButton->setDefault(true);

    readSettings();
    enableButtons();
    // The trees were built before the pages could be told; show what there is.
    m_basicPage->dataChanged(nullptr, nullptr);
    m_advancedPage->dataChanged(nullptr, nullptr);
    m_okButton->setFocus();
}

void CSettingsTreeDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A name the user may type starts the dialog, the proposal selected, so that the first key
    // replaces it; with OK focused a space would accept "Untitled n" at once. A read-only name
    // (the preset viewer) leaves the focus on OK.
    if (m_nameEdit && !m_nameEdit->isReadOnly()) {
        m_nameEdit->setFocus(Qt::OtherFocusReason);
        m_nameEdit->selectAll();
    }
}

CSettingsTreeDialog::~CSettingsTreeDialog()
{
    // The views call their controller as they go, so they go first.
    delete m_layersPanel;
    // Takes both pages with it. Left to the QWidget destructor, they would go after the
    // m_controller member and call a destroyed controller.
    delete m_tabWidget;
}

Settings *CSettingsTreeDialog::copyEnabledSettings()
{
    return m_controller->copyEnabledSettings();
}

void CSettingsTreeDialog::copyEnabledLayers(Settings *settings)
{
    // In copy-set mode this call adds nothing. The controller's overload that takes a CopyLayers
    // value does the work then, with the value copySetSelectedLayer returns.
    if (settings)
        m_controller->copyEnabledLayers(settings);
}

void CSettingsTreeDialog::doShowLayerSelection(bool show)
{
    m_layersPanel->doShowLayers(show);
}

void CSettingsTreeDialog::copySetMode(Settings *settings, CSettingsTreeController::CopyLayers layers)
{
    removeFilenameValidator();
    m_controller->doHideValuesColumn(true);
    // Must come before copySetSelectedLayer(layers), which returns at once while the controller is
    // not in copy-set mode.
    m_controller->isCopySetMode(true);
    setWindowTitle(tr("Copy Set"));
    setSpecificSettings(settings);
    m_layersPanel->areCheckBoxesExclusive(true);
    m_layersPanel->doShowLayers(true);
    m_controller->copySetSelectedLayer(layers);
    // Refreshed only now, so that the panel shows the row that was just checked.
    m_layersPanel->dataChanged(nullptr, nullptr);
    m_basicPage->layersChanged();
    m_advancedPage->layersChanged();
    // Comes last because a model reset collapses the tree view and would undo the expansion.
    m_advancedPage->expandEnabledGroups();
}

CSettingsTreeController::CopyLayers CSettingsTreeDialog::copySetSelectedLayer()
{
    return m_controller->copySetSelectedLayer();
}

void CSettingsTreeDialog::viewOnlyMode(Settings *settings)
{
    m_ui->noneButton->hide();
    m_ui->resetButton->hide();
    m_ui->cancelButton->hide();
    m_ui->allButton->hide();
    removeFilenameValidator();
    // showEvent tests this flag to decide whether the name or OK gets the focus, so the mode has
    // to be set before the dialog shows.
    if (m_nameEdit)
        m_nameEdit->setReadOnly(true);
    m_controller->isReadOnly(true);
    m_controller->doHideValuesForUncheckedItems(true);
    setWindowTitle(tr("View Preset"));
    setSpecificSettings(settings);
    // The basic page is told separately; the tree page needs no such call because its model asks
    // the controller in flags.
    m_basicPage->isReadOnly(true);
    m_basicPage->layersChanged();
    m_advancedPage->layersChanged();
    m_advancedPage->expandEnabledGroups();
    m_layersPanel->doShowLayers(false);
}

void CSettingsTreeDialog::removeFilenameValidator()
{
    if (!m_nameEdit)
        return;
    const QValidator *old = m_nameEdit->validator();
    // The line edit does not own its validator, so the old one is detached first and then deleted
    // by hand.
    m_nameEdit->setValidator(nullptr);
    delete old;
    // The plus sign demands at least one character, so an empty name is not acceptable input and
    // enableButtons turns OK off for it.
    m_nameEdit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\\\/:*?\"|]+")), this));
}

QString CSettingsTreeDialog::filename() const
{
    return m_nameEdit ? m_nameEdit->text() : QString();
}

void CSettingsTreeDialog::filename(const QString &name)
{
    if (!m_nameEdit)
        return;
    m_nameEdit->setText(name);
    QString fixed = name;
    // After removeFilenameValidator the validator's fixup is Qt's empty default, so the name stays
    // as given.
    if (const QValidator *validator = m_nameEdit->validator())
        validator->fixup(fixed);
    m_nameEdit->setText(fixed);
    enableButtons();
}

void CSettingsTreeDialog::setVersion(const AssetPtr<VersionAsset> &version, Settings *settings)
{
    m_controller->setVersion(version, settings);
}

void CSettingsTreeDialog::setImportSettings(Settings *settings)
{
    m_controller->setImportSettings(settings);
    // The layer check states are set up again only while the panel shows its layers.
    if (m_layersPanel->doShowLayers())
        m_controller->setupLayerPosCheckStateMap();
    m_basicPage->dataChanged(nullptr, nullptr);
}

void CSettingsTreeDialog::setSpecificSettings(Settings *settings)
{
    // Import settings from an earlier call are dropped first. The controller then gets the given
    // settings with an empty asset and an empty version.
    m_controller->setImportSettings(nullptr);
    m_controller->settingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), settings, false);
    m_basicPage->dataChanged(nullptr, nullptr);
}

void CSettingsTreeDialog::readSettings()
{
    // The constructor calls this virtual method, and at that point the call reaches this version
    // even if a subclass overrides it.
    QSettings *store = globals ? globals->appSettings() : nullptr;
    if (!store)
        return;
    store->beginGroup(kGroup);
    const int tab = store->value(QStringLiteral("tab"), 0).toInt();
    const QSize size = store->value(QStringLiteral("size"), QSize(0, 0)).toSize();
    store->endGroup();
    m_tabWidget->setCurrentIndex(tab);
    // The 0 by 0 default marks a size never stored, which leaves the dialog at the size its form
    // gave it.
    if (size.width() > 0 && size.height() > 0)
        resize(size);
}

void CSettingsTreeDialog::writeSettings()
{
    QSettings *store = globals ? globals->appSettings() : nullptr;
    if (!store)
        return;
    store->beginGroup(kGroup);
    store->setValue(QStringLiteral("tab"), m_tabWidget->currentIndex());
    store->setValue(QStringLiteral("size"), size());
    store->endGroup();
}

void CSettingsTreeDialog::enableButtons()
{
    // Without a name row there is nothing to check, and OK keeps its state.
    if (m_nameEdit)
        m_okButton->setEnabled(m_nameEdit->hasAcceptableInput());
}

void CSettingsTreeDialog::hideEvent(QHideEvent *event)
{
    // Accepting and rejecting both hide the dialog, so the page and size are kept even after
    // Cancel.
    writeSettings();
    QDialog::hideEvent(event);
}
