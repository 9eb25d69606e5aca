// The program as people start it (its whole start-up and event loop, from ourmain), with a probe
// that waits for the browser window's first show and then reports from inside the program into
// the file LUMORA_PROBE_REPORT names, one line a finding, and ends the program:
//   LUMORA_PROBE=seams   the folder the browser shows ("shown<TAB>folder"), then each seam of
//                        ProgramSeams.h: "seam<TAB>name<TAB>filled|empty";
//   LUMORA_PROBE=menus   each entry of the menu bar and of the pop-up menus of the thumbnails,
//                        the catalogue tree and the folder tree, walked in menu order on the
//                        shown folder with its middle picture selected, each menu opened as a
//                        user opens it (its aboutToShow run) and the entry chosen with Return:
//                        "entry<TAB>path<TAB>state<TAB>effect<TAB>tooltip<TAB>text", where state
//                        is enabled, disabled or greyed (not available yet), effect what choosing
//                        an enabled entry did (effectBetween names the kinds; none when nothing
//                        was seen) and text the entry's text as shown. Exit is triggered last
//                        and ends the program.
//                        Each top menu is named first ("menu<TAB>title"), each pop-up menu
//                        ("context<TAB>name"), and each entry as it is met, walked or not
//                        ("seen<TAB>path"); for a person reading the report, each restore of the
//                        first state with what differed and its time
//                        ("restored<TAB>path<TAB>what<TAB>ms") and each entry's time
//                        ("timed<TAB>path<TAB>ms"). An entry prepared by others (below) is also
//                        read before them ("alone<TAB>path<TAB>state").
//   LUMORA_PROBE=slideshow the slideshow of the shown folder, through its command, full screen
//                        and playing: "fullscreen<TAB>shown|hidden"; the program then runs on
//                        until it is ended from outside.
//   LUMORA_PROBE=slideshowpace the same show, timed over the user home's "slideshow.xmp" (see
//                        reportSlideshowPace); the program then ends.
//   LUMORA_PROBE=hotkeys the key of the slideshow command ("slideshow<TAB>key"); then File >
//                        Preferences..., whose Keyboard page gives "Exit" Ctrl+Alt+X and is left
//                        with OK; the hot-key file is then removed ("removed<TAB>hotkeys.xml") and
//                        the program ends, which writes the file again.
//   LUMORA_PROBE=defaults on a fresh home whose defaults folder was removed after the start: the
//                        middle picture selected, "Save as rendered default..." accepted
//                        ("saved<TAB>yes|no", whether the file is there again), then File >
//                        Preferences..., whose Default Settings page resets "DefaultRendered.xmp"
//                        ("button<TAB>its text"), left with OK ("reset<TAB>done").
//   LUMORA_PROBE=editkey the middle picture selected, Ctrl+E typed into the active main window
//                        (no external editor is set up): the modal question that comes
//                        ("asked<TAB>its title<TAB>its texts"), or "asked<TAB>none".
//   LUMORA_PROBE=rate    the picture whose file name holds LUMORA_PROBE_PICK (else the middle one)
//                        selected, once the folder's previews are made, and given 3 stars
//                        through its action; once the sidecar queue
//                        holds the change: "rated<TAB>its file"; the program then runs on until it
//                        is ended from outside. With LUMORA_PROBE_CATALOG_FOLDER, that folder is
//                        first imported, its files referenced where they are, into the catalog
//                        open beside the temporary one, the import's report answered OK
//                        ("imported<TAB>its text"), and the picture picked among those of the
//                        catalog folder the browser then shows. With LUMORA_PROBE_GO, the probe
//                        says "ready<TAB>its file" before it rates and waits for that file to
//                        be there.
//   LUMORA_PROBE=resume  the start's question after a killed run answered Resume
//                        ("answered<TAB>Resume"), and nothing else: the program runs on.
//   LUMORA_PROBE=network Help > Check For Updates... ("check<TAB>what it showed"), then Lumora
//                        Pro Help and Lumora Pro Learning Center, each address handed to the
//                        desktop ("opened<TAB>address"); after a few seconds more for anything
//                        under way, the program ends.
//   LUMORA_PROBE=keydefaults File > Preferences..., whose Keyboard page's "Default" is clicked and
//                        the dialog left with OK; then, over the window's table of the keys in
//                        force, each row whose shown key is not its action's
//                        ("differs<TAB>name<TAB>shown<TAB>action's"), the rows compared
//                        ("rows<TAB>n") and the key of "Exit" ("exit<TAB>key").
//   LUMORA_PROBE=dialogs each menu entry greyed as not available yet ("greyed<TAB>path"); then
//                        every entry that opens a dialog (its text ends in "...", or About) is
//                        triggered, and every box of the prompter shown over the window; each
//                        window that comes up is measured and closed: "dialog<TAB>what<TAB>title
//                        <TAB>class<TAB>least contrast<TAB>its widget and text<TAB>buttons off
//                        the screen<TAB>fits|too large<TAB>size", its picture saved into the
//                        folder LUMORA_PROBE_SHOTS names.
//   LUMORA_PROBE=sides   the main window first resized to LUMORA_PROBE_SIZE ("WxH", logical
//                        pixels) when it is set; then each side tool box as it stands
//                        ("side<TAB>left|right<TAB>open|folded|gave way<TAB>width of its panel or
//                        dock") and the image panel ("picture<TAB>width<TAB>window width"); with
//                        LUMORA_PROBE_WIDTHS ("left,right") the user's widths are then given to the
//                        organize panel and the tools dock, as a drag gives them ("set<TAB>left
//                        <TAB>right"); the program then ends, writing its settings.
//   LUMORA_PROBE=statusbar the picture whose file name holds LUMORA_PROBE_PICK (else the middle
//                        one) selected, as a click selects it, and the status bar let settle:
//                        "bar<TAB>its least width<TAB>the window's least width<TAB>the window's
//                        width<TAB>the screen's width", then each label in the bar
//                        ("label<TAB>name<TAB>visible|hidden<TAB>shown text<TAB>whole text<TAB>
//                        its text's width<TAB>its room<TAB>inside|outside", the last whether it
//                        lies within the bar), the window's picture saved into the folder
//                        LUMORA_PROBE_SHOTS names ("Program-StatusBar[@2x].png"); the program then
//                        ends. Before the pick, the first thumbnail as the grid first shows it, once
//                        its picture came: "thumb<TAB>its picture<TAB>its cell<TAB>what shows of the
//                        grid's viewport above its zoom bar<TAB>the grid's height", each rectangle
//                        "x,y,w,h" in the viewport's logical pixels.
//   LUMORA_PROBE=catalogwrite a write to a catalog that is not open, made from a timer on the GUI
//                        thread as a command's would be ("write<TAB>1"); the box that comes
//                        ("box<TAB>title<TAB>text"), a second such write from a timer while it is open
//                        ("write<TAB>2"), then the box answered OK, which ends the program.
// LUMORA_PROBE_ONLY, a regular expression, limits the walk to the entries whose path it matches.
// LUMORA_PROBE_BEFORE, lines "path<TAB>first<TAB>...": entries chosen before the entry, so that
// it finds what it acts on.
// LUMORA_PROBE_NOOP names an entry whose slots are cut off before the walk ("noop<TAB>path").
// LUMORA_PROBE_FOLDER names the folder to show (it holds at least three pictures), whose files
// count as effects when they change.
#include "ProcessStatus.h"
#include "ProgramSeams.h"
#include "TextContrast.h"

#include "BatchQueueDialog.h"
#include "CPresetsWidget.h"
#include "CheckForUpdate.h"
#include "DefaultSettingsPreferencesWidget.h"
#include "ElidingLabel.h"
#include "CommandAvailability.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "Commander.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "MarletMainWindow.h"
#include "MarletMenuBar.h"
#include "MarletToolBar.h"
#include "MToolBox.h"
#include "MToolBoxTabBar.h"
#include "MUndoAction.h"
#include "PreferencesDialog.h"
#include "Prompter.h"
#include "ShortcutSettingsModel.h"
#include "ShortcutWidget.h"
#include "SelectionList.h"
#include "CSlideshowController.h"
#include "CBasicImageView.h"
#include "SlideshowWindow.h"
#include "Startup.h"
#include "ThumbView.h"
#include "ThumbItem.h"
#include "ThumbZoomBar.h"
#include "TopToolBar.h"
#include "DBView.h"
#include "DirectoryView.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "ListWriteBacklog.h"
#include "MUuid.h"
#include "QueueToolBox.h"
#include "CAntKillerView.h"
#include "ImageViewportItem.h"
#include "MultiImageView.h"
#include "UberWindow.h"
#include "XmpExportTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QProgressDialog>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTextStream>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

QFile *report()
{
    static QFile file(qEnvironmentVariable("LUMORA_PROBE_REPORT"));
    if (!file.isOpen())
        file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    return &file;
}

void write(const QStringList &fields)
{
    QFile *file = report();
    file->write(fields.join(u'\t').toUtf8() + '\n');
    file->flush();
}

MarletMainWindow *mainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

UberWindow *browser()
{
    return dynamic_cast<UberWindow *>(globals ? globals->getTopWindow() : nullptr);
}

// Runs the event loop for the time, as a user who waits would.
void pause(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        pause(50);
    }
    return true;
}

// --- seams ---------------------------------------------------------------------------------

void reportSeams()
{
    if (UberWindow *top = browser())
        write({QStringLiteral("shown"), top->lastDir()});
    for (const programseams::Seam &seam : programseams::seams())
        write({QStringLiteral("seam"), QString::fromLatin1(seam.name),
               seam.filled() ? QStringLiteral("filled") : QStringLiteral("empty")});
}

// --- the menu walk -------------------------------------------------------------------------

// What a user can see or find changed after a command, apart from the log.
struct Snapshot
{
    QImage picture;
    QSet<QWidget *> windows;
    int undoCount = 0;
    int undoIndex = 0;
    QString undoText;
    QString clipboard;
    QString status;
    QMap<QString, QString> files;
    QList<QPair<QString, bool>> checks;
    // The window's named state a command may change: its view, tool, zoom, panels, selection.
    QMap<QString, QString> state;
    // The thumbnail items shown: a folder read again makes new ones.
    QSet<const void *> thumbItems;
};

QStringList s_urls;
QStringList s_dialogs;

// Opened addresses are recorded instead of starting a browser or file manager.
class UrlRecorder : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl &url) { s_urls << url.toString(); }
};

QSet<QWidget *> visibleWindows()
{
    QSet<QWidget *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && !qobject_cast<QMenu *>(widget))
            shown << widget;
    return shown;
}

QMap<QString, QString> filesOf(const QString &folder)
{
    QMap<QString, QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        files.insert(file.filePath(), QString::number(file.size()) + u'@' + file.lastModified().toString(Qt::ISODateWithMs));
    }
    return files;
}

QList<QAction *> allActions(QMenu *menu)
{
    QList<QAction *> found;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        found << action;
        if (action->menu())
            found << allActions(action->menu());
    }
    return found;
}

QImage picture()
{
    QImage all;
    if (MarletMainWindow *window = mainWindow())
        all = window->grab().toImage();
    return all;
}

// A side tool box as it stands: open, folded by the user, or given way to the pictures.
QString boxState(const MToolBox *box)
{
    return box->hasGivenWay() ? QStringLiteral("gave way") : box->isDisclosed() ? QStringLiteral("open") : QStringLiteral("folded");
}

QMap<QString, QString> namedState()
{
    QMap<QString, QString> state;
    MarletMainWindow *window = mainWindow();
    UberWindow *top = browser();
    if (!window || !top)
        return state;
    state.insert(QStringLiteral("full screen"), window->isFullScreen() ? QStringLiteral("on") : QStringLiteral("off"));
    state.insert(QStringLiteral("view"), QStringLiteral("%1/%2").arg(int(window->viewMode())).arg(top->viewMode()));
    if (MarletToolBar *bar = window->cursorToolBar())
        state.insert(QStringLiteral("tool"), QString::number(bar->cursorMode()));
    QStringList panels;
    for (int panel : {0, 1, 2})
        if (QWidget *shown = top->getPanel(panel))
            panels << (shown->isHidden() ? QStringLiteral("-") : QString::number(panel));
    state.insert(QStringLiteral("panels"), panels.join(u' '));
    QStringList docks;
    for (QDockWidget *dock : window->theWindow()->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
        docks << dock->objectName() + (dock->isHidden() ? QStringLiteral(" hidden") : dock->isFloating() ? QStringLiteral(" floating") : QString());
    docks.sort();
    state.insert(QStringLiteral("docks"), docks.join(QStringLiteral(", ")));
    // --- the side tool boxes: open, folded by the user, or given way to the pictures ---
    QStringList boxes;
    for (bool left : {true, false})
        if (MToolBox *box = window->sideBox(left))
            boxes << box->objectName() + u' ' + boxState(box);
    state.insert(QStringLiteral("boxes"), boxes.join(QStringLiteral("; ")));
    // --- end of the side tool boxes ---
    QStringList bars;
    for (QToolBar *bar : window->theWindow()->findChildren<QToolBar *>())
        if (!bar->isHidden())
            bars << bar->objectName();
    bars.sort();
    state.insert(QStringLiteral("toolbars"), bars.join(QStringLiteral(", ")));
    if (ThumbView *view = top->thumbView()) {
        state.insert(QStringLiteral("thumbnails"), QString::number(view->mode()));
        state.insert(QStringLiteral("selected"), QString::number(view->selected()->selected().size()));
    }
    if (MultiImageView *image = top->zoom(); image && image->zoomViewport())
        state.insert(QStringLiteral("zoom"), QString::number(image->zoomViewport()->zoomF(), 'g', 4)
                                                     + (image->zoomViewport()->fitToScreen() ? QStringLiteral(" fit") : QString()));
    if (QWidget *hud = window->magnifierHud())
        if (auto *magnifier = hud->findChild<CAntKillerView *>())
            state.insert(QStringLiteral("magnifier"),
                         QStringLiteral("%1 zoom %2").arg(hud->width()).arg(magnifier->zoomIndex()));
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    state.insert(QStringLiteral("hot"), hot.isNull() ? QStringLiteral("none") : QString::number(hot->getID().id()));
    state.insert(QStringLiteral("folder"), QDir::cleanPath(top->lastDir()));
    if (DirectoryView *folders = top->toolBox() ? top->toolBox()->dirView() : nullptr; folders && folders->currentItem()) {
        QStringList below;
        for (int i = 0; i < folders->currentItem()->childCount(); ++i)
            below << folders->currentItem()->child(i)->text(0);
        state.insert(QStringLiteral("subfolders"), below.join(QStringLiteral(", ")));
    }
    if (DBView *tree = top->toolBox() ? top->toolBox()->dbView() : nullptr; tree && tree->model()) {
        QStringList catalogues;
        for (int row = 0; row < tree->model()->rowCount(); ++row)
            catalogues << tree->model()->index(row, 0).data().toString();
        state.insert(QStringLiteral("catalogues"), catalogues.join(QStringLiteral(", ")));
    }
    return state;
}

Snapshot snapshot(const QString &folder)
{
    Snapshot taken;
    taken.picture = picture();
    taken.windows = visibleWindows();
    taken.undoCount = Commander::the()->count();
    taken.undoIndex = Commander::the()->index();
    taken.undoText = Commander::the()->undoText();
    taken.state = namedState();
    if (UberWindow *top = browser(); top && top->thumbView())
        for (ThumbItem *item : top->thumbView()->items())
            taken.thumbItems << item;
    taken.clipboard = QApplication::clipboard()->text();
    if (MarletMainWindow *window = mainWindow())
        taken.status = window->statusBar()->currentMessage();
    taken.files = filesOf(folder);
    if (MarletMainWindow *window = mainWindow())
        for (QAction *top : window->getMenuBar()->actions())
            if (top->menu())
                for (QAction *action : allActions(top->menu()))
                    if (action->isCheckable())
                        taken.checks << qMakePair(action->text().remove(u'&'), action->isChecked());
    return taken;
}

// Waits until the window's picture stays the same for a while (the thumbnails and the image
// have come); at most the time given. The limits are generous: a settled window ends the wait at
// once, and a loaded machine may take long to show what a command did.
constexpr int kSettleMs = 15000;

void settle(int milliseconds = kSettleMs)
{
    QElapsedTimer clock;
    clock.start();
    QImage last = picture();
    int same = 0;
    while (same < 3 && clock.elapsed() < milliseconds) {
        pause(150);
        const QImage now = picture();
        same = now == last ? same + 1 : 0;
        last = now;
    }
}

// What a command did, each effect named with what it concerns: "dialog "title"", "window
// "title"", "a window closed", "opened address", "undo "text"" (a step added), "undone "text"",
// "clipboard", "status "text"", "file name" (each file of the folder added, changed or removed),
// "check "entry" on|off", "<state> before -> after" for the named state, and "window changed"
// when nothing else but the window's picture changed.
QString effectBetween(const Snapshot &before, const Snapshot &after, int urlsBefore, int dialogsBefore, const QString &folder)
{
    QStringList effects;
    for (int i = dialogsBefore; i < s_dialogs.size(); ++i)
        effects << QStringLiteral("dialog \"%1\"").arg(s_dialogs[i]);
    for (int i = urlsBefore; i < s_urls.size(); ++i)
        effects << QStringLiteral("opened %1").arg(s_urls[i]);
    for (QWidget *window : after.windows - before.windows)
        effects << QStringLiteral("window \"%1\"").arg(window->windowTitle().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                                                       : window->windowTitle());
    if (!(before.windows - after.windows).isEmpty())
        effects << QStringLiteral("a window closed");
    // A step folded into the one before keeps the index and renames the step.
    if (after.undoIndex > before.undoIndex || (after.undoCount != before.undoCount && after.undoIndex >= before.undoIndex)
        || (after.undoIndex == before.undoIndex && after.undoText != before.undoText))
        effects << QStringLiteral("undo \"%1\"").arg(after.undoText);
    else if (after.undoIndex < before.undoIndex)
        effects << QStringLiteral("undone \"%1\"").arg(before.undoText);
    if (after.clipboard != before.clipboard)
        effects << QStringLiteral("clipboard");
    if (after.status != before.status && !after.status.isEmpty())
        effects << QStringLiteral("status \"%1\"").arg(after.status);
    QSet<QString> files;
    for (auto it = after.files.cbegin(); it != after.files.cend(); ++it)
        if (before.files.value(it.key()) != it.value())
            files << it.key();
    for (auto it = before.files.cbegin(); it != before.files.cend(); ++it)
        if (!after.files.contains(it.key()))
            files << it.key();
    QStringList named;
    for (const QString &file : files)
        named << QStringLiteral("file %1").arg(QDir(folder).relativeFilePath(file));
    named.sort();
    effects << named;
    for (const auto &[text, checked] : after.checks)
        if (!before.checks.contains(qMakePair(text, checked)))
            effects << QStringLiteral("check \"%1\" %2").arg(text, checked ? QStringLiteral("on") : QStringLiteral("off"));
    for (auto it = after.state.cbegin(); it != after.state.cend(); ++it)
        if (before.state.value(it.key()) != it.value())
            effects << QStringLiteral("%1 %2 -> %3").arg(it.key(), before.state.value(it.key()), it.value());
    if (!before.thumbItems.isEmpty() && !after.thumbItems.isEmpty() && !before.thumbItems.intersects(after.thumbItems))
        effects << QStringLiteral("thumbnail items made again");
    if (effects.isEmpty() && after.picture != before.picture)
        effects << QStringLiteral("window changed");
    return effects.isEmpty() ? QStringLiteral("none") : effects.join(QStringLiteral(", "));
}

// Closes the dialogs a command opens, as a user who looks and cancels would.
void closeDialogs()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    s_dialogs << (modal->windowTitle().isEmpty() ? QString::fromLatin1(modal->metaObject()->className()) : modal->windowTitle());
    if (auto *progress = qobject_cast<QProgressDialog *>(modal))
        progress->cancel();
    else if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

// Opens the menus from the top one down to the entry's, as a user's pointer does: each menu's
// aboutToShow brings what it holds up to date before the entry is read or chosen.
void openMenus(const QList<QMenu *> &chain)
{
    QPoint at = mainWindow()->mapToGlobal(QPoint(10, 10));
    for (QMenu *menu : chain) {
        menu->popup(at);
        at += QPoint(160, 10);
    }
    QApplication::processEvents();
}

void closeMenus(const QList<QMenu *> &chain)
{
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        (*it)->hide();
    QApplication::processEvents();
}

// Chooses the entry in its open menu with the keyboard (Return on the active entry), which does
// nothing for an entry the menu holds disabled.
void chooseInMenu(QMenu *menu, QAction *action)
{
    menu->setActiveAction(action);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &release);
}

// --- context menus ---

// The pop-up menus of the browser's views, each opened as a user's right click opens it: a
// context menu event at the item, delivered to the view's viewport. open returns false when
// the view or its item is not there.
struct ContextMenu
{
    QString name;
    // reading: the menu is opened only to list its entries.
    std::function<bool(bool reading)> open;
};

bool contextClick(QWidget *viewport, const QPoint &at)
{
    if (!viewport)
        return false;
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return true;
}

QList<ContextMenu> contextMenus()
{
    return {
            // On the selected (middle) thumbnail.
            {QStringLiteral("Thumbnail menu"),
             [](bool) {
                 UberWindow *top = browser();
                 ThumbView *view = top ? top->thumbView() : nullptr;
                 if (!view || view->items().size() < 3)
                     return false;
                 ThumbItem *item = view->items().value(view->items().keys().at(1));
                 return item && contextClick(view->viewport(), view->mapFromScene(item->sceneBoundingRect().center()));
             }},
            // On the first catalogue's row, made the current one as a click makes it.
            {QStringLiteral("Catalog tree menu"),
             [](bool reading) {
                 UberWindow *top = browser();
                 DBView *tree = top && top->toolBox() ? top->toolBox()->dbView() : nullptr;
                 if (!tree || !tree->model() || tree->model()->rowCount() == 0)
                     return false;
                 // Selected as a right click selects it; while the menus are only read, current
                 // without being selected, which would show the catalogue instead of the folder
                 // the other entries are walked on.
                 const QModelIndex first = tree->model()->index(0, 0);
                 tree->selectionModel()->setCurrentIndex(first, reading ? QItemSelectionModel::NoUpdate
                                                                        : QItemSelectionModel::ClearAndSelect);
                 return contextClick(tree->viewport(), tree->visualRect(first).center());
             }},
            // On the folder shown, the folder tree's current row.
            {QStringLiteral("Folder tree menu"),
             [](bool) {
                 UberWindow *top = browser();
                 DirectoryView *tree = top && top->toolBox() ? top->toolBox()->dirView() : nullptr;
                 if (!tree || !tree->currentItem())
                     return false;
                 tree->scrollToItem(tree->currentItem());
                 return contextClick(tree->viewport(), tree->visualItemRect(tree->currentItem()).center());
             }},
    };
}

// The entries of an open pop-up menu by path below its name, with the menus that lead to them.
void indexPopup(QMenu *menu, const QString &path, const QList<QMenu *> &chain, QMap<QString, QPair<QAction *, QList<QMenu *>>> &found,
                QStringList *order)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString here = path + QStringLiteral(" > ") + action->text().remove(u'&');
        if (action->menu()) {
            // A submenu fills itself as it shows.
            action->menu()->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
            QApplication::processEvents();
            indexPopup(action->menu(), here, chain + QList<QMenu *>{action->menu()}, found, order);
            continue;
        }
        if (order && !found.contains(here))
            *order << here;
        found.insert(here, {action, chain});
    }
}

// Opens the context menu and runs work on it while it is up (its own event loop may hold the
// click), then closes what is still open; false when the menu did not come.
bool onContextMenu(const ContextMenu &context, bool reading, const std::function<void(QMenu *)> &work)
{
    bool done = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || done)
            return;
        poll.stop();
        done = true;
        work(menu);
        while (QWidget *left = QApplication::activePopupWidget())
            left->close();
    });
    poll.start();
    if (!context.open(reading))
        return false;
    waitUntil([&] { return done; }, 10000);
    return done;
}

class Walk
{
public:
    explicit Walk(QString folder)
        : m_folder(std::move(folder)), m_only(qEnvironmentVariable("LUMORA_PROBE_ONLY"))
    {
        // "entry<TAB>before<TAB>..." lines: entries chosen first, so that the entry finds what it
        // acts on (a second picture selected, the magnifier shown).
        for (const QString &line : qEnvironmentVariable("LUMORA_PROBE_BEFORE").split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            m_before.insert(fields.value(0), fields.mid(1));
        }
    }

    void run()
    {
        MarletMainWindow *window = mainWindow();
        m_windows = visibleWindows();
        m_geometry = window->geometry();
        if (UberWindow *top = browser(); top && top->thumbView())
            m_thumbMode = top->thumbView()->mode();
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &closeDialogs);
        closer.start(100);
        QAction *exit = window->getAction(MarletMainWindow::eExit);
        for (QAction *top : window->getMenuBar()->actions())
            if (top->menu()) {
                write({QStringLiteral("menu"), top->text().remove(u'&')});
                index(top->menu(), top->text().remove(u'&'), {top->menu()});
            }
        for (const ContextMenu &context : contextMenus()) {
            write({QStringLiteral("context"), context.name});
            baseline();
            QMap<QString, QPair<QAction *, QList<QMenu *>>> found;
            if (!onContextMenu(context, true, [&](QMenu *menu) { indexPopup(menu, context.name, {menu}, found, &m_order); }))
                write({QStringLiteral("error"), QStringLiteral("the %1 did not open").arg(context.name)});
            for (auto it = found.cbegin(); it != found.cend(); ++it)
                m_contextOf.insert(it.key(), context);
        }
        // A test's stand-in for a command that does nothing: the entry keeps its place and its
        // enabling, and its slots are cut off.
        const QString noop = qEnvironmentVariable("LUMORA_PROBE_NOOP");
        if (!noop.isEmpty() && m_entries.contains(noop)) {
            QAction *action = m_entries.value(noop).first;
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            QObject::disconnect(action, &QAction::toggled, nullptr, nullptr);
            write({QStringLiteral("noop"), noop});
        }
        for (const QString &here : std::as_const(m_order)) {
            write({QStringLiteral("seen"), here});
            if (!m_only.isEmpty() && !here.contains(QRegularExpression(m_only)))
                continue;
            if (m_contextOf.contains(here)) {
                m_current = here;
                baseline();
                walkContextEntry(m_contextOf.value(here), here);
                continue;
            }
            QAction *action = m_entries.value(here).first;
            if (action == exit)
                continue;
            m_current = here;
            baseline();
            QElapsedTimer clock;
            clock.start();
            const QList<QMenu *> chain = m_entries.value(here).second;
            // An entry that needs a state of its own is read first where the walk starts (a
            // command that cannot act there must be disabled), then after its preparation.
            if (m_before.contains(here)) {
                openMenus(chain);
                write({QStringLiteral("alone"), here, stateOf(action)});
                closeMenus(chain);
                prepare(here);
            }
            openMenus(chain);
            const QString state = stateOf(action);
            const QString shown = action->text().remove(u'&');
            QString effect = QStringLiteral("-");
            if (state == QLatin1String("enabled"))
                effect = trigger(chain, action);
            closeMenus(chain);
            write({QStringLiteral("timed"), here, QString::number(clock.elapsed())});
            write({QStringLiteral("entry"), here, state, effect, action->toolTip().simplified(), shown});
        }
        closer.stop();
        write({QStringLiteral("entry"), QStringLiteral("File > Exit"), QStringLiteral("enabled"), QStringLiteral("ends the program"),
               QString()});
        report()->close();
        // Questions at the end (work still running) are answered as a user who wants to quit.
        window->closeWithoutAsking();
    }

private:
    // A context menu's entry: the menu opened afresh (its entries are made as it opens), the
    // entry read there and chosen with the keyboard.
    void walkContextEntry(const ContextMenu &context, const QString &here)
    {
        prepare(here);
        QString state = QStringLiteral("missing");
        QString effect = QStringLiteral("-");
        QString tooltip;
        QString shown;
        Snapshot before;
        int urls = 0, dialogs = 0;
        QElapsedTimer clock;
        clock.start();
        onContextMenu(context, false, [&](QMenu *menu) {
            QMap<QString, QPair<QAction *, QList<QMenu *>>> found;
            indexPopup(menu, context.name, {menu}, found, nullptr);
            if (!found.contains(here))
                return;
            QAction *action = found.value(here).first;
            state = stateOf(action);
            tooltip = action->toolTip().simplified();
            shown = action->text().remove(u'&');
            if (state != QLatin1String("enabled"))
                return;
            before = snapshot(m_folder);
            urls = int(s_urls.size());
            dialogs = int(s_dialogs.size());
            chooseInMenu(found.value(here).second.last(), action);
            effect = QString();
        });
        if (effect.isNull())
            effect = effectSince(before, urls, dialogs);
        write({QStringLiteral("timed"), here, QString::number(clock.elapsed())});
        write({QStringLiteral("entry"), here, state, effect, tooltip, shown});
    }

    // Chooses the entries the entry's preparation names, each settled, before the entry is read.
    void prepare(const QString &here)
    {
        for (const QString &first : m_before.value(here)) {
            // "mkdir:name" makes a folder in the shown folder behind the program's back.
            if (first.startsWith(QLatin1String("mkdir:"))) {
                QDir(m_folder).mkpath(first.mid(6));
                continue;
            }
            if (!m_entries.contains(first)) {
                write({QStringLiteral("error"), QStringLiteral("no entry %1 to prepare %2").arg(first, here)});
                continue;
            }
            openMenus(m_entries.value(first).second);
            chooseInMenu(m_entries.value(first).second.last(), m_entries.value(first).first);
            closeMenus(m_entries.value(first).second);
            settle();
        }
    }

    // What a chosen entry did since the snapshot, once the window settled; waited for while
    // nothing is seen: sidecars and queued work are written a little later, the later the
    // busier the machine.
    QString effectSince(const Snapshot &before, int urls, int dialogs)
    {
        settle();
        QString effect = effectBetween(before, snapshot(m_folder), urls, dialogs, m_folder);
        QElapsedTimer clock;
        clock.start();
        while (effect == QLatin1String("none") && clock.elapsed() < 15000) {
            pause(200);
            effect = effectBetween(before, snapshot(m_folder), urls, dialogs, m_folder);
        }
        return effect;
    }

    static QString stateOf(QAction *action)
    {
        if (CommandAvailability::isGreyed(action))
            return QStringLiteral("greyed");
        return action->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
    }

    // Every entry's path, in menu order, with the menus that lead to it.
    void index(QMenu *menu, const QString &path, const QList<QMenu *> &chain)
    {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // Undo and Redo are named without the step they name, which changes as the walk goes.
            const auto *undo = qobject_cast<MUndoAction *>(action);
            const QString here = path + QStringLiteral(" > ") + (undo ? undo->prefix() : action->text()).remove(u'&');
            if (action->menu()) {
                index(action->menu(), here, chain + QList<QMenu *>{action->menu()});
                continue;
            }
            m_order << here;
            m_entries.insert(here, {action, chain});
        }
    }

    QString trigger(const QList<QMenu *> &chain, QAction *action)
    {
        // Taken with the menus open: what their aboutToShow set is the state the entry acts on.
        const Snapshot before = snapshot(m_folder);
        const int urls = int(s_urls.size());
        const int dialogs = int(s_dialogs.size());
        chooseInMenu(chain.last(), action);
        closeMenus(chain);
        return effectSince(before, urls, dialogs);
    }

    // What differs from the window as the last restore left it, empty when nothing does: only
    // then is restoring skipped, which most entries (greyed ones, dialogs cancelled, commands
    // with nothing to change) allow.
    QString awayFromBaseline()
    {
        MarletMainWindow *window = mainWindow();
        UberWindow *top = browser();
        if (m_reference.isNull() || !top)
            return QStringLiteral("first");
        if (window->isFullScreen() || window->geometry() != m_geometry)
            return QStringLiteral("geometry");
        if (visibleWindows() != m_restoredWindows)
            return QStringLiteral("windows");
        if (window->viewMode() != MarletMainWindow::eStandardView || top->viewMode() != 5)
            return QStringLiteral("view mode");
        if (QDir::cleanPath(top->lastDir()) != m_folder)
            return QStringLiteral("folder");
        if (MarletToolBar *bar = window->cursorToolBar(); bar && bar->cursorMode() != MarletToolBar::ePan)
            return QStringLiteral("tool");
        for (int panel : {0, 1, 2})
            if (QWidget *shown = top->getPanel(panel); shown && shown->isHidden())
                return QStringLiteral("panel");
        for (QDockWidget *dock : window->theWindow()->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
            if (dock->isHidden())
                return QStringLiteral("dock");
        if (DBView *tree = top->toolBox() ? top->toolBox()->dbView() : nullptr;
            tree && tree->selectionModel() && tree->selectionModel()->hasSelection())
            return QStringLiteral("catalogue selection");
        ThumbView *view = top->thumbView();
        if (!view || view->mode() != m_thumbMode || view->items().size() < 3)
            return QStringLiteral("thumbnails");
        if (view->selected()->selected().size() != 1 || !view->selected()->hidSelected(view->items().keys().at(1)))
            return QStringLiteral("selection");
        // The zoom, the picture shown and all else a user sees.
        if (picture() != m_reference)
            return QStringLiteral("picture");
        return QString();
    }

    // Before each entry: the standard view of the folder, its first picture selected, nothing
    // else open, so that each command finds what it acts on.
    void baseline()
    {
        const QString away = awayFromBaseline();
        if (away.isEmpty())
            return;
        QElapsedTimer clock;
        clock.start();
        restore();
        m_reference = picture();
        m_restoredWindows = visibleWindows();
        // The window as the restore left it: the docs and panels shown again may widen it past
        // the start's size, and a comparison with that size would restore before every entry.
        m_geometry = mainWindow()->geometry();
        write({QStringLiteral("restored"), m_current, away, QString::number(clock.elapsed())});
    }

    void restore()
    {
        MarletMainWindow *window = mainWindow();
        // Out of full screen through the window's own command, which puts its geometry back.
        if (window->isFullScreen())
            window->getAction(MarletMainWindow::eFullScreen)->trigger();
        if (window->geometry() != m_geometry)
            window->setGeometry(m_geometry);
        for (QWidget *shown : visibleWindows() - m_windows)
            shown->hide();
        if (window->viewMode() != MarletMainWindow::eStandardView)
            window->getAction(MarletMainWindow::eStandardViewMode)->trigger();
        UberWindow *top = browser();
        if (!top)
            return;
        // The program's own first layout: the picture under the thumbnails as the start showed
        // them (the thumbnails' mode decides the splitter's orientation), the pan tool.
        if (ThumbView *view = top->thumbView(); view && m_thumbMode >= 0 && view->mode() != m_thumbMode) {
            view->enableFreeResize();
            view->setMode(m_thumbMode);
            view->disableFreeResize();
        }
        if (top->viewMode() != 5)
            top->setView(5, false);
        if (MarletToolBar *bar = window->cursorToolBar())
            bar->setCursorMode(MarletToolBar::ePan);
        for (int panel : {0, 1, 2})
            if (QWidget *shown = top->getPanel(panel); shown && shown->isHidden())
                top->togglePanel(panel, true);
        for (QDockWidget *dock : window->theWindow()->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
            dock->show();
        // A side box a command opened on a small window gives way to the pictures again.
        window->giveThePicturesRoom(true);
        // Nothing chosen in the catalogue tree: its commands (Close Catalog) have no catalogue.
        bool catalogueShown = false;
        if (DBView *tree = top->toolBox() ? top->toolBox()->dbView() : nullptr;
            tree && tree->selectionModel() && tree->selectionModel()->hasSelection()) {
            tree->selectionModel()->clearSelection();
            catalogueShown = true;
        }
        if (catalogueShown || QDir::cleanPath(top->lastDir()) != m_folder)
            top->setBrowseDir(m_folder, true);
        // A folder shown again (a refresh) loads its thumbnails afresh: the selection is made on
        // the ones that stay.
        settle();
        waitUntil([&] { return top->thumbView() && top->thumbView()->items().size() >= 3; }, 60000);
        // The middle one, so that the next and the previous picture both exist: a click on it
        // (the pictures are named in the order of their rows).
        if (ThumbView *view = top->thumbView(); view && view->items().size() >= 3)
            view->activateThumb(view->items().keys().at(1), Qt::NoModifier);
        settle();
        // The picture fitted, whatever zoom the entry before left.
        window->getAction(MarletMainWindow::eZoomFit)->trigger();
        settle();
    }

    QString m_folder;
    // Only the entries whose path this expression matches are walked, when it is set.
    QString m_only;
    QMap<QString, QStringList> m_before;
    QStringList m_order;
    QMap<QString, QPair<QAction *, QList<QMenu *>>> m_entries;
    // The context menus' entries, by path: their actions live only while their menu is up.
    QMap<QString, ContextMenu> m_contextOf;
    QString m_current;
    // The window as the last restore left it (its geometry too).
    QImage m_reference;
    QSet<QWidget *> m_restoredWindows;
    QSet<QWidget *> m_windows;
    QRect m_geometry;
    int m_thumbMode = -1;
};

// --- hot keys ------------------------------------------------------------------------------

void reportHotkeys()
{
    MarletMainWindow *window = mainWindow();
    write({QStringLiteral("slideshow"),
           window->getAction(MarletMainWindow::eSlideshow)->shortcut().toString(QKeySequence::PortableText)});
    // The dialog runs modally: the change is made from inside its loop, once the dialog is up
    // there; a loop that turns before it (or a slow start under load) finds none yet.
    auto *poll = new QTimer(window);
    poll->setInterval(20);
    const QDeadlineTimer deadline(30000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline] {
        auto *dialog = qobject_cast<PreferencesDialog *>(QApplication::activeModalWidget());
        if ((!dialog || !dialog->isVisible()) && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        auto *page = dialog ? qobject_cast<ShortcutWidget *>(dialog->page(PreferencesDialog::eKeyboardPane)) : nullptr;
        if (!page) {
            write({QStringLiteral("error"), QStringLiteral("no Keyboard page")});
            if (dialog)
                dialog->reject();
            return;
        }
        ShortcutSettingsModel *model = page->model();
        const QModelIndex exit = model->index(int(model->names().indexOf(QStringLiteral("Exit"))), 1);
        write({QStringLiteral("changed"), model->setData(exit, QStringLiteral("Ctrl+Alt+X")) ? QStringLiteral("yes") : QStringLiteral("no")});
        dialog->accept();
    });
    poll->start();
    window->getAction(MarletMainWindow::ePreferences)->trigger();
    QFile::remove(ShortcutSettingsModel::hotkeyFile());
    write({QStringLiteral("removed"), QStringLiteral("hotkeys.xml")});
    report()->close();
    window->closeWithoutAsking();
}

// --- the slideshow ----------------------------------------------------------------------------

// The slideshow's window once its command, chosen when the shown folder's thumbnails are up,
// showed it; null when it did not come. clock, when given, starts as the command is chosen.
SlideshowWindow *openSlideshow(QElapsedTimer *clock = nullptr)
{
    UberWindow *top = browser();
    waitUntil([&] { return top->thumbView() && top->thumbView()->items().size() >= 3; }, 60000);
    if (clock)
        clock->start();
    mainWindow()->getAction(MarletMainWindow::eSlideshow)->trigger();
    SlideshowWindow *show = nullptr;
    waitUntil(
            [&] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *found = qobject_cast<SlideshowWindow *>(widget); found && found->isVisible())
                        show = found;
                return show != nullptr;
            },
            30000);
    return show;
}

void showSlideshowFullScreen()
{
    SlideshowWindow *show = openSlideshow();
    if (!show) {
        write({QStringLiteral("error"), QStringLiteral("no slideshow window")});
        return;
    }
    show->controller()->setFullScreen(true);
    show->controller()->startShow();
    CBasicImageView *full = show->controller()->fullScreenView();
    waitUntil([full] { return full->isVisible(); }, 10000);
    write({QStringLiteral("fullscreen"), full->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")});
}

// --- the slideshow's pace -------------------------------------------------------------------

// LUMORA_PROBE=slideshowpace: the slideshow of the shown folder, through its command, full screen
// and playing, over whatever "slideshow.xmp" the user home holds: the time from the command to
// the full-screen view shown ("opened<TAB>ms"), the settings the show runs with
// ("settings<TAB>slide time<TAB>transition time<TAB>top, bottom, left, right pad"), each slide
// it advances to while LUMORA_PROBE_WATCH_MS pass from the show's start ("slide<TAB>index<TAB>ms
// since the start"), and
// the process's peak memory ("peak<TAB>KiB"); then the program ends.
void reportSlideshowPace()
{
    QElapsedTimer clock;
    SlideshowWindow *show = openSlideshow(&clock);
    if (!show) {
        write({QStringLiteral("error"), QStringLiteral("no slideshow window")});
        report()->close();
        mainWindow()->closeWithoutAsking();
        return;
    }
    CSlideshowController *controller = show->controller();
    controller->setFullScreen(true);
    // The slide timer starts with the show.
    QElapsedTimer shown;
    shown.start();
    controller->startShow();
    CBasicImageView *full = controller->fullScreenView();
    waitUntil([full] { return full->isVisible(); }, 30000);
    write({QStringLiteral("opened"), QString::number(clock.elapsed())});
    const CSlideshowSettings *settings = controller->settings();
    write({QStringLiteral("settings"), QString::number(settings->slideTime()), QString::number(settings->transitionTime()),
           QStringLiteral("%1 %2 %3 %4").arg(settings->topPad()).arg(settings->bottomPad()).arg(settings->leftPad()).arg(settings->rightPad())});
    int index = controller->currentIndex();
    const int watch = qEnvironmentVariableIntValue("LUMORA_PROBE_WATCH_MS");
    while (shown.elapsed() < watch) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (controller->currentIndex() != index) {
            index = controller->currentIndex();
            write({QStringLiteral("slide"), QString::number(index), QString::number(shown.elapsed())});
        }
    }
    write({QStringLiteral("peak"), QString::number(lumoratest::statusKilobytes("VmHWM"))});
    report()->close();
    controller->stopShow();
    mainWindow()->closeWithoutAsking();
}

// --- the presets panel ---------------------------------------------------------------------

// The tools dock's presets panel and the names of its tree's rows, in order.
void reportPresets()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *panel = qobject_cast<CPresetsWidget *>(widget);
        if (!panel)
            continue;
        QStringList rows{QStringLiteral("presets")};
        QAbstractItemModel *model = panel->treeView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        write(rows);
    }
}

// --- default settings ------------------------------------------------------------------------

// Acts on the next modal dialog once it shows (or on none after 30 s): a modal command's trigger
// returns only when its dialog has ended.
void onNextModalDialog(QObject *owner, const std::function<void(QDialog *)> &act)
{
    auto *poll = new QTimer(owner);
    poll->setInterval(20);
    const QDeadlineTimer deadline(30000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if ((!dialog || !dialog->isVisible()) && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start();
}

void reportDefaults()
{
    MarletMainWindow *window = mainWindow();
    UberWindow *top = browser();
    waitUntil([&] { return top->thumbView() && top->thumbView()->items().size() >= 3; }, 60000);
    if (ThumbView *view = top->thumbView(); view && view->items().size() >= 3)
        view->activateThumb(view->items().keys().at(1), Qt::NoModifier);
    waitUntil([] { return !Commander::the()->hotness().isNull(); }, 30000);
    const QString folder = globals->getDefaultsPath().qstring();
    QDir(folder).removeRecursively();
    onNextModalDialog(window, [](QDialog *dialog) {
        if (dialog)
            dialog->accept();
    });
    window->getAction(MarletMainWindow::eSaveRenderedDefault)->trigger();
    write({QStringLiteral("saved"),
           QFileInfo::exists(folder + QStringLiteral("DefaultRendered.xmp")) ? QStringLiteral("yes") : QStringLiteral("no")});
    onNextModalDialog(window, [](QDialog *shown) {
        auto *dialog = qobject_cast<PreferencesDialog *>(shown);
        if (!dialog) {
            write({QStringLiteral("error"), QStringLiteral("no Preferences dialog")});
            if (shown)
                shown->reject();
            return;
        }
        dialog->setCurrentPane(PreferencesDialog::eDefaultSettingsPane);
        auto *page = qobject_cast<DefaultSettingsPreferencesWidget *>(dialog->page(PreferencesDialog::eDefaultSettingsPane));
        QTreeWidgetItem *rendered = nullptr;
        for (int row = 0; page && row < page->m_formatList->topLevelItemCount(); ++row)
            if (page->m_formatList->topLevelItem(row)->text(0) == QLatin1String("DefaultRendered.xmp"))
                rendered = page->m_formatList->topLevelItem(row);
        if (!rendered) {
            write({QStringLiteral("error"), QStringLiteral("DefaultRendered.xmp is not listed")});
            dialog->reject();
            return;
        }
        page->m_formatList->setCurrentItem(rendered);
        write({QStringLiteral("button"), page->m_removeButton->text()});
        page->m_removeButton->click();
        dialog->accept();
    });
    window->getAction(MarletMainWindow::ePreferences)->trigger();
    write({QStringLiteral("reset"), QStringLiteral("done")});
    report()->close();
    window->closeWithoutAsking();
}

void reportKeyDefaults()
{
    MarletMainWindow *window = mainWindow();
    onNextModalDialog(window, [](QDialog *shown) {
        auto *dialog = qobject_cast<PreferencesDialog *>(shown);
        auto *page = dialog ? qobject_cast<ShortcutWidget *>(dialog->page(PreferencesDialog::eKeyboardPane)) : nullptr;
        if (!page) {
            write({QStringLiteral("error"), QStringLiteral("no Keyboard page")});
            if (shown)
                shown->reject();
            return;
        }
        dialog->setCurrentPane(PreferencesDialog::eKeyboardPane);
        page->defaultButton->click();
        dialog->accept();
    });
    window->getAction(MarletMainWindow::ePreferences)->trigger();
    const auto &live = ShortcutModelNeighbours::installed().liveShortcuts;
    const ShortcutSettingsModel *table = live ? live() : nullptr;
    int rows = 0;
    for (int row = 0; table && row < table->rowCount(); ++row, ++rows) {
        const QString name = table->data(table->index(row, 0), Qt::UserRole).toString();
        const QKeySequence key = table->data(table->index(row, 1), Qt::UserRole).value<QKeySequence>();
        const QAction *action = table->getAction(name);
        if (action && action->shortcut() != key)
            write({QStringLiteral("differs"), name, key.toString(QKeySequence::PortableText),
                   action->shortcut().toString(QKeySequence::PortableText)});
    }
    write({QStringLiteral("rows"), QString::number(rows)});
    write({QStringLiteral("exit"),
           window->getAction(MarletMainWindow::eExit)->shortcut().toString(QKeySequence::PortableText)});
    report()->close();
    window->closeWithoutAsking();
}

// --- the external editor's key -------------------------------------------------------------

void reportEditKey()
{
    MarletMainWindow *window = mainWindow();
    UberWindow *top = browser();
    waitUntil([&] { return top->thumbView() && top->thumbView()->items().size() >= 3; }, 60000);
    if (ThumbView *view = top->thumbView(); view && view->items().size() >= 3)
        view->activateThumb(view->items().keys().at(1), Qt::NoModifier);
    waitUntil([] { return !Commander::the()->hotness().isNull(); }, 30000);
    window->activateWindow();
    waitUntil([window] { return QApplication::activeWindow() == window; }, 10000);
    settle();
    bool asked = false;
    onNextModalDialog(window, [&asked](QDialog *dialog) {
        if (!dialog)
            return;
        asked = true;
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        write({QStringLiteral("asked"), dialog->windowTitle(), texts.join(u' ')});
        dialog->reject();
    });
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, Qt::Key_E, Qt::ControlModifier);
    // The question comes from inside the key's handling; a key that did nothing leaves none.
    if (!waitUntil([&asked] { return asked; }, 5000))
        write({QStringLiteral("asked"), QStringLiteral("none")});
    report()->close();
    window->closeWithoutAsking();
}

// --- a rating given just before the end ------------------------------------------------------

// The folder imported into the first catalog open beside the temporary one, its files referenced
// where they are, as File > Import Photos does it into the catalog's top folder; the report at its
// end answered OK as a user answers it. False (reported) when the import could not be started or
// no report came.
bool importIntoCatalog(const QString &folder)
{
    DbIndex catalog = 0;
    for (DbIndex index : DbManager::instance()->mountedDbs()) {
        if (index != DbManager::tmpDb()) {
            catalog = index;
            break;
        }
    }
    if (catalog == 0) {
        write({QStringLiteral("rated"), QStringLiteral("no catalog")});
        return false;
    }
    const QUuid uuid = DbManager::guidOf(catalog);
    ImportSettings settings = ImportSettings::inPlace(QDir(folder).absolutePath(), uuid.toString());
    settings.LibraryID = 1;
    const ImportJobTable::ImportJob record(uuid, false, MString(settings.toString()));
    if (CatalogTables::instance().importJobTable()->createJob(record, MUuid::createUuid()).uid().isNull()) {
        write({QStringLiteral("rated"), QStringLiteral("no import")});
        return false;
    }
    QString reported;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&reported] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !reported.isEmpty())
            return;
        reported = box->text().replace(u'\n', u' ');
        box->accept();
    });
    answer.start(100);
    if (!waitUntil([&reported] { return !reported.isEmpty(); }, 120000)) {
        write({QStringLiteral("rated"), QStringLiteral("no import report")});
        return false;
    }
    write({QStringLiteral("imported"), reported});
    return true;
}

// Where a version's own sidecar write stands: the version's rating and its master's mark in the
// catalog, and whether the sidecars' queue holds the master's row, waiting or in flight.
struct SidecarState {
    bool known = false;
    int rating = -1;
    bool dirty = false;
    bool queued = false;
};

SidecarState sidecarStateOf(const DbID &version)
{
    SidecarState state;
    if (!version.isValid())
        return state;
    qint64 master = -1;
    {
        MSqlQuery query(version.database(), false);
        if (!query.run(QStringLiteral("SELECT Version.rating, Master.dirty, Master.id FROM Version JOIN Master ON "
                                      "Master.id = Version.masterID WHERE Version.id = ?"),
                       {qint64(version.id())})
            || !query.next())
            return state;
        state.rating = query.value(0).isNull() ? 0 : query.value(0).toInt();
        state.dirty = query.value(1).toInt() != 0;
        master = query.value(2).toLongLong();
    }
    MSqlQuery query(DbManager::rootDb(), false);
    if (!query.run(QStringLiteral("SELECT 1 FROM %1 WHERE db = ? AND id = ?")
                           .arg(CatalogTables::instance().mxmpExportTable()->tableName().qstring()),
                   {DbManager::guidOf(version.database()).toString(QUuid::WithBraces), master}))
        return state;
    state.queued = query.next();
    state.known = true;
    return state;
}

void reportRating()
{
    MarletMainWindow *window = mainWindow();
    UberWindow *top = browser();
    const QString pick = qEnvironmentVariable("LUMORA_PROBE_PICK");
    const QString catalogFolder = qEnvironmentVariable("LUMORA_PROBE_CATALOG_FOLDER");
    if (!catalogFolder.isEmpty() && !importIntoCatalog(catalogFolder))
        return;
    // The items are there before their names; the catalog folder's come once the browser shows it.
    const auto named = [top, &pick, &catalogFolder] {
        if (!top->thumbView() || top->thumbView()->items().isEmpty())
            return false;
        bool picked = catalogFolder.isEmpty();
        for (const ThumbItem *item : top->thumbView()->items()) {
            if (item->filename().isEmpty())
                return false;
            picked = picked || item->filename().contains(pick);
        }
        return picked;
    };
    waitUntil(named, 60000);
    ThumbView *view = top->thumbView();
    if (!named()) {
        write({QStringLiteral("rated"), QStringLiteral("none")});
        return;
    }
    HID chosen = view->items().keys().value(view->items().size() / 2);
    QString file = view->items().value(chosen)->filename();
    for (auto it = view->items().cbegin(); it != view->items().cend(); ++it)
        if (!pick.isEmpty() && it.value()->filename().contains(pick)) {
            chosen = it.key();
            file = it.value()->filename();
        }
    QAction *stars = nullptr;
    for (QAction *action : window->findChildren<QAction *>())
        if (action->text() == QLatin1String("3 Stars"))
            stars = action;
    if (!stars) {
        write({QStringLiteral("rated"), QStringLiteral("no action")});
        return;
    }
    ContainerChildItem item;
    item.setHid(chosen);
    const DbID version = CatalogTables::instance().containerTable()->getItemByHid(item) ? item.id() : DbID();
    // The rating goes to what the selection holds as the action comes, which must be the chosen
    // picture alone; a start-up that gets on late may still move the selection after the click,
    // so the click is given again until it holds. And the action is greyed until the window has
    // looked at the hot version's master (a greyed one does nothing when triggered): a user waits
    // for it as well.
    const auto selectChosen = [&] {
        QElapsedTimer clicked;
        clicked.start();
        view->activateThumb(chosen, Qt::NoModifier);
        return waitUntil([&] {
            const bool selected = TopToolBar::commandTargetVersions() == QList<DbID>{version};
            if (selected && stars->isEnabled())
                return true;
            if (!selected && clicked.elapsed() > 2000 && top->thumbView() && top->thumbView()->items().contains(chosen)) {
                view = top->thumbView();
                view->activateThumb(chosen, Qt::NoModifier);
                clicked.restart();
            }
            return false;
        }, 120000);
    };
    if (!version.isValid() || !selectChosen()) {
        write({QStringLiteral("rated"), QStringLiteral("not selected, or the action greyed")});
        return;
    }
    waitUntil([] { return !Commander::the()->hotness().isNull(); }, 30000);
    // The folder's previews are made first: a run killed with import work queued is asked about
    // at the next start, which would hold that start before its sidecar writers.
    waitUntil([] {
        MSqlQuery query(DbManager::rootDb(), false);
        return query.run(QStringLiteral("SELECT (SELECT count(*) FROM ImportPreview) + (SELECT count(*) FROM ImportJob)"))
               && query.next() && query.value(0).toInt() == 0;
    }, 120000);
    if (!sidecarStateOf(version).known) {
        write({QStringLiteral("rated"), QStringLiteral("no master")});
        return;
    }
    // The previews' wait let the selection move: it is the chosen picture's again, and from here
    // to the rating no event runs.
    if (!selectChosen()) {
        write({QStringLiteral("rated"), QStringLiteral("not selected, or the action greyed")});
        return;
    }
    if (const QString go = qEnvironmentVariable("LUMORA_PROBE_GO"); !go.isEmpty()) {
        write({QStringLiteral("ready"), file});
        // Another program takes the catalog list's write lock now. The wait runs no event: one
        // that wrote the list (the preview queue looking for work) would hold this thread until
        // that program lets go, and the rating would come only after it.
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(go) && waited.elapsed() < 120000)
            QThread::msleep(5);
    }
    stars->trigger();
    // The rating's sidecar write is queued once the list holds its master's row. On a machine
    // that gets on, the writer may have written it already: the catalog then holds the rating, the
    // mark is off and the row gone. The bound only tells a rating that never got there: a write
    // the writer is given late takes as long as the loaded machine makes it.
    SidecarState now;
    const bool got = waitUntil([&] {
        now = sidecarStateOf(version);
        return now.queued || (now.rating == 3 && !now.dirty);
    }, 120000);
    if (!got) {
        write({QStringLiteral("rated"), QStringLiteral("not queued"), QString::number(now.rating), QString::number(now.dirty)});
        return;
    }
    write({QStringLiteral("rated"), file, now.queued ? QStringLiteral("queued") : QStringLiteral("written")});
}

// --- the update check and the help ----------------------------------------------------------

void reportNetwork()
{
    MarletMainWindow *window = mainWindow();
    static UrlRecorder recorder;
    for (const char *scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    QAction *check = window->getMenuBar() ? window->getMenuBar()->m_checkUpdatesA : nullptr;
    if (!check) {
        write({QStringLiteral("error"), QStringLiteral("no Check For Updates entry")});
    } else {
        QObject::connect(CheckForUpdate::instance(), &CheckForUpdate::checkEnded, window,
                         [](const QString &shown) { write({QStringLiteral("check"), shown}); });
        check->trigger();
    }
    window->getAction(MarletMainWindow::eHelp)->trigger();
    window->getAction(MarletMainWindow::eLearningCenter)->trigger();
    QTimer::singleShot(3000, window, [window] {
        for (const QString &url : std::as_const(s_urls))
            write({QStringLiteral("opened"), url});
        report()->close();
        window->closeWithoutAsking();
    });
}

// --- every dialog, measured ----------------------------------------------------------------

class DialogMeasure
{
public:
    explicit DialogMeasure(QString shots) : m_shots(std::move(shots))
    {
        QDir().mkpath(m_shots);
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    }

    // Triggers the entry (or runs the call) and measures every window it puts up.
    void run(const QString &what, const std::function<void()> &call)
    {
        m_what = what;
        m_before = visibleWindows();
        m_timer.start();
        call();
        // What the call left up, and boxes that follow it.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1500) {
            pause(100);
            for (QWidget *window : visibleWindows() - m_before)
                if (!QApplication::activeModalWidget())
                    measureAndClose(window);
        }
        m_timer.stop();
    }

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible())
            measureAndClose(modal);
    }

    void measureAndClose(QWidget *window)
    {
        // Once laid out and painted, as a user sees it.
        m_timer.stop();
        pause(300);
        if (!window->isVisible()) {
            m_timer.start();
            return;
        }
        const QList<lumoratest::TextReading> readings = lumoratest::readTexts(window);
        const lumoratest::TextReading worst = lumoratest::worstReading(readings);
        const QStringList off = lumoratest::buttonsOffScreen(window);
        QScreen *screen = window->screen();
        const bool fits = screen && screen->availableGeometry().contains(window->frameGeometry());
        const QString title = window->windowTitle().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                              : window->windowTitle();
        QString name = m_what;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        const QString shot = QStringLiteral("%1/Dialog-%2-%3%4.png")
                                     .arg(m_shots, name)
                                     .arg(++m_count)
                                     .arg(window->devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString());
        window->grab().save(shot, "PNG");
        write({QStringLiteral("dialog"), m_what, title, QString::fromLatin1(window->metaObject()->className()),
               QString::number(worst.contrast, 'f', 2), worst.widget + u' ' + worst.text.simplified(), off.join(u';'),
               fits ? QStringLiteral("fits") : QStringLiteral("too large"),
               QStringLiteral("%1x%2").arg(window->frameGeometry().width()).arg(window->frameGeometry().height()),
               QFileInfo(shot).fileName()});
        if (auto *progress = qobject_cast<QProgressDialog *>(window))
            progress->cancel();
        else if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
        if (window->isVisible())
            window->hide();
        m_timer.start();
    }

    QString m_shots;
    QString m_what;
    QSet<QWidget *> m_before;
    QTimer m_timer;
    int m_count = 0;
};

void reportDialogs()
{
    MarletMainWindow *window = mainWindow();
    QList<QAction *> entries;
    QStringList paths;
    std::function<void(QMenu *, const QString &)> collect = [&](QMenu *menu, const QString &path) {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QString here = path + QStringLiteral(" > ") + action->text().remove(u'&');
            if (action->menu()) {
                collect(action->menu(), here);
                continue;
            }
            if (CommandAvailability::isGreyed(action))
                write({QStringLiteral("greyed"), here, action->toolTip().simplified()});
            entries << action;
            paths << here;
        }
    };
    for (QAction *top : window->getMenuBar()->actions())
        if (top->menu())
            collect(top->menu(), top->text().remove(u'&'));
    DialogMeasure measure(qEnvironmentVariable("LUMORA_PROBE_SHOTS"));
    const QRegularExpression opensDialog(QStringLiteral("(\\.\\.\\.|\u2026)$|^Help > About"));
    for (int i = 0; i < entries.size(); ++i) {
        QAction *action = entries.at(i);
        if (!action->isEnabled() || !paths.at(i).contains(opensDialog))
            continue;
        measure.run(paths.at(i), [action] { action->trigger(); });
        settle(3000);
    }
    // A batch queue's settings, as the queue pane opens them.
    measure.run(QStringLiteral("Batch Output Settings"), [window] {
        if (std::unique_ptr<BatchSettingsDialog> dialog = BatchQueueDialog::makeDialog(window))
            dialog->exec();
    });
    // The prompter's boxes over the window, as the program's messages and questions come.
    Prompter *prompter = Prompter::current();
    const QString folder = qEnvironmentVariable("LUMORA_PROBE_FOLDER");
    QString filter;
    bool choice = false;
    const QList<QPair<QString, std::function<void()>>> boxes = {
            {QStringLiteral("prompter critical"), [&] { prompter->tellCritical(QStringLiteral("Unable to open"), QStringLiteral("The catalog could not be opened.")); }},
            {QStringLiteral("prompter warning"), [&] { prompter->tellWarning(QStringLiteral("Updated Catalog"), QStringLiteral("The catalog was last used by a newer version of Lumora.")); }},
            {QStringLiteral("prompter information"), [&] { prompter->tellInformation(QStringLiteral("Lumora Pro"), QStringLiteral("The batch could not be deleted because it contains items.")); }},
            {QStringLiteral("prompter yes no"), [&] { prompter->askYesNo(QStringLiteral("Replace"), QStringLiteral("Replace the preset?")); }},
            {QStringLiteral("prompter ok cancel"), [&] { prompter->askOkCancel(QStringLiteral("Disk Full"), QStringLiteral("The disk is full.")); }},
            {QStringLiteral("prompter destructive"), [&] { prompter->askDestructive(QStringLiteral("Delete"), QStringLiteral("Delete the files?"), QStringLiteral("This cannot be undone."), QStringLiteral("Delete")); }},
            {QStringLiteral("prompter question"), [&] { prompter->askQuestion(QStringLiteral("Confirm delete"), QStringLiteral("Are you sure you want to delete this batch?"), window); }},
            {QStringLiteral("prompter two buttons"), [&] { prompter->askTwoButtons(QStringLiteral("Crashed"), QStringLiteral("Start anyway?"), QStringLiteral("Start"), QStringLiteral("Quit")); }},
            {QStringLiteral("prompter abort retry ignore"), [&] { prompter->askAbortRetryIgnore(QStringLiteral("Write failed"), QStringLiteral("The file could not be written.")); }},
            {QStringLiteral("prompter text"), [&] { prompter->askText(QStringLiteral("Rename"), QStringLiteral("New name:"), QStringLiteral("IMG_0001"), window); }},
            {QStringLiteral("prompter report"), [&] { prompter->tellReport(QStringLiteral("Import"), QStringLiteral("3 files were left out."), QStringLiteral("a.jpg\nb.jpg"), true); }},
            {QStringLiteral("prompter information box"), [&] { prompter->tellInformationBox(QStringLiteral("Heading"), QStringLiteral("The message."), QString(), window); }},
            {QStringLiteral("prompter remembered warning"), [&] { prompter->askRememberedWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."), QString(), QStringLiteral("Delete"), window); }},
            {QStringLiteral("prompter dual warning"), [&] { prompter->askDualWarning(QStringLiteral("Confirm"), QStringLiteral("The files go."), QString(), QStringLiteral("Also the sidecars\nThey go too."), QStringLiteral("sidecars"), QStringLiteral("Delete"), choice, window); }},
            {QStringLiteral("prompter replace file"), [&] { prompter->askReplaceFile(QStringLiteral("IMG_0001.jpg"), window); }},
            {QStringLiteral("prompter folder chooser"), [&] { prompter->askExistingFolder(QStringLiteral("Choose a folder"), folder, window); }},
            {QStringLiteral("prompter file chooser"), [&] { prompter->askOpenFiles(QStringLiteral("Choose files"), folder, QStringLiteral("Images (*.jpg)"), filter, window); }},
            {QStringLiteral("prompter colour"), [&] { prompter->askColor(QColor(200, 40, 40), window); }},
            {QStringLiteral("prompter catalog folder"), [&] { prompter->askCatalogFolder(QStringLiteral("Choose a catalog folder"), DbID()); }},
            {QStringLiteral("prompter detailed warning"), [&] { prompter->showDetailedWarning(QStringLiteral("Batch Output"), QStringLiteral("2 of 5 outputs failed."), QStringLiteral("a.jpg\nb.jpg")); }},
            {QStringLiteral("prompter list not written"), [&] { prompter->showDetailedWarning(QStringLiteral("Catalog List Not Written"), QStringLiteral("The catalog list /home/photographer/.local/share/Lumora Pro/rootdb could not be written.\n\nThe catalog 'Weddings 2026' (/media/photographer/Archive/Weddings 2026) was not updated, and its files are as they were: it is not opened now."), QStringLiteral("database or disk is full")); }},
            {QStringLiteral("prompter list not written files renamed"), [&] { prompter->showDetailedWarning(QStringLiteral("Catalog List Not Written"), QStringLiteral("The catalog list /home/photographer/.local/share/Lumora Pro/rootdb could not be written.\n\nThe catalog 'Weddings 2026' was updated in the folder /media/photographer/Archive/Weddings 2026, but the list still names /media/photographer/Archive/Weddings 2026/Weddings 2026, and its files could not all be given back their old names; they keep their new names:\n/media/photographer/Archive/Weddings 2026/base (was /media/photographer/Archive/Weddings 2026/Weddings 2026)\n/media/photographer/Archive/Weddings 2026/meta (was /media/photographer/Archive/Weddings 2026/Weddings 2026_meta)\n\nThe catalog is not opened now; open the folder /media/photographer/Archive/Weddings 2026 with Open Catalog once the list can be written."), QStringLiteral("database or disk is full")); }},
            // A kept write the list refused once free, told as the backlog tells it: the program's
            // own catalog, marked unmounted.
            {QStringLiteral("prompter kept list write not written"), [&] {
                 const DbSpec shown = DbManager::instance()->spec(DbManager::instance()->mountedDbs().value(0));
                 const ListWrite unmount(ListWrite::Statement::MountCatalog, {{QStringLiteral("false"), shown.guid().toString(), qint64(shown.databaseId())}});
                 prompter->showDetailedWarning(QStringLiteral("Catalog List Not Written"), ListWriteBacklog::notWrittenText(DbManager::rootDb().path(), unmount),
                                               ListWriteBacklog::notWrittenDetails(unmount, QStringLiteral("database or disk is full")));
             }},
    };
    for (const auto &box : boxes)
        measure.run(box.first, box.second);
    // The main window itself at this screen size.
    const QList<lumoratest::TextReading> readings = lumoratest::readTexts(window);
    const lumoratest::TextReading worst = lumoratest::worstReading(readings);
    write({QStringLiteral("window"), QString::number(worst.contrast, 'f', 2), worst.widget + u' ' + worst.text.simplified()});
    // --- the pictures' share of the window ---
    // The image panel's width beside the window's, and each side box's state.
    if (UberWindow *top = browser(); top && top->getPanel(2)) {
        QStringList boxes;
        for (bool left : {true, false})
            if (MToolBox *box = window->sideBox(left))
                boxes << box->objectName() + u' ' + boxState(box);
        write({QStringLiteral("picture"), QString::number(top->getPanel(2)->width()), QString::number(window->width()), boxes.join(QStringLiteral("; "))});
    }
    // --- end of the pictures' share ---
    window->grab().save(qEnvironmentVariable("LUMORA_PROBE_SHOTS") + QStringLiteral("/Dialog-MainWindow") +
                                (window->devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString()) + QStringLiteral(".png"),
                        "PNG");
}

// --- the status bar on a small screen ---

QString rectText(const QRectF &rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The first thumbnail as the grid shows it before any click scrolls it into view.
void writeFirstThumbnail(ThumbView *view)
{
    const auto first = [view]() -> ThumbItem * {
        return view->positionCount() > 0 ? view->items().value(view->hidAt(0)) : nullptr;
    };
    waitUntil([&] { return first() && !first()->pictureRect().isEmpty(); }, 60000);
    settle(1000);
    ThumbItem *item = first();
    if (!item)
        return;
    QRectF seen(QPointF(0, 0), view->viewport()->size());
    if (const QWidget *bar = view->thumbZoomBar(); bar && bar->isVisible())
        seen.setBottom(std::min(seen.bottom(), qreal(bar->geometry().top())));
    const auto inView = [&](const QRectF &rect) { return view->viewportTransform().mapRect(item->mapToScene(rect).boundingRect()); };
    write({QStringLiteral("thumb"), rectText(inView(QRectF(item->pictureRect()))), rectText(inView(item->boundingRect())),
           rectText(seen), QString::number(view->height())});
}

void reportStatusBar()
{
    MarletMainWindow *window = mainWindow();
    UberWindow *top = browser();
    waitUntil([&] { return top->thumbView() && !top->thumbView()->items().isEmpty(); }, 60000);
    if (ThumbView *view = top->thumbView(); view && !view->items().isEmpty())
        writeFirstThumbnail(view);
    if (ThumbView *view = top->thumbView(); view && !view->items().isEmpty()) {
        const QString pick = qEnvironmentVariable("LUMORA_PROBE_PICK");
        HID chosen = view->items().keys().value(view->items().size() / 2);
        for (auto it = view->items().cbegin(); it != view->items().cend(); ++it)
            if (!pick.isEmpty() && it.value()->filename().contains(pick))
                chosen = it.key();
        view->activateThumb(chosen, Qt::NoModifier);
    }
    waitUntil([] { return !Commander::the()->hotness().isNull(); }, 30000);
    QStatusBar *bar = window->statusBar();
    const auto named = [bar] {
        for (const ElidingLabel *label : bar->findChildren<ElidingLabel *>())
            if (label->fullText().isEmpty())
                return false;
        return true;
    };
    waitUntil(named, 30000);
    settle(3000);
    pause(500);
    write({QStringLiteral("bar"), QString::number(bar->minimumSizeHint().width()), QString::number(window->minimumSizeHint().width()),
           QString::number(window->frameGeometry().width()), QString::number(window->screen() ? window->screen()->availableGeometry().width() : 0)});
    for (const QLabel *label : bar->findChildren<QLabel *>()) {
        const auto *eliding = qobject_cast<const ElidingLabel *>(label);
        const QRect at(label->mapTo(bar, QPoint(0, 0)), label->size());
        write({QStringLiteral("label"), label->objectName(), label->isVisibleTo(window) ? QStringLiteral("visible") : QStringLiteral("hidden"),
               label->text(), eliding ? eliding->fullText() : label->text(),
               QString::number(label->fontMetrics().horizontalAdvance(label->text())), QString::number(label->contentsRect().width()),
               bar->rect().contains(at) ? QStringLiteral("inside") : QStringLiteral("outside")});
    }
    window->grab().save(qEnvironmentVariable("LUMORA_PROBE_SHOTS") + QStringLiteral("/Program-StatusBar") +
                                (window->devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString()) + QStringLiteral(".png"),
                        "PNG");
    report()->close();
    window->closeWithoutAsking();
}

// --- end of the status bar on a small screen ---

// --- the side tool boxes across starts ---

void writeSides(MarletMainWindow *window, UberWindow *top)
{
    for (bool left : {true, false}) {
        MToolBox *box = window->sideBox(left);
        if (!box)
            continue;
        QWidget *side = left ? top->getPanel(0) : box->parentWidget();
        write({QStringLiteral("side"), left ? QStringLiteral("left") : QStringLiteral("right"),
               boxState(box),
               QString::number(side ? side->width() : 0),
               box->tabStrip()->discloseButton()->defaultAction() ? box->tabStrip()->discloseButton()->defaultAction()->text() : QString()});
    }
    if (QWidget *image = top->getPanel(2))
        write({QStringLiteral("picture"), QString::number(image->width()), QString::number(window->width())});
}

void reportSides()
{
    MarletMainWindow *window = mainWindow();
    UberWindow *top = browser();
    const QStringList size = qEnvironmentVariable("LUMORA_PROBE_SIZE").split(u'x');
    if (size.size() == 2) {
        window->resize(size[0].toInt(), size[1].toInt());
        waitUntil([&] { return window->width() == size[0].toInt(); }, 5000);
    }
    settle(1000);
    writeSides(window, top);
    const QStringList widths = qEnvironmentVariable("LUMORA_PROBE_WIDTHS").split(u',');
    if (widths.size() == 2) {
        // The dock first: its width changes the browser's, which the splitter shares out.
        if (MToolBox *box = window->sideBox(false))
            if (auto *dock = qobject_cast<QDockWidget *>(box->parentWidget()))
                window->theWindow()->resizeDocks({dock}, {widths[1].toInt()}, Qt::Horizontal);
        settle(1000);
        QSplitter *outer = top->outerSplitter();
        const QList<int> now = outer->sizes();
        const int left = widths[0].toInt();
        outer->setSizes({left, now.value(0) + now.value(1) - left});
        // As a drag of the splitter leaves it: the user's sizes.
        emit outer->splitterMoved(left, 1);
        settle(1000);
        write({QStringLiteral("set"), QString::number(top->getPanel(0)->width()),
               QString::number(window->sideBox(false) ? window->sideBox(false)->parentWidget()->width() : 0)});
    }
    report()->close();
    window->closeWithoutAsking();
}

// --- end of the side tool boxes across starts ---

// --- a catalog write that fails on the GUI thread ---

// The index of no open catalog: a query on it reports a disk error and throws, as a write that
// fails does.
constexpr DbIndex kNoCatalog = 987654;

void writeToNoCatalog(int round)
{
    write({QStringLiteral("write"), QString::number(round)});
    MSqlQuery query(kNoCatalog, true);
    write({QStringLiteral("written"), QString::number(round)});
}

void answerTheBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) {
        QTimer::singleShot(200, answerTheBox);
        return;
    }
    write({QStringLiteral("box"), box->windowTitle(), box->text().replace(u'\n', u' ')});
    // From the box's own loop, as a timer or a queued call of the program would run there.
    QTimer::singleShot(0, [] { writeToNoCatalog(2); });
    QTimer::singleShot(300, [] {
        if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            shown->accept();
    });
}

void reportCatalogWrite()
{
    QTimer::singleShot(0, [] { writeToNoCatalog(1); });
    QTimer::singleShot(500, answerTheBox);
}

void probe()
{
    MarletMainWindow *window = mainWindow();
    UberWindow *top = browser();
    if (!window || !window->isVisible() || !top || !top->hasShown()) {
        QTimer::singleShot(100, probe);
        return;
    }
    const QString what = qEnvironmentVariable("LUMORA_PROBE");
    if (what == QLatin1String("seams")) {
        reportSeams();
        report()->close();
        window->closeWithoutAsking();
        return;
    }
    if (what == QLatin1String("presets")) {
        reportPresets();
        report()->close();
        window->closeWithoutAsking();
        return;
    }
    if (what == QLatin1String("slideshow")) {
        showSlideshowFullScreen();
        return;
    }
    if (what == QLatin1String("slideshowpace")) {
        reportSlideshowPace();
        return;
    }
    if (what == QLatin1String("dialogs")) {
        QApplication::setCursorFlashTime(0);
        reportDialogs();
        report()->close();
        window->closeWithoutAsking();
        return;
    }
    if (what == QLatin1String("sides")) {
        reportSides();
        return;
    }
    if (what == QLatin1String("statusbar")) {
        QApplication::setCursorFlashTime(0);
        reportStatusBar();
        return;
    }
    if (what == QLatin1String("hotkeys")) {
        reportHotkeys();
        return;
    }
    if (what == QLatin1String("keydefaults")) {
        reportKeyDefaults();
        return;
    }
    if (what == QLatin1String("defaults")) {
        reportDefaults();
        return;
    }
    if (what == QLatin1String("editkey")) {
        reportEditKey();
        return;
    }
    if (what == QLatin1String("rate")) {
        reportRating();
        return;
    }
    if (what == QLatin1String("network")) {
        reportNetwork();
        return;
    }
    if (what == QLatin1String("catalogwrite")) {
        reportCatalogWrite();
        return;
    }
    static UrlRecorder recorder;
    for (const char *scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    // A caret that blinks would keep the window from ever looking settled.
    QApplication::setCursorFlashTime(0);
    const QString folder = QDir(qEnvironmentVariable("LUMORA_PROBE_FOLDER")).absolutePath();
    Walk(folder).run();
}

// The start's question after a run that was killed, answered Resume as soon as it shows
// ("answered<TAB>Resume"); the program then runs on until it is ended from outside.
void answerResume()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
            if (button->text() == QLatin1String("Resume") && button->isVisible()) {
                write({QStringLiteral("answered"), QStringLiteral("Resume")});
                button->click();
                return;
            }
        }
    }
    QTimer::singleShot(50, answerResume);
}

void startProbe()
{
    if (qEnvironmentVariable("LUMORA_PROBE") == QLatin1String("resume")) {
        QTimer::singleShot(0, answerResume);
        return;
    }
    QTimer::singleShot(0, probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

int main(int argc, char **argv)
{
    return ourmain(argc, argv);
}

#include "ProgramProbe.moc"
