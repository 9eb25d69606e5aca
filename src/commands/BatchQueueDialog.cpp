/*
 * Runs the settings dialog of a batch queue and carries out what the user accepted, without
 * depending on the widgets above. Those layers install a dialog maker and a set of senders, kept
 * in function-local statics, and runDialog calls through them. The path after acceptance depends
 * on the queue: export and download queues are saved and handed to a sender, while others are
 * saved or renamed by an undoable step.
 */
#include "BatchQueueDialog.h"

#include "BatchQueueCommands.h"
#include "Commander.h"
#include "FileDownloadBatch.h"
#include "FileExportBatch.h"
#include "Globals.h"
#include "Prompter.h"
#include "QueueNotifier.h"

#include <QCoreApplication>
#include <QSettings>

BatchSettingsDialog::~BatchSettingsDialog() = default;

namespace BatchQueueDialog {

namespace {

const char *const kDownloadSourceKey = "/LastPrompt/downloadSrcDirName";

DialogMaker &dialogMaker()
{
    // Made at first use, so a maker can be installed from any static initialiser without regard to
    // order.
    static DialogMaker maker;
    return maker;
}

Senders &senders()
{
    static Senders installed;
    return installed;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("BatchQueueDialog", text);
}

QWidget *mainWindow()
{
    // Null when nothing is installed; the dialog and the prompts then get no parent.
    return senders().mainWindow ? senders().mainWindow() : nullptr;
}

// The download queue's source folder; false when the chooser was cancelled (the user is told).
bool askDownloadSource(BatchQueue &queue)
{
    QSettings *settings = globals->appSettings();
    QString start = settings->value(QLatin1String(kDownloadSourceKey), QString()).toString();
    if (start.isEmpty())
        start = globals->getDBHome().qstring();
    const QString folder =
        Prompter::current()->askExistingFolder(translated("Select a directory to download from"), start, mainWindow());
    if (folder.isEmpty()) {
        Prompter::current()->tellInformationBox(translated("The batch was not processed."),
                                                translated("Please set a source directory for the batch."),
                                                QStringLiteral("batchNoDestDir"), mainWindow());
        return false;
    }
    // Remembered only after a real choice, so a cancelled chooser keeps the last folder as the
    // next start.
    settings->setValue(QLatin1String(kDownloadSourceKey), folder);
    queue.setSrcDir(MString(folder));
    return true;
}

// A failed save is reported but not returned, so the callers carry on with the queue as it is in
// memory.
void saveOrTell(BatchQueue &queue)
{
    if (!queue.saveQueue())
        Prompter::current()->tellCritical(translated("Lumora Pro"), translated("The batch '%1' could not be saved to %2.")
                                                                        .arg(queue.name(), queue.queueFilePath()));
}

} // namespace

bool hasDialogMaker()
{
    return bool(dialogMaker());
}

std::unique_ptr<BatchSettingsDialog> makeDialog(QWidget *parent)
{
    return dialogMaker() ? dialogMaker()(parent) : nullptr;
}

void setDialogMaker(DialogMaker maker)
{
    dialogMaker() = std::move(maker);
}

void setSenders(Senders sendersToUse)
{
    senders() = std::move(sendersToUse);
}

const Senders &installedSenders()
{
    return senders();
}

bool sendsFolders()
{
    return bool(senders().sendFolder);
}

void runDialog(BatchQueue &queue)
{
    const bool isDownload = &queue == FileDownloadBatch::instance();
    const bool isExport = &queue == FileExportBatch::instance();
    // Asked before the dialog is made, so that setConfig already shows the queue with its new
    // source folder.
    if (isDownload && !askDownloadSource(queue))
        return;
    if (!dialogMaker()) {
        qWarning("No batch settings dialog is installed");
        return;
    }
    std::unique_ptr<BatchSettingsDialog> dialog = dialogMaker()(mainWindow());
    dialog->setConfig(queue);
    // Taken before saveConfig, which may overwrite the name; the comparison below needs the former
    // one.
    const QString oldName = queue.name();
    if (dialog->exec() != 1)
        return;
    dialog->saveConfig(queue);

    const bool hasTopWindow = globals->getTopWindow() != nullptr;
    // The export and download queues are tested first, so a changed name never leads them to the
    // rename step.
    if (isExport) {
        saveOrTell(queue);
        // Without a top window the queue is still saved, but nothing is sent.
        if (hasTopWindow && senders().batchSelected)
            senders().batchSelected(&queue);
    } else if (isDownload) {
        saveOrTell(queue);
        if (hasTopWindow && senders().sendFolder)
            senders().sendFolder(queue.srcDir(), &queue);
    } else if (queue.name() != oldName) {
        // The queue is stored under its old name first, so that the rename step moves that file
        // and its undo finds it again.
        const QString newName = queue.name();
        // If "A" was edited to "B", the queue goes back to "A" and is saved with its other new
        // settings; the command then takes it to "B". Undoing therefore restores the name and
        // keeps those settings.
        queue.setName(MString(oldName));
        saveOrTell(queue);
        auto *rename = new RenameBatchQueueCommand(&queue, newName);
        rename->setText(translated("Rename batch '%1'").arg(oldName));
        Commander::the()->push(rename);
    } else {
        saveOrTell(queue);
    }
    // Reached on every accepted path, even after a failed save, since the queue in memory has
    // changed.
    QueueNotifier::staticItemUpdated(&queue);
}

} // namespace BatchQueueDialog
