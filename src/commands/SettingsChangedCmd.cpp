/*
 * Applies one settings change to several versions and keeps each version's history of steps in
 * line with the undo stack. The first redo either folds the change into the current step of every
 * target or adds new steps, and only a complete fold lets mergeWith join this command to the one
 * before it. Adding a step cuts off those past the current one. They wait in m_cutOff until undo
 * puts them back and moves the command's own steps to m_undone, and a later redo swaps the two
 * again.
 */
#include "SettingsChangedCmd.h"

#include "BulkSettingsChangedCmd.h"
#include "MAssert.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsHistoryRecord.h"
#include "SettingsReach.h"

#include <QDebug>

#include <algorithm>

namespace {

QList<qint64> revisionsOf(const QList<SettingsHistoryRecord *> &steps)
{
    QList<qint64> revisions;
    for (const SettingsHistoryRecord *step : steps)
        revisions << step->revision();
    return revisions;
}

} // namespace

SettingsChangedCmd::SettingsChangedCmd(const QList<DbID> &targets, Settings *change, const QString &text,
                                       const QStringList &optionNames)
{
    Q_UNUSED(optionNames)
    init(targets, change, text);
}

SettingsChangedCmd::~SettingsChangedCmd()
{
    // Steps in these two maps are out of any history and belong to the command. Lists going back
    // to a history are taken out of the map first, so they are not deleted here.
    for (Steps *steps : {&m_undone, &m_cutOff}) {
        for (const QList<SettingsHistoryRecord *> &list : std::as_const(*steps))
            qDeleteAll(list);
    }
}

void SettingsChangedCmd::init(const QList<DbID> &targets, Settings *change, const QString &text)
{
    // Resetting to the pointer already held would delete the very settings to be kept.
    if (change != m_settings.get())
        m_settings.reset(change);
    setText(text);
    m_text = text;
    m_firstRedo = true;
    // The database for the undo data comes from the first target, so the list must have one.
    M_ASSERT(!targets.isEmpty(), "Don't send settings commands with empty who lists");
    m_who = targets;
    m_merged = false;
    m_undoData.SetDatabase(targets.first().database());
}

bool SettingsChangedCmd::sameChangeAs(const SettingsChangedCmd &other) const
{
    // Sorted copies make the order of targets irrelevant: versions 7, 3 match 3, 7. Duplicates
    // still count, so 3, 3, 7 does not match 3, 7. A command without settings matches nothing.
    QList<DbID> mine = m_who;
    QList<DbID> theirs = other.m_who;
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    return mine == theirs && m_settings && other.m_settings && m_settings->similar(other.m_settings.get());
}

// Accepts the newer command only if its first redo folded into existing steps, so that redo must
// have run before this is asked. No steps change hands, because the fold already put the change
// into them; only the texts are taken over.
bool SettingsChangedCmd::mergeWith(const MUndoCommand *newer)
{
    const auto *other = dynamic_cast<const SettingsChangedCmd *>(newer);
    if (!other || !other->m_merged || !sameChangeAs(*other))
        return false;
    m_text = other->m_text;
    setText(other->text());
    m_merged = false;
    return true;
}

void SettingsChangedCmd::deleteSteps(Steps &steps, const DbID &version)
{
    // A version without an entry yields an empty list, so nothing is deleted.
    qDeleteAll(steps.take(version));
}

bool SettingsChangedCmd::redo()
{
    m_undoData.redo();
    // The change folds into the current steps only when it folds for every target: the command
    // then merges with the one before it, whose undo must undo exactly one step of each version.
    // One target folding while another makes a new step left that version a step behind. And it
    // folds only into the step of the command it merges with, the change before it on the stack
    // of the same versions and options: a version's step still open under another version's
    // change belongs to an undo entry further down, which would then undo both.
    const auto *previous = dynamic_cast<const SettingsChangedCmd *>(mergeCandidate());
    bool foldEverywhere = m_firstRedo && previous && previous->sameChangeAs(*this);
    if (m_firstRedo) {
        for (const DbID &id : std::as_const(m_who)) {
            // A target whose settings cannot be reached is skipped here and below, and does not
            // stop the others from folding.
            SettingsReach settings(id);
            if (!settings)
                continue;
            const SettingsHistoryRecord *step = settings->currentHistoryRecord();
            // A fold needs an open step whose last change is similar to this one; a single target
            // that fails this sends all of them to new steps.
            if (!step || step->closed() || !m_settings || !m_settings->similar(&settings->lastChange())) {
                foldEverywhere = false;
                break;
            }
        }
    }
    bool allFolded = true;
    for (const DbID &id : std::as_const(m_who)) {
        SettingsReach settings(id);
        if (!settings)
            continue;
        const int current = settings->currentHistory();
        if (m_firstRedo) {
            // merge can still refuse after the check above. That target then gets a new step, and
            // allFolded keeps the command from merging.
            if (foldEverywhere && settings->currentHistoryRecord() && settings->merge(m_settings.get())) {
                m_merged = true;
                SettingsHistoryRecord *step = settings->currentHistoryRecord();
                step->setText(m_text);
                step->setDirty(true);
            } else {
                allFolded = false;
                SettingsHistoryRecord *step = settings->makeNewSettingsHistoryRecord(m_settings.get(), m_text);
                // Steps past the current one must go before the new step is added, or it would not
                // follow directly on the current one.
                pruneHistory(id);
                settings->addHistory(step);
                // Kept for the next command, whose fold test compares its settings with this
                // value.
                settings->lastChange() = *m_settings;
            }
            settings->changeSettings(m_settings.get());
        } else if (m_undone.contains(id)) {
            // Undo put the cut steps back past the current one. They are cut again first, so that
            // the command's own steps return right behind the current step.
            pruneHistory(id);
            QList<SettingsHistoryRecord *> steps = m_undone.take(id);
            const QList<qint64> revisions = revisionsOf(steps);
            settings->restoreHistory(steps);
            settings->setCurrentHistory(settings->currentHistory() + 1);
            BulkSettingsChangedCmd::addRemoveRevisions({{id, revisions}}, true);
            qDebug().noquote() << QStringLiteral("Hitory count: %1, current history: %2")
                                      .arg(settings->numHistory())
                                      .arg(settings->currentHistory());
            if (SettingsHistoryRecord *step = settings->currentHistoryRecord())
                step->doRedo();
        } else {
            // Nothing was cut for this version, so its step is still in the history and only the
            // index moves. With 3 steps, index 1 goes to 2, while index 2 stays as it is the last.
            if (current + 1 < settings->numHistory())
                settings->setCurrentHistory(current + 1);
            qDebug().noquote() << QStringLiteral("History count: %1, current history: %2")
                                      .arg(settings->numHistory())
                                      .arg(settings->currentHistory());
            if (SettingsHistoryRecord *step = settings->currentHistoryRecord())
                step->doRedo();
        }
    }
    // One target that folded has set m_merged, but a single new step among the others clears it:
    // merging then would leave that step without an undo of its own.
    if (m_firstRedo)
        m_merged = m_merged && allFolded;
    m_firstRedo = false;
    return true;
}

bool SettingsChangedCmd::undo()
{
    m_undoData.undo();
    for (const DbID &id : std::as_const(m_who)) {
        SettingsReach settings(id);
        if (!settings)
            continue;
        const int current = settings->currentHistory();
        // The step is undone while it is still current, and the index moves back after that, for
        // example from 3 to 2. Without a current step the index stays.
        if (SettingsHistoryRecord *step = settings->currentHistoryRecord()) {
            step->doUndo();
            settings->setCurrentHistory(current - 1);
        }
    }
    // Must come after the indexes have moved back, since only steps past the current one are taken
    // out as the command's own.
    restoreHistory();
    return true;
}

void SettingsChangedCmd::pruneHistory(const DbID &version)
{
    QList<qint64> revisions;
    {
        SettingsReach settings(version);
        // True when steps lie past the current one: with 5 steps and index 2, 5 differs from 3 and
        // the steps at 3 and 4 are cut. At index 4 there is nothing to cut, and m_cutOff keeps
        // what it holds.
        if (settings && settings->numHistory() != settings->currentHistory() + 1) {
            deleteSteps(m_cutOff, version);
            const QList<SettingsHistoryRecord *> steps = settings->pruneHistory();
            revisions = revisionsOf(steps);
            m_cutOff.insert(version, steps);
        }
    }
    if (!revisions.isEmpty())
        BulkSettingsChangedCmd::addRemoveRevisions({{version, revisions}}, false);
}

// Swaps the steps past the current one for those cut earlier. Versions that lost no steps are left
// alone; their undone step stays in the history, which is why redo has a branch that only moves
// the index.
void SettingsChangedCmd::restoreHistory()
{
    QMap<DbID, QList<qint64>> setAside;
    QMap<DbID, QList<qint64>> putBack;
    for (const DbID &id : std::as_const(m_who)) {
        if (!m_cutOff.contains(id))
            continue;
        SettingsReach settings(id);
        if (!settings)
            continue;
        deleteSteps(m_undone, id);
        // Taken out before the cut steps return, so the two sets never stand in the history
        // together.
        const QList<SettingsHistoryRecord *> own = settings->pruneHistory();
        setAside[id] += revisionsOf(own);
        m_undone.insert(id, own);
        QList<SettingsHistoryRecord *> cut = m_cutOff.take(id);
        putBack[id] += revisionsOf(cut);
        settings->restoreHistory(cut);
    }
    // Revisions are gathered over all targets and passed on in two calls, those set aside first
    // and those put back second.
    BulkSettingsChangedCmd::addRemoveRevisions(setAside, false);
    BulkSettingsChangedCmd::addRemoveRevisions(putBack, true);
}
