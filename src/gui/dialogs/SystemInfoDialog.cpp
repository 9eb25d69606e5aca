/*
 * Builds a plain-text report about the program, the machine and the loaded plug-ins, and shows it
 * in a text area that also displays the licence and legal HTML pages. File-local helpers turn
 * procfs, sysfs and uname text into display values, with 0 or "Unknown" standing for a fact that
 * could not be read. The constructor produces the report at once, and the system info button
 * rebuilds it from scratch. The report text stays in m_info while a document is on screen. The
 * root of the machine's files is shared by all dialogs of the process.
 */
#include "SystemInfoDialog.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "MemoryManager.h"
#include "PluginFileData.h"
#include "PluginLibrary.h"
#include "PluginManager.h"
#include "ResourceManager.h"
#include "SIMDUtils.h"
#include "TMResource.h"

#include "ui_SystemInfoDialog.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <QUrl>

#include <sys/utsname.h>

namespace {

// Process-wide, and read each time a report is built. The constructor already builds one, so
// another root has to be set before the dialog is created to show in its first report.
QString s_machineRoot = QStringLiteral("/");

// A file that can't be opened and one with a blank first line both give an empty string, so
// callers need a single test for "no value".
QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

// A cpufreq file holds kilohertz.
int kilohertzFileAsMHz(const QString &path)
{
    bool ok = false;
    const qint64 khz = readLine(path).toLongLong(&ok);
    // Adding 500 before the division rounds to the nearest megahertz: 2399500 gives 2400, 2399499
    // gives 2399. An empty or non-numeric line leaves ok false and ends as 0, which callers take
    // as unknown.
    return ok && khz > 0 ? int((khz + 500) / 1000) : 0;
}

// The first "cpu MHz" of /proc/cpuinfo.
int cpuinfoMHz(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // procfs files report a size of 0, so atEnd() holds at once: read until a line is empty.
    for (;;) {
        // The newline is kept in what is read, so a blank line between two processors is "\n" and
        // not empty. Only the end of the file or a read error ends the loop here.
        const QString line = QString::fromUtf8(file.readLine(4096));
        if (line.isEmpty())
            return 0;
        if (!line.startsWith(QLatin1String("cpu MHz")))
            continue;
        bool ok = false;
        // The value follows the colon after padding: "cpu MHz : 2394.6" yields 2394.6 and is
        // returned as 2395. The first matching line decides, even if its number can't be parsed.
        const double mhz = line.section(u':', 1).trimmed().toDouble(&ok);
        return ok && mhz > 0 ? int(mhz + 0.5) : 0;
    }
}

// Maps uname's machine name to a family. The patterns are anchored, so "i686" is Intel and
// "armv7l" is ARM, while a name such as "riscv64" falls through to "Unknown".
QString architectureOf(const QString &machine)
{
    static const QRegularExpression intel(QStringLiteral("^(x86_64|amd64|i[3-6]86)$"));
    static const QRegularExpression arm(QStringLiteral("^(aarch64|arm.*)$"));
    static const QRegularExpression power(QStringLiteral("^(ppc.*|powerpc.*)$"));
    if (intel.match(machine).hasMatch())
        return QStringLiteral("Intel");
    if (arm.match(machine).hasMatch())
        return QStringLiteral("ARM");
    if (power.match(machine).hasMatch())
        return QStringLiteral("PowerPC");
    return QStringLiteral("Unknown");
}

// The first three numbers of the kernel's release ("6.1.0-18-amd64" gives "6.1.0"), a missing
// third as 0.
QString osVersionOf(const QString &release)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(release);
    if (!match.hasMatch())
        return QStringLiteral("Unknown");
    // An unmatched optional group is captured as an empty string, so "6.12-rc1" becomes "6.12.0".
    const QString revision = match.captured(3).isEmpty() ? QStringLiteral("0") : match.captured(3);
    return QStringLiteral("%1.%2.%3").arg(match.captured(1), match.captured(2), revision);
}

// Falls back to the compiler's own text if the date can't be parsed, so the report line is never
// blank.
QString buildDate()
{
    // __DATE__ is "Mmm dd yyyy", a day below 10 with a leading space.
    const QDate date = QDate::fromString(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    return date.isValid() ? date.toString(Qt::TextDate) : QString::fromLatin1(__DATE__);
}

// canonicalFilePath() returns an empty string for a path that doesn't exist; the path is then kept
// as given rather than lost from the report.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// Whether the path is the folder or inside it.
bool isUnder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // The slash is added so that only whole folder names match: "/opt/app2/x" is not under
    // "/opt/app", though it begins with the same letters.
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

SystemInfoDialog::SystemInfoDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SystemInfoDialog>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    connect(m_ui->sysInfo_button, &QPushButton::clicked, this, &SystemInfoDialog::sysInfoClicked);
    connect(m_ui->legal_button, &QPushButton::clicked, this, &SystemInfoDialog::legalClicked);
    connect(m_ui->license_button, &QPushButton::clicked, this, &SystemInfoDialog::licenseClicked);
    // Needs the widgets made by setupUi(), since it writes straight into the text area.
    sysInfoClicked();
    m_ui->m_OKButton->setFocus();
}

// Defined here because the unique_ptr's deleter needs the complete Ui class, which the header only
// forward-declares.
SystemInfoDialog::~SystemInfoDialog() = default;

void SystemInfoDialog::setMachineRoot(const QString &root)
{
    s_machineRoot = root.isEmpty() ? QStringLiteral("/") : root;
}

QString SystemInfoDialog::speedText(int megahertz)
{
    if (megahertz <= 0)
        return QStringLiteral("Unknown");
    if (megahertz <= 1000)
        return QStringLiteral("%1 MHz").arg(megahertz);
    // The 'g' format drops trailing zeros: 2400 gives "2.4 GHz", 3000 gives "3 GHz".
    return QStringLiteral("%1 GHz").arg(QString::number(megahertz / 1000.0, 'g', 6));
}

SystemInfoDialog::Machine SystemInfoDialog::readMachine(const QString &root)
{
    Machine machine;
    struct utsname names{};
    // uname describes the running system whatever root was passed. If it fails, the three fields
    // keep their "Unknown" defaults.
    if (uname(&names) == 0) {
        const QString kind = QString::fromLocal8Bit(names.machine);
        machine.osVersion = osVersionOf(QString::fromLocal8Bit(names.release));
        machine.architecture = architectureOf(kind);
        if (!kind.isEmpty())
            machine.machineClass = kind;
    }
    // The trailing slash is cut because the paths appended below start with one: "/" becomes an
    // empty base and gives "/proc/cpuinfo".
    const QString base = root.endsWith(u'/') ? root.chopped(1) : root;
    const QString cpufreq = base + QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/");
    // Serves as the fallback for both speeds, so without cpufreq files the nominal and the current
    // speed show the same figure.
    const int fromCpuinfo = cpuinfoMHz(base + QStringLiteral("/proc/cpuinfo"));
    machine.nominalMHz = kilohertzFileAsMHz(cpufreq + QStringLiteral("cpuinfo_max_freq"));
    if (machine.nominalMHz == 0)
        machine.nominalMHz = fromCpuinfo;
    machine.currentMHz = kilohertzFileAsMHz(cpufreq + QStringLiteral("scaling_cur_freq"));
    if (machine.currentMHz == 0)
        machine.currentMHz = fromCpuinfo;
    const QString model = readLine(base + QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!model.isEmpty())
        machine.model = model;
    return machine;
}

QString SystemInfoDialog::shownText() const
{
    return m_ui->m_textBrowser->toPlainText();
}

void SystemInfoDialog::sysInfoClicked()
{
    const int language = globals ? globals->language() : 0;
    const int processors = QThread::idealThreadCount();
    TMResource *cpu = ResourceManager::cpu();
    TMResource *io = ResourceManager::io(QString());
    // Assigns where the later lines append, so repeated clicks don't pile up reports.
    m_info = QStringLiteral("Application vers.: %1\n").arg(QCoreApplication::applicationVersion());
    m_info += QStringLiteral("Built on:     %1\n").arg(buildDate());
    m_info += QStringLiteral("Platform:     Linux\n");
    m_info += QStringLiteral("Language:     %1\n").arg(Globals::nameForLanguage(language).qstring());
    m_info += QStringLiteral("App Path:     %1\n").arg(QCoreApplication::applicationFilePath());
    m_info += QStringLiteral("System Home:  %1\n").arg(globals ? globals->getSystemHome().qstring() : QString());
    m_info += QStringLiteral("User Home:    %1\n").arg(globals ? globals->getUserHome().qstring() : QString());
    m_info += QStringLiteral("Prefs Home:   %1\n")
                      .arg(globals && globals->appSettings() ? globals->appSettings()->fileName() : QString());
    m_info += QStringLiteral("Processors:   %1\n")
                      .arg(processors > 0 ? QString::number(processors) : QStringLiteral("Unknown"));
    m_info += QStringLiteral("CPU Threads:  %1\n").arg(cpu ? cpu->maxConcurrent() : 0);
    m_info += QStringLiteral("I/O Threads:  %1\n").arg(io ? io->maxConcurrent() : 0);
    m_info += QStringLiteral("B. In-flight: %1\n").arg(globals ? globals->batchFlight() : 0);
    m_info += QStringLiteral("RAM:          %1 MB\n").arg(qint64(MemoryManager::detectMemorySize()));
    m_info += QStringLiteral("SIMD Version: SSE%1\n").arg(CSIMDUtils::getSIMDVersion());
#ifdef NDEBUG
    m_info += QStringLiteral("Build Mode:   Release\n");
#else
    m_info += QStringLiteral("Build Mode:   Debug\n");
#endif
    // Appends to m_info, so it must run after the assignment above, and its place here fixes where
    // the machine lines appear.
    addMachineInfo();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_ui->m_textBrowser->setFont(font);
    // The application's sheet sets the text areas' font; the report's own rule wins over it.
    m_ui->m_textBrowser->setStyleSheet(QStringLiteral("QTextBrowser { font-family: \"%1\"; }").arg(font.family()));
    m_info += QStringLiteral("\n\n");
    m_info += pluginInfo(globals ? globals->getUserHome().qstring() : QString(),
                         globals ? globals->getSystemHome().qstring() : QString());
    m_ui->m_textBrowser->clear();
    // Set as plain text, so that markers such as "<User Home>" are shown literally and not parsed
    // as tags.
    m_ui->m_textBrowser->setPlainText(m_info);
}

void SystemInfoDialog::addMachineInfo()
{
    const Machine machine = readMachine(s_machineRoot);
    m_info += QStringLiteral("OS Version:   %1\n").arg(machine.osVersion);
    m_info += QStringLiteral("Architecture: %1\n").arg(machine.architecture);
    m_info += QStringLiteral("CPU Speed:    %1\n").arg(speedText(machine.nominalMHz));
    m_info += QStringLiteral("Curr. Speed:  %1\n").arg(speedText(machine.currentMHz));
    m_info += QStringLiteral("HW Model:     %1\n").arg(machine.model);
    m_info += QStringLiteral("HW Class:     %1\n").arg(machine.machineClass);
}

QString SystemInfoDialog::pluginInfo(const QString &userHome, const QString &systemHome)
{
    // An empty home stays empty, and isUnder() then rejects every path for it. Otherwise links are
    // resolved, as they are for the plug-in paths, so that the prefixes can match.
    const QString user = userHome.isEmpty() ? QString() : canonical(userHome);
    const QString system = systemHome.isEmpty() ? QString() : canonical(systemHome);
    QString section = QStringLiteral("====================  Plugins  =====================\n");
    // Without a manager the section still has its heading and closing rule, with nothing between
    // them.
    if (PluginManager *manager = PluginManager::current()) {
        for (const PluginLibrary *library : manager->libs()) {
            // The program's own plug-in loads no file and has no manifest: it is the program.
            if (library->bundlePath() == PluginLibrary::kBuiltinBundle)
                continue;
            // The home's prefix is replaced and the rest kept with its slash: with a user home of
            // "/home/u", "/home/u/plugins/a" becomes "<User Home>/plugins/a". The user home is
            // tested first and wins where both would match.
            QString path = canonical(library->bundlePath());
            // Paths on Linux differ by letter case, so the comparison heeds it; the links of
            // either side are resolved first.
            if (isUnder(path, user))
                path = QStringLiteral("<User Home>") + path.mid(user.size());
            else if (isUnder(path, system))
                path = QStringLiteral("<System Home>") + path.mid(system.size());
            const PluginFileData *bundle = library->bundle();
            // The four values go in through one arg() call, so a "%1" inside a plug-in's name or
            // path is not taken for a placeholder.
            section += QStringLiteral("      Name: %1\nIdentifier: %2\n   Version: %3\n      Path: %4\n\n\n")
                               .arg(bundle->name(), bundle->identifier(), bundle->displayableVersion(), path);
        }
    }
    section += QStringLiteral("====================================================\n");
    return section;
}

void SystemInfoDialog::showDocument(const QString &path)
{
    // Cleared before the check, so a missing document leaves an empty area and not the previous
    // text under the wrong button.
    m_ui->m_textBrowser->clear();
    if (!QFileInfo(path).isFile()) {
        qDebug("SystemInfoDialog: %s is missing", qPrintable(path));
        return;
    }
    m_ui->m_textBrowser->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
}

void SystemInfoDialog::licenseClicked()
{
    // The language name is upper-cased to form the file name, and file names are usually
    // case-sensitive on Linux: a name of "en" would ask for "EULA-EN.html".
    const QString code = Globals::nameForLanguage(globals ? globals->language() : 0).qstring().toUpper();
    showDocument((globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/EULAs/EULA-") + code +
                 QStringLiteral(".html"));
}

void SystemInfoDialog::legalClicked()
{
    showDocument((globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/EULAs/legal-info.html"));
}
