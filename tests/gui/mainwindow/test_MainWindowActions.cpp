/*
 * Holds the window's built-in actions against two references: the program's own action table,
 * walked row by row, and a hand-written list of what users already know. The first must match
 * exactly; the second only has to be contained in it, so new entries can be added without touching
 * the list. Groups are reduced to lists of numbers, with "-" for a separator, so that order can be
 * compared as text. The fixture makes a fresh window for each of its tests, after writing the icon
 * files and setting the folders and preferences the window depends on. The later tests act on that
 * window by trigger, key press or deletion and look at the state that results.
 */
#include "MarletMainWindow.h"

#include "ActionIds.h"
#include "ActionTable.h"
#include "MainWindowFixture.h"
#include "MarletMenuBar.h"
#include "ShortcutSettingsModel.h"
#include "WorkingToMonitor.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>
#include <set>

namespace {

// The built-in entries as the design lists them, with the two keys this program moves ("Full
// Screen" F11, "Exit" Ctrl+Q): what a user knows of each (number, menu text, default key) stays
// as it is when entries are added. A key "std:X" is the platform's standard key X; data "f:" is a
// float, "d:" a double, "i:" an int.
struct Expected
{
    // Passed to getAction() and also compared with the action's "Action" property.
    int id;
    // 22 stands for no group here: such an action is expected to have the window as its parent
    // instead of an action group.
    int group;
    // The menu text, which can differ from the table's name for the same entry: number 11 reads
    // "Unstack" here while the shortcut model knows it as "UnStack".
    const char *text;
    // An empty string means the action must have no shortcut at all, not that the key goes
    // unchecked.
    const char *key;
    // Only whether the action has an icon is compared, not which picture it shows. SetUp also
    // writes a file under this name.
    const char *icon;
    // Empty means an invalid QVariant. Otherwise both the value and its type must match, which is
    // why the prefix is needed.
    const char *data;
    // Compared only when it is not empty.
    const char *tip;
    bool checkable;
};

// The tests look entries up by number, so the order of the rows carries no meaning; order inside
// the groups is checked separately. An action that is missing from this list is not reported by
// the loops over it.
const Expected kExpected[] = {
    {32, 17, "Full Screen", "F11", "screen-full.svg", "", "", false},
    {36, 6, "Magnifier", "`", "magnifier_big.svg", "", "", false},
    {37, 6, "History", "Ctrl+Shift+H", "history.svg", "", "", false},
    {86, 6, "EXIF Viewer", "E", "", "", "", false},
    {92, 6, "Next Image", "]", "", "", "", false},
    {93, 6, "Previous Image", "[", "", "", "", false},
    {29, 0, "Apply Initial Settings", "Ctrl+Shift+R", "", "", "", false},
    {30, 0, "Apply Default Settings", "Ctrl+R", "", "", "", false},
    {112, 0, "Merge External Metadata", "", "", "", "", false},
    {0, 22, "Lumora Pro Help", "std:HelpContents", "help.svg", "", "", false},
    {94, 22, "Lumora Pro Learning Center", "", "", "", "", false},
    {4, 2, "New Version from Current", "Ins", "version_new.svg", "", "", false},
    {5, 2, "New Version from Master", "", "", "", "", false},
    {6, 2, "New Version from Import", "", "", "", "", false},
    {7, 2, "New Version from Defaults", "", "", "", "", false},
    {8, 2, "Remove Version", "std:Delete", "version_remove.svg", "", "", false},
    {9, 2, "Rename Version", "F2", "version_rename.svg", "", "", false},
    {111, 2, "Show Master File Location", "", "", "", "", false},
    {1, 7, "New Catalog...", "std:New", "database-new.svg", "", "", false},
    {2, 7, "Open Catalog...", "std:Open", "database-open.svg", "", "", false},
    {3, 7, "Close Catalog", "std:Close", "database-close.svg", "", "", false},
    {109, 7, "Write standard XMP for entire catalog", "", "", "", "", false},
    {110, 7, "Write Lumora XMP for entire catalog", "", "", "", "", false},
    {10, 1, "Stack", "K", "stack.svg", "", "", false},
    {11, 1, "Unstack", "Ctrl+K", "unstack.svg", "", "", false},
    {12, 1, "Roll/Unroll Stack", "Ctrl+Shift+K", "stack_roll.svg", "", "", false},
    {13, 3, "0 Stars", "0", "", "", "", false},
    {14, 3, "1 Star", "1", "", "", "", false},
    {15, 3, "2 Stars", "2", "", "", "", false},
    {16, 3, "3 Stars", "3", "", "", "", false},
    {17, 3, "4 Stars", "4", "", "", "", false},
    {18, 3, "5 Stars", "5", "", "", "", false},
    {19, 4, "No Label", "", "", "", "", false},
    {20, 4, "Red Label", "", "", "", "", false},
    {21, 4, "Yellow Label", "", "", "", "", false},
    {22, 4, "Green Label", "", "", "", "", false},
    {23, 4, "Blue Label", "", "", "", "", false},
    {24, 4, "Purple Label", "", "", "", "", false},
    {96, 16, "Filter Panel", "", "", "", "", false},
    {25, 5, "Flag as Pick", ".", "", "", "", false},
    {27, 5, "Flag as Reject", ",", "", "", "", false},
    {26, 5, "Clear Flag", "/", "", "", "", false},
    {44, 8, "Pan", "H", "", "", "", true},
    {45, 8, "Click White", "I", "", "", "", true},
    {46, 8, "Crop", "C", "", "", "", true},
    {47, 8, "Straightening", "S", "", "", "", true},
    {48, 8, "Circle Region", "", "region-circle.svg", "i:6", "", true},
    {49, 8, "Polygon Region", "", "region-polygon.svg", "i:7", "", true},
    {50, 8, "Curve Region", "", "region-curve.svg", "i:8", "", true},
    {51, 8, "Brush Region", "", "region-brush.svg", "i:9", "", true},
    {119, 19, "Black Point Tool", "", "clickblack.svg", "i:102", "Black Point tool. Click the image to set the black point.", false},
    {120, 19, "Grey Point Tool", "", "clickgrey.svg", "i:101", "Grey Point tool. Click the image to set the grey point.", false},
    {121, 19, "White Point Tool", "", "clickwhite.svg", "i:100", "White Point tool. Click the image to set the White point.", false},
    {38, 22, "Slideshow...", "V", "", "", "", false},
    {39, 22, "Toggle Multi-Image View", "M", "thumbs.svg", "", "", true},
    {40, 22, "Lock Position and Zoom", "!", "unlock.svg", "", "", true},
    {28, 22, "New Library Folder...", "", "", "", "", false},
    {41, 22, "Exit", "Ctrl+Q", "exit.svg", "", "", false},
    {42, 22, "Preferences...", "", "preferences.svg", "", "", false},
    {43, 17, "Toggle Orientation", "Ctrl+L", "screen-portrait.svg", "", "", false},
    {52, 22, "Toggle Left Panel", "L", "", "", "", false},
    {53, 22, "Toggle Right Panel", "R", "", "", "", false},
    {54, 22, "Toggle Both Left and Right Panel", "", "", "", "", false},
    {33, 17, "Image View", "F6", "screen-image.svg", "", "", false},
    {34, 17, "Standard View", "F7", "screen.svg", "", "", false},
    {35, 17, "Thumbnail View", "F8", "screen-thumb.svg", "", "", false},
    {107, 9, "Open File...", "", "", "", "", false},
    {104, 9, "Save File As...", "std:Save", "", "", "", false},
    {108, 9, "Recent Files", "", "", "", "", false},
    {105, 9, "Download...", "Alt+D", "", "", "", false},
    {57, 9, "Import Photos from Folder...", "Ctrl+I", "", "", "", false},
    {55, 9, "Import Selected Files...", "Ctrl+Shift+I", "import-selected.svg", "", "", false},
    {56, 9, "Quick Import of Selected Files", "", "", "", "Import selected files using the last import settings.", false},
    {123, 22, "Install Plugin...", "", "", "", "", false},
    {122, 22, "Toggle Soft Proofing", "", "", "", "", true},
    {106, 22, "Print...", "std:Print", "", "", "", false},
    {113, 22, "Refresh File System", "F5", "", "", "", false},
    {116, 22, "Show/Hide Floating Tools Panel", "", "", "", "", false},
    {117, 22, "Pan Override", "Space", "", "", "", false},
    {118, 22, "Maintain Zoom When Switching Images", "", "", "", "", false},
    {58, 10, "Zoom 1:1", "Ctrl+Alt+0", "", "", "", false},
    {59, 10, "Toggle 1:1", "", "zoom-100.svg", "", "", false},
    {60, 10, "Zoom to Fit", "Ctrl+0", "", "", "", false},
    {61, 10, "Toggle Fit", "", "zoom-fit.svg", "", "", false},
    {62, 10, "Increase Zoom", "Ctrl+=", "zoom-in.svg", "", "", false},
    {63, 10, "Decrease Zoom", "Ctrl+-", "zoom-out.svg", "", "", false},
    {66, 11, "Increase Magnifier Zoom", "Ctrl+Shift+=", "magnifier_plus.svg", "", "", false},
    {67, 11, "Decrease Magnifier Zoom", "Ctrl+Shift+-", "magnifier_minus.svg", "", "", false},
    {64, 11, "Increase Magnifier Size", "Alt+Shift+=", "magnifier_big.svg", "", "", false},
    {65, 11, "Decrease Magnifier Size", "Alt+Shift+-", "magnifier_small.svg", "", "", false},
    {70, 12, "+1/10 Stop EV", "Alt+X", "", "f:0.1", "", false},
    {68, 12, "+1/2 Stop EV", "Ctrl+Alt+Shift+X", "", "f:0.5", "", false},
    {69, 12, "+1/3 Stop EV", "Alt+Shift+X", "", "f:0.3335", "", false},
    {73, 12, "-1/10 Stop EV", "Alt+Z", "", "f:-0.1", "", false},
    {71, 12, "-1/2 Stop EV", "Ctrl+Alt+Shift+Z", "", "f:-0.5", "", false},
    {72, 12, "-1/3 Stop EV", "Alt+Shift+Z", "", "f:-0.3335", "", false},
    {74, 12, "Reset to 0 EV", "Shift+Z", "", "d:0", "", false},
    {75, 13, "+1 Tint", "Ctrl+Shift+G", "", "i:1", "", false},
    {76, 13, "-1 Tint", "Ctrl+Shift+F", "", "i:-1", "", false},
    {77, 13, "+50 Temp", "Ctrl+G", "", "i:50", "", false},
    {78, 13, "-50 Temp", "Ctrl+F", "", "i:-50", "", false},
    {79, 13, "Reset White Balance", "Shift+F", "", "", "", false},
    {80, 14, "Rotate 0°", "Alt+I", "", "i:0", "", false},
    {81, 14, "Rotate Left 90°", "Alt+J", "rotccw.svg", "i:1", "", false},
    {82, 14, "Rotate 180°", "Alt+K", "", "i:2", "", false},
    {83, 14, "Rotate Right 90°", "Alt+M", "rotcw.svg", "i:3", "", false},
    {84, 14, "Rotate CCW", "Ctrl+[", "", "", "", false},
    {85, 14, "Rotate CW", "Ctrl+]", "", "", "", false},
    {95, 22, "Toggle Clipping Warning", "W", "", "", "", true},
    {87, 0, "Save as RAW default...", "", "", "", "", false},
    {88, 0, "Save as rendered default...", "", "", "", "", false},
    {89, 0, "Save as camera default...", "", "", "", "", false},
    {90, 15, "Write standard XMP files", "", "", "", "", false},
    {91, 15, "Write Lumora XMP files", "", "", "", "", false},
};

// Turns the key column into the sequence the built action should carry, so that "std:" rows follow
// the platform the test runs on.
QKeySequence expectedKey(const QString &text)
{
    // Plain keys are read as portable text, so "Ctrl+K" means the same whatever language the key
    // names are shown in.
    if (!text.startsWith(QLatin1String("std:")))
        return QKeySequence(text, QKeySequence::PortableText);
    // Drops the four characters of the prefix: "std:Save" becomes "Save".
    const QString name = text.mid(4);
    static const std::map<QString, QKeySequence::StandardKey> standard = {
            {"HelpContents", QKeySequence::HelpContents}, {"Delete", QKeySequence::Delete}, {"New", QKeySequence::New},
            {"Open", QKeySequence::Open}, {"Close", QKeySequence::Close}, {"Save", QKeySequence::Save},
            {"Print", QKeySequence::Print}};
    // at() throws for a name the map lacks, so a new "std:" row needs its standard key added above
    // as well.
    return QKeySequence(standard.at(name));
}

// Builds the variant with exactly the type the prefix asks for: "f:0.5" gives a float, "d:0" a
// double and "i:-50" an int.
QVariant expectedData(const QString &text)
{
    if (text.isEmpty())
        return QVariant();
    // The prefix is two characters long, so "f:-0.1" leaves "-0.1". Each number is read as a
    // double first and narrowed afterwards.
    const double value = text.mid(2).toDouble();
    if (text.startsWith(u'f'))
        return float(value);
    if (text.startsWith(u'd'))
        return value;
    // Whatever is neither "f" nor "d" ends here, so a mistyped prefix would be read as an int.
    return int(value);
}

// The table's named entries.
std::vector<const ActionTableEntry *> namedEntries()
{
    // These point into the table itself, nothing is copied.
    std::vector<const ActionTableEntry *> named;
    for (int i = 0; i < actionTableSize(); ++i)
        if (!actionTable()[i].separator())
            named.push_back(&actionTable()[i]);
    return named;
}

// The members a group is given by the table, in its order, as groupTexts() gives them.
QStringList tableGroupTexts(int group)
{
    // Must write a row exactly as groupTexts() writes an action, since the two lists are compared
    // for equality.
    QStringList texts;
    for (int i = 0; i < actionTableSize(); ++i) {
        const ActionTableEntry &e = actionTable()[i];
        if (e.group == group)
            texts << (e.separator() ? QStringLiteral("-") : QString::number(e.id));
    }
    return texts;
}

// Whether the known texts stand in all in that order (others may stand between them).
bool inOrder(const QStringList &all, const QStringList &known)
{
    // Where the next search starts; it only moves forward, which is what makes this a check of
    // order and not just of presence.
    qsizetype from = 0;
    for (const QString &text : known) {
        from = all.indexOf(text, from);
        if (from < 0)
            return false;
        // Steps past the match so that one element cannot serve twice. Group 2 expects two "-"
        // entries; without this step a single separator would satisfy both. An empty known list is
        // in order with anything.
        ++from;
    }
    return true;
}

// The member actions of a group as text, separators as "-".
QStringList groupTexts(QActionGroup *group)
{
    QStringList texts;
    // Separators have to be told apart first: they have no "Action" property, and a missing one
    // reads as 0, which is the number of the help entry.
    for (QAction *action : group->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : QString::number(action->property("Action").toInt()));
    return texts;
}

} // namespace

// Owns one window per test. Whatever the window reads while it is built has to be in place before
// it is constructed, so SetUp prepares the files, folders and preferences first and makes the
// window last.
class MainWindowActionsTest : public mainwindowtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A failed ASSERT in the base only leaves the base's function, so without this check the
        // set-up would carry on with a half-made fixture.
        if (HasFatalFailure())
            return;
        // Every icon file the table names, so that a loaded icon shows which entries have one.
        QDir(m_dir.path()).mkpath(QStringLiteral("system/images"));
        // One small valid drawing serves for every name, as the tests ask only whether an icon is
        // there.
        const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                           "<rect width='16' height='16'/></svg>");
        // (The table's, and the faces the window changes to, as the lock's.)
        std::set<QString> icons;
        // Names from the table and from the expected list go into one set, so a file shared by
        // several entries, such as magnifier_big.svg for numbers 36 and 64, is written once.
        for (const ActionTableEntry *e : namedEntries())
            if (e->icon)
                icons.insert(QLatin1String(e->icon));
        for (const Expected &e : kExpected)
            if (*e.icon)
                icons.insert(QLatin1String(e.icon));
        for (const QString &icon : icons) {
            QFile file(m_dir.filePath(QStringLiteral("system/images/") + icon));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // write() gives the number of bytes taken or -1. Checking it and the flush makes a
            // full or unwritable disk fail here and not later as a puzzling missing icon.
            ASSERT_EQ(file.write(svg.toUtf8()), svg.toUtf8().size());
            ASSERT_TRUE(file.flush());
        }
        // The folders must be set before the window is made, because its actions are later asked
        // for their icons.
        globals->setFolders(m_dir.filePath(QStringLiteral("user")), m_dir.filePath(QStringLiteral("system")));
        // The lock shows the stored preference; open, it is the table's unchecked unlock face.
        globals->preferences().lockZoom = false;
        m_window = new MarletMainWindow();
        // A window that deleted itself on closing would leave m_window dangling, and TearDown
        // would then delete it a second time.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    }

    void TearDown() override
    {
        // Null when SetUp stopped early or when a test has already deleted the window; deleting
        // null does nothing. The window goes before the base takes down its own part.
        delete m_window;
        // The hook and the clipping flag are set through static functions and do not belong to the
        // window, so they are put back by hand to keep one test from affecting the next.
        MarletMenuBar::setPendingCommandHook({});
        WorkingToMonitor::setClipWarning(false);
        WindowTest::TearDown();
    }

    // Takes a plain int so that tests can use the numbers of the expected list. A number without
    // an action gives null.
    QAction *action(int id) const { return m_window->getAction(MarletMainWindow::Actions(id)); }
    QActionGroup *group(int id) const { return m_window->getActionGroup(MarletMainWindow::Groups(id)); }

    MarletMainWindow *m_window = nullptr;
};

// What every row must be for the window, the menus and the shortcut file to find its action:
// a number of its own in the window's range that is not one of those never filled, a known
// group, a name of its own (the shortcut file, hotkeys.xml, keeps a user's keys by name) and a
// key that reads back as written.
TEST(ActionTable, EveryRowHasANumberANameAndAKeyOfItsOwn)
{
    const std::set<int> neverFilled = {mainaction::eUnused31, mainaction::eUnused97, mainaction::eUnused98,
                                       mainaction::eUnused99, mainaction::eUnused103, mainaction::eSeparator};
    std::set<int> ids;
    std::set<QString> names;
    std::map<QString, QString> keys;
    for (int i = 0; i < actionTableSize(); ++i) {
        const ActionTableEntry &e = actionTable()[i];
        // The row index is traced before the name because separator rows leave the loop before
        // their name is used.
        SCOPED_TRACE(i);
        EXPECT_TRUE((e.group >= 0 && e.group < mainaction::kGroupCount) || e.group == mainaction::eNoGroup) << e.group;
        if (e.separator()) {
            EXPECT_EQ(e.id, mainaction::eSeparator);
            EXPECT_NE(e.group, mainaction::eNoGroup) << "a separator stands in a group";
            // Separators all carry the same number, so they must not reach the uniqueness checks
            // below.
            continue;
        }
        SCOPED_TRACE(e.name);
        EXPECT_GE(e.id, 0);
        EXPECT_LT(e.id, mainaction::kCount);
        EXPECT_EQ(neverFilled.count(e.id), 0u);
        // insert() reports false in its second member when the number is already in the set, which
        // is how a duplicate shows.
        EXPECT_TRUE(ids.insert(e.id).second) << "number " << e.id << " is taken twice";
        EXPECT_TRUE(names.insert(QString::fromUtf8(e.name)).second) << "the name is taken twice";
        EXPECT_FALSE(QString::fromUtf8(e.name).trimmed().isEmpty());
        // Only keys written as text are compared here. Standard keys depend on the platform and
        // are covered by NoKeyIsUsedTwice, which looks at the finished actions.
        if (e.key) {
            const QKeySequence key(QString::fromLatin1(e.key), QKeySequence::PortableText);
            EXPECT_FALSE(key.isEmpty()) << e.key;
            EXPECT_EQ(QKeySequence(key.toString(QKeySequence::PortableText), QKeySequence::PortableText), key) << e.key;
            // The normalised text is the map key, so two spellings of one sequence collide. On a
            // collision emplace() keeps the earlier entry, and held then names the row that had
            // the key first.
            const auto [held, added] = keys.emplace(key.toString(QKeySequence::PortableText), QString::fromUtf8(e.name));
            EXPECT_TRUE(added) << e.key << " is also " << held->second.toStdString() << "'s";
        }
    }
}

TEST_F(MainWindowActionsTest, EveryRowOfTheTableIsBuiltAsItSays)
{
    std::set<int> built;
    for (const ActionTableEntry *e : namedEntries()) {
        SCOPED_TRACE(e->name);
        // Collects the numbers that have a row; the loop at the end expects every other number to
        // have no action.
        built.insert(e->id);
        QAction *a = action(e->id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->property("Action").toInt(), e->id);
        EXPECT_EQ(a->property("Group").toInt(), e->group);
        if (e->group == mainaction::eNoGroup) {
            EXPECT_EQ(a->parent(), m_window);
        } else {
            EXPECT_EQ(a->actionGroup(), group(e->group));
        }
        // The standard key counts only where the row has no key text of its own.
        const QKeySequence key = e->key ? QKeySequence(QString::fromLatin1(e->key), QKeySequence::PortableText)
                                        : QKeySequence(e->standardKey);
        EXPECT_EQ(a->shortcut(), key);
        // (The window makes some more checkable than the table: the clipping warning, proofing.)
        if (e->checkable) {
            EXPECT_TRUE(a->isCheckable());
        }
    }
    // Numbers without a row stay empty.
    for (int id = 0; id < MarletMainWindow::kActionCount; ++id)
        if (!built.count(id)) {
            EXPECT_EQ(action(id), nullptr) << id;
        }
}

TEST_F(MainWindowActionsTest, TheBuiltActionsEqualTheTable)
{
    // The numbers never filled, and the one separators carry (a new command takes the number
    // it had, and it moves on).
    for (int unused : {mainaction::eUnused31, mainaction::eUnused97, mainaction::eUnused98, mainaction::eUnused99,
                       mainaction::eUnused103, mainaction::eSeparator})
        EXPECT_EQ(action(unused), nullptr) << unused;

    for (const Expected &e : kExpected) {
        SCOPED_TRACE(e.text);
        QAction *a = action(e.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(e.text));
        EXPECT_EQ(a->property("Action").toInt(), e.id);
        EXPECT_EQ(a->property("Group").toInt(), e.group);
        EXPECT_EQ(a->shortcut(), *e.key ? expectedKey(QString::fromUtf8(e.key)) : QKeySequence());
        // The top tool bar gives the ratings, labels, flags and rotations their command codes,
        // icons and tool tips, and the slideshow its icon (its own tests check them).
        const bool toolBars = (e.id >= 13 && e.id <= 27) || e.id == 84 || e.id == 85 || e.id == 38;
        // Of the rotations only 84 and 85 are left out; 80 to 83 still have their icons and data
        // checked here.
        if (!toolBars) {
            EXPECT_EQ(a->icon().isNull(), !*e.icon);
            EXPECT_EQ(a->data(), expectedData(QString::fromLatin1(e.data)));
            // Comparing variants converts between number types, so an int 0 would equal the double
            // 0 of "Reset to 0 EV". The type therefore needs a check of its own.
            EXPECT_EQ(a->data().typeId(), expectedData(QString::fromLatin1(e.data)).typeId());
        }
        // An empty tip is not compared because QAction makes a tool tip from its text when none
        // was set.
        if (*e.tip && !toolBars) {
            EXPECT_EQ(a->toolTip(), QString::fromUtf8(e.tip));
        }
        EXPECT_EQ(a->isCheckable(), e.checkable);
        // Holds for the zoom lock only because SetUp cleared the stored preference before making
        // the window.
        EXPECT_FALSE(a->isChecked());
        if (e.group == 22) {
            EXPECT_EQ(a->parent(), m_window);
        } else {
            EXPECT_EQ(a->actionGroup(), group(e.group));
        }
    }
}

TEST_F(MainWindowActionsTest, GroupsHoldTheirMembersAndSeparatorsInOrder)
{
    // The known members of some groups, as numbers with "-" for separators. Others may have been
    // added between them, but these must keep their order.
    const std::map<int, QStringList> members = {
            {0, {"29", "30", "112", "-", "87", "88", "89"}},
            {2, {"4", "5", "6", "7", "-", "8", "9", "-", "111"}},
            {7, {"1", "2", "3", "-", "109", "110"}},
            {12, {"70", "68", "69", "-", "73", "71", "72", "-", "74"}},
            {13, {"75", "76", "77", "78", "-", "79"}},
            {8, {"44", "45", "46", "47", "48", "49", "50", "51"}},
            {20, {}}};
    for (const auto &[id, expected] : members) {
        SCOPED_TRACE(id);
        const QStringList texts = groupTexts(group(id));
        // Equality with the table catches an extra, missing or moved member; the order check after
        // it also fails when table and window have changed together.
        EXPECT_EQ(texts, tableGroupTexts(id));
        EXPECT_TRUE(inOrder(texts, expected)) << texts.join(u' ').toStdString();
    }
    for (int id = 0; id < MarletMainWindow::kGroupCount; ++id)
        EXPECT_EQ(groupTexts(group(id)), tableGroupTexts(id)) << id;
    EXPECT_TRUE(groupTexts(group(MarletMainWindow::eEmptyGroup)).isEmpty());
    // A separator must not look like a command: with a number or group property it could be taken
    // for one by code that reads them.
    for (QAction *separator : group(2)->actions()) {
        if (!separator->isSeparator())
            continue;
        EXPECT_FALSE(separator->property("Action").isValid());
        EXPECT_FALSE(separator->property("Group").isValid());
        EXPECT_TRUE(separator->text().isEmpty());
    }
}

TEST_F(MainWindowActionsTest, CursorToolsAreExclusive)
{
    // Pan is chosen first and Crop second, so the group has an earlier choice to clear.
    action(44)->trigger();
    action(46)->trigger();
    EXPECT_FALSE(action(44)->isChecked());
    EXPECT_TRUE(action(46)->isChecked());
    EXPECT_EQ(group(8)->checkedAction(), action(46));
}

TEST_F(MainWindowActionsTest, AddingToOnePastTheTableOnlyRegisters)
{
    ShortcutSettingsModel *shortcuts = m_window->defaultShortcuts();
    const int rows = shortcuts->rowCount();
    // Keeps the pointers themselves, so that the later comparison also notices a slot that was
    // refilled with a different action.
    std::array<QAction *, MarletMainWindow::kActionCount> before{};
    for (int id = 0; id < MarletMainWindow::kActionCount; ++id)
        before[id] = action(id);
    // The window is the parent, so the action is deleted along with it.
    auto *extra = new QAction(QStringLiteral("Queue Hot Key"), m_window);
    m_window->addAction(extra, MarletMainWindow::eWindowOnly);
    for (int id = 0; id < MarletMainWindow::kActionCount; ++id)
        EXPECT_EQ(action(id), before[id]);
    EXPECT_TRUE(m_window->actions().contains(extra));
    EXPECT_EQ(shortcuts->rowCount(), rows + 1);
    // No separate name was given when adding, and the model finds the action under its text.
    EXPECT_EQ(shortcuts->getAction(QStringLiteral("Queue Hot Key")), extra);
    EXPECT_FALSE(extra->property("Action").isValid());
}

TEST_F(MainWindowActionsTest, TheShortcutModelListsEveryNamedEntry)
{
    ShortcutSettingsModel *shortcuts = m_window->defaultShortcuts();
    // In this mode the tester logs a broken model rule as a warning; it does not fail the test by
    // itself.
    QAbstractItemModelTester tester(shortcuts, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QStringList names = shortcuts->names();
    // The table's names (not its menu texts), the menu bar's Edit entries, Undo and Redo.
    for (const char *name : {"Revert to Initial Settings", "UnStack", "Set to 0 EV", "Full Screen", "-50 Temp",
                             "Copy Image Settings", "Rebuild Previews", "Select All", "Undo", "Redo"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    // Besides the table's entries, the menu bar's Edit entries with Undo and Redo, nine in all.
    EXPECT_EQ(names.size(), int(namedEntries().size()) + 9);
    // The position in names() is used as the model's row, so the two must run in the same order.
    const int row = int(names.indexOf(QStringLiteral("UnStack")));
    // Column 0 shows the menu text and column 1 the key, while names() gives the table's spelling.
    EXPECT_EQ(shortcuts->data(shortcuts->index(row, 0)).toString(), QStringLiteral("Unstack"));
    EXPECT_EQ(shortcuts->data(shortcuts->index(row, 1)).value<QKeySequence>(), QKeySequence(QStringLiteral("Ctrl+K")));
    const int none = int(names.indexOf(QStringLiteral("No Label")));
    // An entry without a key shows this text in place of an empty cell.
    EXPECT_EQ(shortcuts->data(shortcuts->index(none, 1)).toString(), QStringLiteral("( none )"));
    EXPECT_FALSE(shortcuts->isDirty());
}

TEST_F(MainWindowActionsTest, NoKeyIsUsedTwice)
{
    std::map<QString, QStringList> holders;
    // The search goes through all descendants, so actions owned by the menu bar or other children
    // are included and not just those in the window's table.
    QList<QAction *> all = m_window->findChildren<QAction *>();
    for (QAction *a : all)
        for (const QKeySequence &key : a->shortcuts())
            holders[key.toString(QKeySequence::PortableText)] << a->text();
    // Without any keys the loop at the end would pass without having checked anything.
    EXPECT_FALSE(holders.empty());
    int undoFound = 0;
    for (QAction *a : all)
        undoFound += a->shortcut() == QKeySequence(QKeySequence::Undo) || a->shortcut() == QKeySequence(QKeySequence::Redo);
    EXPECT_EQ(undoFound, 2) << "Undo and Redo are among the walked actions";
    for (const auto &[key, texts] : holders)
        EXPECT_EQ(texts.size(), 1) << key.toStdString() << ": " << texts.join(", ").toStdString();
}

TEST_F(MainWindowActionsTest, KeysReachTheirSlots)
{
    // Shortcuts are delivered only in an active window, so the test waits for activation before it
    // sends keys.
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    QSignalSpy rating(action(MarletMainWindow::eRating3), &QAction::triggered);
    QSignalSpy cooler(action(MarletMainWindow::eTemperatureDown), &QAction::triggered);
    // As with a hot version whose master is there.
    group(MarletMainWindow::eWhiteBalanceGroup)->setEnabled(true);
    // The actions of a disabled group ignore their keys, and without a hot version these groups
    // are off.
    group(MarletMainWindow::eRatingGroup)->setEnabled(true);

    // Ctrl+F is the key of "-50 Temp", number 78.
    QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(cooler.count(), 1);
    QTest::keyClick(m_window, Qt::Key_3);
    EXPECT_EQ(rating.count(), 1);
    // The same key goes both ways: the first press enters full screen, the second leaves it.
    QTest::keyClick(m_window, Qt::Key_F11);
    EXPECT_TRUE(m_window->isFullScreen());
    QTest::keyClick(m_window, Qt::Key_F11);
    EXPECT_FALSE(m_window->isFullScreen());
}

TEST_F(MainWindowActionsTest, TheClippingWarningFollowsItsAction)
{
    // The flag is static, so it is put into a known state first; the first trigger must then turn
    // the warning on and the second off. Each time the converter and the window have to agree.
    WorkingToMonitor::setClipWarning(false);
    action(MarletMainWindow::eClipWarning)->trigger();
    EXPECT_TRUE(WorkingToMonitor::clipWarning());
    EXPECT_TRUE(m_window->clipWarnOn());
    action(MarletMainWindow::eClipWarning)->trigger();
    EXPECT_FALSE(WorkingToMonitor::clipWarning());
    EXPECT_FALSE(m_window->clipWarnOn());
}

TEST_F(MainWindowActionsTest, WithoutAHotVersionOnlyRemoveVersionActs)
{
    // Works out again which actions are enabled, here with no hot version present.
    m_window->setupActions();
    for (int id : {104, 55, 56})
        EXPECT_FALSE(action(id)->isEnabled()) << id;
    // Group 2 is missing from this list on purpose: disabling the group would switch off Remove
    // Version too, so its other members are disabled one by one.
    for (int id : {0, 1, 3, 4, 5, 12, 13, 14, 15})
        EXPECT_FALSE(group(id)->isEnabled()) << id;
    // The loop meets the group's separators as well, and they too are expected to be disabled.
    for (QAction *member : group(2)->actions())
        EXPECT_EQ(member->isEnabled(), member == action(MarletMainWindow::eRemoveVersion)) << member->text().toStdString();
}

TEST_F(MainWindowActionsTest, AnActionDisabledOnItsOwnStaysOffInAnEnabledGroup)
{
    // Enabling a group brings back only the members that were not disabled individually. Number
    // 87, from the same group, shows that the group itself did come on.
    action(88)->setEnabled(false);
    group(0)->setEnabled(true);
    EXPECT_FALSE(action(88)->isEnabled());
    EXPECT_TRUE(action(87)->isEnabled());
}

TEST_F(MainWindowActionsTest, ADirtyShortcutTableIsWrittenWhenTheWindowGoes)
{
    m_window->getShortcuts()->addAction(action(MarletMainWindow::eStack), QStringLiteral("Stack"), QString());
    // Marks the table as changed, the condition under which the file is expected to be written.
    m_window->getShortcuts()->setDirty(true);
    // The folder has to exist before the window goes, since hotkeys.xml is written into it at that
    // moment.
    QDir().mkpath(m_dir.filePath(QStringLiteral("user")));
    // Sets the member to null before the window is destroyed, so that TearDown does not delete it
    // again.
    delete std::exchange(m_window, nullptr);
    QFile file(m_dir.filePath(QStringLiteral("user/hotkeys.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QLatin1String("<!DOCTYPE Hotkeys>"))) << text.toStdString();
    // The key in the file is the one the action carried when it was added: K, the default key of
    // number 10.
    EXPECT_TRUE(text.contains(QLatin1String("<Action name=\"Stack\" keysequence=\"K\"/>"))) << text.toStdString();
}
