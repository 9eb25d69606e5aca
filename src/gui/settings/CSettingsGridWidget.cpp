/*
 * Shows the top-level settings groups as check boxes, where box i stands for child i of the
 * controller's root. dataChanged copies the controller's state into the boxes, and checkBoxClicked
 * sends a click back the other way.
 */
#include "CSettingsGridWidget.h"

#include "CSettingsItem.h"
#include "CSettingsTreeController.h"
#include "CheckBoxGrid.h"
#include "ui_SettingsGridView.h"

#include <QButtonGroup>
#include <QCheckBox>

CSettingsGridWidget::CSettingsGridWidget(QWidget *parent, CSettingsTreeController *controller)
    : CBaseSettingsWidget(parent, controller), m_ui(std::make_unique<Ui::SettingsGridView>())
{
    m_ui->setupUi(this);
    m_ui->verticalLayout->setStretchFactor(m_ui->gridLayout, 100);
    layersChanged();
    dataChanged(nullptr, nullptr);
}

CSettingsGridWidget::~CSettingsGridWidget()
{
    // The boxes and their group go first, while the form's layout still exists.
    qDeleteAll(m_checkBoxes);
    delete m_buttonGroup;
}

void CSettingsGridWidget::dataChanged(CSettingsItem *, CSettingsItem *)
{
    CSettingsItem *root = m_controller->getRootItem();
    if (!root)
        return;
    // Only a different count makes new boxes, and these need the click connection and the
    // read-only state again. With an equal count, the loop below just refreshes texts and states.
    if (root->childCount() != m_checkBoxes.size()) {
        QStringList names;
        for (int i = 0; i < root->childCount(); ++i)
            names.append(root->child(i)->displayName());
        m_buttonGroup =
                rebuildCheckBoxGrid(this, m_ui->gridLayout, names, true, false, m_checkBoxes, m_buttonGroup);
        connect(m_buttonGroup, &QButtonGroup::idClicked, this, &CSettingsGridWidget::checkBoxClicked);
        for (QCheckBox *box : std::as_const(m_checkBoxes))
            box->setEnabled(!m_readOnly);
    }
    for (int i = 0; i < root->childCount(); ++i) {
        m_checkBoxes.at(i)->setText(root->child(i)->displayName());
        // Setting a state from code does not emit idClicked, so this refresh never returns to the
        // controller as a click.
        m_checkBoxes.at(i)->setCheckState(root->child(i)->isEnabled());
    }
}

void CSettingsGridWidget::isReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (QCheckBox *box : std::as_const(m_checkBoxes))
        box->setEnabled(!readOnly);
}

void CSettingsGridWidget::checkBoxClicked(int index)
{
    CSettingsItem *root = m_controller->getRootItem();
    if (!root || index < 0 || index >= root->childCount() || index >= m_checkBoxes.size())
        return;
    // The box has already moved to its new state when the click arrives, so that state is passed
    // on.
    m_controller->setItemEnabled(root->child(index), m_checkBoxes.at(index)->checkState());
}
