/*
 * Shows the developer options and stores them partly in the globals and partly in the program
 * settings. The two toggle slots write their key at once, while the folders and the other boxes
 * wait for saveSettings. m_binFolder and m_refFolder hold the folder values that get saved; the
 * text fields only display them, so both are set together. Either store may be absent, and its
 * part is then skipped.
 */
#include "DevelPrefs.h"

#include "ArgyllCameraProfiler.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "Prompter.h"

#include <QFileInfo>
#include <QSettings>

namespace {

// These are full paths, to be used outside any settings group: inside beginGroup the group's name
// would be put in front of them.
const QString kWheelKey = QStringLiteral("/Preferences/wheelUpZoomsIn");
const QString kAdvancedKey = QStringLiteral("/Preferences/SelectiveColorWidget/showAdvancedControls");
const QString kLowMemKey = QStringLiteral("/Preferences/OpenCL/LowMem");
const QString kArgyllGroup = QStringLiteral("ArgyllCms");

// A folder the user picked, or none when the picker was closed or the folder is not there.
QString askFolder(QWidget *parent, const QString &caption)
{
    const QString folder = Prompter::current()->askExistingFolder(caption, QString(), parent);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace

DevelPrefs::DevelPrefs(QWidget *parent) : PreferencesPage(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    const QString icon = (globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/images/folder.svg");
    btnBin->setIconFile(icon, QSize(20, 20));
    btnRef->setIconFile(icon, QSize(20, 20));
    txtBin->setPlaceholderText(ArgyllCameraProfiler::systemBinFolder());
    txtRef->setPlaceholderText(ArgyllCameraProfiler::systemRefFolder());
    // Checked from their unchecked start, so the toggles store a missing key's default too.
    QSettings *settings = programSettings();
    // Only a change of state emits toggled. With no key stored, the wheel box goes from unchecked
    // to checked and its slot writes true.
    chkWheelUpZoomsIn->setChecked(settings ? settings->value(kWheelKey, true).toBool() : true);
    chkAdvancedColorCorrection->setChecked(settings ? settings->value(kAdvancedKey, false).toBool() : false);
}

void DevelPrefs::loadSettings()
{
    if (globals) {
        blackSub->setChecked(globals->blackSub());
        applyGains->setChecked(globals->applyGains());
        inputScale->setChecked(globals->inputScale());
        resource_combo->setCurrentIndex(globals->resourceUsage());
        // The globals hold a number here: any value but 0 shows as checked, and saving writes 1 or
        // 0.
        hr_checkbox->setChecked(globals->hrON() != 0);
        chkProfilerMode->setChecked(globals->profilerMode());
    }
    if (QSettings *settings = programSettings()) {
        settings->beginGroup(kArgyllGroup);
        m_binFolder = settings->value(QStringLiteral("binPath"), QString()).toString();
        m_refFolder = settings->value(QStringLiteral("refPath"), QString()).toString();
        // The group has to be closed before the next read, or the memory key would be looked up
        // under the Argyll group.
        settings->endGroup();
        m_lowMemCheck->setChecked(settings->value(kLowMemKey, true).toBool());
    }
    // Without program settings the members keep their values, and the fields show those.
    txtBin->setText(m_binFolder);
    txtRef->setText(m_refFolder);
}

void DevelPrefs::saveSettings()
{
    if (globals) {
        globals->setBlackSub(blackSub->isChecked());
        globals->setInputScale(inputScale->isChecked());
        globals->setApplyGains(applyGains->isChecked());
        globals->setResourceUsage(resource_combo->currentIndex());
        globals->sethrON(hr_checkbox->isChecked() ? 1 : 0);
    }
    if (QSettings *settings = programSettings()) {
        settings->beginGroup(kArgyllGroup);
        // An empty folder is written as it is, so the default folder shown as a placeholder never
        // becomes a stored path.
        settings->setValue(QStringLiteral("binPath"), m_binFolder);
        settings->setValue(QStringLiteral("refPath"), m_refFolder);
        settings->endGroup();
        settings->setValue(kLowMemKey, m_lowMemCheck->isChecked());
    }
    // The profiler mode goes last, after the folders have been handed to the program settings.
    if (globals)
        globals->setProfilerModePreference(chkProfilerMode->isChecked());
}

void DevelPrefs::on_chkWheelUpZoomsIn_toggled(bool on)
{
    // The slot also runs when the constructor checks the box, not only on a click.
    if (QSettings *settings = programSettings())
        settings->setValue(kWheelKey, on);
}

void DevelPrefs::on_chkAdvancedColorCorrection_toggled(bool on)
{
    if (QSettings *settings = programSettings())
        settings->setValue(kAdvancedKey, on);
}

void DevelPrefs::on_btnBin_clicked()
{
    const QString folder = askFolder(this, QStringLiteral("Select the Argyll CMS 'bin' Folder"));
    // Without a usable folder the earlier choice stays. A new one lives in the member until the
    // page is saved.
    if (folder.isEmpty())
        return;
    m_binFolder = folder;
    txtBin->setText(folder);
}

void DevelPrefs::on_btnRef_clicked()
{
    const QString folder = askFolder(this, QStringLiteral("Select the Argyll CMS 'ref' Folder"));
    if (folder.isEmpty())
        return;
    m_refFolder = folder;
    txtRef->setText(folder);
}
