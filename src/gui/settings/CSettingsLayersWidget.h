#pragma once

#include "CBaseSettingsWidget.h"

#include <QList>

#include <memory>

class QButtonGroup;
class QCheckBox;
namespace Ui {
class SettingsLayersView;
}

// The layer choice of the settings selection: one check box per row of the controller's layer
// list, in at most three columns filled column by column, kept in step with the controller's map
// of row check states, which it reads and writes in place. Hidden, and built, only while it shows
// layers; in exclusive mode (copy sets) at most one box is checked.
class CSettingsLayersWidget : public CBaseSettingsWidget
{
    Q_OBJECT

public:
    CSettingsLayersWidget(QWidget *parent, CSettingsTreeController *controller);
    ~CSettingsLayersWidget() override;

    void layersChanged() override {}
    void dataChanged(CSettingsItem *first, CSettingsItem *last) override;
    void doShowLayers(bool show);
    bool doShowLayers() const { return m_bShowLayers; }
    // Takes effect for the map at once, for the button group at the next build.
    void areCheckBoxesExclusive(bool exclusive) { m_bExclusive = exclusive; }
    void isReadOnly(bool readOnly);
    const QList<QCheckBox *> &checkBoxes() const { return m_checkBoxes; }

public slots:
    void checkBoxClicked(int aIndex);

private:
    std::unique_ptr<Ui::SettingsLayersView> m_ui;
    QList<QCheckBox *> m_checkBoxes;
    QButtonGroup *m_pButtonGroup = nullptr;
    bool m_bReadOnly = false;
    bool m_bExclusive = false;
    bool m_bShowLayers = false;
};
