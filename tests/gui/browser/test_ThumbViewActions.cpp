#include "ThumbViewTestSupport.h"

#include "Commander.h"
#include "FactoryTables.h"
#include "MSqlQuery.h"
#include "MarletMainWindow.h"
#include "MessageCapture.h"
#include "ScriptedPrompter.h"
#include "SelectionCommand.h"
#include "ThumbViewActions.h"

#include <QAction>

#include <set>

using namespace thumbviewtest;

namespace {

// A selection command a double made: it records nothing of its own and changes nothing.
class DoubleCommand : public SelectionCommand
{
public:
    DoubleCommand(const SelectionList &live, bool clearStack = false) : SelectionCommand(live)
    {
        m_clearUndoStack = clearStack;
    }
};

// One call of a command double: which command, the ids of the records it was given, and its
// flags.
struct MadeCall {
    QString what;
    std::set<quint64> hids;
    bool trash = false;
    int mode = 0;
};

std::set<quint64> hidsOf(const SelectionList &list)
{
    std::set<quint64> hids;
    for (const SelectionRecord &record : list.selected())
        hids.insert(record.hid().id());
    return hids;
}

// Installs recording doubles of every command and the rename dialog for the object's lifetime.
class RecordingHooks
{
public:
    RecordingHooks()
    {
        ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
        m_saved = hooks;
        hooks.newVersion = [this](const SelectionList &live, const SelectionList &acting, int mode) {
            calls.append({QStringLiteral("new"), hidsOf(acting), false, mode});
            if (throwCode)
                throw throwCode;
            return new DoubleCommand(live, clearStack);
        };
        hooks.createdVersions = [this](const SelectionCommand &) { return created; };
        hooks.removeVersion = [this](const SelectionList &live, bool, bool trash, const SelectionList &working) {
            MadeCall call{QStringLiteral("remove"), hidsOf(working.selected().isEmpty() ? live : working), trash, 0};
            calls.append(call);
            if (throwCode)
                throw throwCode;
            return new DoubleCommand(live);
        };
        hooks.renameVersion = [this](const SelectionList &acting, const ThumbRenameChoice &choice) {
            calls.append({QStringLiteral("rename ") + choice.renameTemplate, hidsOf(acting), false, choice.sequence});
            return new DoubleCommand(acting);
        };
        hooks.renameDialog = [this](const SelectionList &, QWidget *) { return renameAnswer; };
        const auto stackDouble = [this](const QString &what) {
            return [this, what](const SelectionList &selection) {
                calls.append({what, hidsOf(selection), false, 0});
                return new DoubleCommand(selection);
            };
        };
        hooks.stack = stackDouble(QStringLiteral("stack"));
        hooks.unstack = stackDouble(QStringLiteral("unstack"));
        hooks.toggleStack = stackDouble(QStringLiteral("toggle"));
        hooks.setToDefaults = [this](const QList<DbID> &versions) {
            std::set<quint64> ids;
            for (const DbID &id : versions)
                ids.insert(id.id());
            calls.append({QStringLiteral("defaults"), ids, false, 0});
            return new MCommand;
        };
    }
    ~RecordingHooks() { ThumbViewActionHooks::installed() = m_saved; }
    RecordingHooks(const RecordingHooks &) = delete;
    RecordingHooks &operator=(const RecordingHooks &) = delete;

    QList<MadeCall> calls;
    QList<HID> created;
    std::optional<ThumbRenameChoice> renameAnswer;
    int throwCode = 0;
    bool clearStack = false;

private:
    ThumbViewActionHooks m_saved;
};

class ThumbViewActionsTest : public ThumbViewTest
{
protected:
    void SetUp() override
    {
        ThumbViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::the()->clear();
        m_catalog = std::make_unique<ViewCatalog>();
        ASSERT_NE(m_catalog->index(), 0u);
        m_view = shownView(*m_catalog, ThumbView::Grid, QSize(900, 600));
        ASSERT_GT(m_view->positionCount(), 30);
        globals->preferences().multiView = false;
    }
    void TearDown() override
    {
        m_view.reset();
        Commander::the()->clear();
        globals->preferences().multiView = false;
        ThumbViewTest::TearDown();
    }

    // Sends the action of the number to the view's slot, as the main window's action would.
    void trigger(int id)
    {
        QAction action(QStringLiteral("Action %1").arg(id));
        action.setProperty("Action", id);
        QObject::connect(&action, &QAction::triggered, m_view.get(), &ThumbView::actionTriggered);
        action.trigger();
    }

    // Selects the laid-out thumbnails at the positions, the last hot; active flags as given.
    void selectPositions(const QList<int> &positions, const QList<int> &active = {})
    {
        SelectionList &list = *m_view->selected();
        list.beginChange();
        for (const SelectionRecord &record : QList<SelectionRecord>(list.selected()))
            list.removeItem(record.hid());
        for (int position : positions) {
            const HID hid = m_view->hidAt(position);
            SelectionRecord record(hid, DbID(), m_view->entryOf(hid).dbid());
            record.setFlag(SelectionRecord::Visible, true);
            record.setFlag(SelectionRecord::Active, active.contains(position));
            list.addItem(record);
        }
        if (!positions.isEmpty())
            list.setHot(m_view->hidAt(positions.last()), true);
        list.endChange();
    }
    quint64 at(int position) const { return m_view->hidAt(position).id(); }
    std::set<quint64> ats(const QList<int> &positions) const
    {
        std::set<quint64> ids;
        for (int position : positions)
            ids.insert(at(position));
        return ids;
    }
    // A laid-out position whose thumbnail is valid, counting from the start or the end.
    int valid(int nth, bool fromEnd = false) const
    {
        const int count = m_view->positionCount();
        for (int i = 0, seen = 0; i < count; ++i) {
            const int p = fromEnd ? count - 1 - i : i;
            if (m_view->hidAt(p).isValid() && seen++ == nth)
                return p;
        }
        return -1;
    }

    std::unique_ptr<ViewCatalog> m_catalog;
    std::unique_ptr<ThumbView> m_view;
};

// Which records each kind of action takes: the menu target alone (and never again after the
// action, however it ended), the active records in multi-image mode (the stack actions the
// whole selection), the selection otherwise.
TEST_F(ThumbViewActionsTest, ActionsActOnTheMenuTargetTheActiveRecordsOrTheSelection)
{
    RecordingHooks hooks;
    lumoratest::ScriptedPrompter prompter;
    const int a = valid(0), b = valid(1), c = valid(2), target = valid(5);
    selectPositions({a, b, c}, {b});

    // A context menu on an unselected thumbnail: that one alone, then the selection again.
    m_view->setMenuTarget(m_view->hidAt(target), m_view->entryOf(m_view->hidAt(target)).dbid());
    trigger(MarletMainWindow::eNewVersionFromMaster);
    ASSERT_EQ(hooks.calls.size(), 1);
    EXPECT_EQ(hooks.calls[0].hids, ats({target}));
    EXPECT_EQ(hooks.calls[0].mode, 5);
    EXPECT_FALSE(m_view->menuTarget().isValid());
    EXPECT_FALSE(m_view->menuTargetId().isValid());
    trigger(MarletMainWindow::eNewVersionFromCurrent);
    EXPECT_EQ(hooks.calls.last().hids, ats({a, b, c}));

    // A menu target that is selected changes nothing; a cancelled rename still resets it.
    m_view->setMenuTarget(m_view->hidAt(target), m_view->entryOf(m_view->hidAt(target)).dbid());
    trigger(MarletMainWindow::eRenameVersion);
    EXPECT_FALSE(m_view->menuTarget().isValid());
    EXPECT_EQ(hooks.calls.size(), 2);

    // Multi-image mode: the active (or hot) records, but the stack takes the whole selection.
    globals->preferences().multiView = true;
    hooks.renameAnswer = ThumbRenameChoice{QStringLiteral("{name}"), false, 3, QString()};
    trigger(MarletMainWindow::eRenameVersion);
    EXPECT_EQ(hooks.calls.last().what, QStringLiteral("rename {name}"));
    EXPECT_EQ(hooks.calls.last().hids, ats({b, c}));
    trigger(MarletMainWindow::eStack);
    EXPECT_EQ(hooks.calls.last().what, QStringLiteral("stack"));
    EXPECT_EQ(hooks.calls.last().hids, ats({a, b, c}));
    trigger(MarletMainWindow::eSetToDefault);
    EXPECT_EQ(hooks.calls.last().what, QStringLiteral("defaults"));
    EXPECT_EQ(hooks.calls.last().hids.size(), 2u);
    globals->preferences().multiView = false;

    // Thumbnails only: the settings actions take the visible part of the selection.
    SelectionList &list = *m_view->selected();
    list.beginChange();
    list.setVisible(m_view->hidAt(a), false);
    list.endChange();
    trigger(MarletMainWindow::eSetToDefault);
    EXPECT_EQ(hooks.calls.last().hids.size(), 2u);
    trigger(MarletMainWindow::eUnstack);
    EXPECT_EQ(hooks.calls.last().hids, ats({a, b, c}));

    // A selection none of whose records is visible: no settings action, the stack still goes.
    list.beginChange();
    list.setVisible(m_view->hidAt(b), false);
    list.setVisible(m_view->hidAt(c), false);
    list.endChange();
    const qsizetype before = hooks.calls.size();
    trigger(MarletMainWindow::eSetToDefault);
    trigger(MarletMainWindow::eRevertToInitial);
    EXPECT_EQ(hooks.calls.size(), before);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Unstack versions"));
    trigger(MarletMainWindow::eRollStack);
    EXPECT_EQ(hooks.calls.last().what, QStringLiteral("toggle"));
}

// Nothing to act on: the log line and a reset menu target; a sender that is no action, or none:
// nothing at all.
TEST_F(ThumbViewActionsTest, NoRecordsOrNoActionDoNothing)
{
    RecordingHooks hooks;
    selectPositions({});
    {
        lumoratest::MessageCapture log;
        trigger(MarletMainWindow::eNewVersionFromCurrent);
        EXPECT_TRUE(log.contains(QStringLiteral("No selection for ThumbView::actionTriggered()")));
    }
    EXPECT_TRUE(hooks.calls.isEmpty());

    selectPositions({valid(0)});
    m_view->setMenuTarget(m_view->hidAt(valid(3)), m_view->entryOf(m_view->hidAt(valid(3))).dbid());
    QObject notAnAction;
    notAnAction.setProperty("Action", int(MarletMainWindow::eStack));
    QObject::connect(&notAnAction, &QObject::objectNameChanged, m_view.get(), [this] { m_view->actionTriggered(false); });
    notAnAction.setObjectName(QStringLiteral("x"));
    m_view->actionTriggered(false);
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_TRUE(m_view->menuTarget().isValid());
}

// Records of two catalogs: no new versions, no stacks (each refused with its information box),
// but renaming, removing and the settings actions go ahead; a catalog's versions only.
TEST_F(ThumbViewActionsTest, TwoCatalogsRefuseNewVersionsAndStacksOnly)
{
    RecordingHooks hooks;
    lumoratest::ScriptedPrompter prompter;
    ViewCatalog other;
    ASSERT_NE(other.index(), 0u);
    // The filter hides the other catalog's record from the view, so the active records of
    // multi-image mode carry both catalogs.
    globals->preferences().multiView = true;
    selectPositions({valid(0)}, {valid(0)});
    SelectionList &list = *m_view->selected();
    list.beginChange();
    SelectionRecord foreign(other.hid(10), DbID(), DbID(other.index(), 999));
    foreign.setFlag(SelectionRecord::Active, true);
    list.addItem(foreign);
    list.endChange();

    trigger(MarletMainWindow::eNewVersionFromDefaults);
    trigger(MarletMainWindow::eStack);
    EXPECT_TRUE(hooks.calls.isEmpty());
    ASSERT_EQ(prompter.informationBoxes().size(), 2);
    EXPECT_TRUE(prompter.informationBoxes()[0].endsWith(QStringLiteral("[NewVersionMultiDB]")));
    EXPECT_TRUE(prompter.informationBoxes()[1].contains(QStringLiteral("Stacks can't contain versions from multiple catalogs.")));
    EXPECT_TRUE(prompter.informationBoxes()[1].endsWith(QStringLiteral("[StackActionMultiDB]")));

    hooks.renameAnswer = ThumbRenameChoice{QStringLiteral("t"), true, 1, QStringLiteral("job")};
    trigger(MarletMainWindow::eRenameVersion);
    trigger(MarletMainWindow::eSetToDefault);
    trigger(MarletMainWindow::eRemoveVersion);
    ASSERT_EQ(hooks.calls.size(), 3);
    EXPECT_EQ(hooks.calls[0].hids.size(), 2u);
    EXPECT_EQ(hooks.calls[1].hids.size(), 2u);
    EXPECT_EQ(hooks.calls[2].what, QStringLiteral("remove"));
    EXPECT_EQ(hooks.calls[2].hids.size(), 2u);
}

// New versions: the made versions wait to be selected once laid out; a command that asks for it
// empties the undo stack; a thrown code is logged.
TEST_F(ThumbViewActionsTest, NewVersionsAreSelectedOnceLaidOutAndMayClearTheStack)
{
    RecordingHooks hooks;
    const int a = valid(0), made = valid(4);
    selectPositions({a});
    hooks.created = {m_view->hidAt(made)};
    trigger(MarletMainWindow::eNewVersionFromImport);
    EXPECT_EQ(m_view->actionHids(), QList<HID>{m_view->hidAt(made)});
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Action 6"));
    m_view->selectSpecialVersions();
    EXPECT_EQ(hidsOf(*m_view->selected()), ats({made}));
    EXPECT_TRUE(m_view->actionHids().isEmpty());

    hooks.clearStack = true;
    hooks.created.clear();
    trigger(MarletMainWindow::eNewVersionFromCurrent);
    EXPECT_EQ(Commander::the()->count(), 0);

    hooks.throwCode = 77;
    lumoratest::MessageCapture log;
    trigger(MarletMainWindow::eNewVersionFromCurrent);
    EXPECT_TRUE(log.contains(QStringLiteral("New version command failed 77")));
}

// Removing derived versions asks nothing; the thumbnail made current is the first that stays
// after the hot one, else the nearest before it; removal and the new current
// thumbnail undo as one step; 401 is "no work to do".
TEST_F(ThumbViewActionsTest, RemovalChoosesTheNextCurrentThumbnailAndUndoesAsOneStep)
{
    RecordingHooks hooks;
    lumoratest::ScriptedPrompter prompter;
    struct Case {
        const char *name;
        QList<int> selected; // indexes into valid(); the last is hot
        bool fromEnd;
        int expected; // index into valid() counted the same way; -1 none
    };
    const QList<Case> cases = {
        {"middle", {3}, false, 4},
        {"first", {0}, false, 1},
        {"last", {0}, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Commander::the()->clear();
        QList<int> positions;
        for (int n : c.selected)
            positions << valid(n, c.fromEnd);
        selectPositions(positions);
        const std::set<quint64> before = hidsOf(*m_view->selected());
        trigger(MarletMainWindow::eRemoveVersion);
        ASSERT_FALSE(hooks.calls.isEmpty());
        EXPECT_EQ(hooks.calls.last().hids, ats(positions));
        EXPECT_FALSE(hooks.calls.last().trash);
        EXPECT_EQ(hidsOf(*m_view->selected()), ats({valid(c.expected, c.fromEnd)}));
        ASSERT_EQ(Commander::the()->count(), 1);
        EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Remove version"));
        Commander::the()->undo();
        EXPECT_EQ(hidsOf(*m_view->selected()), before);
    }
    EXPECT_TRUE(prompter.dualWarnings().isEmpty());
    EXPECT_TRUE(prompter.rememberedWarnings().isEmpty());

    hooks.throwCode = 401;
    ThumbViewActionHooks::installed().removeVersion = [&](const SelectionList &, bool, bool, const SelectionList &)
        -> SelectionCommand * { throw 401; };
    lumoratest::MessageCapture log;
    selectPositions({valid(0)});
    const int count = Commander::the()->count();
    trigger(MarletMainWindow::eRemoveVersion);
    EXPECT_TRUE(log.contains(QStringLiteral("Remove Version command no work to do")));
    EXPECT_EQ(Commander::the()->count(), count);
    EXPECT_EQ(hidsOf(*m_view->selected()), ats({valid(0)}));
}

// Removing a derived version whose master version stays and is laid out makes the master version
// current, wherever it lies.
TEST_F(ThumbViewActionsTest, RemovingADerivedVersionMakesItsMasterVersionCurrent)
{
    RecordingHooks hooks;
    lumoratest::ScriptedPrompter prompter;
    const int derived = valid(3), principal = valid(0);
    {
        MSqlQuery query(m_catalog->index(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Master (id, masterVersionHID, dirty, remove) "
                                              "VALUES (1, %1, 0, 0)")
                                   .arg(at(principal))));
    }
    selectPositions({derived});
    trigger(MarletMainWindow::eRemoveVersion);
    EXPECT_TRUE(prompter.dualWarnings().isEmpty());
    EXPECT_EQ(hidsOf(*m_view->selected()), ats({principal}));

    // The master version itself selected: one dual question, and the next thumbnail after it.
    prompter.scriptDualWarning(true, false);
    selectPositions({principal});
    trigger(MarletMainWindow::eRemoveVersion);
    ASSERT_EQ(prompter.dualWarnings().size(), 1);
    EXPECT_TRUE(prompter.dualWarnings()[0].contains(QStringLiteral("<p>1 Master Version(s) are selected.</p>")));
    EXPECT_EQ(hidsOf(*m_view->selected()), ats({valid(1)}));
}

// Initial settings go through the bulk settings command with its message; nothing visible,
// nothing.
TEST_F(ThumbViewActionsTest, InitialSettingsShowTheirMessage)
{
    // The bulk command reads the option table for the options' metadata nodes.
    FactoryTables tables;
    lumoratest::MessageCapture log;
    selectPositions({valid(0), valid(1)});
    trigger(MarletMainWindow::eRevertToInitial);
    EXPECT_TRUE(log.contains(QStringLiteral("Apply initial settings")));
}

} // namespace
