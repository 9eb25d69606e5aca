// The menu bar's file, view and help commands that hand their work to other parts of the program:
// the built-in export, download and print queues, importing a folder, the orientation and
// clipping-warning toggles, online help and the learning centre, and the updates made just
// before the File and View menus open.

#include "MarletMenuBar.h"
#include "MUndoAction.h"

#include "BatchQueueDialog.h"
#include "BrowserWindow.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "DbManager.h"
#include "FileDownloadBatch.h"
#include "FileExportBatch.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "GetHelp.h"
#include "ImportSettings.h"
#include "LearningCenter.h"
#include "MUuid.h"
#include "MarletMainWindow.h"
#include "MenuCommandNeighbours.h"
#include "Prompter.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QSettings>
#include <QUrlQuery>

MenuCommandNeighbours &MenuCommandNeighbours::installed()
{
    static MenuCommandNeighbours neighbours;
    return neighbours;
}

namespace {

MarletMainWindow *commandsMainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

BrowserWindow *commandsTopBrowser()
{
    return dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
}

const char *const kLastImportFolderKey = "/Browser/lastselectedpath";

} // namespace

void MarletMenuBar::FileExport()
{
    if (qobject_cast<QAction *>(sender()))
        BatchQueueDialog::runDialog(*FileExportBatch::instance());
}

void MarletMenuBar::FileDownload()
{
    if (qobject_cast<QAction *>(sender()))
        BatchQueueDialog::runDialog(*FileDownloadBatch::instance());
}

void MarletMenuBar::FilePrint()
{
    if (!qobject_cast<QAction *>(sender()))
        return;
    BrowserWindow *browser = commandsTopBrowser();
    // Without a print queue there is nothing to print to.
    if (browser && MenuCommandNeighbours::installed().printSelected)
        MenuCommandNeighbours::installed().printSelected(*browser);
}

void MarletMenuBar::FileImportFolder()
{
    if (!qobject_cast<QAction *>(sender()) || !globals)
        return;
    QSettings &settings = *globals->appSettings();
    const QString start = settings.value(QLatin1String(kLastImportFolderKey), globals->getDBHome().qstring()).toString();
    const QString folder = Prompter::current()->askExistingFolder(
        tr("Select a folder containing photos that you want to import into a catalog."), start, commandsMainWindow());
    if (folder.isEmpty()) {
        Commander::the()->showMessage(tr("Import cancelled"), 1.0, false);
        return;
    }
    // Kept even when the import is cancelled below: the chooser starts there next time.
    settings.setValue(QLatin1String(kLastImportFolderKey), folder);

    const auto &makeDialog = MenuCommandNeighbours::installed().makeImportDialog;
    std::unique_ptr<FolderImportDialog> dialog = makeDialog ? makeDialog(commandsMainWindow(), folder) : nullptr;
    if (!dialog)
        qDebug("MarletMenuBar::FileImportFolder(): no import dialog can be shown");
    if (dialog)
        dialog->setPath(folder);
    if (!dialog || dialog->exec() != 1 || !dialog->targetCatalogue().isValid()) {
        Commander::the()->showMessage(tr("Import cancelled"), 1.0, true);
        return;
    }
    ImportSettings job = dialog->importSettings();
    dialog.reset();
    Commander::the()->showMessage(tr("Importing from ") + folder, 3.0, false);

    // The destination is stored relative to its catalogue's folder when it lies inside it. A
    // catalogue that is no longer open cannot compress it; the full path still names it.
    const DbIndex catalogue = DbManager::indexOf(QUuid(job.LibraryUuid));
    const MString stored = DbManager::instance()->compressFilesystemPath(catalogue, MString(job.LibraryLoc));
    if (!stored.isEmpty())
        job.LibraryLoc = stored.qstring();
    // The import manager takes the job from the table; it survives a restart until it is done.
    const ImportJobTable::ImportJob record(QUuid(job.LibraryUuid), false, MString(job.toString()));
    if (CatalogTables::instance().importJobTable()->createJob(record, MUuid::createUuid()).uid().isNull())
        Prompter::current()->tellWarning(tr("Import"), tr("The import of %1 could not be started: the catalog did not "
                                                          "store its job.")
                                                           .arg(folder));
}

void MarletMenuBar::toggleOrientation()
{
    BrowserWindow *browser = commandsTopBrowser();
    if (!browser)
        return;
    // Only a window that shows both the thumbnails and the image has an orientation to turn.
    const QWidget *image = browser->panel(2);
    const QWidget *thumbnails = browser->panel(1);
    if (image && thumbnails && image->isVisible() && thumbnails->isVisible())
        browser->toggleOrientation();
}

void MarletMenuBar::toggleWarning(bool)
{
    if (BrowserWindow *browser = commandsTopBrowser())
        browser->displayPreferencesChanged();
}

void MarletMenuBar::doHelp()
{
    if (MenuCommandNeighbours::installed().openHelp)
        MenuCommandNeighbours::installed().openHelp(QString());
    else
        qDebug("MarletMenuBar::doHelp(): no online help is installed");
}

void MarletMenuBar::gotoLearningCenter()
{
    const LearningCenter::Service service = LearningCenter::Service::current();
    const int language = globals ? globals->language() : 0;
    QUrl url;
    if (service.configured()) {
        url = LearningCenter::requestUrl(service.address.trimmed(), language, service.licence);
    } else {
        // Without a service of the user's own nothing goes out, not even the placeholder's name
        // with the licence: the local help pages stand in.
        qDebug("Learning Center: no service is set up, the local help opens");
        url = GetHelp::localHelpUrl(
                globals ? globals->getSystemHome().qstring() : QCoreApplication::applicationDirPath(), language);
    }
    qDebug("Learning Center url : %s", url.toEncoded().constData());
    if (!QDesktopServices::openUrl(url))
        qDebug().noquote() << QStringLiteral("Failed to open learning center url ") + url.toString();
}

void MarletMenuBar::fileMenuAboutToShow()
{
    if (MenuCommandNeighbours::installed().updateCatalogueActions)
        MenuCommandNeighbours::installed().updateCatalogueActions();
}

void MarletMenuBar::editMenuAboutToShow()
{
    updatePasteActions();
    // A step's text may change after it was pushed (a selection step names itself once its
    // container is read): the entries name the steps they would undo and redo now.
    if (m_undoA)
        m_undoA->setPrefixedText(Commander::the()->undoText());
    if (m_redoA)
        m_redoA->setPrefixedText(Commander::the()->redoText());
}

void MarletMenuBar::updatePasteActions()
{
    // Pasting needs settings on the clipboard; other text there pastes nothing.
    const bool settings = Commander::clipboardContainsSettings();
    for (QAction *paste : {m_pasteSettingsA, m_pasteActiveA})
        if (paste)
            paste->setEnabled(settings);
}

void MarletMenuBar::viewMenuAboutToShow()
{
    MarletMainWindow *window = commandsMainWindow();
    QAction *proofing = window ? window->getAction(MarletMainWindow::eSoftProofing) : nullptr;
    if (!proofing) {
        qDebug("---------------------- MarletMenuBar::viewMenuAboutToShow() - action is NULL!");
        return;
    }
    proofing->setChecked(globals && globals->useSoftProofing());
}

void MarletMenuBar::copySettingsSet()
{
    if (!sender())
        return;
    const int set = sender()->objectName().toInt();
    qDebug("Settings: %d", set);
    emit settingsSetCopied(set);
}

void MarletMenuBar::doBatch()
{
    if (MenuCommandNeighbours::installed().batchConvert)
        MenuCommandNeighbours::installed().batchConvert();
    else
        qDebug("MarletMenuBar::doBatch(): no batch conversion is installed");
}

void MarletMenuBar::doSetup()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::sendPostedEvents();
}
