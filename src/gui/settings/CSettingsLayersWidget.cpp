/*
 * Shows a map of row check states as a grid of check boxes and writes the user's clicks back to
 * it. The map belongs to the controller: dataChanged() carries it to the boxes, and
 * checkBoxClicked() carries a click the other way. Boxes are made when the number of layer names
 * changes, otherwise the ones at hand are relabelled.
 */
#include "CSettingsLayersWidget.h"

#include "CSettingsTreeController.h"
#include "CheckBoxGrid.h"
#include "ui_SettingsLayersView.h"

#include <QButtonGroup>
#include <QCheckBox>

CSettingsLayersWidget::CSettingsLayersWidget(QWidget *parent, CSettingsTreeController *controller)
    : CBaseSettingsWidget(parent, controller), m_ui(std::make_unique<Ui::SettingsLayersView>())
{
    m_ui->setupUi(this);
    // Layers are not shown yet at this point, so this first call only hides the widget.
    dataChanged(nullptr, nullptr);
}

CSettingsLayersWidget::~CSettingsLayersWidget()
{
    // A deleted QObject takes itself out of its parent, so the boxes are not deleted a second time
    // when the base class destroys its children.
    qDeleteAll(m_checkBoxes);
    delete m_pButtonGroup;
}

void CSettingsLayersWidget::doShowLayers(bool show)
{
    m_bShowLayers = show;
    dataChanged(nullptr, nullptr);
}

void CSettingsLayersWidget::isReadOnly(bool readOnly)
{
    m_bReadOnly = readOnly;
    for (QCheckBox *box : std::as_const(m_checkBoxes))
        box->setEnabled(!readOnly);
}

void CSettingsLayersWidget::dataChanged(CSettingsItem *, CSettingsItem *)
{
    setVisible(m_bShowLayers);
    if (!m_bShowLayers)
        return;
    const QStringList names = m_controller->layerNames();
    if (names.size() != m_checkBoxes.size()) {
        m_pButtonGroup = rebuildCheckBoxGrid(m_ui->m_layerGroupBox, m_ui->gridLayout, names, false, m_bExclusive,
                                             m_checkBoxes, m_pButtonGroup);
        // Only a click by the user sends idClicked; the setChecked() and setCheckState() calls
        // below do not, so showing the map never writes to it.
        connect(m_pButtonGroup, &QButtonGroup::idClicked, this, &CSettingsLayersWidget::checkBoxClicked);
    }
    const QMap<int, Qt::CheckState> &states = m_controller->layerPosToCheckStateMap();
    // An exclusive group refuses to uncheck its checked box, which a map without a checked row
    // asks for; the group is loosened while the map is shown.
    const bool exclusive = m_pButtonGroup && m_pButtonGroup->exclusive();
    if (exclusive)
        m_pButtonGroup->setExclusive(false);
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        // The list can change its length before the map is set up again: a row without a box
        // is left out.
        if (it.key() < 0 || it.key() >= m_checkBoxes.size())
            continue;
        QCheckBox *box = m_checkBoxes.at(it.key());
        box->setText(names.at(it.key()));
        if (m_bExclusive)
            box->setChecked(it.value() == Qt::Checked);
        else
            box->setCheckState(it.value());
    }
    if (exclusive)
        m_pButtonGroup->setExclusive(true);
}

void CSettingsLayersWidget::checkBoxClicked(int aIndex)
{
    QMap<int, Qt::CheckState> &states = m_controller->layerPosToCheckStateMap();
    if (aIndex < 0 || aIndex >= states.size() || !states.contains(aIndex) || aIndex >= m_checkBoxes.size())
        return;
    if (!m_bExclusive) {
        states[aIndex] = m_checkBoxes.at(aIndex)->checkState();
        return;
    }
    // The whole map is rewritten so that an earlier choice goes away: with four rows, a click that
    // checks row 2 leaves rows 0, 1 and 3 unchecked.
    for (auto it = states.begin(); it != states.end(); ++it)
        *it = it.key() == aIndex && it.key() < m_checkBoxes.size() ? m_checkBoxes.at(it.key())->checkState()
                                                                   : Qt::Unchecked;
}
