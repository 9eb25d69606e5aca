/*
 * Settles a batch queue's open questions and then makes one item per version. staticQueueItems
 * takes the job name, destination and library in that order, from answers the queue remembers or
 * from prompts, and returns 0 at the first refusal, before any item exists. It then adds masters
 * for copy outputs, resolves the versions, writes their pending settings and queues the items.
 * Prompts, progress and the closing message go through one shared Reach that setReach can replace;
 * some answers are kept in the application settings and in the queue for later calls.
 */
#include "BatchQueueing.h"

#include "BatchQueue.h"
#include "BatchQueueItems.h"
#include "BatchQueuePrompts.h"
#include "Commander.h"
#include "Globals.h"
#include "JobNamePrompt.h"
#include "MarletMainWindow.h"
#include "Prompter.h"
#include "Rename.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

namespace BatchQueueing {

namespace {

const QString kJobNameKey = QStringLiteral("/Dialogs/JobNamePrompt/jobName");
const QString kResetKey = QStringLiteral("/Dialogs/JobNamePrompt/ResetJobSeq");
const QString kDestKey = QStringLiteral("/LastPrompt/destDirName");

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchQueueTableView", text);
}

// The prompt's constructor fills the combo with the known job names, so the offered text is set
// after it. Rejecting gives no answer at all, which the caller keeps apart from an accepted empty
// name. The false for modal does not matter here, since exec blocks as a modal dialog anyway.
std::optional<JobNameAnswer> runJobNamePrompt(const QString &offered, bool reset)
{
    JobNamePrompt prompt(nullptr, "jobname", false);
    prompt.m_JobNameCombo->setCurrentText(offered);
    prompt.m_resetJobSeq->setChecked(reset);
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return JobNameAnswer{prompt.m_JobNameCombo->currentText(), prompt.m_resetJobSeq->isChecked()};
}

Reach programReach()
{
    Reach reach;
    reach.askJobName = runJobNamePrompt;
    reach.makeProgress = [](int maximum) {
        return QueueingProgress::makeDialog(tr("Preparing images..."), tr("Cancel"), maximum, mainWindow());
    };
    reach.promptForLibrary = [](BatchQueue &queue) { return BatchQueuePrompts::promptForLibrary(queue, false); };
    reach.tellDone = [](const QString &text) { Commander::the()->showMessage(text, 2, false); };
    return reach;
}

Reach &reach()
{
    static Reach installed = programReach();
    return installed;
}

void refuse(const QString &text, const QString &key)
{
    Prompter::current()->tellInformationBox(tr("The batch was not processed."), text, key, mainWindow());
}

// Null without globals, so callers check the result before reading or writing.
QSettings *settings()
{
    return globals ? globals->appSettings() : nullptr;
}

} // namespace

void setReach(Reach replacement)
{
    // Members left empty get the program's functions back, even where an earlier call had
    // installed others.
    const Reach program = programReach();
    Reach &current = reach();
    current.askJobName = replacement.askJobName ? replacement.askJobName : program.askJobName;
    current.makeProgress = replacement.makeProgress ? replacement.makeProgress : program.makeProgress;
    current.promptForLibrary = replacement.promptForLibrary ? replacement.promptForLibrary : program.promptForLibrary;
    current.tellDone = replacement.tellDone ? replacement.tellDone : program.tellDone;
}

void resetReach()
{
    reach() = programReach();
}

std::optional<JobNameAnswer> askJobName(const QString &offered, bool reset)
{
    return reach().askJobName(offered, reset);
}

QWidget *mainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

bool resetJobSequence(const QString &jobName)
{
    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    if (!renamer) {
        qWarning("No renamer: the job sequence of %s was not reset", qPrintable(jobName));
        return false;
    }
    renamer->sessionStart(false);
    // Counters are keyed by a prefix and the job name: for a job called "trip" the entry
    // "job:trip" becomes 1, and it is created if the job is new.
    renamer->hash()[QStringLiteral("job:") + jobName] = 1;
    // The session writes the counters only when it advanced one, so the reset is written here,
    // before a batch can take a number from it.
    const bool saved = renamer->saveHash();
    renamer->sessionEnd();
    return saved;
}

int staticQueueItems(const QList<HID> &givenHids, BatchQueue *queue, bool interactive)
{
    if (!queue)
        return 0;
    QSettings *store = settings();
    bool reset = store ? store->value(kResetKey, false).toBool() : false;
    // The queue's own folder stands when it needs no destination prompt; otherwise it is the first
    // candidate offered below.
    QString destination = queue->dstDir().qstring();
    QString jobName;

    if (queue->needsJobName()) {
        // Null means not answered yet, while an empty name is a remembered answer. Testing isEmpty
        // here would ask again for a job the user deliberately left unnamed.
        if (!queue->lastJobName().isNull()) {
            jobName = queue->lastJobName();
        } else {
            const QString offered = store ? store->value(kJobNameKey, QStringLiteral("jobname")).toString()
                                          : QStringLiteral("jobname");
            const std::optional<JobNameAnswer> answer = askJobName(offered, reset);
            if (!answer) {
                refuse(tr("Please enter a job name."), QStringLiteral("batchNoJobName"));
                return 0;
            }
            // An empty name is taken as it is: the job tokens then expand to nothing.
            jobName = answer->name.isNull() ? QStringLiteral("") : answer->name;
            reset = answer->reset;
            if (reset)
                resetJobSequence(jobName);
            // The name is stored before the destination and library are settled, so it stays
            // remembered even if one of those is then refused.
            if (!queue->askForJob())
                queue->setLastJobName(jobName);
            if (store) {
                store->setValue(kJobNameKey, jobName);
                store->setValue(kResetKey, reset);
            }
        }
    }

    if (queue->needsDstDir()) {
        if (!queue->lastDstDir().isNull()) {
            destination = queue->lastDstDir();
        } else {
            // The folder offered is the first that is not empty: the queue's own, the one chosen
            // last in a prompt, then the database home. It is just the starting point, as the user
            // still has to confirm a folder.
            if (destination.isEmpty() && store)
                destination = store->value(kDestKey).toString();
            if (destination.isEmpty() && globals)
                destination = globals->getDBHome().qstring();
            const QString chosen = Prompter::current()->askExistingFolder(tr("Select a destination"), destination, mainWindow());
            if (chosen.isEmpty()) {
                refuse(tr("Please choose a destination."), QStringLiteral("batchNoDestDir"));
                return 0;
            }
            destination = chosen;
            if (store)
                store->setValue(kDestKey, destination);
            if (queue->promptOnce())
                queue->setLastDstDir(destination);
        }
    }

    if (!reach().promptForLibrary(*queue)) {
        refuse(tr("Please choose a library."), QStringLiteral("batchNoLibrary"));
        return 0;
    }

    QList<HID> hids = givenHids;
    QSet<HID> mastersAdded;
    int copies = 0;
    int outputs = 0;
    {
        // The lock covers just the reading of the outputs. It is released before masters are
        // collected and before the progress dialog appears, so it is not held by this block while
        // events are processed.
        std::lock_guard<std::recursive_mutex> lock(queue->queueLock());
        outputs = int(queue->outputs().size());
        for (const OutputFormat *output : std::as_const(queue->outputs()))
            copies += output->getType() == OutputFormat::Copy ? 1 : 0;
    }
    if (copies > 0) {
        // The flag tells whether every output is a copy: 2 copies among 2 outputs give true, 1
        // among 3 gives false. The returned list replaces the given one, and the set of added
        // masters is kept to mark their items below.
        BatchQueueItems::MasterCollection collection = BatchQueueItems::collectMasters(hids, copies == outputs);
        hids = std::move(collection.hids);
        mastersAdded = std::move(collection.mastersAdded);
    }

    std::unique_ptr<Progress> progress;
    if (interactive)
        progress = reach().makeProgress(int(givenHids.size()));

    // Ids without a valid version are logged and left out here. Resolving them all first lets the
    // pending settings be written before makeItem runs for any of them.
    QList<std::pair<HID, DbID>> found;
    for (const HID &hid : std::as_const(hids)) {
        const DbID version = BatchQueueItems::versionAt(hid);
        if (!version.isValid()) {
            qDebug().noquote() << QStringLiteral("Could not add hid to batchqueue: %1:%2").arg(hid.database()).arg(hid.id());
            continue;
        }
        found.append({hid, version});
    }
    BatchQueueItems::writePendingSettings(found);

    int queued = 0;
    int handed = 0;
    for (const auto &[hid, version] : std::as_const(found)) {
        // Every item of the call carries the same job name and destination; the last argument is
        // true for a master that was added rather than given.
        queue->queueItem(BatchQueueItems::makeItem(hid, version, *queue, jobName, destination, mastersAdded.contains(hid)));
        ++queued;
        if (progress) {
            // The value is set for items 1, 11, 21 and so on, but a cancel is looked for after
            // each one. Items queued before the cancel stay in the queue.
            if (handed % 10 == 0)
                progress->setValue(queued);
            ++handed;
            if (progress->wasCanceled())
                break;
        }
    }

    if (interactive) {
        if (progress)
            progress->setValue(int(hids.size()));
        if (queued > 0)
            reach().tellDone(tr("%1 versions sent to %2 batch").arg(queued).arg(queue->name()));
    }
    // Counts the items made, added masters included, so it can differ from the number of versions
    // given.
    return queued;
}

} // namespace BatchQueueing
