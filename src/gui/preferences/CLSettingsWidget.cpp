/*
 * Fills the page from the program settings and from two OpenCL queries, platforms first and then
 * the devices of the chosen one. loadSettings lists the platforms into m_platforms and the combo;
 * setPlatform looks a vendor name up there, gathers its devices and hands them to
 * populateDeviceList, which builds the radio buttons. A later change of the combo takes the same
 * path from setPlatform on. Settings are written only by saveSettings, which reads the controls
 * back.
 */
#include "CLSettingsWidget.h"

#include "CLApi.h"
#include "CLManager.h"
#include "Globals.h"
#include "LumoraStyle.h"

#include <QButtonGroup>
#include <QDebug>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <vector>

namespace {

const QString kEnabledKey = QStringLiteral("/Preferences/OpenCL/Enabled");
const QString kUtilizationKey = QStringLiteral("/Preferences/OpenCL/CLUtilization");
const QString kPlatformKey = QStringLiteral("/Preferences/OpenCL/PreferredPlatform");
const QString kDeviceKey = QStringLiteral("/Preferences/OpenCL/DeviceEnabled");

QVariant stored(const QString &key, const QVariant &fallback)
{
    QSettings *settings = programSettings();
    return settings ? settings->value(key, fallback) : fallback;
}

void store(const QString &key, const QVariant &value)
{
    if (QSettings *settings = programSettings())
        settings->setValue(key, value);
}

} // namespace

CLSettingsWidget::CLSettingsWidget(QWidget *parent) : PreferencesPage(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    m_utilLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    m_deviceLayout = new QVBoxLayout(m_deviceGroupBox);
    // The manager's options are read once, so the OpenCL layer and the device types stay fixed for
    // the life of the page. loadSettings and setPlatform rely on m_api being set, hence the
    // fallback to the system layer.
    const CLManager::Options options = CLManager::options();
    m_api = options.api ? options.api : CLApi::system();
    m_deviceTypes = CL_DEVICE_TYPE_GPU | (options.allowCpu ? CL_DEVICE_TYPE_CPU : 0);
}

void CLSettingsWidget::loadSettings()
{
    m_enableCheck->setChecked(stored(kEnabledKey, false).toBool());
    m_CLUtilizationSlider->setValue(stored(kUtilizationKey, 2).toInt());
    // Set directly, because on a first load the slider is not connected yet, and setValue signals
    // nothing when the value is unchanged.
    updateUtilizationLabel(m_CLUtilizationSlider->value());

    m_platforms.clear();
    cl_uint count = 0;
    if (m_api->getPlatformIDs(0, nullptr, &count) != CL_SUCCESS)
        count = 0;
    std::vector<cl_platform_id> ids(count);
    cl_uint listed = 0;
    if (count > 0 && m_api->getPlatformIDs(count, ids.data(), &listed) != CL_SUCCESS)
        listed = 0;
    // The second call reports how many platforms exist, which can differ from the first answer.
    // With count 2 and listed 3, only the 2 ids that fit are kept; with listed 1, the unfilled
    // null entry is dropped.
    ids.resize(std::min(listed, count));
    for (cl_platform_id id : ids) {
        const QString vendor = clPlatformText(*m_api, id, CL_PLATFORM_VENDOR, 100);
        const QString version = clPlatformText(*m_api, id, CL_PLATFORM_VERSION, 1024);
        if (version.contains(QLatin1String("OpenCL 1.0"))) {
            qDebug().noquote() << " OpenCL 1.0 is not supported for" << vendor;
            continue;
        }
        m_platforms.insert(vendor, id);
    }

    m_platformCombo->clear();
    for (auto platform = m_platforms.cbegin(); platform != m_platforms.cend(); ++platform)
        m_platformCombo->addItem(platform.key(), QVariant::fromValue(quintptr(platform.value())));
    const int preferred = m_platformCombo->findText(stored(kPlatformKey, QString()).toString());
    if (preferred >= 0)
        m_platformCombo->setCurrentIndex(preferred);
    if (!m_platforms.isEmpty()) {
        for (QWidget *widget : std::initializer_list<QWidget *>{m_platformLabel, m_platformCombo, m_CLUtilizationSlider,
                                                                m_utilLabel, CLUlabel})
            widget->setEnabled(true);
        setPlatform(m_platformCombo->currentText());
    }
    // Connected after the combo is filled, so a first load builds the device list once, through
    // the direct call above. Qt::UniqueConnection keeps a repeated load from connecting the same
    // slot twice.
    connect(m_platformCombo, &QComboBox::currentTextChanged, this, &CLSettingsWidget::setPlatform, Qt::UniqueConnection);
    connect(m_CLUtilizationSlider, &QSlider::valueChanged, this, &CLSettingsWidget::updateUtilizationLabel,
            Qt::UniqueConnection);
}

// An unknown name or a failed query ends with an empty map. populateDeviceList still runs then, so
// the buttons of the previous platform do not linger.
void CLSettingsWidget::setPlatform(const QString &name)
{
    QMap<QString, cl_device_id> devices;
    const auto platform = m_platforms.constFind(name);
    if (platform != m_platforms.cend()) {
        cl_uint count = 0;
        if (m_api->getDeviceIDs(platform.value(), m_deviceTypes, 0, nullptr, &count) != CL_SUCCESS)
            count = 0;
        std::vector<cl_device_id> ids(count);
        cl_uint listed = 0;
        if (count > 0 && m_api->getDeviceIDs(platform.value(), m_deviceTypes, count, ids.data(), &listed) != CL_SUCCESS)
            listed = 0;
        ids.resize(std::min(listed, count));
        for (cl_device_id id : ids) {
            const QString device = clDeviceText(*m_api, id, CL_DEVICE_NAME, 100);
            devices.insert(device, id);
            qDebug().noquote() << "device:" << QString::number(quintptr(id), 16) << device;
        }
    }
    populateDeviceList(devices);
}

void CLSettingsWidget::populateDeviceList(const QMap<QString, cl_device_id> &devices)
{
    // The item is only the layout's handle, so the widget needs its own delete, and goes first
    // because its pointer is read from the item.
    while (QLayoutItem *item = m_deviceLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    delete m_deviceButtons;
    m_deviceButtons = nullptr;
    const QList<QWidget *> deviceControls{m_enableCheck, m_deviceGroupBox, m_CLUtilizationSlider, m_utilLabel, CLUlabel};
    if (devices.isEmpty()) {
        for (QWidget *widget : deviceControls)
            widget->setEnabled(false);
        m_enableCheck->setChecked(false);
        m_enableCheck->setToolTip(tr("OpenCL is unavailable because no compatible graphics cards were detected."));
        return;
    }
    for (QWidget *widget : deviceControls)
        widget->setEnabled(true);
    // The branch for no devices clears the tick, so it is taken from the settings again once a
    // platform with devices is shown.
    m_enableCheck->setChecked(stored(kEnabledKey, false).toBool());
    m_enableCheck->setToolTip(QString());
    m_deviceButtons = new QButtonGroup(this);
    m_deviceButtons->setExclusive(true);
    QString chosen = stored(kDeviceKey, QString()).toString();
    // The stored device may belong to another platform or be gone. With devices "A" and "B"
    // present and "C" stored, "A" is checked, the first in name order.
    if (!devices.contains(chosen))
        chosen = devices.firstKey();
    // The buttons of another platform come after the combo in the Tab chain, not at its end.
    QWidget *previous = m_platformCombo;
    for (auto device = devices.cbegin(); device != devices.cend(); ++device) {
        auto *button = new QRadioButton(device.key(), m_deviceGroupBox);
        button->setChecked(device.key() == chosen);
        m_deviceButtons->addButton(button);
        m_deviceLayout->addWidget(button);
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, m_CLUtilizationSlider);
}

void CLSettingsWidget::updateUtilizationLabel(int value)
{
    switch (value) {
    case 0:
        m_utilLabel->setText(tr("Minimum - for fast CPUs with low-end GPUs"));
        break;
    case 1:
        m_utilLabel->setText(tr("Low - for systems with lower processing capabilities"));
        break;
    case 2:
        m_utilLabel->setText(tr("Standard - for average systems"));
        break;
    default:
        m_utilLabel->setText(tr("High - for high-performance systems"));
        break;
    }
}

QStringList CLSettingsWidget::deviceNames() const
{
    QStringList names;
    if (m_deviceButtons)
        for (QAbstractButton *button : m_deviceButtons->buttons())
            names << button->text();
    return names;
}

QString CLSettingsWidget::checkedDevice() const
{
    QAbstractButton *checked = m_deviceButtons ? m_deviceButtons->checkedButton() : nullptr;
    return checked ? checked->text() : QString();
}

// Platform and device are stored by their displayed text, which loadSettings and
// populateDeviceList match against later; the OpenCL ids are handles that mean nothing outside the
// running process.
void CLSettingsWidget::saveSettings()
{
    store(kEnabledKey, m_enableCheck->isChecked());
    store(kUtilizationKey, m_CLUtilizationSlider->value());
    store(kPlatformKey, m_platformCombo->currentText());
    store(kDeviceKey, checkedDevice());
}
