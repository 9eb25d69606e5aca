#include "Globals.h"
#include "GlobalsTestSupport.h"
#include "MessageCapture.h"
#include "RegisteredQueue.h"
#include "ScriptedPrompter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using lumoratest::LoggingPluginHost;
using lumoratest::readBytes;
using lumoratest::ScopedEnv;
using lumoratest::writeBytes;

// The keys are written out here rather than taken from Globals, so a key renamed in the program
// makes these tests fail instead of moving both sides together.
const QString kUserFolderKey = QStringLiteral("Preferences/General/UserFolder");
const QString kCatalogFolderKey = QStringLiteral("Preferences/General/CatalogFolder");
// The older place of the user folder. When it is present its value wins over kUserFolderKey, and
// once the folders are settled the value is stored under the newer key and this one is gone.
const QString kOldUserFolderKey = QStringLiteral("Preferences/homedir");

// The lines of the log that are among the wanted ones, in the order logged.
QStringList linesAmong(const QStringList &lines, const QStringList &wanted)
{
    // A line logged twice is found twice, so one comparison with the wanted list covers presence,
    // order and repeats. Lines a, x, b with a, b wanted give a, b, while lines b, a give b, a,
    // which no longer equals the wanted list.
    QStringList found;
    for (const QString &line : lines)
        if (wanted.contains(line))
            found << line;
    return found;
}

// HOME and the XDG folders in a temporary tree, whose pictures folder has a localised name, and
// the settings in an INI file there that already holds an unrelated entry.
class GlobalsFolders : public ::testing::Test
{
protected:
    // The order matters: the folders are built from m_home, and the three variables have to be set
    // before a test builds a Globals, because its default folders are expected under them.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_home = m_tmp.filePath(QStringLiteral("home"));
        // The default catalog is expected under the folder named here, so code that assumed a
        // folder called Pictures would fail these tests.
        writeBytes(m_home + QStringLiteral("/.config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        ASSERT_TRUE(QDir().mkpath(m_home + QStringLiteral("/Bilder")));
        m_homeEnv.set(QFile::encodeName(m_home).constData());
        m_dataEnv.set(QFile::encodeName(m_home + QStringLiteral("/.local/share")).constData());
        m_configEnv.set(QFile::encodeName(m_home + QStringLiteral("/.config")).constData());
        m_ini = m_tmp.filePath(QStringLiteral("settings.ini"));
        resetSettings();
    }

    // Tests that loop over a table call this at the start of each case, so that keys stored by one
    // case do not decide the next. The unrelated entry gives the byte comparisons of the file some
    // content that must survive.
    void resetSettings()
    {
        // The first call, from SetUp(), finds no file; the failed removal is of no interest, so
        // the result is ignored.
        QFile::remove(m_ini);
        store(QStringLiteral("Other/kept"), QStringLiteral("yes"));
    }
    // The QSettings object ends with the function and writes its changes to disk then, so the
    // value is in the file before a Globals is built or the bytes are read.
    void store(const QString &key, const QVariant &value) const
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        settings.setValue(key, value);
    }
    // A key that is absent gives an invalid QVariant, whose toString() is empty.
    QVariant stored(const QString &key) const { return QSettings(m_ini, QSettings::IniFormat).value(key); }
    // Each call gives a new object with its own QSettings on the same file. Tests that look at the
    // file afterwards let the object go out of scope first, so that changes it still holds are
    // written out.
    std::unique_ptr<Globals> makeGlobals() const
    {
        return std::make_unique<Globals>(std::make_unique<QSettings>(m_ini, QSettings::IniFormat));
    }
    // A folder that cannot be made is recorded as a failure, but the path is returned all the
    // same: the ASSERT macros return without a value and so cannot be used in a function that
    // returns one.
    QString makeFolder(const QString &name) const
    {
        const QString path = m_tmp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // Both defaults hang on m_home and are meaningful once SetUp() has run.
    QString defaultUserHome() const { return m_home + QStringLiteral("/.local/share/Lumora Pro"); }
    QString defaultCatalog() const { return m_home + QStringLiteral("/Bilder/Lumora Pro Catalog"); }

    // Members are destroyed in reverse order, so the temporary tree is removed before these three
    // objects end.
    ScopedEnv m_homeEnv{"HOME"};
    ScopedEnv m_dataEnv{"XDG_DATA_HOME"};
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME"};
    QTemporaryDir m_tmp;
    QString m_home;
    QString m_ini;
    // Its record of questions and warnings grows over the whole test, so loops compare with the
    // count taken before a case. A question without a scripted answer counts as cancelled.
    lumoratest::ScriptedPrompter m_prompter;
};

// The getters already give the default folders straight after construction, without a call of
// setupPaths().
TEST_F(GlobalsFolders, DefaultsFollowTheXdgFolders)
{
    const auto g = makeGlobals();
    EXPECT_EQ(g->getUserHome().qstring(), defaultUserHome());
    EXPECT_EQ(g->getDBHome().qstring(), defaultCatalog());
    EXPECT_EQ(g->getSystemHome().qstring(), lumoratest::defaultSystemHome());
}

TEST_F(GlobalsFolders, UsableStoredFolderIsTakenWithoutAsking)
{
    const QString user = makeFolder(QStringLiteral("user"));
    store(kUserFolderKey, user);
    // The whole file is compared and not single keys, so a default written back beside the stored
    // folder would show as well.
    const QByteArray before = readBytes(m_ini);
    {
        // The inner scope ends the object before the file is read again; otherwise a change still
        // held in memory could go unnoticed.
        const auto g = makeGlobals();
        ASSERT_TRUE(g->setupPaths());
        EXPECT_EQ(g->getUserHome().qstring(), user);
        EXPECT_EQ(g->getDBHome().qstring(), defaultCatalog());
        // The two paths differ in form: the cache folder comes without a trailing slash, the
        // defaults folder with one. Code that appends a file name has to allow for that.
        EXPECT_EQ(g->getCacheHome().qstring(), user + QStringLiteral("/cache"));
        EXPECT_EQ(g->getDefaultsPath().qstring(), user + QStringLiteral("/defaults/"));
    }
    EXPECT_TRUE(m_prompter.settingsLocationProposals().isEmpty());
    EXPECT_EQ(readBytes(m_ini), before);
    // Only profiler mode makes a folder here.
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("/Generated Profiles")));
}

TEST_F(GlobalsFolders, UnusableFolderAsksWithTheStoredValuesAndCancelChangesNothing)
{
    const QString file = m_tmp.filePath(QStringLiteral("a file"));
    writeBytes(file, "not a folder");
    const QString missing = m_tmp.filePath(QStringLiteral("gone"));
    const QString catalog = m_tmp.filePath(QStringLiteral("catalog"));
    struct Case
    {
        const char *name;
        QString key;
        QString value;
        QString storedCatalog;
        QString proposedUser;
        QString proposedCatalog;
    };
    // An unusable stored value is still the one proposed, so that the user sees what was wrong,
    // and a stored catalog is proposed beside it. The word "nopath" counts as nothing stored and
    // leads to the default folder. The old key feeds the proposal just as the newer one does.
    const Case cases[] = {
        {"nothing stored", QString(), QString(), QString(), defaultUserHome(), defaultCatalog()},
        {"nopath stored", kUserFolderKey, QStringLiteral("nopath"), QString(), defaultUserHome(), defaultCatalog()},
        {"missing folder", kUserFolderKey, missing, catalog, missing, catalog},
        {"a file", kUserFolderKey, file, QString(), file, defaultCatalog()},
        {"old key, missing folder", kOldUserFolderKey, missing, QString(), missing, defaultCatalog()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetSettings();
        if (!c.key.isEmpty())
            store(c.key, c.value);
        if (!c.storedCatalog.isEmpty())
            store(kCatalogFolderKey, c.storedCatalog);
        const QByteArray before = readBytes(m_ini);
        // The prompter has already been asked in the earlier cases, so this case is judged by the
        // one question it adds.
        const qsizetype asked = m_prompter.settingsLocationProposals().size();
        {
            const auto g = makeGlobals();
            EXPECT_FALSE(g->setupPaths()); // unscripted: cancelled
        }
        const QList<SettingsLocation> proposals = m_prompter.settingsLocationProposals();
        // This has to stop the test on failure, because last() must not be called on an empty
        // list.
        ASSERT_EQ(proposals.size(), asked + 1);
        EXPECT_EQ(proposals.last().settingsFolder, c.proposedUser);
        EXPECT_EQ(proposals.last().catalogFolder, c.proposedCatalog);
        // A cancelled question leaves the file byte for byte as it was, even where the old key was
        // found: its move waits until a folder has been settled.
        EXPECT_EQ(readBytes(m_ini), before);
    }
    // The default folder was proposed in the first two cases, yet proposing it must not create it.
    EXPECT_FALSE(QFileInfo::exists(defaultUserHome()));
}

// A read-only settings folder is named as read-only before the question; an answer that names
// it (or a folder inside it) again is named again and asked again, rather than ending the start
// at its first write.
TEST_F(GlobalsFolders, ReadOnlyFolderAsksInAnUnprivilegedChild)
{
    // The folder is made writable here, and the child takes the write permission away, so that an
    // ordinary user and root both start from the same state.
    const QString user = makeFolder(QStringLiteral("read-only"));
    store(kUserFolderKey, user);
    // This folder does not exist. The second warning therefore has to name two paths: the folder
    // that cannot be made and the read-only parent that prevents it.
    const QString inside = user + QStringLiteral("/new");
    // One answer serves two questions. The first proposes the stored folder and gets this answer;
    // the second proposes the folder inside it, finds no script and is cancelled, so setupPaths()
    // returns false. The proposals and warnings are checked within the child because its memory is
    // not visible to the parent. Exit codes tell the failures apart: 9 to 11 for a failed change
    // of owner or user, 12 for an accepted answer, 13 for wrong proposals, 14 for wrong warnings.
    m_prompter.scriptSettingsLocation(SettingsLocation{inside, m_tmp.filePath(QStringLiteral("catalog"))});
    // Folder permissions do not stop root, so a root child asks as nobody. It keeps root as its
    // saved identity, to take it back and tidy up before it ends.
    EXPECT_EXIT(
        {
            const bool root = ::geteuid() == 0;
            ::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755);
            // The folder belongs to the asking user: only its mode keeps that user out.
            if (root && ::chown(QFile::encodeName(user).constData(), 65534, 65534) != 0)
                std::_Exit(9);
            ::chmod(QFile::encodeName(user).constData(), 0555);
            if (root && (::setresgid(65534, 65534, 0) != 0 || ::setresuid(65534, 65534, 0) != 0))
                std::_Exit(10);
            const auto g = makeGlobals();
            const bool answered = g->setupPaths();
            const QList<SettingsLocation> proposals = m_prompter.settingsLocationProposals();
            const QStringList warnings = m_prompter.warnings();
            if (root && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
                std::_Exit(11);
            ::chmod(QFile::encodeName(user).constData(), 0755);
            m_tmp.remove();
            if (answered)
                std::_Exit(12);
            if (proposals.size() != 2 || proposals[0].settingsFolder != user || proposals[1].settingsFolder != inside)
                std::_Exit(13);
            const QString first = QStringLiteral("Settings Folder Read-Only: The settings folder %1 is read-only.").arg(user);
            const QString second = QStringLiteral("Settings Folder Read-Only: The settings folder %1 cannot be made: the folder %2 is read-only.")
                                           .arg(inside, user);
            std::_Exit(warnings.size() == 2 && warnings[0].startsWith(first) && warnings[1].startsWith(second) ? 0 : 14);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GlobalsFolders, AnswersAreStoredWithForwardSlashesAndNoTrailingSlash)
{
    struct Case
    {
        QString settingsAnswer;
        QString catalogAnswer;
        QString user;
        QString catalog;
    };
    // Just one trailing slash is taken off: "/data/user/" becomes "/data/user", while
    // "/data/user//" becomes "/data/user/". The root has nothing that could be taken off without
    // emptying it.
    const Case cases[] = {
        {QStringLiteral("/data/user/"), QStringLiteral("/data/catalog/"), QStringLiteral("/data/user"), QStringLiteral("/data/catalog")},
        {QStringLiteral("/data/user//"), QStringLiteral("/data/catalog"), QStringLiteral("/data/user/"), QStringLiteral("/data/catalog")},
        // The root stays itself; an emptied field keeps the folder proposed.
        {QStringLiteral("/"), QString(), QStringLiteral("/"), defaultCatalog()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settingsAnswer.toStdString());
        resetSettings();
        m_prompter.scriptSettingsLocation(SettingsLocation{c.settingsAnswer, c.catalogAnswer});
        // The capture starts before the object is built and outlives it, so the list holds the
        // lines of one case from construction to destruction.
        lumoratest::MessageCapture log;
        {
            const auto g = makeGlobals();
            g->setPluginHost(std::make_unique<LoggingPluginHost>());
            ASSERT_TRUE(g->setupPaths());
            // Plug-ins start in a step of their own after setupPaths(); the order of log lines
            // checked below depends on the caller keeping to that sequence.
            g->startPlugins();
            EXPECT_EQ(g->getUserHome().qstring(), c.user);
            EXPECT_EQ(g->getDBHome().qstring(), c.catalog);
            // The parts are joined as they are, so for the root answer the expected cache folder
            // is "//cache".
            EXPECT_EQ(g->getCacheHome().qstring(), c.user + QStringLiteral("/cache"));
        }
        EXPECT_EQ(stored(kUserFolderKey).toString(), c.user);
        EXPECT_EQ(stored(kCatalogFolderKey).toString(), c.catalog);
        // The folders are set up first, then the catalog is settled and the plug-ins follow, so a
        // plug-in host that starts already finds the final folders.
        const QStringList expectedOrder = {QStringLiteral("first run - setting up folders"),
                                           QStringLiteral("Setting default catalog location to: ") + c.catalog,
                                           QStringLiteral("Loading plugins"), QStringLiteral("plug-in host started")};
        EXPECT_EQ(linesAmong(log.lines(), expectedOrder), expectedOrder);
    }
}

TEST_F(GlobalsFolders, OldUserFolderKeyMovesAlsoWhenTheDialogAsks)
{
    const QString usable = makeFolder(QStringLiteral("old home"));
    const QString chosen = makeFolder(QStringLiteral("chosen"));
    struct Case
    {
        const char *name;
        QString oldValue;
        bool asks;
        QString user;
    };
    const Case cases[] = {
        {"usable", usable, false, usable},
        {"missing", m_tmp.filePath(QStringLiteral("gone")), true, chosen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetSettings();
        // A value under the newer key makes sure that the old key overrides it, rather than merely
        // filling a gap.
        store(kUserFolderKey, QStringLiteral("/the/newer/key/is/replaced"));
        store(kOldUserFolderKey, c.oldValue);
        const qsizetype asked = m_prompter.settingsLocationProposals().size();
        // An answer is scripted just for the case that asks. Given to the other case, it would go
        // unused and could answer a later question instead.
        if (c.asks)
            m_prompter.scriptSettingsLocation(SettingsLocation{chosen, defaultCatalog()});
        {
            const auto g = makeGlobals();
            ASSERT_TRUE(g->setupPaths());
            g->startPlugins();
            EXPECT_EQ(g->getUserHome().qstring(), c.user);
        }
        const QList<SettingsLocation> proposals = m_prompter.settingsLocationProposals();
        EXPECT_EQ(proposals.size(), asked + (c.asks ? 1 : 0));
        if (c.asks) {
            // The missing folder from the old key is what the dialog proposes, although the newer
            // key holds a value too.
            EXPECT_EQ(proposals.last().settingsFolder, c.oldValue);
        }
        EXPECT_EQ(stored(kUserFolderKey).toString(), c.user);
        // The old key has to go in both cases. If it stayed, it would override the newer key again
        // at the next start, and with it the folder chosen in the dialog.
        EXPECT_FALSE(QSettings(m_ini, QSettings::IniFormat).contains(kOldUserFolderKey));
    }
}

TEST_F(GlobalsFolders, ProfilerModeNeedsTheGateAndMakesGeneratedProfiles)
{
    struct Case
    {
        const char *name;
        QVariant gate;
        bool profiler;
    };
    // The stored profilerMode is true in all three cases, so the gate alone decides the outcome:
    // 731 opens it, while its neighbour 730 and an absent entry do not.
    const Case cases[] = {{"731", 731, true}, {"730", 730, false}, {"absent", QVariant(), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetSettings();
        // Each case has its own folder. In a shared one, the "Generated Profiles" made by the
        // first case would still be there when the next case expects none.
        const QString user = makeFolder(QStringLiteral("profiler/") + QLatin1String(c.name));
        store(kUserFolderKey, user);
        store(QStringLiteral("Preferences/Devel/profilerMode"), true);
        if (c.gate.isValid())
            store(QStringLiteral("NoRodiveraWishes"), c.gate);
        const auto g = makeGlobals();
        EXPECT_EQ(g->profilerMode(), c.profiler);
        ASSERT_TRUE(g->setupPaths());
        EXPECT_EQ(QFileInfo(user + QStringLiteral("/Generated Profiles")).isDir(), c.profiler);
        // Both paths are reported whether or not profiler mode is on, so a path returned here does
        // not mean that the folder exists.
        EXPECT_EQ(g->generatedProfilesFolder(), user + QStringLiteral("/Generated Profiles"));
        EXPECT_EQ(g->userProfilesFolder(), user + QStringLiteral("/User Profiles"));
    }
}

TEST_F(GlobalsFolders, DevelopmentMarkerBesideTheProgramSwitchesToTheBuildTreeSupportFiles)
{
    // With a usable folder stored, setupPaths() succeeds without a question, and the marker is the
    // one thing that changes between the two calls.
    store(kUserFolderKey, makeFolder(QStringLiteral("user")));
    const QString program = makeFolder(QStringLiteral("build"));
    const auto g = makeGlobals();
    g->setAppPath(program);
    ASSERT_TRUE(g->setupPaths());
    EXPECT_EQ(g->getSystemHome().qstring(), lumoratest::defaultSystemHome());

    // An empty file is enough: its presence counts, not its content.
    writeBytes(program + QStringLiteral("/marletdev"), "");
    lumoratest::MessageCapture log;
    // The second call on the same object looks for the marker again and replaces the system folder
    // chosen by the first.
    ASSERT_TRUE(g->setupPaths());
    EXPECT_EQ(g->getSystemHome().qstring(), program + QStringLiteral("/supportfiles"));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Using Debug systemHme set to ") + program + QStringLiteral("/supportfiles")));
}

TEST(GlobalsLanguage, LookupTables)
{
    // The first two letters decide, in either case, and what follows them is ignored: "DE" and
    // "dE-at" both give 1. A language that is not in the table, such as "pt_BR", gives 0, and so
    // does a name too short to hold two letters.
    const struct
    {
        const char *name;
        int index;
    } names[] = {{"de_DE", 1}, {"DE", 1}, {"dE-at", 1}, {"ja_JP", 5}, {"nl", 4}, {"pt_BR", 0}, {"", 0}, {"d", 0}};
    for (const auto &c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Globals::langIDforName(QString::fromLatin1(c.name)), c.index);
    }
    // The way back accepts an index outside the table: -1 lies just below it and 6 just above, and
    // both give "en", the same as index 0.
    const struct
    {
        int index;
        const char *code;
    } codes[] = {{-2, "en"}, {-1, "en"}, {0, "en"}, {2, "fr"}, {3, "it"}, {5, "ja"}, {6, "en"}};
    for (const auto &c : codes) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Globals::nameForLanguage(c.index).qstring(), QLatin1String(c.code));
    }
}

TEST(GlobalsLanguage, StoredLanguageOutsideTheTableReadsEnglish)
{
    QTemporaryDir tmp;
    const QString ini = tmp.filePath(QStringLiteral("settings.ini"));
    // An absent entry takes the language of the system, while one that is present but unusable
    // gives 0: 7 and -1 lie outside the table, and "de" is not a number. The two fallbacks differ
    // on any system whose language is not English.
    const struct
    {
        const char *name;
        QVariant stored;
        int language;
    } cases[] = {{"absent", QVariant(), Globals::defaultLanguage()}, {"3", 3, 3}, {"7", 7, 0}, {"-1", -1, 0}, {"text", "de", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini);
        // The absent case writes nothing, so the object starts without a settings file. In the
        // others the unnamed QSettings ends with the statement and has written the value before
        // the Globals is built.
        if (c.stored.isValid())
            QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("Preferences/General/Language"), c.stored);
        Globals g(std::make_unique<QSettings>(ini, QSettings::IniFormat));
        EXPECT_EQ(g.language(), c.language);
        // The help path takes its folder from the corrected language, so a stored 7 leads to the
        // English pages.
        EXPECT_EQ(g.getHelpLocation().qstring(),
                  QStringLiteral("/webhelp/") + Globals::nameForLanguage(c.language).qstring() + QStringLiteral("/index.html"));
    }
}

// The system locale is read once per process, so each environment gets a child of its own.
TEST(GlobalsLanguage, DefaultIsTheFirstMessagesLanguageInTheTable)
{
    // LANGUAGE comes first, then LC_ALL, LC_MESSAGES and LANG; LC_NUMERIC has no say. LANGUAGE may
    // list several languages, and the first one in the table wins: "pt:nl" passes over "pt" and
    // gives 4, even though LANG names Italian. If none is in the table, the result is 0.
    const struct
    {
        const char *language;
        const char *lcAll;
        const char *lcMessages;
        const char *lcNumeric;
        const char *lang;
        int expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8", 1},
        {nullptr, nullptr, "fr_FR.UTF-8", nullptr, "de_DE.UTF-8", 2},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", 2},
        {nullptr, "it_IT.UTF-8", "de_DE.UTF-8", nullptr, "fr_FR.UTF-8", 3},
        {"ja:de", nullptr, nullptr, nullptr, "fr_FR.UTF-8", 5},
        {"pt:nl", nullptr, nullptr, nullptr, "it_IT.UTF-8", 4},
        {nullptr, nullptr, nullptr, nullptr, "pt_BR.UTF-8", 0},
        {nullptr, nullptr, nullptr, nullptr, "C", 0},
    };
    // All five variables are set anew in each case, so neither the environment of the test run nor
    // an earlier case shows through.
    ScopedEnv language("LANGUAGE"), lcAll("LC_ALL"), lcMessages("LC_MESSAGES"), lcNumeric("LC_NUMERIC"), lang("LANG");
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
                                          << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lcNumeric ? c.lcNumeric : "-")
                                          << " " << c.lang);
        language.set(c.language);
        lcAll.set(c.lcAll);
        lcMessages.set(c.lcMessages);
        lcNumeric.set(c.lcNumeric);
        lang.set(c.lang);
        // The child inherits the variables and hands back the index itself as its exit code, which
        // works because the indices are small and not negative.
        EXPECT_EXIT(std::_Exit(Globals::defaultLanguage()), ::testing::ExitedWithCode(c.expected), "");
    }
}

// A queue that records its deletion.
class FakeQueue : public RegisteredQueue
{
public:
    // By default a queue has no import job, is not temporary and is idle, so adding further queues
    // does not drop it. The list behind the pointer has to outlive the queue, whose destructor
    // still writes to it.
    FakeQueue(QString name, QStringList *deleted, QUuid job = QUuid(), bool temporary = false, bool idle = true)
        : m_name(std::move(name)), m_deleted(deleted), m_job(job), m_temporary(temporary), m_idle(idle)
    {
    }
    ~FakeQueue() override { m_deleted->append(m_name); }
    QUuid importJobUid() const override { return m_job; }
    bool canDeleteIfTemporary() const override { return m_temporary; }
    bool isIdle() const override { return m_idle; }

private:
    QString m_name;
    QStringList *m_deleted;
    QUuid m_job;
    bool m_temporary;
    bool m_idle;
};

// The registries do not own the queues, so a queue that a test creates with new and leaves
// registered is deleted by this fixture. Each queue may be in one list at most, or it would be
// deleted twice.
class GlobalsQueues : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Each list is emptied before its queues are deleted, so no registry holds a pointer to a
        // deleted queue, and the loop runs over a copy of its own.
        for (QList<RegisteredQueue *> *list : {&m_globals->getBatchList(), &m_globals->getPrintList(), &m_globals->getFolderList()})
            qDeleteAll(std::exchange(*list, {}));
    }

    QTemporaryDir m_tmp;
    // The initialiser uses m_tmp, which therefore has to be declared before it.
    lumoratest::ScopedGlobals m_globals{m_tmp.filePath(QStringLiteral("settings.ini"))};
    // Declared last and so destroyed first: queues that write their names here must be gone by the
    // end of TearDown().
    QStringList m_deleted;
};

TEST_F(GlobalsQueues, AddBatchQueueDropsOnlyFinishedTemporaryQueues)
{
    const QUuid finishedJob = QUuid::createUuid();
    const QUuid runningJob = QUuid::createUuid();
    // In this lookup 0 stands for a job that has ended and 1 for one still running.
    m_globals->setImportJobStateLookup([&](const QUuid &job) { return job == runningJob ? 1 : 0; });
    // This queue meets all the conditions for being dropped. Each of the four after it misses
    // exactly one: it has no job, is not temporary, has a running job or is not idle.
    auto *finished = new FakeQueue(QStringLiteral("finished"), &m_deleted, finishedJob, true, true);
    auto *noJob = new FakeQueue(QStringLiteral("no job"), &m_deleted, QUuid(), true, true);
    auto *kept = new FakeQueue(QStringLiteral("not temporary"), &m_deleted, finishedJob, false, true);
    auto *jobRunning = new FakeQueue(QStringLiteral("job running"), &m_deleted, runningJob, true, true);
    auto *busy = new FakeQueue(QStringLiteral("busy"), &m_deleted, finishedJob, true, false);
    // The finished queue goes in first, so adding the second one already drops and deletes it.
    for (RegisteredQueue *queue : std::initializer_list<RegisteredQueue *>{finished, noJob, kept, jobRunning, busy})
        m_globals->addBatchQueue(queue);
    // Each add dropped the finished queue only once it was in the list before it.
    EXPECT_EQ(m_deleted, QStringList{QStringLiteral("finished")});

    // One more add examines the four others together once more; they stay, in the order in which
    // they were added.
    auto *added = new FakeQueue(QStringLiteral("added"), &m_deleted);
    m_globals->addBatchQueue(added);
    EXPECT_EQ(m_globals->getBatchList(), (QList<RegisteredQueue *>{noJob, kept, jobRunning, busy, added}));
    EXPECT_EQ(m_deleted, QStringList{QStringLiteral("finished")});
}

TEST_F(GlobalsQueues, WithoutJobStateLookUpNothingIsDropped)
{
    // This queue would be dropped if its job were known to have ended. With no lookup set the
    // state of the job cannot be told, and the queue is kept.
    auto *finished = new FakeQueue(QStringLiteral("finished"), &m_deleted, QUuid::createUuid(), true, true);
    m_globals->addBatchQueue(finished);
    auto *added = new FakeQueue(QStringLiteral("added"), &m_deleted);
    m_globals->addBatchQueue(added);
    EXPECT_EQ(m_globals->getBatchList(), (QList<RegisteredQueue *>{finished, added}));
    EXPECT_TRUE(m_deleted.isEmpty());
}

TEST_F(GlobalsQueues, EarlyCleanupKeepsTheFolderQueues)
{
    // These two live on the stack, so they must be out of the registries before TearDown() deletes
    // what is left there. earlyCleanup() has to have emptied both lists by then.
    FakeQueue batch(QStringLiteral("batch"), &m_deleted), print(QStringLiteral("print"), &m_deleted);
    auto *folder = new FakeQueue(QStringLiteral("folder"), &m_deleted);
    m_globals->addBatchQueue(&batch);
    m_globals->addPrintQueue(&print);
    m_globals->addFolderQueue(folder);
    m_globals->earlyCleanup();
    EXPECT_TRUE(m_globals->getBatchList().isEmpty());
    EXPECT_TRUE(m_globals->getPrintList().isEmpty());
    EXPECT_EQ(m_globals->getFolderList(), QList<RegisteredQueue *>{folder});
    // The registries hold the queues without owning them.
    EXPECT_TRUE(m_deleted.isEmpty());
    // The result tells whether the queue was registered, so a second removal does no harm and
    // returns false. Removing does not delete; that stays with the caller, who does it below after
    // the pointer has left the list.
    EXPECT_TRUE(m_globals->removeFolderQueue(folder));
    EXPECT_FALSE(m_globals->removeFolderQueue(folder));
    delete folder;
}

namespace {

// The modulator lives in a higher layer; here an object of no class stands in for it, and its
// deleter only logs.
int g_fakeModulators[2];

// The address of an array element serves as the identity of a modulator. It may be compared and
// passed on but never dereferenced, since no MModulator exists there.
MModulator *fakeModulator(int index)
{
    return reinterpret_cast<MModulator *>(&g_fakeModulators[index]);
}

// A pointer other than the first fake is logged as 1, which is enough for two fakes.
void logModulatorDeletion(MModulator *modulator)
{
    qDebug("modulator %d deleted", modulator == fakeModulator(0) ? 0 : 1);
}

// The renamer too.
int g_fakeRenamer;

// There is a single fake renamer, so the pointer need not be told apart and is left unnamed.
void logRenamerDeletion(Rename *)
{
    qDebug("renamer deleted");
}

} // namespace

TEST(Globals, DestructionLogsItsStepsInOrderAroundThePluginCleanUp)
{
    QTemporaryDir tmp;
    // The capture is declared outside the inner scope, because the lines of interest are written
    // while the object is being destroyed.
    lumoratest::MessageCapture log;
    {
        Globals g(std::make_unique<QSettings>(tmp.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        g.setPluginHost(std::make_unique<LoggingPluginHost>());
        g.setModulator(fakeModulator(0), &logModulatorDeletion);
        EXPECT_EQ(g.modulator(), fakeModulator(0));
        g.setRenamer(reinterpret_cast<Rename *>(&g_fakeRenamer), &logRenamerDeletion);
    }
    // The renamer goes first, while the modulator it may use is still there; then the modulator.
    const QStringList expected = {QStringLiteral("delete globals"), QStringLiteral("renamer deleted"),
                                  QStringLiteral("modulator 0 deleted"),
                                  QStringLiteral("delete mid globals"), QStringLiteral("plug-in host cleaned up"),
                                  QStringLiteral("delete done globals")};
    EXPECT_EQ(linesAmong(log.lines(), expected), expected);
}

TEST(Globals, ANewModulatorReplacesTheOld)
{
    QTemporaryDir tmp;
    lumoratest::MessageCapture log;
    {
        Globals g(std::make_unique<QSettings>(tmp.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        EXPECT_EQ(g.modulator(), nullptr);
        g.setModulator(fakeModulator(0), &logModulatorDeletion);
        g.setModulator(fakeModulator(1), &logModulatorDeletion);
        EXPECT_EQ(g.modulator(), fakeModulator(1));
        // The old modulator is deleted during the call that replaces it, through the deleter
        // handed over with it, and not put off until the object ends.
        EXPECT_TRUE(log.hasLine(QStringLiteral("modulator 0 deleted")));
        EXPECT_FALSE(log.hasLine(QStringLiteral("modulator 1 deleted")));
    }
    EXPECT_TRUE(log.hasLine(QStringLiteral("modulator 1 deleted")));
}

namespace {

// The lens database lives in a higher layer too; the same stand-in.
int g_fakeLensDatabases[2];

// As with the modulator, just the address counts, and the pointer must not be dereferenced.
LensDB *fakeLensDB(int index)
{
    return reinterpret_cast<LensDB *>(&g_fakeLensDatabases[index]);
}

void logLensDBDeletion(LensDB *database)
{
    qDebug("lens database %d deleted", database == fakeLensDB(0) ? 0 : 1);
}

} // namespace

TEST(Globals, TheLensDatabaseIsOwnedAndGoesWithTheGlobals)
{
    QTemporaryDir tmp;
    lumoratest::MessageCapture log;
    {
        Globals g(std::make_unique<QSettings>(tmp.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        EXPECT_EQ(g.lensDB(), nullptr);
        g.setLensDB(fakeLensDB(0), &logLensDBDeletion);
        // Replacing the database deletes the one before at once; passing null does the same and
        // leaves nothing set.
        g.setLensDB(fakeLensDB(1), &logLensDBDeletion);
        EXPECT_EQ(g.lensDB(), fakeLensDB(1));
        EXPECT_TRUE(log.hasLine(QStringLiteral("lens database 0 deleted")));
        // A load that failed leaves none.
        g.setLensDB(nullptr, nullptr);
        EXPECT_EQ(g.lensDB(), nullptr);
        EXPECT_TRUE(log.hasLine(QStringLiteral("lens database 1 deleted")));
        // A database is set again so that the destructor has one to delete. It is the first fake
        // once more, which means its deletion is logged twice in this test.
        g.setLensDB(fakeLensDB(0), &logLensDBDeletion);
    }
    const QStringList expected = {QStringLiteral("delete globals"), QStringLiteral("lens database 0 deleted"),
                                  QStringLiteral("delete mid globals")};
    // The destructor deletes it after the modulator, before the plug-in host's clean-up.
    const QStringList &lines = log.lines();
    // Cutting the log at "delete globals" leaves out the deletion of database 0 when it was
    // replaced. Without the cut that line would be found ahead of the first wanted one, and the
    // comparison would fail.
    EXPECT_EQ(linesAmong(lines.mid(lines.indexOf(QStringLiteral("delete globals"))), expected), expected);
}

TEST(Globals, DateFormatPreference)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("settings.ini"));
    {
        Globals g(std::make_unique<QSettings>(file, QSettings::IniFormat));
        // With nothing stored, the getter gives this built-in format.
        EXPECT_EQ(g.dateFormat().qstring(), QStringLiteral("yyyy-MM-dd h:mm:ss a"));
        g.setDateFormat(QStringLiteral("MMM d, yyyy HH:mm:ss"));
        EXPECT_EQ(g.dateFormat().qstring(), QStringLiteral("MMM d, yyyy HH:mm:ss"));
    }
    // The object has ended, so the value is read from what it stored. QSettings ignores the
    // leading slash of a key.
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("/Preferences/Display/dateFormat")).toString(),
              QStringLiteral("MMM d, yyyy HH:mm:ss"));
}

TEST(Globals, TopWindowHashLeavesTheLockFree)
{
    QTemporaryDir tmp;
    Globals g(std::make_unique<QSettings>(tmp.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    // Without a top window there is no hash, and the getter must give back its lock on this path
    // too.
    EXPECT_EQ(g.getTopWindowHash(), nullptr);
    // A writer gets the lock at once.
    QSemaphore &semaphore = g.getTopWindowLock()->semaphore();
    // Taking all the permits with no waiting time succeeds only if nobody holds a single one, so a
    // lock left behind by the getter fails here at once. The permits are returned straight
    // afterwards, before the object is destroyed.
    ASSERT_TRUE(semaphore.tryAcquire(MLock::kPermits, 0));
    semaphore.release(MLock::kPermits);
}

TEST(Globals, RestartStartsTheProgramWithOnlyTheRestartArgument)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("arguments"));
    // The seam program writes its argument count and arguments, then renames the file into place,
    // so that a reader never sees half of it.
    const QString program = tmp.filePath(QStringLiteral("seam program"));
    // The script writes to a temporary name beside itself; the "$#" line puts the number of
    // arguments ahead of the arguments, so an extra or empty one would be noticed.
    writeBytes(program, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.tmp\"\n"
                        "mv \"$0.tmp\" \"" + QFile::encodeName(out) + "\"\n");
    // Without permission to execute, the script could not be started and the restart would fail
    // for the wrong reason.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    Globals g(std::make_unique<QSettings>(tmp.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    QWidget window;
    window.show();
    g.setRestartProgram(program);
    ASSERT_TRUE(g.restartMarlet());
    // A successful restart hides the open windows of this process, while the process itself goes
    // on running and can check the result.
    EXPECT_FALSE(window.isVisible());
    // The new program runs on its own, so its output is waited for, up to 20 seconds, with events
    // still being handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out); }, 20000));
    // One argument is expected, and it is "-restart"; arguments of the test program itself must
    // not be passed on.
    EXPECT_EQ(readBytes(out), QByteArray("1\n-restart\n"));

    // A program that cannot be started is reported through the return value, so the caller can
    // carry on.
    g.setRestartProgram(tmp.filePath(QStringLiteral("no such program")));
    EXPECT_FALSE(g.restartMarlet());
}

TEST(Globals, LayoutWindowsAndTheTopWindow)
{
    QTemporaryDir dir;
    Globals object(std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    QWidget first;
    QWidget second;
    object.addWindow(&first);
    object.addWindow(&second);
    // Adding a window a second time neither repeats it nor moves it to the end.
    object.addWindow(&first);
    EXPECT_EQ(object.getWindows(), (QList<QWidget *>{&first, &second}));
    object.setTopWindow(&second);
    EXPECT_EQ(object.getTopWindow(), &second);
    // Removing a window that is not on top leaves the top window as it is.
    object.removeWindow(&first);
    EXPECT_EQ(object.getTopWindow(), &second);
    // The top window that closes leaves none on top.
    object.removeWindow(&second);
    EXPECT_TRUE(object.getWindows().isEmpty());
    EXPECT_EQ(object.getTopWindow(), nullptr);
}

TEST(Globals, SystemMonitorProfileIsUsedWithoutStoringIt)
{
    QTemporaryDir dir;
    Globals object(std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    object.appSettings()->setValue(QStringLiteral("/Preferences/Display/monitorProfile"), QStringLiteral("mine.icc"));
    // The second argument false means that the profile is used but not stored: the getter gives
    // "system.icc" while the user's own choice, "mine.icc", stays in the settings.
    object.setMonitorProfile(MString("system.icc"), false);
    EXPECT_EQ(object.monitorProfile().qstring(), QStringLiteral("system.icc"));
    EXPECT_EQ(object.appSettings()->value(QStringLiteral("/Preferences/Display/monitorProfile")).toString(),
              QStringLiteral("mine.icc"));
    // Without the second argument the profile is stored as well and replaces the earlier choice.
    object.setMonitorProfile(MString("chosen.icc"));
    EXPECT_EQ(object.appSettings()->value(QStringLiteral("/Preferences/Display/monitorProfile")).toString(),
              QStringLiteral("chosen.icc"));
}

} // namespace

TEST(GlobalsLockZoom, ExactlyAltAndControlWithAButtonDownOverride)
{
    const Qt::KeyboardModifiers both = Qt::AltModifier | Qt::ControlModifier;
    struct Case
    {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButtons buttons;
        bool overrides;
    };
    // The modifiers have to be exactly these two, so Shift held besides them spoils the match. The
    // buttons are looser: one or several will do, but at least one has to be down.
    const Case cases[] = {
            {"Alt and Control with the left button", both, Qt::LeftButton, true},
            {"Alt and Control with two buttons", both, Qt::LeftButton | Qt::MiddleButton, true},
            {"Alt and Control without a button", both, Qt::NoButton, false},
            {"Control alone", Qt::ControlModifier, Qt::LeftButton, false},
            {"Alt alone", Qt::AltModifier, Qt::LeftButton, false},
            {"Shift besides", both | Qt::ShiftModifier, Qt::LeftButton, false},
            {"nothing held", Qt::NoModifier, Qt::LeftButton, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Globals::overridesLockZoom(c.modifiers, c.buttons), c.overrides);
    }
}
