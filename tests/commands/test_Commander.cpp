/*
 * Drives the process-wide Commander through its signals, its clipboard calls and its neighbour
 * hooks, with recording doubles in place of the views, dialogs and paste commands it would
 * normally reach. Most checks compare a log of strings with the expected list, which fixes both
 * the content and the order of the calls. The hot version's timer runs on a fake clock, so
 * settling times are exact and no test sleeps for them. As Commander and its installed neighbours
 * outlive a test, the fixtures clear them before the catalogue goes, and doubles that live on a
 * test's stack must not be called afterwards.
 */
#include "CatalogTestSupport.h"
#include "CommandsTestSupport.h"
#include "DefaultsTestSupport.h"
#include "MessageCapture.h"
#include "OptionList.h"
#include "TestSupport.h"
#include "QtPrinters.h"
#include "VersionTestSupport.h"

#include "CatalogHooks.h"
#include "DbManager.h"
#include "Globals.h"
#include "MCommand.h"
#include "PreviewManager.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionThumbAsset.h"
#include "XQString.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <optional>
#include <thread>

using commandstest::MessageLabels;

namespace {

Commander &commander()
{
    return *Commander::the();
}

// The hot timer and clock in the test's hands: time moves only when the test says, and a due
// timer fires on the way.
class FakeHotClock
{
public:
    FakeHotClock()
    {
        // Commander gets two functions: one that reads the time and one that starts the timer.
        // Starting only notes when it is due, and a new start replaces the old one, so there is at
        // most one pending timeout.
        commander().setHotTiming({[this] { return now; }, [this](int milliseconds) { due = now + milliseconds; }});
    }
    // The installed functions hold this object's address, so they must be taken out before it
    // dies. Copying is deleted for the same reason: a copy would not be the object they refer to.
    ~FakeHotClock() { commander().resetHotTiming(); }
    FakeHotClock(const FakeHotClock &) = delete;
    FakeHotClock &operator=(const FakeHotClock &) = delete;

    void runTo(qint64 time)
    {
        // A timeout may start the timer again, so this loops until nothing falls due by the target
        // time. The due time is cleared before the call, since clearing it afterwards would wipe a
        // restart made inside the handler. With a timer due at 100 and a target of 500, the
        // handler sees 100 and the clock then ends at 500.
        while (due && *due <= time) {
            now = *due;
            due.reset();
            commander().hotTimeout();
        }
        now = time;
    }

    qint64 now = 1000000;
    std::optional<qint64> due;
};

// Settings with a main layer holding the option values, and further layers named as given.
std::unique_ptr<Settings> settingsWith(const QList<std::pair<const char *, int>> &options,
                                       const QStringList &layers = {})
{
    // The main layer is used straight away, so the settings are built with true here; the
    // clipboard test passes false where the content is to come from a packet.
    auto settings = std::make_unique<Settings>(true);
    for (const auto &[name, value] : options)
        settings->mainLayer()->options()->setInt(QString::fromLatin1(name), 0, value);
    for (const QString &name : layers) {
        SettingsLayer *layer = librarytest::changeLayer(settings->nextLayerID());
        layer->setName(MString(name));
        settings->addLayer(layer);
    }
    return settings;
}

// Turns settings into their serialized text, so that two objects can be compared as a whole,
// layers included, with one string comparison.
QString packetOf(Settings &settings)
{
    XQString text;
    EXPECT_TRUE(settings.writeToString(text));
    return text;
}

void putTextOnClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Returns -1 for an option that is not set, which keeps "missing" apart from a stored zero. The
// paste log relies on it when it expects "kelvin -1".
int intOption(const Settings &settings, const char *name)
{
    bool found = false;
    const int value = settings.mainLayer()->options()->getInt(QString::fromLatin1(name), 0, found);
    return found ? value : -1;
}

// Versions of a test catalog, and the command stack's neighbours cleared after each test.
class CommanderVersionTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Routes the catalogue code's hooks to the commander; the message test depends on it when
        // it calls CatalogHooks directly.
        Commander::installHooks();
    }
    void TearDown() override
    {
        {
            // Letting go of the hot version can start the settle timer. With the fake clock in
            // place that is only a number, and the inner scope restores the real timing before the
            // rest of the teardown.
            FakeHotClock clock; // the hot version lets go without a timer left running
            commander().setHotness(AssetPtr<VersionAsset>());
        }
        commander().clear();
        // Assigning an empty set drops the functions a test installed, many of which capture that
        // test's locals by reference.
        CommanderNeighbours::installed() = CommanderNeighbours();
        VersionTest::TearDown();
    }
};

// --- Hot version -------------------------------------------------------------------------------

struct HotCase
{
    const char *name;
    // Before the case, after a long pause: the version made hot and settled (none for null).
    const char *before;
    // The versions made hot and when, in milliseconds from the case's start.
    QList<std::pair<qint64, const char *>> changes;
    // Each entry is the time in milliseconds since the case began, then the kind of event, then
    // the version's name or the number passed to the thumbnail reset.
    QStringList events;
};

// A change is announced at once, and a second announcement follows when things have calmed down.
// After a pause the wait is 100 ms, but a change soon after another waits until 2000 ms from the
// first: changes at 0 and 500 settle at 100 and 2000, not at 100 and 600.
TEST_F(CommanderVersionTest, HotVersionIsAnnouncedAtOnceAndAgainWhenSettled)
{
    const QMap<QString, AssetPtr<VersionAsset>> versions = {{"A", madeVersion("a.jpg")}, {"B", madeVersion("b.jpg")}};
    ASSERT_FALSE(versions["A"].isNull());
    ASSERT_FALSE(versions["B"].isNull());
    const QList<HotCase> cases = {
        {"a single change after a long pause settles 100 ms later",
         nullptr,
         {{0, "A"}},
         {"0 changed A", "100 thumb 0", "100 settled A"}},
        {"two changes 50 ms apart settle once, 2 s after the first",
         nullptr,
         {{0, "A"}, {50, "B"}},
         {"0 changed A", "50 thumb 1", "50 changed B", "2000 thumb 0", "2000 settled B"}},
        {"two changes 500 ms apart settle each, the second 2 s after the first",
         nullptr,
         {{0, "A"}, {500, "B"}},
         {"0 changed A", "100 thumb 0", "100 settled A", "500 thumb 1", "500 changed B", "2000 thumb 0",
          "2000 settled B"}},
        {"the hot version made hot again is announced but its thumbnail stays",
         "A",
         {{0, "A"}},
         {"0 changed A", "100 settled A"}},
    };

    FakeHotClock clock;
    QStringList events;
    qint64 start = 0;
    // Versions are told apart by asset address, so an announcement carrying a different object for
    // the same picture would show up as "none".
    auto nameOf = [&versions](const AssetPtr<VersionAsset> &version) {
        for (auto it = versions.begin(); it != versions.end(); ++it)
            if (it.value().get() == version.get())
                return it.key();
        return QStringLiteral("none");
    };
    // The thumbnail resets and the announcements, with their times; the recorders go with the
    // test's locals.
    const auto savedReset = VersionChildMakers::installed().resetThumb;
    // A shared_ptr runs its deleter even when it holds a null pointer, which unique_ptr does not,
    // so this serves as a scope guard. It puts the old reset function back on each way out,
    // including a failed ASSERT.
    const std::shared_ptr<void> restoreReset(nullptr, [savedReset](void *) {
        VersionChildMakers::installed().resetThumb = savedReset;
    });
    VersionChildMakers::installed().resetThumb = [&](Asset *, int kind) {
        events << QStringLiteral("%1 thumb %2").arg(clock.now - start).arg(kind);
    };
    // Being the context object of both connections, the listener ends them when it is destroyed.
    // It is declared after the event list and the clock and so goes first, and no signal can reach
    // recorders that are gone.
    QObject listener;
    QObject::connect(&commander(), &Commander::hotnessChanged, &listener, [&](const AssetPtr<VersionAsset> &version) {
        events << QStringLiteral("%1 changed %2").arg(clock.now - start).arg(nameOf(version));
    });
    QObject::connect(&commander(), &Commander::hotnessChangedAWhileAgo, &listener,
                     [&](const AssetPtr<VersionAsset> &version) {
                         events << QStringLiteral("%1 settled %2").arg(clock.now - start).arg(nameOf(version));
                     });

    for (const HotCase &hot : cases) {
        SCOPED_TRACE(hot.name);
        // Brings each case to the same start: the wanted version is hot, and ten seconds of fake
        // time let it settle and count as a long pause. The events of this preparation are then
        // thrown away and the current time becomes zero.
        commander().setHotness(hot.before ? versions[hot.before] : AssetPtr<VersionAsset>());
        clock.runTo(clock.now + 10000);
        events.clear();
        start = clock.now;
        for (const auto &[at, name] : hot.changes) {
            clock.runTo(start + at);
            commander().setHotness(versions[name]);
            EXPECT_EQ(VersionThumbAsset::hotVersion().get(), versions[name].get()) << "the thumbnails follow at once";
        }
        // Runs well past the longest settling time of two seconds, so a surplus or late event
        // would be recorded too.
        clock.runTo(start + 10000);
        EXPECT_EQ(events, hot.events);
        EXPECT_FALSE(clock.due) << "the timer is idle once settled";
    }
}

TEST_F(CommanderVersionTest, HotVisibilityFollowsTheSelectionListsHotRecord)
{
    SelectionList list;
    QObject::connect(&list, qOverload<>(&SelectionList::selectionChanged), &commander(), &Commander::handleSelectionListChange);
    QSignalSpy visibility(&commander(), &Commander::hotnessVisibilityChanged);
    SelectionRecord record(HID(db(), 1), DbID(db(), 7), DbID(db(), 11));
    // Each begin and end pair groups its edits into one notification. The two pairs and the direct
    // call further down therefore give three signals in all.
    list.beginChange();
    list.addItem(record);
    list.setHot(record.hid(), true);
    list.endChange();
    list.beginChange();
    list.setVisible(record.hid(), true);
    list.endChange();
    // Any other caller counts as visible.
    QMetaObject::invokeMethod(&commander(), "handleSelectionListChange");
    // ASSERT stops the test here, because reading a missing entry below would go out of the spy's
    // range.
    ASSERT_EQ(visibility.size(), 3);
    // The record is hot but not yet marked visible, so the first signal says false; the second
    // follows setVisible and says true.
    EXPECT_FALSE(visibility.at(0).at(0).toBool());
    EXPECT_TRUE(visibility.at(1).at(0).toBool());
    EXPECT_TRUE(visibility.at(2).at(0).toBool());

    QSignalSpy hover(&commander(), &Commander::versionHover);
    commander().sendMouseHover(DbID(db(), 11), QPointF(3.5, 4));
    ASSERT_EQ(hover.size(), 1);
    EXPECT_EQ(hover.at(0).at(0).value<DbID>(), DbID(db(), 11));
    EXPECT_EQ(hover.at(0).at(1).toPointF(), QPointF(3.5, 4));
}

// --- Messages ----------------------------------------------------------------------------------

TEST_F(CommanderVersionTest, MessagesGoToTheChosenLabelAndTheLog)
{
    {
        // No labels exist yet in this block, so the log line is the only trace of the message and
        // shows that showing it without labels still works.
        lumoratest::MessageCapture log;
        commander().showMessage(QStringLiteral("no labels yet"), 2, true);
        EXPECT_TRUE(log.hasLine(QStringLiteral("Show message: no labels yet")));
    }
    MessageLabels labels;
    EXPECT_EQ(labels.fonts(), (QStringList{"large Verdana 18", "small Verdana 10"}));
    lumoratest::MessageCapture log;
    // The last argument picks the label, true for the large one and false for the small one, and
    // the number before it is the duration in seconds.
    commander().showMessage(QStringLiteral("big"), 3, true);
    commander().showMessage(QStringLiteral("little"), 1.5, false);
    EXPECT_EQ(labels.take(), (QStringList{"large: big (3 s)", "small: little (1.5 s)"}));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Show message: little")));

    // Called once without a host and once with one, so the expected list holds both labels "over
    // nothing" and then both over the named view.
    commander().setupAlphaMessages();
    QObject view;
    view.setObjectName(QStringLiteral("image view"));
    CommanderNeighbours::installed().messageHost = [&view] { return &view; };
    commander().setupAlphaMessages();
    EXPECT_EQ(labels.take(), (QStringList{"large over nothing", "small over nothing", "large over image view",
                                          "small over image view"}));

    // The catalog manager's messages, from the GUI thread and from a worker.
    CatalogHooks::transientMessage(QStringLiteral("Opened Catalog: x"), 3, false);
    std::thread worker([] { CatalogHooks::transientMessage(QStringLiteral("from a worker"), 3, true); });
    // Joining only means that the worker has made its call. The labels belong to this thread, so
    // its event queue is run before they are read.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(labels.take(), (QStringList{"small: Opened Catalog: x (3 s)", "large: from a worker (3 s)"}));
}

// --- Settings clipboard ------------------------------------------------------------------------

// The settings tree as the copy asks for it: the selected settings, then all layers.
class TreeDouble : public SettingsSelectionTree
{
public:
    explicit TreeDouble(QStringList &log) : m_log(log) {}
    void enableForCopyAllSettings() override { m_log << QStringLiteral("enable for copy all"); }
    std::unique_ptr<Settings> copyEnabledSettings() override { return settingsWith({{"kelvin", 4100}, {"tint", 7}}); }
    // The added layer holds kelvin 3000 while the main layer has 4100. Reading 4100 back from the
    // clipboard later shows that the main layer's value was not mixed up with this one's.
    void copyAllLayers(Settings &settings) override
    {
        m_log << QStringLiteral("copy all layers");
        SettingsLayer *layer = librarytest::changeLayer(settings.nextLayerID());
        layer->setName(MString(QStringLiteral("Dodge")));
        layer->options()->setInt(QStringLiteral("kelvin"), 0, 3000);
        settings.addLayer(layer);
    }

private:
    QStringList &m_log;
};

TEST_F(CommanderVersionTest, CopySettingsPutsTheSelectedSettingsWithAllLayersOnTheClipboard)
{
    QStringList log;
    // The factory notes whether it was given a version, and each tree it makes writes to the same
    // log, so one list shows the order of the whole copy.
    CommanderNeighbours::installed().makeSettingsTree = [&log](const AssetPtr<VersionAsset> &version) {
        log << (version.isNull() ? QStringLiteral("tree without version") : QStringLiteral("tree of the hot version"));
        return std::make_unique<TreeDouble>(log);
    };
    putTextOnClipboard(QStringLiteral("before"));
    commander().copySettings();
    EXPECT_TRUE(log.isEmpty()) << "no hot version, no copy";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    FakeHotClock clock;
    commander().setHotness(madeVersion("a.jpg"));
    commander().copySettings();
    EXPECT_EQ(log, (QStringList{"tree of the hot version", "enable for copy all", "copy all layers"}));

    // The expected settings are built through the same two steps as the copy. This happens after
    // the log has been compared because copyAllLayers adds a line to it.
    auto expected = settingsWith({{"kelvin", 4100}, {"tint", 7}});
    TreeDouble(log).copyAllLayers(*expected);
    Settings readBack(false);
    XQString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    ASSERT_TRUE(readBack.readFromString(text));
    EXPECT_EQ(readBack.numLayers(), 2);
    EXPECT_EQ(packetOf(readBack), packetOf(*expected));
    EXPECT_TRUE(Commander::clipboardContainsSettings());
    EXPECT_EQ(intOption(*Commander::copySettingsFromClipboard(), "kelvin"), 4100);
}

TEST_F(CommanderVersionTest, ClipboardWithoutSettingsHoldsNone)
{
    lumoratest::MessageCapture log;
    putTextOnClipboard(QString());
    EXPECT_EQ(Commander::copySettingsFromClipboard(), nullptr);
    EXPECT_TRUE(log.hasLine(QStringLiteral("No settings on the clipboard")));
    // Text that begins like an XMP packet but does not parse has to end in the read error, while
    // the empty clipboard above gives its own message.
    putTextOnClipboard(QStringLiteral("<x:xmpmeta>not settings"));
    EXPECT_EQ(Commander::copySettingsFromClipboard(), nullptr);
    EXPECT_TRUE(log.hasLine(QStringLiteral("Error reading settings from the clipboard")));
    // Asked as the clipboard changes and the Edit menu opens: quietly.
    lumoratest::MessageCapture quiet;
    // Uses the same broken text as the failing read above, so the silence comes from this query
    // and not from a different clipboard.
    EXPECT_FALSE(Commander::clipboardContainsSettings());
    EXPECT_FALSE(quiet.hasLine(QStringLiteral("Error reading settings from the clipboard")));
}

// The selection dialog as the selective copy drives it: it records what it is shown and answers
// as scripted.
class DialogDouble : public SettingsSelectionDialog
{
public:
    // The log and the reference are held by C++ reference because the dialog is handed over to the
    // commander, and the test must read the results after the dialog is gone.
    DialogDouble(QStringList &log, std::unique_ptr<Settings> &reference, bool accept)
        : m_log(log), m_reference(reference), m_accept(accept)
    {
    }
    void showLayerSelection(bool show) override { m_log << QStringLiteral("layers shown %1").arg(show); }
    // Keeps a copy, since the pointer is only known to be good during this call and the test looks
    // at the settings later.
    void setReferenceSettings(const Settings *reference) override { m_reference = std::make_unique<Settings>(reference); }
    bool exec() override { return m_accept; }
    std::unique_ptr<Settings> copyEnabledSettings() override { return settingsWith({{"newsharpen", 77}}); }
    void copyEnabledLayers(Settings &settings) override
    {
        m_log << QStringLiteral("copy enabled layers");
        settings.addLayer(librarytest::changeLayer(settings.nextLayerID()));
    }

private:
    QStringList &m_log;
    std::unique_ptr<Settings> &m_reference;
    bool m_accept;
};

struct ReferenceCase
{
    const char *name;
    const char *version; // "raw" or "rendered"
    // The default files and the sharpening level each holds; 0 writes a file that is no XMP.
    QList<std::pair<const char *, int>> files;
    // The files in a case hold different levels, so this single number tells which file, if any,
    // the reference came from.
    int sharpening; // of the reference; 100 is the factory default
};

// The reference the dialog compares against: the version's default-settings file (per camera,
// general raw, rendered) or the factory defaults, with the version's own white balance.
TEST_F(CommanderVersionTest, SelectiveCopyComparesAgainstTheVersionsDefaults)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString camera = QStringLiteral("DefaultRawCanon_Canon_EOS_6D.xmp"); // exiftool: Canon, Canon EOS 6D
    const QMap<QString, AssetPtr<VersionAsset>> versions = {
        {"raw", versionOf(QStringLiteral("raw.DNG"), lumoratest::testImagesDir() + "/raw/ACR_lossy_Canon_EOS_6D.dng")},
        {"rendered", versionOf(QStringLiteral("rendered.JPG"),
                               lumoratest::testImagesDir() + "/jpeg/camera/Canon_EOS_RP__MG_0635.JPG")}};
    for (const AssetPtr<VersionAsset> &version : versions) {
        // Each version's settings are loaded and given a kelvin of 4321, a value the default files
        // here do not write. Finding it in the reference proves that it was taken from the
        // version. The AutoUser is passed to the blocking wait, which has to finish before the
        // settings are touched.
        ASSERT_FALSE(version.isNull());
        AutoUser user;
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        ASSERT_EQ(settings->waitBlock(user), 0);
        ASSERT_NE(settings->settings()->mainLayer(), nullptr);
        settings->settings()->mainLayer()->options()->setInt(QStringLiteral("kelvin"), 0, 4321);
    }
    // A missing camera file falls back to the general raw file, but one that is present and does
    // not load goes straight to the factory defaults: with a broken camera file beside a raw file
    // at 32, the expected level is 100.
    const QList<ReferenceCase> cases = {
        {"a raw image takes its camera's file", "raw",
         {{"camera", 31}, {"DefaultRaw.xmp", 32}, {"DefaultRendered.xmp", 33}}, 31},
        {"a raw image without its camera's file takes the raw file", "raw",
         {{"DefaultRaw.xmp", 32}, {"DefaultRendered.xmp", 33}}, 32},
        {"a rendered image takes the rendered file", "rendered",
         {{"camera", 31}, {"DefaultRaw.xmp", 32}, {"DefaultRendered.xmp", 33}}, 33},
        {"without files the factory defaults", "raw", {}, 100},
        {"a camera file that does not load gives the factory defaults", "raw", {{"camera", 0}, {"DefaultRaw.xmp", 32}}, 100},
        {"a rendered file that does not load gives the factory defaults", "rendered", {{"DefaultRendered.xmp", 0}}, 100},
    };
    QStringList log;
    std::unique_ptr<Settings> reference;
    bool accept = false;
    // Captures by reference, so the later switch of accept to true reaches the next dialog without
    // installing a new factory.
    CommanderNeighbours::installed().makeSettingsDialog = [&] {
        log << QStringLiteral("dialog");
        return std::make_unique<DialogDouble>(log, reference, accept);
    };
    FakeHotClock clock;
    for (const ReferenceCase &test : cases) {
        SCOPED_TRACE(test.name);
        librarytest::DefaultsFiles files;
        for (const auto &[file, sharpening] : test.files) {
            const QString name = qstrcmp(file, "camera") == 0 ? camera : QString::fromLatin1(file);
            if (sharpening)
                files.write(name, *librarytest::settingsWithInt("newsharpen", sharpening));
            else
                files.write(name, "not <xml");
        }
        log.clear();
        reference.reset();
        putTextOnClipboard(QStringLiteral("before"));
        commander().setHotness(versions[test.version]);
        // The scripted dialog is turned down here, so the log has to end before "copy enabled
        // layers" and the clipboard must keep its old text, although the reference was already
        // handed over.
        commander().copySelectiveSettings();
        EXPECT_EQ(log, (QStringList{"dialog", "layers shown 1"})) << "refused: nothing copied";
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        ASSERT_TRUE(reference);
        EXPECT_EQ(intOption(*reference, "newsharpen"), test.sharpening);
        EXPECT_EQ(intOption(*reference, "kelvin"), 4321) << "the version's own white balance";
    }

    // The version from the last case is still hot, so only the dialog's answer differs. The copy
    // then carries the dialog's 77 and two layers: the main one and the one the double adds.
    accept = true;
    log.clear();
    commander().copySelectiveSettings();
    EXPECT_EQ(log, (QStringList{"dialog", "layers shown 1", "copy enabled layers"}));
    const std::unique_ptr<Settings> copied = Commander::copySettingsFromClipboard();
    ASSERT_TRUE(copied);
    EXPECT_EQ(intOption(*copied, "newsharpen"), 77);
    EXPECT_EQ(copied->numLayers(), 2);
}

// A paste command that records what it was made with.
class PasteDouble : public MCommand
{
public:
    // Writes its line at construction, so the log shows the targets and settings the factory was
    // given even if the command is never pushed.
    PasteDouble(QStringList &log, const QString &kind, const QList<DbID> &targets, const Settings &pasted)
        : m_log(log)
    {
        QStringList ids;
        for (const DbID &target : targets)
            ids << QString::number(target.id());
        m_log << QStringLiteral("%1 for %2 with kelvin %3").arg(kind, ids.join(u',')).arg(intOption(pasted, "kelvin"));
    }
    bool redo() override
    {
        // Logging the text here shows that the command had its name by the time push ran it. The
        // lens factory sets none itself, so for that command the name has to come from the
        // commander.
        m_log << QStringLiteral("redo ") + text();
        return true;
    }
    bool undo() override { return true; }

private:
    QStringList &m_log;
};

// A test catalog with the option tables and the XMP toolkit started (MasterTest does it).
class CommanderCatalogTest : public librarytest::MasterTest
{
protected:
    void SetUp() override
    {
        librarytest::MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CommanderNeighbours &neighbours = CommanderNeighbours::installed();
        // The functions capture the fixture and return or fill its members, so they stay usable
        // throughout a test and are removed in TearDown before those members are destroyed.
        neighbours.thumbnailSelection = [this] { return &m_selection; };
        neighbours.makeLensPaste = [this](const QList<DbID> &targets, const Settings &pasted) {
            return new PasteDouble(m_log, QStringLiteral("lens paste"), targets, pasted);
        };
        neighbours.makeBulkSettingsChange = [this](const QList<DbID> &targets, const Settings &pasted,
                                                   const QString &text, const QString &secondText) {
            auto *command = new PasteDouble(m_log, QStringLiteral("bulk change"), targets, pasted);
            command->setText(text);
            m_log << QStringLiteral("second text '%1'").arg(secondText);
            return command;
        };
        // Versions 11, 12 and 13 selected, 12 active.
        m_selection.beginChange();
        for (quint64 n : {1, 2, 3}) {
            SelectionRecord record(HID(db(), n), DbID(db(), 7), DbID(db(), 10 + n));
            // Only the second record is active, which makes the two paste forms distinguishable:
            // "11,12,13" for the whole selection and "12" for the active part.
            record.setFlag(SelectionRecord::Active, n == 2);
            m_selection.addItem(record);
        }
        m_selection.endChange();
    }
    void TearDown() override
    {
        // The paste doubles on the stack refer to the log member, so they are destroyed while the
        // fixture still exists.
        commander().clear();
        CommanderNeighbours::installed() = CommanderNeighbours();
        librarytest::MasterTest::TearDown();
    }

    SelectionList m_selection;
    QStringList m_log;
};

struct PasteCase
{
    const char *name;
    QString clipboard; // "kelvin" or "warpfocal" settings, or the text itself
    bool justHot;
    QStringList log;
    QStringList messages;
    int pushed;
};

// The presence of a lens option such as "warpfocal" in the pasted settings decides which factory
// is asked. The two routes differ visibly: the bulk command gets a second text and shows no
// message, while the lens command shows one for a second.
TEST_F(CommanderCatalogTest, PasteTakesTheLensOrTheBulkCommand)
{
    auto packet = [](const QList<std::pair<const char *, int>> &options) { return packetOf(*settingsWith(options)); };
    const QList<PasteCase> cases = {
        {"settings without lens options paste through the bulk command without a message",
         packet({{"kelvin", 4800}}),
         false,
         {"bulk change for 11,12,13 with kelvin 4800", "second text ''", "redo Paste Image Settings"},
         {},
         1},
        {"lens options paste through the lens command with the message",
         packet({{"kelvin", 4800}, {"warpfocal", 35}}),
         false,
         {"lens paste for 11,12,13 with kelvin 4800", "redo Paste Image Settings"},
         {"small: Paste Image Settings (1 s)"},
         1},
        {"justHot takes the active versions",
         packet({{"warpfocal", 50}}),
         true,
         {"lens paste for 12 with kelvin -1", "redo Paste Image Settings"},
         {"small: Paste Image Settings (1 s)"},
         1},
        {"foreign text pastes nothing", QStringLiteral("Dear diary"), false, {}, {}, 0},
        {"empty text pastes nothing", QString(), true, {}, {}, 0},
    };
    MessageLabels labels;
    for (const PasteCase &paste : cases) {
        SCOPED_TRACE(paste.name);
        // Empties the stack, the log and the labels, so that the count and both lists belong to
        // this case alone.
        commander().clear();
        m_log.clear();
        labels.take();
        putTextOnClipboard(paste.clipboard);
        if (paste.justHot)
            commander().pasteSettingsHot();
        else
            commander().pasteSettings();
        EXPECT_EQ(m_log, paste.log);
        EXPECT_EQ(labels.take(), paste.messages);
        EXPECT_EQ(commander().count(), paste.pushed);
        if (paste.pushed) {
            EXPECT_EQ(commander().undoText(), QStringLiteral("Paste Image Settings"));
        }
    }

    // An empty selection pastes nothing.
    m_log.clear();
    // The clipboard holds settings that were pasted successfully above, so the empty selection is
    // the only thing left to stop the paste.
    putTextOnClipboard(packet({{"kelvin", 4800}}));
    m_selection.beginChange();
    m_selection.setList({});
    m_selection.endChange();
    commander().pasteSettings(false);
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_F(CommanderCatalogTest, RebuildPreviewsQueuesTheSelectedVersionsFirst)
{
    // The preview manager takes queued rows on its own thread, in an exclusive transaction of the
    // root database, and sqlite3 does not wait for a lock by itself: on a loaded machine its
    // statements could meet that transaction still open and fail with "database is locked". It
    // waits here as the program's own connections do, and reads once the manager is done.
    const QString root = DbManager::rootDb().path();
    const auto sql = [&root](const char *statement) {
        return lumoratest::cliLines(root, QStringLiteral(".timeout 60000\n") + QString::fromLatin1(statement));
    };
    // Starts from an empty queue, so the rows read back are the ones this call adds.
    sql("DELETE FROM ImportPreview;");
    commander().rebuildPreviews();
    // The rows are read only once the manager's work is done; a wait that runs into its 60 seconds
    // ends the test here.
    ASSERT_TRUE(PreviewManager::instance()->waitForWork(60000));
    const QString guid = DbManager::guidOf(db()).toString();
    // Each row names the catalogue by its guid next to the version id, since the queue sits in the
    // root database and a bare id would not say which catalogue it belongs to.
    EXPECT_EQ(sql("SELECT db, id, tmp FROM ImportPreview ORDER BY id;"),
              (QStringList{guid + "|11|1", guid + "|12|1", guid + "|13|1"}));
    sql("DELETE FROM ImportPreview;");

    // With nothing selected it queues nothing and says what it needs.
    MessageLabels labels;
    m_selection.beginChange();
    m_selection.setList({});
    m_selection.endChange();
    commander().rebuildPreviews();
    EXPECT_EQ(labels.take(), (QStringList{"small: Select the pictures whose previews to rebuild. (2 s)"}));
    EXPECT_EQ(sql("SELECT count(*) FROM ImportPreview;"), QStringList{"0"});
}

// --- Last selection ----------------------------------------------------------------------------

class CatalogueTreeDouble : public QObject, public CatalogueTreeView
{
public:
    QList<DbID> selectedContainerIds() const override { return selected; }
    // Selecting reports the change, as the real tree does.
    void openToID(const DbID &container, bool select) override
    {
        // Replaces the selection and reports it back to the commander from inside the call. That
        // makes the restore test meaningful, because each opened container would be recorded again
        // if the commander did not hold back.
        opened << QStringLiteral("%1 %2").arg(container.id()).arg(select);
        selected = {container};
        commander().containerSelectionChanged(this, false);
    }
    void forceSelection(const QList<DbID> &containers) override { selected = containers; }
    bool isRecursive() const override { return false; }
    void setRecursive(bool) override {}
    void folderRenamed(const DbID &) override {}
    QList<DbID> selected;
    QStringList opened;
};

// Derives from QObject because the commander is handed the reporting view as one and must tell it
// from the catalogue tree. Both ways of setting a directory are logged under their own names.
class FolderViewDouble : public QObject, public FolderView
{
public:
    QString lastDir() const override { return QStringLiteral("/photos"); }
    void setDir(const QString &path) override { calls << QStringLiteral("setDir '%1'").arg(path); }
    void setVisibleDir(const QString &path) override { calls << QStringLiteral("setVisibleDir '%1'").arg(path); }
    void clearDirSelection() override { calls << QStringLiteral("clearDirSelection"); }
    QStringList calls;
};

TEST_F(CommanderCatalogTest, LastSelectionIsRecordedAndRestored)
{
    QSettings &store = *globals->appSettings();
    CatalogueTreeDouble tree;
    FolderViewDouble folders;
    CommanderNeighbours::installed().catalogueTree = [&tree] { return &tree; };
    CommanderNeighbours::installed().folderView = [&folders] { return &folders; };
    const QString guid = DbManager::guidOf(db()).toString();

    // The ids are deliberately not in ascending order, so sorting them while recording or
    // restoring would be noticed. QSettings numbers array entries from 1 in its keys, so 5 is read
    // from entry 1 and 3 from entry 2.
    tree.selected = {DbID(db(), 5), DbID(db(), 3)};
    commander().containerSelectionChanged(&tree, true);
    EXPECT_EQ(store.value("LastSelection/active").toString(), QStringLiteral("Library"));
    EXPECT_EQ(store.value("LastSelection/DBSelection/size").toInt(), 2);
    EXPECT_EQ(store.value("LastSelection/DBSelection/1/database").toString(), guid);
    EXPECT_EQ(store.value("LastSelection/DBSelection/1/id").toLongLong(), 5);
    EXPECT_EQ(store.value("LastSelection/DBSelection/2/id").toLongLong(), 3);

    // Restoring opens each known container in order and records nothing; an unknown catalogue
    // is skipped.
    store.beginWriteArray("LastSelection/DBSelection");
    // The index counts from 0, so 2 and 3 add the third and fourth entries behind the two already
    // recorded. The array then lists 5, 3, 9 from an unknown catalogue, and 4, and ending it
    // stores a size of 4.
    store.setArrayIndex(2);
    store.setValue("database", QUuid::createUuid().toString());
    store.setValue("id", 9);
    store.setArrayIndex(3);
    store.setValue("database", guid);
    store.setValue("id", 4);
    store.endArray();
    commander().restoreLastSelection();
    EXPECT_EQ(tree.opened, (QStringList{"5 1", "3 1", "4 1"}));
    EXPECT_EQ(folders.calls, (QStringList{"setVisibleDir ''"}));
    // The double reports a selection of one container after each opening, so a recorded report
    // would have shrunk this size to 1.
    EXPECT_EQ(store.value("LastSelection/DBSelection/size").toInt(), 4) << "nothing recorded while restoring";

    // The folder view was used last.
    folders.calls.clear();
    tree.opened.clear();
    // A report from the folder view changes which view counts as last used but leaves the recorded
    // containers alone, as the size of 4 further down shows.
    commander().containerSelectionChanged(&folders);
    EXPECT_EQ(store.value("LastSelection/active").toString(), QStringLiteral("FileSystem"));
    commander().restoreLastSelection();
    // With the folder view active, the restore sets the directory itself, not just the visible
    // one, and opens nothing in the tree.
    EXPECT_EQ(folders.calls, (QStringList{"setDir ''"}));
    EXPECT_TRUE(tree.opened.isEmpty());

    // The tree emptied after that (by the folder's pick, or the catalogues loading at the next
    // start) keeps the folder as the last selection.
    tree.selected.clear();
    commander().containerSelectionChanged(&tree, false);
    EXPECT_EQ(store.value("LastSelection/active").toString(), QStringLiteral("FileSystem"));
    EXPECT_EQ(store.value("LastSelection/DBSelection/size").toInt(), 4);

    // Another value restores nothing; another view records nothing.
    folders.calls.clear();
    // The marker value belongs to neither view, so it shows two things at once: a report from an
    // unrelated object does not overwrite it, and a restore acts on neither view.
    store.setValue("LastSelection/active", "Elsewhere");
    QObject other;
    commander().containerSelectionChanged(&other);
    commander().restoreLastSelection();
    EXPECT_TRUE(folders.calls.isEmpty());
    EXPECT_TRUE(tree.opened.isEmpty());
    EXPECT_EQ(store.value("LastSelection/active").toString(), QStringLiteral("Elsewhere"));
    // The application's settings store is shared beyond this test, so the recorded group is
    // removed again and cannot steer a later restore.
    store.remove("LastSelection");
}

} // namespace
