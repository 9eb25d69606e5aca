// Installing plug-in archives built with Python's zipfile: the prompts and their answers, the
// refusals with their messages, archives that try to write outside the plug-in folder, damaged
// archives that must leave the installed bundle as it was, restarting, and a run of archives.
#include "MessageCapture.h"
#include "PluginManager.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

// Writes the archive: entries [name, text, deflated], then optionally damages one entry's data
// or cuts the file short.
const char *const kMakeZip = R"PY(
import json, sys, zipfile
out, spec = sys.argv[1], json.loads(sys.argv[2])
with zipfile.ZipFile(out, "w") as z:
    for name, text, deflated in spec["entries"]:
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED if deflated else zipfile.ZIP_STORED
        z.writestr(info, text)
if spec.get("corrupt"):
    with zipfile.ZipFile(out) as z:
        info = z.getinfo(spec["corrupt"])
    data = bytearray(open(out, "rb").read())
    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
    for i in range(start + 10, start + 40):
        data[i] ^= 0x5A
    open(out, "wb").write(bytes(data))
if spec.get("truncate"):
    data = open(out, "rb").read()
    open(out, "wb").write(data[: spec["truncate"]])
)PY";

// Builds the manifest text the archives carry. The name also gives the identifier (org.Up for
// "Up") and the library path (lib/libUp.so), so an archive needs an entry of that path to count as
// complete. The extra text goes unescaped into the element as further attributes. The text holds
// "/>" once, at the end of the element; a later test replaces it to add a child element.
QString manifestText(const QString &name, const QString &version = QStringLiteral("1.0.0"),
                     const QString &extra = QString())
{
    // The version needs three parts: "1.1.5" gives major 1, minor 1 and bugfix 5, while "1.1"
    // would leave no v[2] to read.
    const QStringList v = version.split(u'.');
    return QStringLiteral("<!DOCTYPE PropertyScribe>\n<PropertyScribe version=\"1\">\n<PluginFileData name=\"%1\" "
                          "identifier=\"org.%1\" author=\"Ann\" linuxLibFile=\"lib/lib%1.so\" majorVersion=\"%2\" "
                          "minorVersion=\"%3\" bugfixVersion=\"%4\" %5/>\n</PropertyScribe>\n")
            .arg(name, v[0], v[1], v[2], extra);
}

// GoogleTest builds a new fixture for each test, so the home folder, the recorded prompts and the
// restart count start afresh. Within one test the prompter's lists keep growing, which is why the
// tests read last() or compare with a count taken earlier.
class InstallerTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can rely on
    // python3 and on the temporary folder.
    void SetUp() override
    {
        if (!lumoratest::haveTool(QStringLiteral("python3")))
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_TRUE(m_dir.isValid());
        // The home folder is made but "Plugins" inside it is not, so a test can show that a
        // refusal wrote nothing by checking that "Plugins" does not exist.
        QDir().mkpath(home());
        m_manager.setUserHome(home());
        // The restarter is replaced by a counter, so that choosing Restart Now can be checked
        // without the test process being restarted.
        m_manager.setRestarter([this] { ++m_restarts; });
    }
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString plugins() const { return home() + QStringLiteral("/Plugins"); }

    // The damage object becomes the script's specification once the entries are added. "corrupt"
    // names an entry and flips 30 bytes of its data, from byte 10 to byte 39, so that entry needs
    // at least 40 bytes as stored in the archive. "truncate" gives the number of bytes to keep.
    // Entries are written in list order, which matters to the tests where the first manifest
    // counts or where the cut must fall in a later entry.
    QString zip(const QString &name, const QList<QJsonArray> &entries, const QJsonObject &damage = {})
    {
        QJsonObject spec = damage;
        QJsonArray list;
        for (const QJsonArray &one : entries)
            list.append(one);
        spec.insert(QStringLiteral("entries"), list);
        const QString out = m_dir.filePath(name);
        // With "-c" the script sees the archive path as sys.argv[1] and the specification as
        // sys.argv[2]. All the entry texts thus travel in one command line argument, which suits
        // small archives only; the 512 MiB manifest further down has its own script.
        lumoratest::runTool(QStringLiteral("python3"),
                            {QStringLiteral("-c"), QString::fromUtf8(kMakeZip), out,
                             QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
        return out;
    }
    // An entry that is not deflated lies in the archive byte for byte, so the position and length
    // of its data are known from its text. The damage tests depend on that.
    static QJsonArray entry(const QString &name, const QString &text, bool deflated = true)
    {
        return QJsonArray{name, text, deflated};
    }
    // A well-made archive of one bundle.
    QString bundleZip(const QString &file, const QString &name, const QString &version = QStringLiteral("1.0.0"),
                      const QString &extra = QString())
    {
        // The manifest and the library path come from the same name, so the bundle is complete.
        // The library's text holds the version, so installing another version changes the tree's
        // checksum as well as the manifest.
        const QString dir = name + QStringLiteral(".lmplugin/");
        return zip(file, {entry(dir + QStringLiteral("Info.lmpxml"), manifestText(name, version, extra)),
                          entry(dir + QStringLiteral("lib/lib") + name + QStringLiteral(".so"), QStringLiteral("library ") + version)});
    }
    // Every file under the folder with its bytes, as one checksum.
    static QByteArray treeChecksum(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // QDirIterator promises no order, so without sorting, two walks of the same tree could
        // give different checksums.
        files.sort();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString &file : files) {
            // The path is hashed along with the bytes, so a renamed or moved file changes the sum
            // too. The paths contain the folder itself, so only sums of the same folder can be
            // compared, and folders without files do not count.
            hash.addData(file.toUtf8());
            hash.addData(lumoratest::readBytes(file));
        }
        return hash.result().toHex();
    }
    // Unlike the checksum, this lists folders too, also empty and hidden ones, so it shows a
    // staging folder left behind. A folder that does not exist gives an empty list. The sort is
    // case-sensitive: "Info.lmpxml" comes before "info.lmpxml", and expected lists must be in that
    // order.
    QStringList entriesOf(const QString &folder) const
    {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(folder).relativeFilePath(it.next());
        found.sort();
        return found;
    }
    // Brings a bundle into place through the installer itself, as the starting point for a second
    // archive. It leaves one remembered warning and one two-button question in the prompter's
    // lists, which callers must allow for when they count.
    void installInstalled(const QString &name, const QString &version)
    {
        // The answers are queued before the call, since the installer asks while it runs. The
        // first true accepts the installation; the second picks Restart Later, so m_restarts stays
        // as it was.
        m_prompter.scriptRememberedWarning(true);
        m_prompter.scriptTwoButtons(true);
        m_manager.installPlugin(bundleZip(QStringLiteral("setup.lmzplug"), name, version));
        ASSERT_TRUE(QFileInfo::exists(plugins() + u'/' + name + QStringLiteral(".lmplugin/Info.lmpxml")));
    }

    // Holds the home folder and the archives, and is deleted with all its contents when the
    // fixture goes.
    QTemporaryDir m_dir;
    lumoratest::ScriptedPrompter m_prompter;
    PluginManager m_manager;
    int m_restarts = 0;
};

} // namespace

// No answers are scripted here, because each archive must be turned away before the first
// question. The cases share one plug-in folder, which must still not exist after the last of them.
TEST_F(InstallerTest, ArchivesThatCannotRunHereAreRefusedWithTheirMessage)
{
    const struct {
        const char *label;
        // The entries are chosen so that one thing is wrong at a time. The climbing, absolute and
        // second-folder cases begin with a good manifest, so the other entry causes the refusal;
        // the two cases with a wrong manifest or folder name include their library, so that a
        // missing library is not the reason. The manifest must lie exactly one folder deep: at the
        // top and at "a/D.lmplugin/" it is refused alike.
        QList<QJsonArray> entries;
        // The middle paragraph of the message box; the same text is also expected in the log,
        // indented by three spaces.
        QString error;
    } cases[] = {
            {"manifest at the top", {entry(QStringLiteral("Info.lmpxml"), manifestText(QStringLiteral("Top")))},
             QStringLiteral("Plugin was not packaged properly as a bundle.")},
            {"no manifest", {entry(QStringLiteral("X.lmplugin/lib/x.so"), QStringLiteral("x"))},
             QStringLiteral("The selected plugin is not supported on this platform.")},
            {"sdk 7",
             {entry(QStringLiteral("S.lmplugin/Info.lmpxml"), manifestText(QStringLiteral("S"), QStringLiteral("1.0.0"),
                                                                          QStringLiteral("sdkVersion=\"7\"")))},
             QStringLiteral("Plugin was packaged with an unsupported SDK: 7. The plugin should be built and packaged with the current SDK.")},
            {"unreadable manifest", {entry(QStringLiteral("U.lmplugin/Info.lmpxml"), QStringLiteral("<nope"))},
             QStringLiteral("Error reading plugin manifest file from archive.")},
            {"manifest deeper down", {entry(QStringLiteral("a/D.lmplugin/Info.lmpxml"), manifestText(QStringLiteral("D")))},
             QStringLiteral("Plugin was not packaged properly as a bundle.")},
            {"climbing entry",
             {entry(QStringLiteral("E.lmplugin/Info.lmpxml"), manifestText(QStringLiteral("E"))),
              entry(QStringLiteral("../evil"), QStringLiteral("evil"))},
             QStringLiteral("Plugin was not packaged properly as a bundle.")},
            {"absolute entry",
             {entry(QStringLiteral("E.lmplugin/Info.lmpxml"), manifestText(QStringLiteral("E"))),
              entry(QStringLiteral("/abs/evil"), QStringLiteral("evil"))},
             QStringLiteral("Plugin was not packaged properly as a bundle.")},
            {"second top folder",
             {entry(QStringLiteral("E.lmplugin/Info.lmpxml"), manifestText(QStringLiteral("E"))),
              entry(QStringLiteral("Other/evil"), QStringLiteral("evil"))},
             QStringLiteral("Plugin was not packaged properly as a bundle.")},
            // Bundles the next start would refuse.
            {"manifest named in other case",
             {entry(QStringLiteral("C.lmplugin/INFO.LMPXML"), manifestText(QStringLiteral("C"))),
              entry(QStringLiteral("C.lmplugin/lib/libC.so"), QStringLiteral("library"))},
             QStringLiteral("The plugin's manifest is named \"INFO.LMPXML\": it would be loaded only as \"Info.lmpxml\".")},
            {"folder not named .lmplugin",
             {entry(QStringLiteral("Plain/Info.lmpxml"), manifestText(QStringLiteral("Plain"))),
              entry(QStringLiteral("Plain/lib/libPlain.so"), QStringLiteral("library"))},
             QStringLiteral("Plugin was not packaged properly as a bundle: its folder \"Plain\" does not end in \".lmplugin\", "
                            "so it would never be loaded.")},
            {"library missing", {entry(QStringLiteral("L.lmplugin/Info.lmpxml"), manifestText(QStringLiteral("L")))},
             QStringLiteral("The archive does not hold the plugin's library (lib/libL.so).")},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each case gets its own archive name (case1.lmzplug, case2.lmzplug and so on), so the
        // path in the box and in the log shows that the message belongs to this case.
        const QString archive = zip(QStringLiteral("case%1.lmzplug").arg(++n), c.entries);
        lumoratest::MessageCapture capture;
        m_manager.installPlugin(archive);
        const QStringList boxes = m_prompter.informationBoxes();
        // Must be an assertion that ends the test, since last() may not be called on an empty
        // list.
        ASSERT_FALSE(boxes.isEmpty()) << c.label;
        EXPECT_EQ(boxes.last(), QStringLiteral("There was an error installing the plugin:: %1\n\n%2\n\nPlease contact the plugin author. []")
                                        .arg(archive, c.error))
                << c.label;
        EXPECT_TRUE(capture.contains(QStringLiteral("Error installing plugin: ") + archive)) << c.label;
        EXPECT_TRUE(capture.contains(QStringLiteral("   ") + c.error)) << c.label;
        EXPECT_TRUE(m_prompter.rememberedWarnings().isEmpty()) << c.label << ": refused before any question";
    }
    // Nothing was written, inside the plug-in folder or beside it.
    EXPECT_FALSE(QFileInfo::exists(plugins()));
    // "../evil" would land in different places depending on the folder it is resolved against:
    // from "Plugins" it is home/evil, from the home folder it is evil beside the home. Both are
    // checked.
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/evil")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("evil"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs/evil")));
}

// The archive is never created. Only the start and the end of the message are compared, and the
// reason between them is left open. As no manifest could be read, the last sentence has no website
// in brackets.
TEST_F(InstallerTest, AnArchiveThatCannotBeOpenedSaysSoWithoutAWebsite)
{
    const QString archive = m_dir.filePath(QStringLiteral("missing.lmzplug"));
    m_manager.installPlugin(archive);
    ASSERT_EQ(m_prompter.informationBoxes().size(), 1);
    EXPECT_TRUE(m_prompter.informationBoxes().first().startsWith(
            QStringLiteral("There was an error installing the plugin:: %1\n\nError opening plugin archive: ").arg(archive)));
    EXPECT_TRUE(m_prompter.informationBoxes().first().endsWith(QStringLiteral("\n\nPlease contact the plugin author. []")));
}

TEST_F(InstallerTest, NewPluginIsAskedForInstalledAndOffersARestart)
{
    // The first of two manifests counts; an empty file is installed as one.
    const QString archive = zip(QStringLiteral("new.lmzplug"),
                                {entry(QStringLiteral("New.lmplugin/Info.lmpxml"), manifestText(QStringLiteral("New"))),
                                 entry(QStringLiteral("New.lmplugin/lib/libNew.so"), QStringLiteral("lib"), false),
                                 entry(QStringLiteral("New.lmplugin/info.lmpxml"), manifestText(QStringLiteral("Second"))),
                                 entry(QStringLiteral("New.lmplugin/resources/empty.txt"), QString())});
    const struct {
        const char *label;
        // An empty optional stands for closing the box without choosing a button, which must not
        // restart.
        std::optional<bool> answer; // the success question: true is Restart Later
        int restarts;
    } answers[] = {{"Restart Later", true, 0}, {"Restart Now", false, 1}, {"closed", std::nullopt, 0}};
    // m_restarts is not reset between the rounds, so the expected number is a running sum: 0 after
    // the first round, then 1, and still 1 after the third.
    int expectedRestarts = 0;
    for (const auto &a : answers) {
        // Without this the second round would find the bundle of the first and be asked about
        // replacing it instead of installing a new one.
        QDir(plugins()).removeRecursively();
        m_prompter.scriptRememberedWarning(true);
        m_prompter.scriptTwoButtons(a.answer);
        m_manager.installPlugin(archive);
        expectedRestarts += a.restarts;
        EXPECT_EQ(m_restarts, expectedRestarts) << a.label;
        // The name "New" rather than "Second" shows that the first manifest in the archive was the
        // one read.
        EXPECT_EQ(m_prompter.rememberedWarnings().last(),
                  QStringLiteral("Install plugin: New?: Name:\tNew\nAuthor:\tAnn\nVersion:\t1.0.0\n [plugin.install.install|Install]"));
        EXPECT_EQ(m_prompter.twoButtonQuestions().last(),
                  QStringLiteral("Plugin Successfully Installed: Plugin \"New\" was successfully installed.\n\nRestart the "
                                 "application to apply the plugin changes. Restart now? [Restart Later|Restart Now]"));
        // Comparing the whole tree shows both that everything was unpacked and that nothing else
        // remains. The two manifests differ only in case, so this list needs a file system that
        // tells them apart.
        EXPECT_EQ(entriesOf(plugins()), QStringList({QStringLiteral("New.lmplugin"), QStringLiteral("New.lmplugin/Info.lmpxml"),
                                                     QStringLiteral("New.lmplugin/info.lmpxml"), QStringLiteral("New.lmplugin/lib"),
                                                     QStringLiteral("New.lmplugin/lib/libNew.so"),
                                                     QStringLiteral("New.lmplugin/resources"),
                                                     QStringLiteral("New.lmplugin/resources/empty.txt")}))
                << a.label << ": the staging folder is gone";
    }
    // Declining changes nothing and shows nothing more.
    QDir(plugins()).removeRecursively();
    const int asked = int(m_prompter.twoButtonQuestions().size());
    // An empty answer declines the question. No two-button answer is queued, as the installer must
    // stop before its success message.
    m_prompter.scriptRememberedWarning(std::nullopt);
    m_manager.installPlugin(archive);
    EXPECT_FALSE(QFileInfo::exists(plugins() + QStringLiteral("/New.lmplugin")));
    EXPECT_EQ(m_prompter.twoButtonQuestions().size(), asked);
}

TEST_F(InstallerTest, AnInstalledBundleIsUpgradedOrReplacedAsTheVersionsSay)
{
    // A higher new version is offered as an upgrade (1.1.5 to 1.2.0); an equal one (1.0.0) or a
    // lower one (2.0.0 to 1.0.0) is a replacement. In the second case the new manifest says "up",
    // yet the question still uses the installed plug-in's name, "Up".
    const struct {
        const char *installed;
        const char *fresh;
        QString name; // of the new archive's manifest
        QString question;
    } cases[] = {
            {"1.0.0", "1.0.0", QStringLiteral("Up"),
             QStringLiteral("Replace existing plugin: Up?: The same or newer version (1.0.0) of this plugin is already installed. Do you "
                            "want to replace the current version with this one (1.0.0)?\n\nName:\tUp\nAuthor:\tAnn\nVersion:\t1.0.0\n [|Replace]")},
            {"1.1.5", "1.2.0", QStringLiteral("up"),
             QStringLiteral("Upgrade existing plugin: Up?: Would you like to upgrade the Up plugin (1.1.5) to version 1.2.0?\n\n"
                            "Author:\tAnn\nVersion:\t1.2.0\n [plugin.install.upgrade|Upgrade]")},
            {"2.0.0", "1.0.0", QStringLiteral("Up"),
             QStringLiteral("Replace existing plugin: Up?: The same or newer version (2.0.0) of this plugin is already installed. Do you "
                            "want to replace the current version with this one (1.0.0)?\n\nName:\tUp\nAuthor:\tAnn\nVersion:\t1.0.0\n [|Replace]")},
    };
    for (const auto &c : cases) {
        QDir(plugins()).removeRecursively();
        installInstalled(QStringLiteral("Up"), QLatin1String(c.installed));
        // No manifest lists this file, so it stands for something added to the bundle after
        // installation, which the new version must leave alone.
        lumoratest::writeBytes(plugins() + QStringLiteral("/Up.lmplugin/resources/own.txt"), "kept");
        // The new archive keeps the bundle folder name; its manifest may spell the name otherwise.
        const QString dir = QStringLiteral("Up.lmplugin/");
        // The bundle folder stays "Up.lmplugin" while the library follows the manifest's name, so
        // the second case brings lib/libup.so in place of lib/libUp.so.
        const QString archive = zip(QStringLiteral("up.lmzplug"),
                                    {entry(dir + QStringLiteral("Info.lmpxml"), manifestText(c.name, QLatin1String(c.fresh))),
                                     entry(dir + QStringLiteral("lib/lib") + c.name + QStringLiteral(".so"), QStringLiteral("new"))});
        m_prompter.scriptRememberedWarning(true);
        m_prompter.scriptTwoButtons(true);
        m_manager.installPlugin(archive);
        EXPECT_EQ(m_prompter.rememberedWarnings().last(), c.question) << c.installed << " -> " << c.fresh;
        EXPECT_EQ(lumoratest::readBytes(plugins() + QStringLiteral("/Up.lmplugin/resources/own.txt")), QByteArray("kept"))
                << "files the manifest does not list stay";
        // This can fail only in the second case, where the new library is libup.so and the old
        // libUp.so must be gone. In the others the new archive brings libUp.so itself, so the file
        // is expected and the condition is false.
        EXPECT_FALSE(QFileInfo::exists(plugins() + QStringLiteral("/Up.lmplugin/lib/libUp.so")) && c.name != QStringLiteral("Up"))
                << "the old manifest's library was deleted";
        EXPECT_TRUE(m_prompter.informationBoxes().isEmpty()) << m_prompter.informationBoxes().join(u'\n').toStdString();
    }
}

TEST_F(InstallerTest, ADamagedBundleIsRemovedWholeBeforeTheNewOne)
{
    // A bundle folder without a manifest is what the installer takes for a damaged plug-in here.
    QDir().mkpath(plugins() + QStringLiteral("/Dam.lmplugin/ui"));
    lumoratest::writeBytes(plugins() + QStringLiteral("/Dam.lmplugin/ui/stale.ui"), "stale");
    m_prompter.scriptRememberedWarning(true);
    m_prompter.scriptTwoButtons(true);
    m_manager.installPlugin(bundleZip(QStringLiteral("dam.lmzplug"), QStringLiteral("Dam")));
    EXPECT_EQ(m_prompter.rememberedWarnings().last(),
              QStringLiteral("Replace damaged plugin: Dam.lmplugin?: There appears to be an existing plugin that is damaged. Do you want "
                             "to replace it?\n\nAll existing files will be deleted in %1/Dam.lmplugin\n\n.Name:\tDam\nAuthor:\tAnn\n"
                             "Version:\t1.0.0\n [|Replace]")
                      .arg(plugins()));
    // Neither stale.ui nor its "ui" folder is left. This differs from an upgrade of a working
    // bundle, where files unknown to the manifest stay.
    EXPECT_EQ(entriesOf(plugins() + QStringLiteral("/Dam.lmplugin")),
              QStringList({QStringLiteral("Info.lmpxml"), QStringLiteral("lib"), QStringLiteral("lib/libDam.so")}));
}

TEST_F(InstallerTest, ADamagedArchiveLeavesTheInstalledBundleAsItWas)
{
    installInstalled(QStringLiteral("Keep"), QStringLiteral("1.0.0"));
    const QByteArray before = treeChecksum(plugins());
    const QString dir = QStringLiteral("Keep.lmplugin/");
    // The library is stored undeflated as 20000 bytes after the small manifest, so the position of
    // the damage is predictable. The new version differs from the installed one, so files replaced
    // by mistake would change the checksum.
    const QList<QJsonArray> entries{entry(dir + QStringLiteral("Info.lmpxml"), manifestText(QStringLiteral("Keep"), QStringLiteral("2.0.0"))),
                       entry(dir + QStringLiteral("lib/libKeep.so"), QString(20000, u'k'), false)};
    // The flipped bytes turn "k" (0x6B) into "1" (0x31). The size and the archive's directory stay
    // right, so the manifest can still be read, but the library no longer matches its stored
    // CRC-32.
    const QString corrupted = zip(QStringLiteral("corrupt.lmzplug"), entries, {{QStringLiteral("corrupt"), dir + QStringLiteral("lib/libKeep.so")}});
    // Keeping 12000 bytes cuts within the library's data and also loses the archive's directory,
    // which a zip file has at its end.
    const QString truncated = zip(QStringLiteral("cut.lmzplug"), entries, {{QStringLiteral("truncate"), 12000}});
    for (const QString &archive : {corrupted, truncated}) {
        m_prompter.scriptRememberedWarning(true);
        m_manager.installPlugin(archive);
        ASSERT_FALSE(m_prompter.informationBoxes().isEmpty()) << archive.toStdString();
        EXPECT_EQ(treeChecksum(plugins()), before) << archive.toStdString();
        // Needed beside the checksum, which would not notice an empty staging folder.
        EXPECT_EQ(entriesOf(plugins()).filter(QStringLiteral(".installing")), QStringList()) << "no staging folder is left";
    }
    // The first box belongs to the corrupted archive, which the loop takes first. For the cut one
    // only the fact that an error was shown is checked, not its text.
    EXPECT_TRUE(m_prompter.informationBoxes().first().contains(
            QStringLiteral("Unable to extract plugin files to %1/Keep.lmplugin").arg(plugins())));
}

TEST_F(InstallerTest, ARunOfArchivesGoesOnPastAFailure)
{
    const QString first = bundleZip(QStringLiteral("one.lmzplug"), QStringLiteral("One"));
    const QString second = zip(QStringLiteral("two.lmzplug"), {entry(QStringLiteral("Info.lmpxml"), manifestText(QStringLiteral("Two")))});
    const QString third = bundleZip(QStringLiteral("three.lmzplug"), QStringLiteral("Three"));
    // Two pairs of answers serve three archives: the second has its manifest at the top and is
    // refused before any question, so it uses none and the third gets the second pair.
    for (int i = 0; i < 2; ++i) {
        m_prompter.scriptRememberedWarning(true);
        m_prompter.scriptTwoButtons(true);
    }
    m_manager.installPlugins({first, second, third});
    EXPECT_TRUE(QFileInfo::exists(plugins() + QStringLiteral("/One.lmplugin/Info.lmpxml")));
    EXPECT_TRUE(QFileInfo::exists(plugins() + QStringLiteral("/Three.lmplugin/Info.lmpxml")));
    ASSERT_EQ(m_prompter.informationBoxes().size(), 1);
    EXPECT_TRUE(m_prompter.informationBoxes().first().contains(second));
    EXPECT_EQ(m_prompter.twoButtonQuestions().size(), 2);
}

TEST_F(InstallerTest, TheErrorNamesTheWebsiteOfThePluginItRead)
{
    // The SDK version forces a refusal after the manifest has been read, which is when the website
    // is known.
    const QString archive = zip(QStringLiteral("web.lmzplug"),
                                {entry(QStringLiteral("W.lmplugin/Info.lmpxml"),
                                       manifestText(QStringLiteral("W"), QStringLiteral("1.0.0"),
                                                    QStringLiteral("sdkVersion=\"9\" website=\"https://w.example\"")))});
    m_manager.installPlugin(archive);
    ASSERT_EQ(m_prompter.informationBoxes().size(), 1);
    EXPECT_TRUE(m_prompter.informationBoxes().first().endsWith(
            QStringLiteral("Please contact the plugin author (https://w.example). []")))
            << m_prompter.informationBoxes().first().toStdString();
}

// A replacement that fails while its files are moved into place (here a file of the archive
// where the installed bundle has a folder of that name) puts the installed bundle back as it
// was, files the manifest does not list included, and leaves no staging folder.
TEST_F(InstallerTest, AMoveThatFailsHalfWayPutsTheInstalledBundleBack)
{
    installInstalled(QStringLiteral("Back"), QStringLiteral("1.0.0"));
    // Makes "form.ui" a folder with a file in it, which the archive's file of the same name cannot
    // replace. The failure thus comes while files are being moved, not while they are unpacked.
    lumoratest::writeBytes(plugins() + QStringLiteral("/Back.lmplugin/ui/form.ui/inside.txt"), "a folder here");
    lumoratest::writeBytes(plugins() + QStringLiteral("/Back.lmplugin/resources/own.txt"), "kept");
    // Taken after both extra files are written, so the comparison at the end covers them too.
    const QByteArray before = treeChecksum(plugins());
    const QString dir = QStringLiteral("Back.lmplugin/");
    const QString archive =
            zip(QStringLiteral("back.lmzplug"),
                {entry(dir + QStringLiteral("Info.lmpxml"), manifestText(QStringLiteral("Back"), QStringLiteral("2.0.0"))),
                 entry(dir + QStringLiteral("lib/libBack.so"), QStringLiteral("library 2.0.0")),
                 entry(dir + QStringLiteral("ui/form.ui"), QStringLiteral("<ui/>"))});
    m_prompter.scriptRememberedWarning(true);
    m_manager.installPlugin(archive);
    ASSERT_FALSE(m_prompter.informationBoxes().isEmpty());
    EXPECT_TRUE(m_prompter.informationBoxes().last().contains(
            QStringLiteral("Unable to extract plugin files to %1/Back.lmplugin").arg(plugins())));
    EXPECT_EQ(treeChecksum(plugins()), before);
    EXPECT_EQ(entriesOf(plugins()).filter(QStringLiteral(".installing")), QStringList()) << "no staging folder is left";
    // The setup chose Restart Later and the failed replacement must not offer a restart, so the
    // count is still zero.
    EXPECT_EQ(m_restarts, 0);
}

// A bundle whose identifier or name another bundle already holds would be refused by the next
// start, and so would one whose manifest lists a file the archive lacks: each is refused with
// its reason, and nothing is said to be installed.
TEST_F(InstallerTest, BundlesTheNextStartWouldRefuseAreNotInstalled)
{
    installInstalled(QStringLiteral("Held"), QStringLiteral("1.0.0"));
    // Already 1 from the setup's own success message, so the end of the test compares with this
    // number and not with zero.
    const int asked = int(m_prompter.twoButtonQuestions().size());
    // Each manifest is altered in one respect. The first takes over the identifier org.Held but
    // keeps its own name; the second keeps the name "Held" under a new identifier and in another
    // folder; the third opens up the closing "/>" to list a UI file that the archive does not
    // hold.
    const struct {
        const char *label;
        QString folder;
        QString manifest;
        QString error;
    } cases[] = {
            {"same identifier", QStringLiteral("Other"),
             manifestText(QStringLiteral("Other")).replace(QStringLiteral("org.Other"), QStringLiteral("org.Held")),
             QStringLiteral("The plugin identifier org.Held is already used by the plugin at %1/Held.lmplugin.").arg(plugins())},
            {"same name", QStringLiteral("Twin"),
             manifestText(QStringLiteral("Held")).replace(QStringLiteral("org.Held"), QStringLiteral("org.Twin")),
             QStringLiteral("A plugin named Held is already installed at %1/Held.lmplugin.").arg(plugins())},
            {"listed file missing", QStringLiteral("Form"),
             manifestText(QStringLiteral("Form"), QStringLiteral("1.0.0")).replace(
                     QStringLiteral("/>"), QStringLiteral("><StringList name=\"uiFiles\"><li>ui/form.ui</li></StringList></PluginFileData>")),
             QStringLiteral("Plugin did not validate:\n\tUI file missing: ui/form.ui")},
    };
    for (const auto &c : cases) {
        const QString dir = c.folder + QStringLiteral(".lmplugin/");
        // Reads the library path back out of the manifest, because it need not match the folder:
        // the "Twin" bundle is built from the name "Held", so this gives lib/libHeld.so. With the
        // library present, the refusal must come from the fault under test.
        const QString libName = QStringLiteral("lib/") + QString(c.manifest).section(QStringLiteral("linuxLibFile=\"lib/"), 1).section(u'"', 0, 0);
        const QString archive = zip(c.folder + QStringLiteral(".lmzplug"),
                                    {entry(dir + QStringLiteral("Info.lmpxml"), c.manifest),
                                     entry(dir + libName, QStringLiteral("library"))});
        m_prompter.scriptRememberedWarning(true);
        m_manager.installPlugin(archive);
        ASSERT_FALSE(m_prompter.informationBoxes().isEmpty()) << c.label;
        EXPECT_TRUE(m_prompter.informationBoxes().last().contains(c.error))
                << c.label << ": " << m_prompter.informationBoxes().last().toStdString();
        EXPECT_FALSE(QFileInfo::exists(plugins() + u'/' + dir)) << c.label;
    }
    EXPECT_EQ(m_prompter.twoButtonQuestions().size(), asked) << "no success was reported";
    EXPECT_EQ(entriesOf(plugins()).filter(QStringLiteral(".installing")), QStringList()) << "no staging folder is left";
}

// A small archive whose manifest inflates to 512 MiB is refused as its manifest is read, before
// any question, without the memory it would take: the manifest is read through a bound.
TEST_F(InstallerTest, AManifestThatInflatesWithoutEndIsRefusedBeforeItIsRead)
{
    const QString archive = m_dir.filePath(QStringLiteral("bomb.lmzplug"));
    // Writes the manifest in 512 pieces of 1 MiB of blanks, placed inside the element's tag, so
    // the text is well formed but its end comes only after 512 MiB. Blanks deflate by about a
    // thousand to one, which brings the archive to roughly half a MiB.
    const char *const makeBomb = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    with z.open("Bomb.lmplugin/Info.lmpxml", "w", force_zip64=True) as f:
        f.write(b'<!DOCTYPE PropertyScribe>\n<PropertyScribe version="1"><PluginFileData name="Bomb" ')
        chunk = b" " * (1 << 20)
        for _ in range(512):
            f.write(chunk)
        f.write(b'/></PropertyScribe>\n')
    z.writestr("Bomb.lmplugin/lib/libBomb.so", "library")
)PY";
    lumoratest::runTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(makeBomb), archive});
    ASSERT_TRUE(QFileInfo::exists(archive));
    ASSERT_LT(QFileInfo(archive).size(), qint64(1) << 20) << "the archive is small";
    // ru_maxrss is the highest memory use the process has had, so it is read right before and
    // right after the installation. RUSAGE_SELF leaves out the Python child that built the
    // archive.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    m_manager.installPlugin(archive);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(m_prompter.informationBoxes().size(), 1);
    // The manifest is 2048 times the 256 KiB named in the message. The growth allowed below, 32
    // MiB, is a sixteenth of the manifest, so reading it whole would exceed it.
    EXPECT_TRUE(m_prompter.informationBoxes().first().contains(
            QStringLiteral("The plugin's manifest (Bomb.lmplugin/Info.lmpxml) is larger than 256 KiB: this is not a plugin archive.")))
            << m_prompter.informationBoxes().first().toStdString();
    EXPECT_TRUE(m_prompter.rememberedWarnings().isEmpty());
    // The peak grew by far less than the manifest (ru_maxrss is in KiB).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L << 10);
    EXPECT_FALSE(QFileInfo::exists(plugins()));
}
