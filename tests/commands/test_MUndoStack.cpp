/*
 * Checks MUndoStack in three ways: against QUndoStack, case by case with scripted commands, and
 * through its undo and redo actions. The random test sends the same operations to both stacks and
 * compares state, signals and command calls after every step, so Qt's behaviour is the expected
 * result. The table adds commands that refuse, which Qt's void redo and undo cannot express: a
 * case arranges a stack, empties the logs, acts and compares. Logs must outlive the stack that
 * fills them, because a stack being destroyed still deletes commands, and those deletions are
 * logged.
 */
#include "CommandsTestSupport.h"
#include "MessageCapture.h"
#include "QtPrinters.h"

#include "MUndoAction.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QWidget>

#include <functional>
#include <random>
#include <type_traits>
#include <utility>

using commandstest::MessageLabels;
using commandstest::recordSignals;
using commandstest::Script;
using commandstest::ScriptedCommand;

namespace {

// --- Qt's undo stack as the oracle -------------------------------------------------------------
//
// Twin commands, one for each stack, log the same lines into their stack's own log, so that the
// two logs must agree call for call: redo, undo, merge and deletion.

template <typename Command>
class Twin : public Command
{
    // bool for ours, void for Qt's.
    using Answer = decltype(std::declval<Command &>().redo());

public:
    // The text identifies the command in the log. An id of -1 rules out merging, while two
    // neighbours that share the id 1 may be joined.
    Twin(QStringList &log, const QString &text, int id) : Command(text), m_log(log), m_id(id) {}
    // Logging the deletion exposes when a stack drops a command, and in which order, not just that
    // it is gone.
    ~Twin() override { m_log << QStringLiteral("delete ") + this->text(); }
    Answer redo() override { return record(QStringLiteral("redo ")); }
    Answer undo() override { return record(QStringLiteral("undo ")); }
    int id() const override { return m_id; }
    // Called on the older command after the newer one's redo. Joining the texts makes the merge
    // visible in the stack's own state: c4 followed by c5 becomes c4+c5. Answering true lets the
    // stack delete the newer command.
    bool mergeWith(const Command *newer) override
    {
        m_log << QStringLiteral("merge %1 into %2").arg(newer->text(), this->text());
        this->setText(this->text() + u'+' + newer->text());
        return true;
    }

private:
    // Serves both bases: ours needs a success value, while for Qt's the return is compiled out and
    // the void function simply ends.
    Answer record(const QString &call)
    {
        m_log << call + this->text();
        if constexpr (std::is_same_v<Answer, bool>)
            return true;
    }

    // A reference, since the destructor still writes to it: the list has to live longer than the
    // stack that owns the command.
    QStringList &m_log;
    int m_id;
};
using OurTwin = Twin<MUndoCommand>;
using QtTwin = Twin<QUndoCommand>;

// What the two stacks are asked in common: counts, texts and states, then each command's text.
template <typename Stack>
QStringList stateOf(const Stack &stack)
{
    // Reads only members that both stack classes share, so one template describes either and the
    // results can be compared as plain lists.
    QStringList state{QStringLiteral("count %1 index %2 clean %3 isClean %4 canUndo %5 canRedo %6")
                          .arg(stack.count())
                          .arg(stack.index())
                          .arg(stack.cleanIndex())
                          .arg(stack.isClean())
                          .arg(stack.canUndo())
                          .arg(stack.canRedo()),
                      QStringLiteral("undo '%1' redo '%2'").arg(stack.undoText(), stack.redoText())};
    // The texts by position catch a wrong merge or a wrongly dropped command even where the counts
    // agree.
    for (int i = 0; i < stack.count(); ++i)
        state << stack.text(i);
    return state;
}

// Random sequences of every operation, with commands that always work: the stack must do what
// Qt's does, signal for signal and call for call. Long push-heavy runs pass the limit of 255.
TEST(MUndoStackOracle, RandomSequencesMatchQtsUndoStack)
{
    MessageLabels labels; // the undo and redo messages go to a recorder, not the log
    lumoratest::MessageCapture quiet; // misuse inside macros warns on both sides
    // Seeds divisible by 3 make the long runs, so 20 of the 60 go past the limit.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        // The standard fixes this generator's output, and the code below takes plain remainders
        // instead of library distributions, so a seed named in a failure gives the same sequence
        // again.
        std::mt19937 random(seed);
        // Declared outside the inner block, so that the calls made while the stacks are destroyed
        // can still be compared after it.
        QStringList ourLog, qtLog, ourCalls, qtCalls;
        {
            MUndoStack ours;
            QUndoStack theirs;
            // Has to come before the first push, since the stack refuses a new limit once it holds
            // commands.
            ours.setUndoLimit(255);
            theirs.setUndoLimit(255);
            recordSignals(ours, ourLog);
            commandstest::recordSharedSignals(theirs, qtLog);
            // Every third run is long and push-heavy, to pass the limit and stay near it; the others
            // mix every operation evenly.
            const bool longRun = seed % 3 == 0;
            const int steps = longRun ? 900 : 300;
            int largestCount = 0;
            for (int step = 0; step < steps; ++step) {
                // A long run opens with pushes alone, past the limit, and marks one of its
                // first states clean, which the limit then drops or moves.
                int pick = int(random() % 100);
                // In a long run 93 falls in the setClean range and 0 in the push range. Seed 3
                // marks the state at step 3 clean, seed 15 the empty stack at step 0; the other
                // steps up to 299 push, enough to pass 255 despite a few merges.
                if (longRun && step < 300)
                    pick = step == int(seed % 5) ? 93 : 0;
                const int count = ours.count();
                QString op;
                // The bounds are cumulative. Out of 100, a short run gets 50 pushes, 12 undos, 10
                // redos, 6 each of setIndex, setClean and beginMacro, 9 endMacros and 1 clear. A
                // long run gets 85, 4, 2, 1, 4, 1 and 3, with no clear, which would empty the
                // stack it has filled.
                if (pick < (longRun ? 85 : 50)) {
                    // Half the commands of a short run can merge but only a tenth of a long run's,
                    // because merging keeps the count from growing.
                    const int id = int(random() % 100) < (longRun ? 10 : 50) ? 1 : -1;
                    const QString text = QStringLiteral("c%1").arg(step);
                    op = QStringLiteral("push %1 %2").arg(text).arg(id);
                    // Each stack takes ownership of its own twin. A twin never refuses, so our
                    // push has to answer true.
                    EXPECT_TRUE(ours.push(new OurTwin(ourCalls, text, id)));
                    theirs.push(new QtTwin(qtCalls, text, id));
                } else if (pick < (longRun ? 89 : 62)) {
                    op = QStringLiteral("undo");
                    ours.undo();
                    theirs.undo();
                } else if (pick < (longRun ? 91 : 72)) {
                    op = QStringLiteral("redo");
                    ours.redo();
                    theirs.redo();
                } else if (pick < (longRun ? 92 : 78)) {
                    // Reaches two places beyond either end: with 3 commands the target lies from
                    // -2 to 5, so out-of-range values are compared as well.
                    const int target = int(random() % unsigned(count + 5)) - 2;
                    op = QStringLiteral("setIndex %1").arg(target);
                    ours.setIndex(target);
                    theirs.setIndex(target);
                } else if (pick < (longRun ? 96 : 84)) {
                    op = QStringLiteral("setClean");
                    ours.setClean();
                    theirs.setClean();
                } else if (pick < (longRun ? 97 : 90)) {
                    const QString text = QStringLiteral("m%1").arg(step);
                    op = QStringLiteral("beginMacro ") + text;
                    ours.beginMacro(text);
                    theirs.beginMacro(text);
                } else if (pick < 99 || longRun) {
                    // Often comes with no macro open, which makes the misuse path part of the
                    // comparison.
                    op = QStringLiteral("endMacro");
                    ours.endMacro();
                    theirs.endMacro();
                } else {
                    op = QStringLiteral("clear");
                    ours.clear();
                    theirs.clear();
                }
                // Asserted, not just expected: after the first difference the stacks have parted,
                // and later steps would only repeat the failure.
                ASSERT_EQ(stateOf(ours), stateOf(theirs)) << "step " << step << ": " << op.toStdString();
                ASSERT_EQ(ourLog, qtLog) << "step " << step << ": " << op.toStdString();
                ASSERT_EQ(ourCalls, qtCalls) << "step " << step << ": " << op.toStdString();
                largestCount = qMax(largestCount, ours.count());
            }
            if (longRun) {
                // 256 while a macro is open at the limit: the limit waits for its end.
                EXPECT_GE(largestCount, 255) << "a long run reaches the limit";
            }
        }
        // Both stacks are gone by now, so this also covers the order in which their remaining
        // commands were deleted.
        EXPECT_EQ(ourCalls, qtCalls) << "both delete their commands alike";
    }
}

// --- Edge cases with scripted commands ----------------------------------------------------------

struct Harness
{
    // Declared before the stack, which writes into them as it deletes its commands.
    Script script;
    QStringList signalLog;
    MUndoStack stack;

    // The limit is set while the stack is still empty, and recording starts before any push, so no
    // signal from a command is missed.
    Harness()
    {
        stack.setUndoLimit(255);
        recordSignals(stack, signalLog);
    }
    ScriptedCommand *command(const QString &text, int id = -1) { return new ScriptedCommand(script, text, id); }
    // The answer is logged after whatever the push itself caused, so a case can show that a
    // refused command was deleted before push returned: redo F, delete F, pushed false.
    void push(const QString &text, int id = -1)
    {
        const bool pushed = stack.push(command(text, id));
        script.calls << QStringLiteral("pushed %1").arg(pushed ? "true" : "false");
    }
    // The key must equal the logged call, kind and text together: "undo B" leaves the redo of B
    // working.
    void refuse(const QString &call) { script.answers[call] << false; }
};

// One row of the table. The numbers describe the stack after act, and a cleanIndex of -1 means
// that the clean state can no longer be reached.
struct EdgeCase
{
    const char *name;
    std::function<void(Harness &)> arrange;
    std::function<void(Harness &)> act;
    int count, index, cleanIndex;
    QStringList signalLog; // during act
    QStringList calls;     // during act
    QStringList messages;  // during act
};

// An empty list is compared like any other, so a case that uses it fails if anything at all was
// logged.
const QStringList kNone;

// The signals that follow a change of index, in the order they are expected. statesAt(1, "A",
// false, "") gives index 1, canUndo true, undoText A, canRedo false and an empty redoText. The
// clean signal is left out because it comes only when cleanness changes; cases add it where
// needed.
QStringList statesAt(int index, const QString &undoText, bool canRedo, const QString &redoText)
{
    return {QStringLiteral("index %1").arg(index), QStringLiteral("canUndo %1").arg(index > 0 ? "true" : "false"),
            QStringLiteral("undoText ") + undoText, QStringLiteral("canRedo %1").arg(canRedo ? "true" : "false"),
            QStringLiteral("redoText ") + redoText};
}

TEST(MUndoStackEdges, Table)
{
    const QList<EdgeCase> cases = {
        {"a refused first redo emits nothing and deletes the command",
         [](Harness &h) { h.push("A"); },
         [](Harness &h) {
             // Refusing the first redo means that the command never enters the stack, so the index
             // and the texts have nothing to announce.
             h.refuse("redo F");
             h.push("F");
         },
         1, 1, 0, kNone, {"redo F", "delete F", "pushed false"}, kNone},
        {"the first push leaves the clean state",
         [](Harness &) {},
         [](Harness &h) { h.push("A"); },
         1, 1, 0, statesAt(1, "A", false, "") << "clean false", {"redo A", "pushed true"}, kNone},
        {"a push drops the undone tail and with it the clean state",
         [](Harness &h) {
             // Clean is marked at 4, then setIndex(3) undoes E and D. Pushing F deletes both, last
             // first, and leaves 3 + 1 = 4 commands. The clean state lay in the dropped part,
             // hence -1, and no clean signal follows because index 3 was already not clean.
             for (const char *text : {"A", "B", "C", "D"})
                 h.push(text);
             h.stack.setClean();
             h.push("E");
             h.stack.setIndex(3);
         },
         [](Harness &h) { h.push("F"); },
         4, 4, -1, statesAt(4, "F", false, ""), {"redo F", "delete E", "delete D", "pushed true"}, kNone},
        {"no merge into the command that marks the clean state",
         [](Harness &h) {
             // Both ids are 1, so only the clean mark prevents a merge. Merging would change the
             // content behind clean index 1 while the stack still reported it as clean.
             h.push("M1", 1);
             h.stack.setClean();
         },
         [](Harness &h) { h.push("M2", 1); },
         2, 2, 1, statesAt(2, "M2", false, "") << "clean false", {"redo M2", "pushed true"}, kNone},
        {"a merge keeps the index and announces the merged text",
         [](Harness &h) { h.push("M1", 1); },
         [](Harness &h) { h.push("M2", 1); },
         1, 1, 0, statesAt(1, "M1+M2", false, ""), {"redo M2", "merge M2 into M1", "delete M2", "pushed true"}, kNone},
        {"the 256th push drops the oldest and the clean state at 0",
         [](Harness &h) {
             // Fills the stack to its limit. The next push deletes C1, so count and index stay at
             // 255 and the clean index moves from 0 to -1. The index is announced again although
             // its value is the same.
             for (int i = 1; i <= 255; ++i)
                 h.push(QStringLiteral("C%1").arg(i));
         },
         [](Harness &h) { h.push("C256"); },
         255, 255, -1, statesAt(255, "C256", false, ""), {"redo C256", "delete C1", "pushed true"}, kNone},
        {"a refusal inside a macro leaves the macro as it was",
         [](Harness &h) {
             // The macro stays open across the arrange step. F is refused and deleted, B still
             // joins A, and the finished macro counts as a single command.
             h.stack.beginMacro("M");
             h.push("A");
         },
         [](Harness &h) {
             h.refuse("redo F");
             h.push("F");
             h.push("B");
             h.stack.endMacro();
         },
         1, 1, 0, statesAt(1, "M", false, "") << "clean false",
         {"redo F", "delete F", "pushed false", "redo B", "pushed true"}, kNone},
        {"a macro whose child fails to undo runs all children and keeps the index",
         [](Harness &h) {
             // Children are undone last first. B refuses, A is undone nevertheless, and the macro
             // as a whole reports failure, so the index stays at 1.
             h.stack.beginMacro("M");
             h.push("A");
             h.push("B");
             h.stack.endMacro();
             h.refuse("undo B");
         },
         [](Harness &h) { h.stack.undo(); },
         1, 1, 0, {"undoFailed M"}, {"undo B", "undo A"}, {"small: Undo: M Failed (1 s)"}},
        {"an undo shows its message",
         [](Harness &h) { h.push("Paste Image Settings"); },
         [](Harness &h) { h.stack.undo(); },
         1, 0, 0, statesAt(0, "", true, "Paste Image Settings") << "clean true", {"undo Paste Image Settings"},
         {"small: Undo: Paste Image Settings (1 s)"}},
        {"a failed undo keeps the index and says so",
         [](Harness &h) {
             h.push("A");
             h.refuse("undo A");
         },
         [](Harness &h) { h.stack.undo(); },
         1, 1, 0, {"undoFailed A"}, {"undo A"}, {"small: Undo: A Failed (1 s)"}},
        {"a failed redo keeps the index and says so",
         [](Harness &h) {
             // The undo leaves A waiting at index 0, where the refused redo must keep it. Unlike
             // an undo, a redo's message has no prefix before the text.
             h.push("A");
             h.stack.undo();
             h.refuse("redo A");
         },
         [](Harness &h) { h.stack.redo(); },
         1, 0, 0, {"redoFailed A"}, {"redo A"}, {"small: A Failed (1 s)"}},
        {"a redo shows the command's text alone",
         [](Harness &h) {
             h.push("A");
             h.stack.undo();
         },
         [](Harness &h) { h.stack.redo(); },
         1, 1, 0, statesAt(1, "A", false, "") << "clean false", {"redo A"}, {"small: A (1 s)"}},
        {"setIndex forwards stops before a command that fails",
         [](Harness &h) {
             // From index 0, A is redone and B refuses, so the index stops at 1 and C is not
             // tried. The failure signal comes before the state signals, and the only message is
             // the one for B.
             for (const char *text : {"A", "B", "C"})
                 h.push(text);
             h.stack.setIndex(0);
             h.refuse("redo B");
         },
         [](Harness &h) { h.stack.setIndex(3); },
         3, 1, 0, QStringList{"redoFailed B"} + statesAt(1, "A", true, "B") + QStringList{"clean false"},
         {"redo A", "redo B"},
         {"small: B Failed (1 s)"}},
        {"setIndex backwards stops before a command that fails",
         [](Harness &h) {
             // The target -5 counts as 0. C is undone, B refuses, and the index rests at 2 with B
             // as the next undo and C as the next redo.
             for (const char *text : {"A", "B", "C"})
                 h.push(text);
             h.refuse("undo B");
         },
         [](Harness &h) { h.stack.setIndex(-5); },
         3, 2, 0, QStringList{"undoFailed B"} + statesAt(2, "B", true, "C"), {"undo C", "undo B"},
         {"small: Undo: B Failed (1 s)"}},
        {"setIndex past the end means the end",
         [](Harness &h) {
             // With one command, 4 is cut to 1. A successful setIndex shows no message, unlike
             // undo and redo.
             h.push("A");
             h.stack.undo();
         },
         [](Harness &h) { h.stack.setIndex(4); },
         1, 1, 0, statesAt(1, "A", false, "") << "clean false", {"redo A"}, kNone},
        {"undo at 0 and redo at the end do nothing",
         [](Harness &) {},
         [](Harness &h) {
             h.stack.undo();
             h.stack.redo();
         },
         0, 0, 0, kNone, kNone, kNone},
        {"undo, redo, setIndex and setClean refuse inside a macro",
         [](Harness &h) {
             // The open macro already adds to the count, making 2, while the index stays at 1
             // until the macro ends. None of the four calls may reach a command or emit a signal.
             h.push("A");
             h.stack.beginMacro("M");
             h.push("B");
         },
         [](Harness &h) {
             h.stack.undo();
             h.stack.redo();
             h.stack.setIndex(0);
             h.stack.setClean();
         },
         2, 1, 0, kNone, kNone, kNone},
        {"an empty macro is one step",
         [](Harness &) {},
         [](Harness &h) {
             // beginMacro clears the undo and redo states without announcing an index, which is
             // why the expected list opens with four signals instead of five. Then endMacro, undo
             // and redo each add a full set with a clean change, though no command is ever called.
             h.stack.beginMacro("M");
             h.stack.endMacro();
             h.stack.undo();
             h.stack.redo();
         },
         1, 1, 0,
         QStringList{"canUndo false", "undoText ", "canRedo false", "redoText "} + statesAt(1, "M", false, "")
             + QStringList{"clean false"} + statesAt(0, "", true, "M") + QStringList{"clean true"}
             + statesAt(1, "M", false, "") + QStringList{"clean false"},
         kNone, {"small: Undo: M (1 s)", "small: M (1 s)"}},
        {"clear at the clean index emits the resets without a clean change",
         [](Harness &h) {
             // The index and the clean index both go from 1 to 0, so the stack is clean before and
             // after and has no clean change to report.
             h.push("A");
             h.stack.setClean();
         },
         [](Harness &h) { h.stack.clear(); },
         0, 0, 0, statesAt(0, "", false, ""), {"delete A"}, kNone},
    };

    // Shared by the cases, unlike the harness, so messages have to be taken out between them.
    MessageLabels labels;
    for (const EdgeCase &edge : cases) {
        SCOPED_TRACE(edge.name);
        Harness h;
        edge.arrange(h);
        // What arrange caused is dropped here, so that the expected lists cover act alone.
        h.signalLog.clear();
        h.script.calls.clear();
        labels.take();
        edge.act(h);
        // Checked while the harness is alive: the deletions at its end come too late to enter the
        // compared calls.
        EXPECT_EQ(h.stack.count(), edge.count);
        EXPECT_EQ(h.stack.index(), edge.index);
        EXPECT_EQ(h.stack.cleanIndex(), edge.cleanIndex);
        EXPECT_EQ(h.signalLog, edge.signalLog);
        EXPECT_EQ(h.script.calls, edge.calls);
        EXPECT_EQ(labels.take(), edge.messages);
    }
}

// Misuse is only warned about.
TEST(MUndoStackEdges, MisuseWarnings)
{
    lumoratest::MessageCapture capture;
    Harness h;
    // One command is enough to make the stack refuse the new limit, which therefore stays at 255
    // below.
    h.push("A");
    h.stack.setUndoLimit(3);
    EXPECT_EQ(h.stack.undoLimit(), 255);
    h.stack.endMacro();
    // Left open on purpose, so that the four calls after it are the ones that count as misuse.
    h.stack.beginMacro("M");
    h.stack.undo();
    h.stack.redo();
    h.stack.setIndex(0);
    h.stack.setClean();
    for (const char *warning :
         {"MUndoStack::setUndoLimit(): an undo limit can only be set when the stack is empty",
          "MUndoStack::endMacro(): no matching beginMacro()", "MUndoStack::undo(): cannot undo in the middle of a macro",
          "MUndoStack::redo(): cannot redo in the middle of a macro",
          "MUndoStack::setIndex(): cannot set index in the middle of a macro",
          "MUndoStack::setClean(): cannot set clean in the middle of a macro"})
        EXPECT_TRUE(capture.hasLine(QString::fromLatin1(warning))) << warning;
}

// --- Undo and Redo actions -----------------------------------------------------------------------

TEST(MUndoActions, TextsAndEnabledStatesFollowTheStack)
{
    MessageLabels labels;
    Harness h;
    // Pushed before the actions exist, to show that a new action takes its text from the stack but
    // not its enabled state.
    h.push("Paste Image Settings");
    QObject owner;
    MUndoAction *undo = h.stack.createUndoAction(&owner);
    MUndoAction *redo = h.stack.createRedoAction(&owner, QStringLiteral("Again"));
    EXPECT_FALSE(undo->isEnabled()) << "created disabled whatever the stack holds";
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Paste Image Settings"));
    EXPECT_EQ(redo->text(), QStringLiteral("Again"));
    EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                                       QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
    EXPECT_EQ(undo->shortcutContext(), Qt::ApplicationShortcut);

    undo->trigger(); // disabled: nothing
    EXPECT_EQ(h.stack.index(), 1);
    // The actions catch up with the stack at its next change: this push enables undo, and the
    // following trigger takes the index from 2 back to 1.
    h.push("B");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    EXPECT_EQ(h.stack.index(), 1);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Paste Image Settings"));
    EXPECT_EQ(redo->text(), QStringLiteral("Again B"));
    EXPECT_TRUE(redo->isEnabled());
    undo->trigger();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo")) << "no blank after the prefix";
    EXPECT_FALSE(undo->isEnabled());
    // With nothing left to undo, an empty text must again give the bare prefix.
    undo->setPrefixedText(QString());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
}

TEST(MUndoActions, ShortcutsUndoAndRedo)
{
    MessageLabels labels;
    Harness h;
    // As the main window does: the actions first, while the stack is empty.
    QWidget window;
    // The window has to own the actions for their shortcuts to work. As it is declared after the
    // harness, it is destroyed first, while the stack still exists.
    window.addAction(h.stack.createUndoAction(&window));
    window.addAction(h.stack.createRedoAction(&window));
    for (const char *text : {"A", "B", "C"})
        h.push(text);
    // Qt delivers an application shortcut only while one of the program's windows is active, so
    // the keys must wait for that.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Two undos take the index from 3 to 1; then Ctrl+Y and Ctrl+Shift+Z each redo one command,
    // which proves both redo shortcuts.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.stack.index(), 1);
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(h.stack.index(), 2);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.stack.index(), 3);
    // Four messages for four key presses: the three pushes showed none.
    EXPECT_EQ(labels.take(), (QStringList{"small: Undo: C (1 s)", "small: Undo: B (1 s)", "small: B (1 s)", "small: C (1 s)"}));
}

} // namespace
