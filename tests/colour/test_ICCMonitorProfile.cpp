/*
 * Checks how ICCManager picks the monitor's profile: the user's preference first, then a default
 * that comes from the display's atom, from colord or from DefaultMonitor.icm. The sources for the
 * atom and for colord are static state in ICCManager, so tests replace them with fixed answers and
 * the fixture puts them back afterwards. An empty function in place of a source leaves the
 * program's own one in use. The real X11 path needs a server, so one test starts this same
 * executable again under Xvfb and runs a single test of it there.
 */
#include "ICCManager.h"

#include "ICCTestSupport.h"
#include "MessageCapture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <sys/stat.h>

#include "FullDisk.h"

#include <QCryptographicHash>
#include <QDir>

#include <cstdlib>
#include <cstring>

namespace {

class MonitorProfileTest : public icctest::IccTest
{
protected:
    void TearDown() override
    {
        // The sources are set through a static call and outlive the fixture, so without this reset
        // the next test would still get this test's answers.
        ICCManager::setDisplayProfileSources({});
        IccTest::TearDown();
    }

    // The lambdas capture copies, because they are called after the arguments are gone. An empty
    // atom here is a source that answers with nothing, which differs from passing no function.
    static void installSources(const QByteArray &atom, const QString &colord)
    {
        ICCManager::setDisplayProfileSources({[atom] { return atom; }, [colord] { return colord; }});
    }
};

TEST_F(MonitorProfileTest, PreferenceThenDefault)
{
    const QString adobe = colourtest::shippedProfile(QStringLiteral("Adobe.icm"));
    const struct
    {
        const char *name;
        QString preference;
        // When false, the system home points to a folder named "empty" in the temporary directory,
        // so DefaultMonitor.icm is not found there either.
        bool systemHomeHasProfiles;
        QString expectedName;
    } cases[] = {
        {"a loadable preference", adobe, true, adobe},
        {"an empty preference", QString(), true, QStringLiteral("DefaultMonitor.icm")},
        {"a preference that does not load", QStringLiteral("/no/such/monitor.icc"), true,
         QStringLiteral("DefaultMonitor.icm")},
        {"neither loads", QStringLiteral("/no/such/monitor.icc"), false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        manager()->cleanUp();
        m_globals->setFolders(m_globals->getUserHome(),
                              MString(c.systemHomeHasProfiles ? colourtest::systemHome() : m_dir.filePath(QStringLiteral("empty"))));
        m_globals->setMonitorProfile(MString(c.preference));
        // Starts with a text that no case expects. When neither profile loads, the name must come
        // back empty, which shows that the call clears it rather than leaving it alone.
        MString name("unchanged");
        QSharedPointer<ICCProfile> monitor = manager()->getMonitorProfile(name, 0);
        EXPECT_EQ(name.qstring(), c.expectedName);
        EXPECT_EQ(bool(monitor), !c.expectedName.isEmpty());
        if (monitor) {
            EXPECT_EQ(monitor->name().qstring(), c.expectedName);
            // Compares pointers, so a second profile loaded from the same file would not pass.
            EXPECT_EQ(manager()->getMonitorProfile(name, 0), monitor) << "from the cache";
        }
    }
    // The last case set this path and it failed to load. The setting must still hold it: falling
    // back to the default does not overwrite what the user chose.
    EXPECT_EQ(m_globals->appSettings()->value(QStringLiteral("/Preferences/Display/monitorProfile")).toString(),
              QStringLiteral("/no/such/monitor.icc"));
}

// The display's profile: the atom's bytes, saved once into the cache folder; without them (or
// when they are no profile) colord's file; without that the generated sRGB.
TEST_F(MonitorProfileTest, SystemDisplayProfile)
{
    const QByteArray adobe = lumoratest::readBytes(colourtest::shippedProfile(QStringLiteral("Adobe.icm")));
    const QByteArray srgb = lumoratest::readBytes(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    const QString colordFile = colourtest::shippedProfile(QStringLiteral("ProPhotoRGB.icm"));

    // Both sources have an answer here, so the checks below also show that the atom comes before
    // colord.
    installSources(adobe, colordFile);
    const QString saved = ICCManager::getDefaultMonitorProfileName().qstring();
    EXPECT_TRUE(saved.startsWith(m_globals->getCacheHome().qstring() + u'/')) << saved.toStdString();
    EXPECT_EQ(lumoratest::readBytes(saved), adobe);
    struct stat first {};
    ASSERT_EQ(stat(saved.toLocal8Bit().constData(), &first), 0);
    EXPECT_EQ(ICCManager::getDefaultMonitorProfileName().qstring(), saved);
    struct stat second {};
    ASSERT_EQ(stat(saved.toLocal8Bit().constData(), &second), 0);
    // Replacing the file through a new one would normally give it another inode, so equal numbers
    // show that the second call kept the first file.
    EXPECT_EQ(first.st_ino, second.st_ino) << "written once";
    // A damaged copy is written again.
    lumoratest::writeBytes(saved, QByteArray(adobe.size(), 'x'));
    // The damaged copy has the length of the real profile, so comparing sizes would not notice it;
    // the contents have to be checked.
    EXPECT_EQ(ICCManager::getDefaultMonitorProfileName().qstring(), saved);
    EXPECT_EQ(lumoratest::readBytes(saved), adobe);

    // Another atom, another file.
    installSources(srgb, colordFile);
    const QString other = ICCManager::getDefaultMonitorProfileName().qstring();
    EXPECT_NE(other, saved);
    EXPECT_EQ(lumoratest::readBytes(other), srgb);

    const struct
    {
        const char *name;
        QByteArray atom;
        QString colord;
        QString expected;
    } fallbacks[] = {
        {"no atom", QByteArray(), colordFile, colordFile},
        {"an atom that is no profile", QByteArray("not a profile"), colordFile, colordFile},
        {"neither", QByteArray(), QString(), QStringLiteral("DefaultMonitor.icm")},
        {"colord names a missing file", QByteArray(), QStringLiteral("/no/such/display.icc"),
         QStringLiteral("DefaultMonitor.icm")},
    };
    for (const auto &c : fallbacks) {
        SCOPED_TRACE(c.name);
        installSources(c.atom, c.colord);
        EXPECT_EQ(ICCManager::getDefaultMonitorProfileName().qstring(), c.expected);
    }

    // Without a cache folder the atom cannot be kept.
    m_globals->setFolders(MString(), m_globals->getSystemHome());
    // The atom is valid again, so the missing cache folder is what makes colord's file the answer.
    installSources(adobe, colordFile);
    lumoratest::MessageCapture log;
    EXPECT_EQ(ICCManager::getDefaultMonitorProfileName().qstring(), colordFile);
    EXPECT_TRUE(log.hasLine(QStringLiteral("No cache folder for the display's profile.")));
}

// A cache folder on a full disk: the display's profile cannot be kept; the damaged copy there keeps
// its bytes, the failure is logged with the reason and colord's profile is used instead.
TEST_F(MonitorProfileTest, AFullDiskKeepsTheOldCopy)
{
    const QByteArray adobe = lumoratest::readBytes(colourtest::shippedProfile(QStringLiteral("Adobe.icm")));
    const QString colordFile = colourtest::shippedProfile(QStringLiteral("ProPhotoRGB.icm"));
    const QString cache = m_globals->getCacheHome().qstring();
    ASSERT_TRUE(QDir().mkpath(cache));
    lumoratest::FullDisk disk(cache, 64);
    LUMORA_REQUIRE_FULL_DISK(disk);
    installSources(adobe, colordFile);
    // Has to match the name ICCManager gives the saved copy, or the damaged file would lie where
    // it never looks. The SHA-256 digest is 64 hex digits, of which the first 16 are used, so
    // different atoms get different files.
    const QString name = QStringLiteral("Display Profile %1.icc")
                             .arg(QString::fromLatin1(QCryptographicHash::hash(adobe, QCryptographicHash::Sha256).toHex().left(16)));
    // The callback makes one attempt to save, hands the logged reason back through error and
    // returns whether the save succeeded. Getting colord's file means that it did not.
    lumoratest::expectRefusedWhenFull(disk, name, QByteArray(adobe.size(), 'x'), [&](const QString &path, QString &error) {
        lumoratest::MessageCapture log;
        const QString chosen = ICCManager::getDefaultMonitorProfileName().qstring();
        EXPECT_EQ(chosen, colordFile);
        const QString expected = QStringLiteral("Could not save the display's profile to %1: ").arg(path);
        for (const QString &line : log.lines()) {
            if (line.startsWith(expected))
                error = line.mid(expected.size());
        }
        // Looks for one word of the system's message for a full disk, "No space left on device".
        // If no log line had the expected prefix, error would not have been filled in from the
        // log.
        EXPECT_TRUE(error.contains(QStringLiteral("space"))) << error.toStdString();
        return chosen != colordFile;
    });
}

// The program's own sources off X11: no atom, and no answer where colord is not running.
TEST_F(MonitorProfileTest, OffscreenHasNoAtom)
{
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        GTEST_SKIP() << "runs on the offscreen platform";
    // The atom's source stays the program's own, while colord's is fixed to no answer, so a colord
    // running on the test machine cannot change the result.
    ICCManager::setDisplayProfileSources({{}, [] { return QString(); }});
    EXPECT_EQ(ICCManager::getDefaultMonitorProfileName(), MString("DefaultMonitor.icm"));
}

// Run by X11AtomUnderXvfb in a child on Qt's X11 platform: sets the root window's _ICC_PROFILE
// to the file named by LUMORA_ICC_ATOM_FILE and reads it back through the program's own source;
// then deletes it, and colord's stand-in answers.
TEST_F(MonitorProfileTest, X11AtomChild)
{
    const QString file = qEnvironmentVariable("LUMORA_ICC_ATOM_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs in the child of X11AtomUnderXvfb";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QByteArray bytes = lumoratest::readBytes(file);
    ASSERT_FALSE(bytes.isEmpty());

    // A connection of the test's own, apart from Qt's. The null display name makes xcb use
    // DISPLAY, which xvfb-run sets for the child.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    ASSERT_TRUE(atom);
    // With format 8 the length counts single bytes, so the profile's size is passed as it is.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                        uint32_t(bytes.size()), bytes.constData());
    // Setting a property has no reply and may still sit in xcb's buffer. The server handles one
    // connection's requests in order, so once this reply arrives the property is in place; without
    // the round trip, a read over another connection could come first.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const QString colordFile = colourtest::shippedProfile(QStringLiteral("ProPhotoRGB.icm"));
    ICCManager::setDisplayProfileSources({{}, [colordFile] { return colordFile; }});
    const QString saved = ICCManager::getDefaultMonitorProfileName().qstring();
    EXPECT_EQ(lumoratest::readBytes(saved), bytes) << saved.toStdString();

    xcb_delete_property(connection, root, atom->atom);
    // The same round trip, so that the deletion has taken effect before the profile is asked for
    // again.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    EXPECT_EQ(ICCManager::getDefaultMonitorProfileName().qstring(), colordFile);
    free(atom);
    xcb_disconnect(connection);
}

TEST(MonitorProfileXvfbTest, X11AtomUnderXvfb)
{
    const QString xvfbRun = colourtest::tool("xvfb-run");
    if (xvfbRun.isEmpty() || colourtest::tool("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb (xvfb) not installed";
    // The variable marks the child, which must not start a child of its own.
    if (qEnvironmentVariableIsSet("LUMORA_ICC_ATOM_FILE"))
        GTEST_SKIP() << "already the child";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LUMORA_ICC_ATOM_FILE"), colourtest::shippedProfile(QStringLiteral("Adobe.icm")));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // With -a, xvfb-run looks for a free display number, so servers already running do not get in
    // the way. The filter limits the child to the one test meant for it.
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 64x64x24 -nolisten tcp"),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=MonitorProfileTest.X11AtomChild")});
    // A watchdog: the child is killed rather than waited for without end.
    if (!child.waitForFinished(60000)) {
        // xvfb-run stops its server on a terminate, not on a kill.
        child.terminate();
        if (!child.waitForFinished(5000)) {
            child.kill();
            child.waitForFinished();
        }
        FAIL() << "the child did not finish: " << child.readAll().toStdString();
    }
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough: googletest also returns it when the test was skipped or the
    // filter matched nothing, and then it reports 0 tests passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

} // namespace
