/*
 * Checks the system information dialog's plain-text report, its plug-in list and the buttons that
 * swap the report for documents. The fixture gives each test its own temporary folder holding the
 * settings file and a user home, and values() turns a report into a map from label to value. The
 * reported facts are compared with what a python3 script reads from the same machine, or with a
 * small tree of made-up system files set as the machine root. That root and the current plug-in
 * manager are static state, so TearDown resets both after each test.
 */
#include "SystemInfoDialog.h"

#include "GlobalsTestSupport.h"
#include "PluginBundles.h"
#include "PluginManager.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

// Fixture whose temporary folder backs both the settings and the user home, so the paths the
// report shows are known in advance.
class SystemInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a folder the paths below would mean nothing; a fatal failure here also keeps the
        // test body from running.
        ASSERT_TRUE(m_dir.isValid());
        // The settings file's path is the value the report has to show as "Prefs Home:".
        m_globals = std::make_unique<lumoratest::ScopedGlobals>(m_dir.filePath(QStringLiteral("settings.ini")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("home")));
        (*m_globals)->setFolders(MString(m_dir.filePath(QStringLiteral("home"))),
                                 MString(lumoratest::defaultSystemHome()));
    }
    void TearDown() override
    {
        // Both values outlive the test body, while what they refer to does not: the root names a
        // temporary folder and the manager is a local variable of its test. Cleared here, neither
        // reaches the next test.
        SystemInfoDialog::setMachineRoot(QString());
        PluginManager::setCurrent(nullptr);
    }
    // The report's lines, each without its label.
    static QMap<QString, QString> values(const QString &report)
    {
        // The keys keep their colon, so "CPU Speed:    2.66 GHz" is stored as "CPU Speed:" with
        // "2.66 GHz". Only the first colon splits, so a value may hold more of them. Lines without
        // a colon, or starting with one, are passed over, and a label that comes again replaces
        // the earlier value.
        QMap<QString, QString> map;
        for (const QString &line : report.split(u'\n')) {
            const int colon = line.indexOf(u':');
            if (colon > 0)
                map.insert(line.left(colon + 1), line.mid(colon + 1).trimmed());
        }
        return map;
    }

    // Declared before the globals, so it is destroyed after them and the settings file's folder
    // exists as long as they do.
    QTemporaryDir m_dir;
    std::unique_ptr<lumoratest::ScopedGlobals> m_globals;
};

// Every line's label in order, padded so that the values start in column 15 from line 2 on, and
// the machine's values as python3 reads uname, sysfs and procfs.
TEST_F(SystemInfoTest, TheReportHasItsLabelsInOrderAndTheMachinesValues)
{
    SystemInfoDialog dialog;
    const QStringList lines = dialog.report().split(u'\n');
    const QStringList labels{"Application vers.: ", "Built on:     ", "Platform:     ", "Language:     ",
                             "App Path:     ",      "System Home:  ", "User Home:    ", "Prefs Home:   ",
                             "Processors:   ",      "CPU Threads:  ", "I/O Threads:  ", "B. In-flight: ",
                             "RAM:          ",      "SIMD Version: ", "Build Mode:   ", "OS Version:   ",
                             "Architecture: ",      "CPU Speed:    ", "Curr. Speed:  ", "HW Model:     ",
                             "HW Class:     "};
    // After the 21 labels come two empty lines and the plug-in heading, so the highest index read
    // below is 23 and at least 24 lines are needed.
    ASSERT_GT(lines.size(), labels.size() + 2);
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(labels[i])) << lines[i].toStdString();
        if (i > 0) {
            // Labels from the second on are 14 characters wide with their padding, so index 14
            // must hold the first character of the value. A space there would mean a value that is
            // missing or out of line.
            EXPECT_NE(lines[i].at(14), u' ') << lines[i].toStdString();
        }
    }
    EXPECT_EQ(lines[labels.size()], QString());
    EXPECT_EQ(lines[labels.size() + 1], QString());
    EXPECT_EQ(lines[labels.size() + 2], QStringLiteral("====================  Plugins  ====================="));
    EXPECT_EQ(dialog.shownText(), dialog.report());

    // Skipping leaves the test at this point, but the checks of labels and layout above have run
    // by then and still count.
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is not installed";
    // The same facts read by another program: the kernel's first three numbers, the machine,
    // the nominal speed (cpufreq's kHz, else cpuinfo's MHz, rounded) and the DMI product name.
    const QByteArray script = R"(
import os, platform, re
m = re.match(r'(\d+)\.(\d+)(?:\.(\d+))?', platform.release())
print('%s.%s.%s' % (m.group(1), m.group(2), m.group(3) or '0') if m else 'Unknown')
print(platform.machine() or 'Unknown')
def read(path):
    try:
        return open(path).read().strip()
    except OSError:
        return ''
mhz = 0
khz = read('/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq')
if khz:
    mhz = (int(khz) + 500) // 1000
else:
    for line in read('/proc/cpuinfo').splitlines():
        if line.startswith('cpu MHz'):
            mhz = int(float(line.split(':')[1]) + 0.5)
            break
print(mhz)
print(read('/sys/class/dmi/id/product_name') or 'Unknown')
)";
    // The "-" makes python3 take its program from standard input, so no script file is needed.
    const QStringList facts =
            QString::fromUtf8(lumoratest::runTool(QStringLiteral("python3"), {QStringLiteral("-")}, script))
                    .split(u'\n');
    // Four lines are printed, and the newline after the last one adds an empty fifth entry, hence
    // "at least".
    ASSERT_GE(facts.size(), 4);
    const QMap<QString, QString> shown = values(dialog.report());
    EXPECT_EQ(shown.value("OS Version:"), facts[0]);
    EXPECT_EQ(shown.value("HW Class:"), facts[1]);
    // The script prints bare MHz, and the dialog's own speedText() formats them, so this line
    // compares the number only. The wording of speeds is pinned by the next test.
    EXPECT_EQ(shown.value("CPU Speed:"), SystemInfoDialog::speedText(facts[2].toInt()));
    EXPECT_EQ(shown.value("HW Model:"), facts[3]);
    EXPECT_EQ(shown.value("Platform:"), QStringLiteral("Linux"));
    EXPECT_EQ(shown.value("User Home:"), m_dir.filePath(QStringLiteral("home")));
    EXPECT_EQ(shown.value("Prefs Home:"), m_dir.filePath(QStringLiteral("settings.ini")));
}

// Speeds from the cpufreq files, else from cpuinfo; MHz up to 1000, GHz above; the model from
// the DMI name, each missing fact "Unknown".
TEST_F(SystemInfoTest, SpeedsAndModelComeFromTheSystemFiles)
{
    struct Case
    {
        // Paths relative to the machine root, with the bytes each file holds; a file not listed
        // does not exist for that case.
        QMap<QString, QByteArray> files;
        const char *nominal;
        const char *current;
        const char *model;
    };
    const QString cpufreq = QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/");
    // The first case sits on the boundary: 1000000 kHz are 1000 MHz and stay in MHz, while 1001000
    // kHz are 1001 MHz and become 1.001 GHz. In the second there is no cpufreq file, so the
    // 2660.000 of cpuinfo serves as both speeds. The third has no files at all.
    const Case cases[] = {
            {{{cpufreq + "cpuinfo_max_freq", "1000000\n"}, {cpufreq + "scaling_cur_freq", "1001000\n"},
              {"sys/class/dmi/id/product_name", "Studio Box 3\n"}},
             "1000 MHz", "1.001 GHz", "Studio Box 3"},
            {{{"proc/cpuinfo", "processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: 2660.000\n"}},
             "2.66 GHz", "2.66 GHz", "Unknown"},
            {{}, "Unknown", "Unknown", "Unknown"},
    };
    for (const Case &c : cases) {
        // A new root for each case, so that no file of an earlier case can fill in for one that
        // should be missing.
        QTemporaryDir root;
        for (auto file = c.files.begin(); file != c.files.end(); ++file) {
            QDir().mkpath(QFileInfo(root.filePath(file.key())).path());
            lumoratest::writeBytes(root.filePath(file.key()), file.value());
        }
        // Set before the dialog is made, so the report sees this tree whether it is gathered in
        // the constructor or in report().
        SystemInfoDialog::setMachineRoot(root.path());
        SystemInfoDialog dialog;
        const QMap<QString, QString> shown = values(dialog.report());
        EXPECT_EQ(shown.value("CPU Speed:"), QString::fromLatin1(c.nominal)) << c.nominal;
        EXPECT_EQ(shown.value("Curr. Speed:"), QString::fromLatin1(c.current)) << c.current;
        EXPECT_EQ(shown.value("HW Model:"), QString::fromLatin1(c.model)) << c.model;
    }
}

// The plug-ins by their folders: one in the user home (reached through a link whose name differs
// in letter case from the folder), one in the system home, one elsewhere in full.
TEST_F(SystemInfoTest, PluginPathsNameTheirHome)
{
    const QString real = m_dir.filePath(QStringLiteral("UserHome"));
    const QString link = m_dir.filePath(QStringLiteral("userhome"));
    const QString system = m_dir.filePath(QStringLiteral("System"));
    const QString other = m_dir.filePath(QStringLiteral("Elsewhere"));
    for (const QString &folder : {real + "/Plugins", system + "/plugins", other})
        ASSERT_TRUE(QDir().mkpath(folder));
    // The link "userhome" points to the folder "UserHome". The tests below pass the link as the
    // user home, so a path resolved to the real folder must still be recognised as lying inside
    // it.
    ASSERT_TRUE(QFile::link(real, link));
    lumoratest::FixtureBundle first(QStringLiteral("First"), QStringLiteral("First Plugin"), QStringLiteral("org.test.first"));
    first.version3 = QStringLiteral("1.2.3");
    lumoratest::makeFixtureBundle(link + "/Plugins", first);
    lumoratest::makeFixtureBundle(system + "/plugins",
                                  {QStringLiteral("Second"), QStringLiteral("Second Plugin"), QStringLiteral("org.test.second")});
    lumoratest::makeFixtureBundle(other, {QStringLiteral("Third"), QStringLiteral("Third Plugin"), QStringLiteral("org.test.third")});

    // No manager is current yet, and the list is then just its heading and closing line.
    EXPECT_EQ(SystemInfoDialog::pluginInfo(link, system),
              QStringLiteral("====================  Plugins  =====================\n"
                             "====================================================\n"));
    PluginManager manager;
    // The order of the folders here is the order in which the expected text lists their plug-ins.
    manager.init({link + "/Plugins", system + "/plugins", other});
    PluginManager::setCurrent(&manager);
    // The program's own plug-in comes first; it is not listed.
    ASSERT_EQ(manager.libs().size(), 4);
    // Only the third plug-in lies in neither home, so its path is given in full, with links
    // resolved; canonicalFilePath() keeps this right where the temporary folder is itself reached
    // through a link.
    const QString expected =
            QStringLiteral("====================  Plugins  =====================\n"
                           "      Name: First Plugin\nIdentifier: org.test.first\n   Version: 1.2.3\n"
                           "      Path: <User Home>/Plugins/First.lmplugin\n\n\n"
                           "      Name: Second Plugin\nIdentifier: org.test.second\n   Version: 1.0.0\n"
                           "      Path: <System Home>/plugins/Second.lmplugin\n\n\n"
                           "      Name: Third Plugin\nIdentifier: org.test.third\n   Version: 1.0.0\n"
                           "      Path: %1/Third.lmplugin\n\n\n"
                           "====================================================\n")
                    .arg(QFileInfo(other).canonicalFilePath());
    EXPECT_EQ(SystemInfoDialog::pluginInfo(link, system), expected);
    manager.cleanup();
}

// License and Legal Info show the documents of the language in the same area; System Info brings
// the report back. A missing document leaves the area empty.
TEST_F(SystemInfoTest, TheButtonsSwitchBetweenReportAndDocuments)
{
    (*m_globals)->setLanguage(1, true);
    // Language 1 is German here: the report must say "de" and the license must be the German text.
    SystemInfoDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.findChild<QPushButton *>(QStringLiteral("m_OKButton"))->hasFocus());
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("system-info")).isEmpty());
    // Clicks the button with this object name and returns what the area shows afterwards.
    const auto press = [&](const char *name) {
        dialog.findChild<QPushButton *>(QString::fromLatin1(name))->click();
        return dialog.shownText();
    };
    EXPECT_TRUE(press("license_button").contains(QStringLiteral("Lizenzvereinbarung")));
    EXPECT_TRUE(press("legal_button").contains(QStringLiteral("SQLite")));
    EXPECT_TRUE(press("sysInfo_button").startsWith(QStringLiteral("Application vers.: ")));
    EXPECT_TRUE(dialog.shownText().contains(QStringLiteral("Language:     de\n")));

    (*m_globals)->setFolders(MString(m_dir.filePath(QStringLiteral("home"))), MString(m_dir.path()));
    // The system home now points to a folder without documents. The dialog is already open, so the
    // empty text shows that the document is looked up at the click.
    EXPECT_EQ(press("license_button"), QString());

    // Tab runs through the buttons, in their order.
    QStringList visited;
    dialog.findChild<QPushButton *>(QStringLiteral("sysInfo_button"))->setFocus();
    // The name is noted before Tab is pressed, so the first entry is the button focused above.
    for (int i = 0; i < 4; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QStringList{"sysInfo_button", "license_button", "legal_button", "m_OKButton"}));
}

} // namespace
