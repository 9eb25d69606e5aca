#pragma once

#include "PreferencesPage.h"
#include "ui_CLSettingsWidget.h"

#include <CL/cl.h>

#include <QMap>

class CLApi;
class QButtonGroup;
class QVBoxLayout;

// The Hardware Acceleration page: OpenCL on or off, the platform and the one device to use, and
// the utilisation level, under "/Preferences/OpenCL/". It lists platforms above OpenCL 1.0 and
// their GPU devices (CPU devices too when the OpenCL manager is set to allow them) through the
// manager's OpenCL layer, without the manager itself; the manager reads the keys at the next start.
// GUI thread.
class CLSettingsWidget : public PreferencesPage, private Ui::CLSettingsWidget
{
    Q_OBJECT

public:
    explicit CLSettingsWidget(QWidget *parent);

    void loadSettings() override;
    void saveSettings() override;
    // Rebuilds the device buttons from the devices, by name.
    void populateDeviceList(const QMap<QString, cl_device_id> &devices);

    QCheckBox *enableCheck() const { return m_enableCheck; }
    QComboBox *platformCombo() const { return m_platformCombo; }
    QSlider *utilizationSlider() const { return m_CLUtilizationSlider; }
    QLabel *utilizationLabel() const { return m_utilLabel; }
    // The device buttons' texts, in their order, and the checked one's (empty: none).
    QStringList deviceNames() const;
    QString checkedDevice() const;

public slots:
    // Lists the devices of the platform of that vendor name.
    void setPlatform(const QString &name);
    void updateUtilizationLabel(int value);

private:
    CLApi *m_api;
    cl_device_type m_deviceTypes;
    QVBoxLayout *m_deviceLayout;
    QButtonGroup *m_deviceButtons = nullptr;
    // Platform by vendor name; a later platform of the same name replaces an earlier one.
    QMap<QString, cl_platform_id> m_platforms;
};
