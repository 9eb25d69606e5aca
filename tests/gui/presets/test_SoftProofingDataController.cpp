/*
 * The tests cover the stored list of soft proofing profiles, the current profile and the on/off
 * setting in the globals, and the menu that offers the list. The controller loads the XML file of
 * the home folder while it is constructed and may then correct the globals, so a test prepares
 * file and globals first and constructs the controller after them. addData replaces the list and
 * saves it, and a second controller shows what the next run would read. The menu finds the list
 * through the globals and reaches the rest of the program through replaceable functions.
 */
#include "SoftProofingDataController.h"

#include "HostileXml.h"
#include "LockedFolder.h"
#include "PresetsTestSupport.h"
#include "MessageCapture.h"
#include "ScriptedPrompter.h"
#include "Screenshot.h"
#include "SoftProofingData.h"
#include "SoftProofingMenu.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace {

class SoftProofingTest : public presetstest::PresetsHomeTest
{
protected:
    QString listFile() const { return m_home + QStringLiteral("/softProofProfiles.xml"); }
    // The paths go into the attribute unescaped, so they must not contain an ampersand, a
    // less-than sign or a double quote.
    void writeList(const QStringList &paths)
    {
        QByteArray xml = "<!DOCTYPE PropertyScribe>\n<PropertyScribe version=\"1\">\n";
        for (const QString &path : paths)
            xml += "    <SoftProofingData profileFullPath=\"" + path.toUtf8() + "\"/>\n";
        xml += "</PropertyScribe>\n";
        lumoratest::writeBytes(listFile(), xml);
    }
    // Makes a file that merely exists, with its folders; the three bytes are no ICC profile. It
    // answers the full path, the form in which the list keeps its entries.
    QString profile(const QString &relative)
    {
        const QString path = m_tmp.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        lumoratest::writeBytes(path, "icc");
        return path;
    }
};

TEST_F(SoftProofingTest, LoadingRepairsTheListAndTheCurrentProfile)
{
    const QString kept = profile(QStringLiteral("icc/a/b/c.icc"));
    const QString bundled = profile(QStringLiteral("system/Profiles/press.icc"));
    // An entry whose file is gone is sought by name in the system profiles: gone/press.icc becomes
    // system/Profiles/press.icc, while gone/none.icc is found nowhere and drops out. The current
    // profile must then be in the loaded list, compared with regard to case. If it is not, it is
    // cleared and soft proofing is switched off.
    const struct
    {
        const char *name;
        bool file;
        QStringList listed;
        QString current;
        QStringList loaded;
        QString currentAfter;
        bool useAfter;
    } cases[] = {
        {"no file", false, {}, m_tmp.filePath(QStringLiteral("system/Profiles/srgb.icm")), {}, QString(), false},
        {"dotted path cleaned", true, {m_tmp.filePath(QStringLiteral("icc/a/b/./c.icc"))}, kept, {kept}, kept, true},
        {"deleted, found in the system profiles", true, {m_tmp.filePath(QStringLiteral("gone/press.icc"))}, bundled, {bundled}, bundled, true},
        {"found nowhere", true, {m_tmp.filePath(QStringLiteral("gone/none.icc")), kept}, m_tmp.filePath(QStringLiteral("gone/none.icc")), {kept},
         QString(), false},
        {"case differs", true, {kept}, kept.toUpper(), {kept}, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without the list of the round before, which the "no file" case depends
        // on.
        QFile::remove(listFile());
        if (c.file)
            writeList(c.listed);
        const QByteArray stored = c.file ? lumoratest::readBytes(listFile()) : QByteArray();
        // Both settings must be in place before the controller below is constructed, because its
        // construction loads the list and corrects them. Proofing is on in every case, so an off
        // afterwards is the load's doing.
        m_globals->setSoftProofingProfile(MString(c.current));
        m_globals->setUseSoftProofing(true);
        lumoratest::MessageCapture capture;
        SoftProofingDataController list;
        // A fresh home's missing list is no error; an unreadable one would be.
        EXPECT_FALSE(capture.hasLine(QStringLiteral("SoftProofingDataController::load - Error loading softProofing")));
        EXPECT_EQ(list.profileList(), c.loaded);
        EXPECT_EQ(m_globals->softProofingProfile().qstring(), c.currentAfter);
        EXPECT_EQ(m_globals->useSoftProofing(), c.useAfter);
        // The correction also reaches the stored preferences, so the next start does not switch
        // proofing on without a profile.
        EXPECT_EQ(store().value(QStringLiteral("/Preferences/Display/useSoftProofing")).toBool(), c.useAfter);
        if (c.file) {
            EXPECT_EQ(lumoratest::readBytes(listFile()), stored) << "repairs are not written back";
        }
    }
}

// A list that cannot be read, broken or hostile, is kept aside with a word, and a change of the
// list then writes a new one beside it.
TEST_F(SoftProofingTest, AnUnreadableListIsKeptAside)
{
    const QString kept = profile(QStringLiteral("icc/k.icc"));
    QList<lumoratest::HostileXml> texts = {{"not XML", "<PropertyScribe><SoftProofingData profileFullPath=\""}};
    texts += lumoratest::hostileXmlTexts("SoftProofingData");
    lumoratest::ScriptedPrompter prompter;
    int moved = 0;
    for (const lumoratest::HostileXml &text : std::as_const(texts)) {
        SCOPED_TRACE(text.what);
        lumoratest::writeBytes(listFile(), text.bytes);
        SoftProofingDataController list;
        EXPECT_EQ(list.count(), 0);
        // The condition reads the count before the increment, and the name is formed after it. The
        // first round gives 0 and the plain ".unreadable"; the second gives 1, so the name is
        // ".unreadable-2". Files already set aside are thus not overwritten.
        const QString aside = listFile() + (moved++ ? QStringLiteral(".unreadable-%1").arg(moved) : QStringLiteral(".unreadable"));
        EXPECT_EQ(lumoratest::readBytes(aside), text.bytes);
        // One warning for each round. The check stops the test on failure because the next line
        // takes the last element of this list.
        ASSERT_EQ(prompter.warnings().size(), moved);
        EXPECT_TRUE(prompter.warnings().last().contains(QDir::toNativeSeparators(aside)));
        QList<SoftProofingData *> entries{static_cast<SoftProofingData *>(SoftProofingData::createSoftProofingData())};
        entries.first()->setProfileFullPath(kept);
        // The unreadable file has been moved away, so the save may create a new list at the old
        // path. The next round writes its own broken text over that list.
        EXPECT_TRUE(list.addData(&entries));
        EXPECT_EQ(lumoratest::readBytes(aside), text.bytes);
        SoftProofingDataController again;
        EXPECT_EQ(again.profileList(), QStringList({kept}));
    }
}

// A list that can be neither read nor moved aside (its folder locked while it is read) is never
// written over in that run, even once the folder takes files again; the user is told so.
TEST_F(SoftProofingTest, AListThatCannotBeMovedAsideIsNotReplaced)
{
    lumoratest::writeBytes(listFile(), "garbage");
    lumoratest::ScriptedPrompter prompter;
    // Optional, so that the controller can be constructed while the folder is locked and still
    // live after the lock is gone.
    std::optional<SoftProofingDataController> list;
    {
        lumoratest::LockedFolder lock(m_home);
        LUMORA_REQUIRE_LOCKED(lock);
        // Constructing the controller runs the load: the text cannot be parsed, and the locked
        // folder does not let the file be moved aside.
        list.emplace();
    }
    EXPECT_EQ(list->count(), 0);
    ASSERT_EQ(prompter.warnings().size(), 1);
    EXPECT_TRUE(prompter.warnings().first().contains(QStringLiteral("changes to it will not be saved")))
        << prompter.warnings().first().toStdString();
    QList<SoftProofingData *> entries{static_cast<SoftProofingData *>(SoftProofingData::createSoftProofingData())};
    entries.first()->setProfileFullPath(profile(QStringLiteral("icc/k.icc")));
    // The folder can be written again by now, so this false comes from what the controller
    // remembers of its load and not from the disk.
    EXPECT_FALSE(list->addData(&entries));
    EXPECT_EQ(lumoratest::readBytes(listFile()), QByteArray("garbage"));
    EXPECT_FALSE(QFileInfo::exists(listFile() + QStringLiteral(".unreadable")));
}

TEST_F(SoftProofingTest, AddDataReplacesTheListAndSavesIt)
{
    const QString a = profile(QStringLiteral("icc/a.icc"));
    const QString b = profile(QStringLiteral("icc/b.icc"));
    SoftProofingDataController list;
    // Any index outside the list answers null: -1, and also 0 while the list is empty.
    EXPECT_EQ(list.getData(-1), nullptr);
    EXPECT_EQ(list.getData(0), nullptr);
    EXPECT_FALSE(list.containsProfile(QString()));
    // The input holds a doubled slash and a null entry. The list keeps the cleaned path and passes
    // over the null, so two profiles remain of three entries.
    QList<SoftProofingData *> entries{new SoftProofingData(m_tmp.filePath(QStringLiteral("icc//a.icc"))), nullptr, new SoftProofingData(b)};
    EXPECT_TRUE(list.addData(&entries));
    EXPECT_EQ(list.profileList(), (QStringList{a, b}));
    // The search cleans its argument as well, so "icc/./b.icc" finds the entry stored as
    // "icc/b.icc".
    EXPECT_NE(list.findProfile(m_tmp.filePath(QStringLiteral("icc/./b.icc"))), nullptr);

    // Read back by a new list, as the next run does.
    SoftProofingDataController again;
    EXPECT_EQ(again.profileList(), (QStringList{a, b}));
    // A save that cannot be written answers false and keeps the list in memory.
    m_globals->setFolders(MString(m_tmp.filePath(QStringLiteral("missing/home"))), MString(m_tmp.filePath(QStringLiteral("system"))));
    QList<SoftProofingData *> one{new SoftProofingData(a)};
    // The home folder now names a place that does not exist, so the file cannot be written. The
    // list in memory has changed all the same.
    EXPECT_FALSE(again.addData(&one));
    EXPECT_EQ(again.profileList(), QStringList{a});
}

// Stands in for the main window's toggle signal.
class ToggleSource : public QObject
{
    Q_OBJECT
signals:
    // Q_OBJECT stands in a .cpp file here, so the moc output for this class has to be included at
    // the end of the file.
    void handleToggleSoftProofing(bool on);
};

TEST_F(SoftProofingTest, MenuListsProfilesChoosesOneAndOnlyTheToolBarInstanceToggles)
{
    const QString a = profile(QStringLiteral("icc/one/same.icc"));
    // Both files are called same.icc, so the menu shows two equal texts. Only the full path can
    // tell which one is checked and which one was chosen.
    const QString b = profile(QStringLiteral("icc/two/same.icc"));
    writeList({a, b});
    m_globals->setSoftProofingProfile(MString(b));
    SoftProofingDataController list;
    // The globals hold a plain pointer to this local list, so it must be set back to null before
    // the test ends.
    m_globals->setSoftProofingDataController(&list);
    ToggleSource window;
    int refreshes = 0;
    SoftProofingMenuNeighbours &neighbours = SoftProofingMenuNeighbours::installed();
    // These functions capture local variables by reference and are kept in an object that outlives
    // the test, which is why they are cleared in its last line.
    neighbours.toggleSource = [&window] { return &window; };
    neighbours.refreshViews = [&refreshes] { ++refreshes; };

    SoftProofingMenu menuBar(QStringLiteral("Soft Proofing Profile"), nullptr);
    SoftProofingMenu toolBar(QStringLiteral("Soft Proofing"), nullptr);
    toolBar.setIsOnToolbar(true);
    // Called by hand, as opening the menu would do: this is where the entries are built. Each call
    // may replace the actions, so later checks ask for them anew and do not use the old list.
    menuBar.aboutToShow();
    const QList<QAction *> items = menuBar.actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("same.icc"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("same.icc"));
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());

    // Choosing the first: it becomes current and stored, the views render once, proofing stays off.
    m_globals->setUseSoftProofing(false);
    items[0]->trigger();
    EXPECT_EQ(m_globals->softProofingProfile().qstring(), a);
    EXPECT_EQ(store().value(QStringLiteral("/Preferences/Display/softProofingProfile")).toString(), a);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(m_globals->useSoftProofing());
    menuBar.aboutToShow();
    EXPECT_TRUE(menuBar.actions().at(0)->isChecked()) << "rebuilt with the current profile checked";
    EXPECT_FALSE(menuBar.actions().at(1)->isChecked());

    // The main window's toggle with both menus there inverts once.
    emit window.handleToggleSoftProofing(true);
    // Proofing was off, so one inversion turns it on. Had both menus answered the signal, the
    // second would have turned it off again and the refresh count would be 3.
    EXPECT_TRUE(m_globals->useSoftProofing());
    EXPECT_TRUE(toolBar.menuAction()->isChecked());
    EXPECT_EQ(refreshes, 2);

    // No current profile: nothing checked. No list: an empty menu.
    m_globals->setSoftProofingProfile(MString(QString()));
    menuBar.aboutToShow();
    EXPECT_FALSE(menuBar.actions().at(0)->isChecked() || menuBar.actions().at(1)->isChecked());
    // As it opens, with the current profile checked.
    m_globals->setSoftProofingProfile(MString(a));
    menuBar.popup(QPoint(20, 20));
    // popup returns before the window need be visible, so this check polls until it is.
    QTRY_VERIFY(menuBar.isVisible());
    EXPECT_EQ(menuBar.actions().size(), 2);
    lumoratest::saveScreenshot(&menuBar, QStringLiteral("soft-proofing-menu"));
    menuBar.hide();

    m_globals->setSoftProofingDataController(nullptr);
    menuBar.aboutToShow();
    EXPECT_TRUE(menuBar.actions().isEmpty());
    neighbours = {};
}

} // namespace

#include "test_SoftProofingDataController.moc"
