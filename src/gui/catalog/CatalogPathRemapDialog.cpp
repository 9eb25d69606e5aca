/*
 * Edits a catalog's movable folders: for each key a catalog path, a note and this computer's own
 * folder. init() reads them from the Info table into m_remapDataMap, and addRowToDialog() draws
 * one block of widgets per entry. The row buttons' slots find their entry through senderEntry()
 * and change the map and the widgets; acceptChanges() does the storing on OK. Catalog paths and
 * notes go to the catalog itself, while local folders go to the root catalog list through
 * ListWriteBacklog and may land later.
 */
#include "CatalogPathRemapDialog.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "Globals.h"
#include "InfoTable.h"
#include "ListWriteBacklog.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "PathTable.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>

#include <algorithm>

namespace {

// For a key K and a catalog guid G, remap||K holds the catalog path and remap-note||K the note,
// both in the catalog, and remap|G|K holds the local folder, in the root database. Stored rows
// depend on these spellings, so changing one would leave the existing rows unread.
const QString kCatalogPrefix = QStringLiteral("remap||");
const QString kNotePrefix = QStringLiteral("remap-note||");
const QString kLocalPrefix = QStringLiteral("remap|");
const QString kLastFolderKey = QStringLiteral("/LastSelection/lastMovableCatalog");
const QString kBrowserFolderKey = QStringLiteral("/Browser/lastselectedpath");

// The rows of the Info table whose keys begin with the prefix. LIKE ignores the letter case and
// takes "_" for any character; the keys do not.
QList<QPair<QString, QVariant>> rowsStartingWith(QList<QPair<QString, QVariant>> rows, const QString &prefix)
{
    rows.removeIf([&prefix](const QPair<QString, QVariant> &row) { return !row.first.startsWith(prefix); });
    return rows;
}

// A caption and a folder path on one line. The path is shown as text whatever it holds ("<" and
// "&" included), shortened in its middle when the line is too narrow, so that both its start
// and its last folders stay in sight; the whole path is the tooltip. Empty without a path.
class PathLabel : public QLabel
{
public:
    PathLabel(const char *caption, const QString &path, bool grey, QWidget *parent)
        : QLabel(parent), m_caption(QCoreApplication::translate("QObject", caption))
    {
        setTextFormat(Qt::RichText);
        setMinimumSize(200, 24);
        setFixedHeight(20);
        setPath(path, grey);
    }

    void setPath(const QString &path, bool grey)
    {
        m_path = path;
        m_grey = grey;
        setObjectName(path);
        setToolTip(path.isEmpty() ? QString() : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(path.toHtmlEscaped()));
        // Before its first resize the label has only a default width, which says nothing about the
        // line. The whole path is set then, and sizeHint() measures it.
        showPath(testAttribute(Qt::WA_Resized) ? contentsRect().width() : -1);
    }

    // Wide enough for a usual path; the dialog need not grow to the longest.
    QSize sizeHint() const override
    {
        const QSize whole = QLabel::sizeHint();
        return {std::min(whole.width(), 480), whole.height()};
    }
    QSize minimumSizeHint() const override { return minimumSize(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        showPath(contentsRect().width());
    }

private:
    // The path within the width (logical pixels; all of it when negative).
    void showPath(int width)
    {
        if (m_path.isEmpty()) {
            setText(QString());
            return;
        }
        QString shown = m_path;
        if (width >= 0) {
            QFont bold = font();
            bold.setBold(true);
            // The caption is drawn bold and so measured bold. In a label 300 pixels wide with a
            // caption of 60, the path gets 240; max() keeps a narrower label from giving a
            // negative width.
            const int captionWidth = QFontMetrics(bold).horizontalAdvance(m_caption + QStringLiteral(": "));
            shown = fontMetrics().elidedText(m_path, Qt::ElideMiddle, std::max(0, width - captionWidth));
        }
        // Escaped only after shortening: cutting escaped text could split an entity in two, and
        // its measured width would count characters that are not shown.
        shown = shown.toHtmlEscaped();
        if (m_grey)
            shown = QStringLiteral("<font color=#404040>") + shown + QStringLiteral("</font>");
        setText(QStringLiteral("<b>") + m_caption.toHtmlEscaped() + QStringLiteral(":</b> ") + shown);
    }

    QString m_caption;
    QString m_path;
    bool m_grey = true;
};

// A note as stored: text, also when empty (a null string would be stored as NULL).
QString noteText(const QString &note)
{
    return note.isNull() ? QStringLiteral("") : note;
}

} // namespace

// setupUi() has to run before init(), which connects the buttons and fills the grid. The guid is
// kept beside the index because the writers look the index up from it again.
CatalogPathRemapDialog::CatalogPathRemapDialog(DbIndex catalog, QWidget *parent, const char *name, bool modal,
                                               Qt::WindowFlags flags)
    : QDialog(parent, flags), m_catalog(catalog), m_guid(DbManager::instance()->spec(catalog).guid())
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setModal(modal);
    setupUi(this);
    init();
}

CatalogPathRemapDialog::~CatalogPathRemapDialog() = default;

// Reads the catalog paths first, since they create the entries; notes and local folders are only
// attached to keys already in the map, and rows without one are ignored. The widgets come last,
// when each entry is complete.
void CatalogPathRemapDialog::init()
{
    connect(m_OKButton, &QPushButton::clicked, this, &CatalogPathRemapDialog::OKClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &CatalogPathRemapDialog::cancelClicked);
    connect(m_addButton, &QPushButton::clicked, this, &CatalogPathRemapDialog::addClicked);

    InfoTable &info = *CatalogTables::instance().infoTable();
    m_remapDataMap.clear();
    for (const auto &[key, value] : rowsStartingWith(info.properties(m_catalog, kCatalogPrefix + u'%'), kCatalogPrefix)) {
        remapData entry;
        entry.key = key.mid(kCatalogPrefix.size());
        entry.catalogPath = value.toString();
        m_remapDataMap.insert(entry.key, entry);
    }
    for (const auto &[key, value] : rowsStartingWith(info.properties(m_catalog, kNotePrefix + u'%'), kNotePrefix)) {
        const auto entry = m_remapDataMap.find(key.mid(kNotePrefix.size()));
        if (entry != m_remapDataMap.end())
            entry->note = value.toString();
    }
    // This computer's folders of every catalog: only those of this catalog's keys count. The
    // window does not wait for a catalog list another program holds; the folders are not shown
    // then, and stay as they are unless the user sets them here.
    QList<QPair<QString, QVariant>> local;
    const bool localRead = ListWriteBacklog::tryOnList(
        [&] { local = rowsStartingWith(info.properties(DbManager::rootDb(), kLocalPrefix + u'%'), kLocalPrefix); });
    for (const auto &[key, value] : std::as_const(local)) {
        // A key remap|G|K leaves G and K. A key of the form remap||K also starts with this prefix,
        // but it splits into an empty first part and K, so the guid test drops it.
        const QStringList parts = key.mid(kLocalPrefix.size()).split(QLatin1Char('|'));
        if (parts.size() != 2 || parts.at(0) != m_guid.toString())
            continue;
        const auto entry = m_remapDataMap.find(parts.at(1));
        if (entry != m_remapDataMap.end())
            entry->localPath = value.toString();
    }
    if (!localRead) {
        auto *busy = new QLabel(tr("This computer's folders cannot be shown now: another program is using the "
                                   "catalog list %1. Folders you set here are stored once it is free; the others "
                                   "stay as they are.")
                                    .arg(DbManager::rootDb().path()),
                                this);
        busy->setObjectName(QStringLiteral("listBusyNote"));
        busy->setTextFormat(Qt::PlainText);
        busy->setWordWrap(true);
        verticalLayout_2->insertWidget(0, busy);
    }
    for (const remapData &entry : std::as_const(m_remapDataMap))
        addRowToDialog(entry);
}

// Each entry takes four grid rows: note, catalog path, local path and a line. The slots fetch
// widgets by position again, the note at column 0 and its button at column 2 of the first row, the
// local path at column 0 of the third, so a change of the layout here must be made there too.
void CatalogPathRemapDialog::addRowToDialog(const remapData &entry)
{
    m_emptyNote->hide();
    const int ordinal = m_rowCount++;
    const int row = rowOf(ordinal);
    QWidget *parent = m_gridLayout->parentWidget();

    auto *noteLabel = new QLabel(entry.note.isEmpty() ? tr("(No Note Set)") : entry.note, parent);
    // The user's words, never markup.
    noteLabel->setTextFormat(Qt::PlainText);
    QFont larger = noteLabel->font();
    larger.setPointSizeF(larger.pointSizeF() + 1);
    noteLabel->setFont(larger);
    noteLabel->setWordWrap(true);
    m_gridLayout->addWidget(noteLabel, row, 0, 1, 2);

    const auto button = [&](const QString &text, const QString &toolTip) {
        auto *made = new QPushButton(text, parent);
        made->setToolTip(toolTip);
        // Push buttons in a dialog are auto-default otherwise, and Enter could then press a row's
        // button instead of the dialog's own.
        made->setAutoDefault(false);
        // senderEntry() reads these two: the ordinal leads to the grid rows, the key to the map
        // entry.
        made->setProperty("offset", ordinal);
        made->setProperty("key", entry.key);
        return made;
    };
    QPushButton *noteButton = button(entry.note.isEmpty() ? tr("Add Note") : tr("Edit Note"),
                                     tr("Add descriptive text to identify the images stored here."));
    m_gridLayout->addWidget(noteButton, row, 2, 1, 2);
    connect(noteButton, &QPushButton::clicked, this, &CatalogPathRemapDialog::editClicked);

    m_gridLayout->addWidget(new PathLabel(QT_TRANSLATE_NOOP("QObject", "Catalog"), entry.catalogPath, true, parent), row + 1, 0);
    m_gridLayout->addWidget(new PathLabel(QT_TRANSLATE_NOOP("QObject", "Local"), entry.localPath, true, parent), row + 2, 0);

    QPushButton *setButton = button(tr("Set..."), tr("Browse"));
    m_gridLayout->addWidget(setButton, row + 2, 2);
    connect(setButton, &QPushButton::clicked, this, &CatalogPathRemapDialog::browseClicked);
    QPushButton *clearButton = button(tr("Clear"), tr("Clear Local Path; use Catalog Path instead"));
    m_gridLayout->addWidget(clearButton, row + 2, 3);
    connect(clearButton, &QPushButton::clicked, this, &CatalogPathRemapDialog::clearClicked);

    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_gridLayout->addWidget(line, row + 3, 0, 1, 4);
}

// Works only inside a slot called by a row button's signal, as sender() is null elsewhere. The
// reference points into m_remapDataMap, so what a slot assigns is what acceptChanges() later works
// from.
CatalogPathRemapDialog::remapData &CatalogPathRemapDialog::senderEntry(int *ordinal)
{
    const QObject *button = sender();
    M_ASSERT(button != nullptr, "Can't find the remap entry");
    *ordinal = button->property("offset").toInt();
    const auto entry = m_remapDataMap.find(button->property("key").toString());
    M_ASSERT(entry != m_remapDataMap.end(), "Can't find the remap entry");
    return *entry;
}

QString CatalogPathRemapDialog::askFolder(const QString &startFolder)
{
    return Prompter::current()->askExistingFolder(tr("Select a local directory"), startFolder, this);
}

void CatalogPathRemapDialog::OKClicked()
{
    // The dialog closes also when a write failed; the writers tell the user themselves.
    acceptChanges();
    accept();
}

void CatalogPathRemapDialog::cancelClicked()
{
    reject();
}

void CatalogPathRemapDialog::addClicked()
{
    QSettings &settings = *globals->appSettings();
    const QString start =
        settings.value(kLastFolderKey, settings.value(kBrowserFolderKey, QString())).toString();
    QString folder = askFolder(start);
    if (!folder.isEmpty()) {
        // Made absolute but not cleaned: a "//" at its start names a network root.
        if (QDir::isRelativePath(folder))
            folder = QDir::current().absoluteFilePath(folder);
        remapData entry;
        // A fresh UUID keeps the key distinct from the others. Its entry in m_newKeys makes
        // acceptChanges() create the remapping and not just update a note.
        entry.key = QUuid::createUuid().toString();
        entry.catalogPath = folder;
        m_remapDataMap.insert(entry.key, entry);
        addRowToDialog(entry);
        m_newKeys.insert(entry.key, true);
    }
    settings.setValue(kLastFolderKey, folder);
}

void CatalogPathRemapDialog::browseClicked()
{
    int ordinal = 0;
    remapData &entry = senderEntry(&ordinal);
    const QString folder = askFolder(globals->appSettings()->value(kLastFolderKey, QString()).toString());
    // An empty answer leaves localChanged as it was, so that OK does not rewrite the stored folder
    // on its account.
    if (folder.isEmpty())
        return;
    if (auto *label = dynamic_cast<PathLabel *>(m_gridLayout->itemAtPosition(rowOf(ordinal) + 2, 0)->widget()))
        label->setPath(folder, false);
    entry.localPath = folder;
    entry.localChanged = true;
}

// An empty folder marked as changed makes setLocalDriveRemapping() remove the stored row without
// adding another.
void CatalogPathRemapDialog::clearClicked()
{
    int ordinal = 0;
    remapData &entry = senderEntry(&ordinal);
    if (auto *label = dynamic_cast<PathLabel *>(m_gridLayout->itemAtPosition(rowOf(ordinal) + 2, 0)->widget()))
        label->setPath(QString(), true);
    entry.localPath.clear();
    entry.localChanged = true;
}

void CatalogPathRemapDialog::editClicked()
{
    int ordinal = 0;
    remapData &entry = senderEntry(&ordinal);
    auto *noteLabel = qobject_cast<QLabel *>(m_gridLayout->itemAtPosition(rowOf(ordinal), 0)->widget());
    auto *noteButton = qobject_cast<QPushButton *>(m_gridLayout->itemAtPosition(rowOf(ordinal), 2)->widget());
    if (!noteLabel || !noteButton)
        return;
    // No value changes nothing, while an empty text clears the note. Without a note the
    // placeholder is offered for editing; returned unchanged, it is not taken for a note.
    const std::optional<QString> text = Prompter::current()->askText(
        tr("Edit Description"), tr("Enter a description for this path."), noteLabel->text(), this);
    if (!text || *text == noteLabel->text())
        return;
    noteLabel->setText(text->isEmpty() ? tr("(No Note Set)") : *text);
    noteButton->setText(text->isEmpty() ? tr("Add Note") : tr("Edit Note"));
    entry.note = *text;
}

// New keys are created, the others only get their note updated, and the local folder is written
// just when the user set or cleared it. The remappings are reloaded once at the end; local folders
// that land later trigger a reload of their own.
void CatalogPathRemapDialog::acceptChanges()
{
    for (const remapData &entry : std::as_const(m_remapDataMap)) {
        if (m_newKeys.contains(entry.key))
            createDriveRemapping(m_guid, entry.key, entry.note, entry.catalogPath);
        else
            updateDriveRemapping(m_guid, entry.key, entry.note, entry.catalogPath);
        if (entry.localChanged)
            setLocalDriveRemapping(m_guid, entry.key, entry.localPath);
    }
    DbManager::instance()->reloadPathRemappings(DbManager::indexOf(m_guid));
}

// Makes the folder a root node named after the key. Each step runs only while done holds, so the
// first failure skips the rest and leads to the rollback.
bool CatalogPathRemapDialog::createDriveRemapping(const QUuid &guid, const QString &key, const QString &note,
                                                  const QString &catalogPath)
{
    const DbIndex db = DbManager::indexOf(guid);
    PathTable &paths = *CatalogTables::instance().pathTable();
    InfoTable &info = *CatalogTables::instance().infoTable();
    // The node, its key and the Info rows go in together or not at all: a node named after a key
    // that no Info row names would leave the folder's images without a path.
    MSqlQuery writer(db, true);
    bool done = writer.transaction();

    // The folder's chain is walked as the Paths table stores folders, names bound as values.
    PathTableItem node;
    const bool found = done && paths.doesPathExist(node, db, MString(catalogPath));
    if (found && node.getID().isValid()) {
        // An existing folder node is renamed and moved to the top instead of being added anew. For
        // /photos/2020 the node 2020 leaves its parent photos and becomes a root named by the key,
        // whose path the Info row gives.
        node.setNodeName(key);
        node.setParentID(DbID(db, 0));
        done = paths.updateItem(node);
    } else if (done) {
        PathTableItem root;
        done = paths.getItemOrAdd(root, db, MString(key));
    }
    done = done && info.setProperty(writer, kCatalogPrefix + key, catalogPath)
        && info.setProperty(writer, kNotePrefix + key, noteText(note));
    // A failed commit also clears done and so reaches the warning. The warning comes after the
    // commit or rollback, so that a prompt waiting for the user does not keep the transaction
    // open.
    if (done)
        done = writer.commit();
    else
        writer.rollback();
    if (!done) {
        Prompter::current()->tellWarning(
            tr("Set Movable Catalog Paths"),
            tr("The folder %1 could not be made movable. Its images keep the paths they had.").arg(catalogPath));
    }
    return done;
}

// Writes the note only if it differs. A missing row reads as an empty string, so an entry that had
// no note and still has none causes no write. The catalog path of an existing key is not changed
// here, and a failed write is told to the user but still returns true.
bool CatalogPathRemapDialog::updateDriveRemapping(const QUuid &guid, const QString &key, const QString &note,
                                                  const QString &)
{
    const DbIndex db = DbManager::indexOf(guid);
    InfoTable &info = *CatalogTables::instance().infoTable();
    if (info.property(db, kNotePrefix + key).toString() != note
        && !info.setProperty(db, kNotePrefix + key, noteText(note))) {
        Prompter::current()->tellWarning(tr("Set Movable Catalog Paths"),
                                         tr("The note of %1 could not be stored.").arg(m_remapDataMap.value(key).catalogPath));
    }
    return true;
}

// Replaces by removal and addition: the old row goes first, and the new one is handed over only if
// the removal was accepted. With an empty path the removal is all.
void CatalogPathRemapDialog::setLocalDriveRemapping(const QUuid &guid, const QString &key, const QString &localPath)
{
    const QString rootKey = kLocalPrefix + guid.toString() + QLatin1Char('|') + key;
    // Behind the list writes the GUI thread keeps while another program holds the list, never a
    // wait; the remappings follow the folder once it landed.
    ListWrite removal(ListWrite::Statement::RemoveLocalFolder, {{rootKey}});
    // From the event loop, not inside the landing write's hold of the list: the reload reads the
    // catalog, and a worker inside a catalog transaction may be waiting for the list.
    const auto reload = [guid] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guid] {
                // Looked up when the event runs, not when the write was queued: the catalog may
                // have gone by then, and index 0 skips the reload.
                if (const DbIndex index = DbManager::indexOf(guid); index != 0)
                    DbManager::instance()->reloadPathRemappings(index);
            },
            Qt::QueuedConnection);
    };
    // The reload hangs on the last write alone. On a removal that an addition follows, it could
    // read the remappings while the folder is missing.
    if (localPath.isEmpty())
        removal.landed = reload;
    bool stored = ListWriteBacklog::write(std::move(removal));
    if (stored && !localPath.isEmpty()) {
        ListWrite addition(ListWrite::Statement::AddLocalFolder, {{rootKey, localPath}});
        addition.landed = reload;
        stored = ListWriteBacklog::write(std::move(addition));
    }
    if (!stored) {
        Prompter::current()->tellWarning(
            tr("Set Movable Catalog Paths"),
            tr("This computer's folder for %1 could not be stored.").arg(m_remapDataMap.value(key).catalogPath));
    }
}
