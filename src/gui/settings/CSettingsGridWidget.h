#pragma once

#include "CBaseSettingsWidget.h"

#include <QList>

#include <memory>

class QButtonGroup;
class QCheckBox;
namespace Ui {
class SettingsGridView;
}

// The basic page of the settings selection: one tri-state check box per group of the shown
// layer, in up to three columns filled top to bottom. A click steps unchecked, partly checked
// (the group's starting state), checked. The boxes are made again only when the number of
// groups changes.
class CSettingsGridWidget : public CBaseSettingsWidget
{
    Q_OBJECT

public:
    CSettingsGridWidget(QWidget *parent, CSettingsTreeController *controller);
    ~CSettingsGridWidget() override;

    void layersChanged() override {}
    void dataChanged(CSettingsItem *first, CSettingsItem *last) override;
    // Disables every box (the view-only dialog).
    void isReadOnly(bool readOnly);
    const QList<QCheckBox *> &checkBoxes() const { return m_checkBoxes; }

public slots:
    void checkBoxClicked(int index);

private:
    std::unique_ptr<Ui::SettingsGridView> m_ui;
    QList<QCheckBox *> m_checkBoxes;
    QButtonGroup *m_buttonGroup = nullptr;
    bool m_readOnly = false;
};
