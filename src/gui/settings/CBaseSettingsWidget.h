#pragma once

#include <QWidget>

class CSettingsItem;
class CSettingsTreeController;
class Settings;

// The common base of the views of a settings selection tree: the check-box grid, the tree and the
// layer check boxes. Given a controller it shares it and registers as one more view; given none
// it makes and owns one. The controller calls dataChanged with the first and last changed item
// (two null items: everything) and layersChanged after it rebuilt its trees.
class CBaseSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    CBaseSettingsWidget(QWidget *parent, CSettingsTreeController *controller);
    ~CBaseSettingsWidget() override;

    virtual void layersChanged() = 0;
    virtual void dataChanged(CSettingsItem *first, CSettingsItem *last) = 0;
    // The checked settings, owned by the caller.
    virtual Settings *copyEnabledSettings();
    CSettingsTreeController *controller() const { return m_controller; }

public slots:
    virtual void layerChanged(int layer);
    virtual void enableAll();
    virtual void enableNone();
    virtual void resetEnabled();

protected:
    CSettingsTreeController *m_controller;
    bool m_ownsController;
};
