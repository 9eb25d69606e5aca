// The movable paths dialog on a temporary catalogue: what it shows, what OK writes to the
// catalogue and the root database, what Cancel leaves, and that every folder keeps its real path.

#include "CatalogPathRemapDialog.h"

#include "CatalogTables.h"
#include "CatalogTestSupport.h"
#include "DbManager.h"
#include "Globals.h"
#include "InfoTable.h"
#include "ListWriteBacklog.h"
#include "MSqlQueryBusyHandler.h"
#include "OtherProcessLock.h"
#include "PathTable.h"
#include "Screenshot.h"
#include "XmpExportTable.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextDocument>

#include <chrono>
#include <thread>

namespace {

const QString kLastFolderKey = QStringLiteral("LastSelection/lastMovableCatalog");

class RemapDialogTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped())
            return;
        globals->appSettings()->remove(kLastFolderKey);
        globals->appSettings()->remove(QStringLiteral("Browser/lastselectedpath"));
    }

    void TearDown() override
    {
        // Local folders of the catalogs of earlier tests would otherwise stay in the shared root.
        InfoTable &info = *CatalogTables::instance().infoTable();
        for (const auto &[key, value] : info.properties(DbManager::rootDb(), QStringLiteral("remap|%")))
            info.removeProperty(DbManager::rootDb(), key);
    }

    // The folder's node, made when missing; its id.
    quint64 folderNode(const QString &path)
    {
        PathTableItem item;
        EXPECT_TRUE(CatalogTables::instance().pathTable()->getItemOrAdd(item, db(), MString(path)));
        return item.getID().id();
    }

    // The real path of a node, as the catalog manager reads it, cleaned: on Linux "//server"
    // names the folder "/server" does.
    QString realPath(quint64 node)
    {
        const MString stored = CatalogTables::instance().pathTable()->getNameRecursive(DbID(db(), node));
        return QDir::cleanPath(DbManager::instance()->expandFilesystemPath(db(), stored).qstring());
    }

    QString base(const QString &sql) { return lumoratest::cli(m_catalog.file("base"), sql); }

    QString rootValue(const QString &key)
    {
        return CatalogTables::instance().infoTable()->property(DbManager::rootDb(), key).toString();
    }

    QString localKey(const QString &key) const
    {
        return QStringLiteral("remap|") + DbManager::instance()->spec(db()).guid().toString() + u'|' + key;
    }

    // Adds the folder through the Add button; answers the new row's key.
    static QString add(CatalogPathRemapDialog &dialog, lumoratest::ScriptedPrompter &prompter, const QString &folder)
    {
        const QStringList before = keys(dialog);
        prompter.scriptFolder(folder);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("m_addButton")), Qt::LeftButton);
        const QStringList after = keys(dialog);
        return after.size() == before.size() + 1 ? after.last() : QString();
    }

    // The keys of the rows in the order shown.
    static QStringList keys(CatalogPathRemapDialog &dialog)
    {
        QStringList shown;
        for (int ordinal = 0;; ++ordinal) {
            QPushButton *button = rowButton(dialog, ordinal, "Set...");
            if (!button)
                return shown;
            shown << button->property("key").toString();
        }
    }

    // A row's button, found through its properties.
    static QPushButton *rowButton(CatalogPathRemapDialog &dialog, int ordinal, const char *text)
    {
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            const bool edit = button->text() == QLatin1String("Edit Note") || button->text() == QLatin1String("Add Note");
            const bool wanted = qstrcmp(text, "note") == 0 ? edit : button->text() == QLatin1String(text);
            if (wanted && button->property("offset").isValid() && button->property("offset").toInt() == ordinal)
                return button;
        }
        return nullptr;
    }

    static QLabel *gridLabel(CatalogPathRemapDialog &dialog, int row)
    {
        auto *grid = dialog.findChild<QGridLayout *>(QStringLiteral("m_gridLayout"));
        QLayoutItem *item = grid->itemAtPosition(row, 0);
        return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    }

    static void ok(CatalogPathRemapDialog &dialog)
    {
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("m_OKButton")), Qt::LeftButton);
    }
};

} // namespace

// Without movable paths only the note shows, and the first Add hides it; Add then Cancel writes
// nothing but remembers the folder; a cancelled chooser adds no row and remembers nothing.
TEST_F(RemapDialogTest, EmptyNoteAddAndCancel)
{
    lumoratest::ScriptedPrompter prompter;
    const QString folder = m_catalog.folder() + QStringLiteral("/Photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    globals->appSettings()->setValue(QStringLiteral("Browser/lastselectedpath"), QStringLiteral("/browsed"));
    {
        CatalogPathRemapDialog dialog(db(), nullptr);
        auto *note = dialog.findChild<QLabel *>(QStringLiteral("m_emptyNote"));
        EXPECT_TRUE(note->isVisibleTo(&dialog));
        EXPECT_TRUE(note->text().startsWith(QStringLiteral("<center><b>No Movable Catalog Paths Set</b></center>\n")));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Movable Catalog Paths"));
        EXPECT_FALSE(dialog.findChild<QPushButton *>(QStringLiteral("m_OKButton"))->isDefault());

        EXPECT_FALSE(add(dialog, prompter, folder).isEmpty());
        EXPECT_FALSE(note->isVisibleTo(&dialog));
        EXPECT_EQ(prompter.folderQuestions(), QStringList{QStringLiteral("Select a local directory: /browsed")});
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("m_cancelButton")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(base(QStringLiteral("SELECT count(*) FROM Info WHERE key LIKE 'remap%';")), QStringLiteral("0"));
    EXPECT_EQ(globals->appSettings()->value(kLastFolderKey).toString(), folder);

    CatalogPathRemapDialog dialog(db(), nullptr);
    EXPECT_TRUE(add(dialog, prompter, QString()).isEmpty());
    EXPECT_TRUE(keys(dialog).isEmpty());
    EXPECT_EQ(prompter.folderQuestions().last(), QStringLiteral("Select a local directory: ") + folder);
    EXPECT_EQ(globals->appSettings()->value(kLastFolderKey).toString(), QString());
}

// OK makes a known folder's node a root named after the key and an unknown folder a root of its
// own; quotes in names and a "//" path are found; the same folder twice goes to the key that
// sorts first. Every folder keeps its real path, also after the remappings are loaded again.
TEST_F(RemapDialogTest, OkReRootsFoldersAndRealPathsStay)
{
    const QString top = m_catalog.folder();
    const QStringList folders = {top + QStringLiteral("/Photos"), top + QStringLiteral("/It's \"quoted\""),
                                 QStringLiteral("//server/share/Photos")};
    QList<quint64> nodes, below;
    for (const QString &folder : folders) {
        nodes << folderNode(folder);
        below << folderNode(folder + QStringLiteral("/2024/May"));
    }
    const quint64 backup = folderNode(QStringLiteral("/backup") + folders.first() + QStringLiteral("/x"));
    QStringList realBefore;
    for (quint64 node : below + QList<quint64>{backup})
        realBefore << realPath(node);
    const QString untouched = base(QStringLiteral("SELECT id, parentID, nodeName FROM Paths WHERE id = %1;").arg(backup));

    lumoratest::ScriptedPrompter prompter;
    CatalogPathRemapDialog dialog(db(), nullptr);
    QStringList keys;
    for (const QString &folder : folders)
        keys << add(dialog, prompter, folder);
    const QString unknown = add(dialog, prompter, top + QStringLiteral("/Elsewhere"));
    const QString twice = add(dialog, prompter, folders.first());
    ok(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prompter.warnings().isEmpty()) << prompter.warnings().join(u'\n').toStdString();

    // Of the two keys of one folder, the one that sorts first took its node.
    const QString second = std::max(keys.first(), twice);
    keys.first() = std::min(keys.first(), twice);
    for (int i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(folders.at(i).toStdString());
        EXPECT_EQ(base(QStringLiteral("SELECT parentID, nodeName FROM Paths WHERE id = %1;").arg(nodes.at(i))),
                  QStringLiteral("0|") + keys.at(i));
        EXPECT_EQ(base(QStringLiteral("SELECT value FROM Info WHERE key = 'remap||%1';"
                                      "SELECT count(*) FROM Info WHERE key = 'remap-note||%1' AND value = '';")
                           .arg(keys.at(i))),
                  folders.at(i) + QStringLiteral("\n1"));
    }
    for (const QString &own : {unknown, second}) {
        EXPECT_EQ(base(QStringLiteral("SELECT count(*) FROM Paths WHERE parentID = 0 AND nodeName = '%1';").arg(own)),
                  QStringLiteral("1"));
        EXPECT_EQ(base(QStringLiteral("SELECT count(*) FROM Info WHERE key = 'remap||%1';").arg(own)),
                  QStringLiteral("1"));
    }
    EXPECT_EQ(base(QStringLiteral("SELECT id, parentID, nodeName FROM Paths WHERE id = %1;").arg(backup)), untouched);

    QStringList realAfter;
    for (quint64 node : below + QList<quint64>{backup})
        realAfter << realPath(node);
    EXPECT_EQ(realAfter, realBefore);
    DbManager::instance()->reloadPathRemappings(db());
    realAfter.clear();
    for (quint64 node : below + QList<quint64>{backup})
        realAfter << realPath(node);
    EXPECT_EQ(realAfter, realBefore) << "after the remappings are loaded again";
    // A file of the backup copy, stored now, stays a path of its own.
    EXPECT_EQ(DbManager::instance()->compressFilesystemPath(db(), realBefore.last()).qstring(), realBefore.last());
}

// Set… stores this computer's folder for the key in the root database and the manager maps the
// key to it after the reload; Clear removes it again; the catalog's own value stays.
TEST_F(RemapDialogTest, SetAndClearTheLocalFolder)
{
    const QString folder = m_catalog.folder() + QStringLiteral("/Photos");
    const quint64 node = folderNode(folder + QStringLiteral("/a"));
    const QString here = QStringLiteral("/media/disk/Photos");
    lumoratest::ScriptedPrompter prompter;
    QString key;
    {
        CatalogPathRemapDialog dialog(db(), nullptr);
        key = add(dialog, prompter, folder);
        ok(dialog);
    }
    {
        CatalogPathRemapDialog dialog(db(), nullptr);
        prompter.scriptFolder(here);
        QTest::mouseClick(rowButton(dialog, 0, "Set..."), Qt::LeftButton);
        EXPECT_EQ(gridLabel(dialog, CatalogPathRemapDialog::rowOf(0) + 2)->text(),
                  QStringLiteral("<b>Local:</b> ") + here);
        ok(dialog);
    }
    EXPECT_EQ(rootValue(localKey(key)), here);
    EXPECT_EQ(realPath(node), here + QStringLiteral("/a"));
    // A path stored later under the folder here takes the key; the same name elsewhere does not.
    EXPECT_EQ(DbManager::instance()->compressFilesystemPath(db(), here + QStringLiteral("/b")).qstring(),
              key + QStringLiteral("//b"));
    EXPECT_EQ(DbManager::instance()->compressFilesystemPath(db(), QStringLiteral("/backup") + here).qstring(),
              QStringLiteral("/backup") + here);
    {
        CatalogPathRemapDialog dialog(db(), nullptr);
        EXPECT_TRUE(gridLabel(dialog, CatalogPathRemapDialog::rowOf(0) + 2)->text().contains(here));
        QTest::mouseClick(rowButton(dialog, 0, "Clear"), Qt::LeftButton);
        EXPECT_TRUE(gridLabel(dialog, CatalogPathRemapDialog::rowOf(0) + 2)->text().isEmpty());
        ok(dialog);
    }
    EXPECT_FALSE(CatalogTables::instance().infoTable()->property(DbManager::rootDb(), localKey(key)).isValid());
    EXPECT_EQ(realPath(node), folder + QStringLiteral("/a"));
    EXPECT_EQ(base(QStringLiteral("SELECT value FROM Info WHERE key = 'remap||%1';").arg(key)), folder);
}

// Edit Note: unchanged and cancelled texts change nothing; a new one is stored; clearing shows
// "(No Note Set)" and "Add Note" and stores an empty note. Reopened, the rows come in key order
// with their notes and this catalogue's local folders only.
TEST_F(RemapDialogTest, NotesAndReopening)
{
    lumoratest::ScriptedPrompter prompter;
    QStringList keys;
    {
        CatalogPathRemapDialog dialog(db(), nullptr);
        for (const char *name : {"/A", "/B", "/C"})
            keys << add(dialog, prompter, m_catalog.folder() + QLatin1String(name));
        prompter.scriptText(QStringLiteral("(No Note Set)"));
        QTest::mouseClick(rowButton(dialog, 0, "note"), Qt::LeftButton);
        EXPECT_EQ(rowButton(dialog, 0, "note")->text(), QStringLiteral("Add Note"));
        prompter.scriptText(std::nullopt);
        QTest::mouseClick(rowButton(dialog, 0, "note"), Qt::LeftButton);
        prompter.scriptText(QStringLiteral("Card from the Alps"));
        QTest::mouseClick(rowButton(dialog, 1, "note"), Qt::LeftButton);
        EXPECT_EQ(gridLabel(dialog, CatalogPathRemapDialog::rowOf(1))->text(), QStringLiteral("Card from the Alps"));
        EXPECT_EQ(rowButton(dialog, 1, "note")->text(), QStringLiteral("Edit Note"));
        EXPECT_EQ(prompter.textQuestions().first(),
                  QStringLiteral("Edit Description: Enter a description for this path. [(No Note Set)]"));
        ok(dialog);
    }
    EXPECT_EQ(base(QStringLiteral("SELECT value FROM Info WHERE key = 'remap-note||%1';").arg(keys.at(1))),
              QStringLiteral("Card from the Alps"));
    InfoTable &info = *CatalogTables::instance().infoTable();
    ASSERT_TRUE(info.setProperty(DbManager::rootDb(), localKey(keys.at(2)), QStringLiteral("/here/C")));
    ASSERT_TRUE(info.setProperty(DbManager::rootDb(),
                                 QStringLiteral("remap|") + QUuid::createUuid().toString() + u'|' + keys.at(0),
                                 QStringLiteral("/other/catalog")));
    {
        CatalogPathRemapDialog dialog(db(), nullptr);
        QStringList sorted = keys;
        sorted.sort();
        EXPECT_EQ(this->keys(dialog), sorted);
        const int alps = int(sorted.indexOf(keys.at(1)));
        EXPECT_EQ(gridLabel(dialog, CatalogPathRemapDialog::rowOf(alps))->text(), QStringLiteral("Card from the Alps"));
        const int withLocal = int(sorted.indexOf(keys.at(2)));
        const int other = int(sorted.indexOf(keys.at(0)));
        EXPECT_TRUE(gridLabel(dialog, CatalogPathRemapDialog::rowOf(withLocal) + 2)->text().contains(QStringLiteral("/here/C")));
        EXPECT_FALSE(gridLabel(dialog, CatalogPathRemapDialog::rowOf(other) + 2)->text().contains(QStringLiteral("/other")));

        prompter.scriptText(QString());
        QTest::mouseClick(rowButton(dialog, alps, "note"), Qt::LeftButton);
        EXPECT_EQ(gridLabel(dialog, CatalogPathRemapDialog::rowOf(alps))->text(), QStringLiteral("(No Note Set)"));
        EXPECT_EQ(rowButton(dialog, alps, "note")->text(), QStringLiteral("Add Note"));
        ok(dialog);
    }
    EXPECT_EQ(base(QStringLiteral("SELECT '[' || value || ']' FROM Info WHERE key = 'remap-note||%1';").arg(keys.at(1))),
              QStringLiteral("[]"));
}

// A movable path whose Info write fails leaves the Paths table as it was and is told; the other
// paths still go in.
TEST_F(RemapDialogTest, AFailedWriteLeavesThePathsAsTheyWere)
{
    const QString bad = m_catalog.folder() + QStringLiteral("/Refused");
    const QString good = m_catalog.folder() + QStringLiteral("/Accepted");
    folderNode(bad + QStringLiteral("/x"));
    const quint64 goodNode = folderNode(good);
    folderNode(good + QStringLiteral("/y"));
    const QString othersSql = QStringLiteral("SELECT * FROM Paths WHERE id <> %1 ORDER BY id;").arg(goodNode);
    const QString before = base(othersSql);
    base(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Info WHEN NEW.value = '%1' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
             .arg(bad));
    lumoratest::ScriptedPrompter prompter;
    QString goodKey;
    {
        CatalogPathRemapDialog dialog(db(), nullptr);
        add(dialog, prompter, bad);
        goodKey = add(dialog, prompter, good);
        ok(dialog);
    }
    base(QStringLiteral("DROP TRIGGER refuse;"));
    EXPECT_EQ(prompter.warnings(),
              QStringList{QStringLiteral("Set Movable Catalog Paths: The folder %1 could not be made movable. Its "
                                         "images keep the paths they had.")
                              .arg(bad)});
    EXPECT_EQ(base(othersSql), before) << "the refused folder's node is as it was, and nothing was added";
    EXPECT_EQ(base(QStringLiteral("SELECT count(*) FROM Info WHERE key LIKE 'remap%' AND value = '%1';").arg(bad)),
              QStringLiteral("0"));
    EXPECT_EQ(base(QStringLiteral("SELECT parentID, nodeName FROM Paths WHERE id = %1;"
                                  "SELECT count(*) FROM Info WHERE key = 'remap||%2';")
                       .arg(goodNode)
                       .arg(goodKey)),
              QStringLiteral("0|") + goodKey + QStringLiteral("\n1"));
}

// Another program holds the catalog list while a task of the program waits it out, holding the
// list's connection. The dialog opens without waiting for it and says this computer's folders
// cannot be shown; OK with one folder set returns at once, its writes kept (sqlite3 reads nothing
// new), and the folder the user left alone is not touched. Once the list is free sqlite3 reads the
// new folder once, the other as it was, and the catalog's paths follow the new folder. Before,
// the dialog's read waited behind the task until the file was free (the watchdog let it go).
TEST_F(RemapDialogTest, OnABusyListThisComputersFoldersAreKeptNotWaitedFor)
{
    if (!lumoratest::haveSqlite3())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    const QString top = m_catalog.folder();
    const quint64 node = folderNode(top + QStringLiteral("/Photos/a"));
    const QString here = QStringLiteral("/media/disk/Photos");
    lumoratest::ScriptedPrompter prompter;
    QString photos, other;
    {
        CatalogPathRemapDialog dialog(db(), nullptr);
        photos = add(dialog, prompter, top + QStringLiteral("/Photos"));
        other = add(dialog, prompter, top + QStringLiteral("/Other"));
        ok(dialog);
    }
    ASSERT_TRUE(CatalogTables::instance().infoTable()->setProperty(DbManager::rootDb(), localKey(other), QStringLiteral("/here/Other")));
    const QString list = DbManager::rootDb().path();
    const auto stored = [&](const QString &key) {
        return lumoratest::cli(list, QStringLiteral("SELECT value FROM Info WHERE key = '%1';").arg(key));
    };

    DbManager::busy()->setGiveUpAfter(std::chrono::milliseconds(200));
    DbManager::busy()->setAskPastLimit(true);
    ListWriteBacklog &backlog = ListWriteBacklog::instance();
    ASSERT_TRUE(ListWriteBacklog::serves());
    const DbID queued(db(), 4901);
    {
        lumoratest::OtherProcessLock holder(list, "BEGIN EXCLUSIVE;\n");
        std::thread task([&] { CatalogTables::instance().mxmpExportTable()->addMaster(queued, false); });
        for (int i = 0; i < 30000 && DbManager::busy()->waiting() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(DbManager::busy()->waiting(), 0) << "the task did not wait for the list";
        {
            lumoratest::ReleaseIfStuck watchdog(holder);
            CatalogPathRemapDialog dialog(db(), nullptr);
            // No ASSERT until the task is joined: a test that stops here would end the process.
            auto *busy = dialog.findChild<QLabel *>(QStringLiteral("listBusyNote"));
            EXPECT_NE(busy, nullptr) << "the dialog did not say the folders cannot be shown";
            if (busy) {
                EXPECT_TRUE(busy->text().contains(list)) << busy->text().toStdString();
            }
            EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("CatalogPathRemapDialogListBusy")).isEmpty());
            const QStringList shown = keys(dialog);
            const int photosRow = int(shown.indexOf(photos));
            const int otherRow = int(shown.indexOf(other));
            EXPECT_GE(photosRow, 0);
            EXPECT_GE(otherRow, 0);
            if (photosRow >= 0 && otherRow >= 0) {
                EXPECT_TRUE(gridLabel(dialog, CatalogPathRemapDialog::rowOf(otherRow) + 2)->text().isEmpty());
                prompter.scriptFolder(here);
                QTest::mouseClick(rowButton(dialog, photosRow, "Set..."), Qt::LeftButton);
            }
            ok(dialog);
            watchdog.returned();
            EXPECT_FALSE(watchdog.fired()) << "the dialog waited for the list";
        }
        EXPECT_EQ(backlog.kept(), 2);
        EXPECT_EQ(stored(localKey(photos)), QString());
        EXPECT_EQ(stored(localKey(other)), QStringLiteral("/here/Other"));
        holder.release();
        task.join();
    }
    QElapsedTimer guard;
    guard.start();
    while (backlog.kept() != 0 && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The landed folder's reload of the remappings is posted.
    QCoreApplication::processEvents();
    DbManager::busy()->setGiveUpAfter(MSqlQueryBusyHandler::kDefaultGiveUpAfter);
    DbManager::busy()->setAskPastLimit(false);
    ASSERT_EQ(backlog.kept(), 0) << "the kept writes never landed";
    EXPECT_EQ(stored(localKey(photos)), here);
    EXPECT_EQ(stored(localKey(other)), QStringLiteral("/here/Other"));
    EXPECT_EQ(realPath(node), here + QStringLiteral("/a"));
    EXPECT_TRUE(prompter.warnings().isEmpty()) << prompter.warnings().join(u'\n').toStdString();
    EXPECT_TRUE(CatalogTables::instance().mxmpExportTable()->removeMaster(queued));
}

// A button naming a key the dialog does not hold is an internal error.
TEST_F(RemapDialogTest, AButtonOfAnUnknownKeyIsAnInternalError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    lumoratest::ScriptedPrompter prompter;
    CatalogPathRemapDialog dialog(db(), nullptr);
    add(dialog, prompter, m_catalog.folder());
    QPushButton *clear = rowButton(dialog, 0, "Clear");
    clear->setProperty("key", QUuid::createUuid().toString());
    EXPECT_DEATH(QTest::mouseClick(clear, Qt::LeftButton), "Can't find the remap entry");
}

// Three movable paths, one with a note and a local folder: the screenshot to look at.
// Paths are text, whatever they hold; a path too long for its line loses its middle, keeping its
// start and its last folder, and its tooltip gives it whole. Notes are text too.
TEST_F(RemapDialogTest, PathsAndNotesShowAsTextAndLongPathsLoseTheirMiddle)
{
    lumoratest::ScriptedPrompter prompter;
    CatalogPathRemapDialog dialog(db(), nullptr);
    const QString marked = QStringLiteral("/home/anna/Photos <2020> & <b>more</b>");
    const QString deep = QStringLiteral("/media/anna/Archive/") + QStringList(30, QStringLiteral("nested")).join(u'/')
                         + QStringLiteral("/Last folder");
    add(dialog, prompter, marked);
    add(dialog, prompter, deep);
    prompter.scriptText(QStringLiteral("<i>Studio</i> & co"));
    QTest::mouseClick(rowButton(dialog, 0, "note"), Qt::LeftButton);
    dialog.resize(640, 360);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLabel *first = gridLabel(dialog, CatalogPathRemapDialog::rowOf(0) + 1);
    QLabel *second = gridLabel(dialog, CatalogPathRemapDialog::rowOf(1) + 1);
    ASSERT_TRUE(first && second);
    QTextDocument shown;
    shown.setHtml(first->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Catalog: ") + marked);
    shown.setHtml(second->text());
    const QString line = shown.toPlainText();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Catalog: /media/anna"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("/Last folder"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QChar(0x2026))) << line.toStdString();
    EXPECT_LE(second->width(), dialog.width());
    shown.setHtml(second->toolTip());
    EXPECT_EQ(shown.toPlainText(), deep);
    QLabel *note = gridLabel(dialog, CatalogPathRemapDialog::rowOf(0));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_EQ(note->text(), QStringLiteral("<i>Studio</i> & co"));
    EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("CatalogPathRemapDialogLongPaths")).isEmpty());
}

TEST_F(RemapDialogTest, Screenshot)
{
    lumoratest::ScriptedPrompter prompter;
    CatalogPathRemapDialog dialog(db(), nullptr);
    add(dialog, prompter, QStringLiteral("/home/anna/Pictures/Travel"));
    add(dialog, prompter, QStringLiteral("/media/anna/Archive/2019"));
    add(dialog, prompter, QStringLiteral("/srv/studio/Clients"));
    prompter.scriptText(QStringLiteral("Studio server, client shoots"));
    QTest::mouseClick(rowButton(dialog, 2, "note"), Qt::LeftButton);
    prompter.scriptFolder(QStringLiteral("/mnt/studio/Clients"));
    QTest::mouseClick(rowButton(dialog, 2, "Set..."), Qt::LeftButton);
    dialog.adjustSize();
    dialog.resize(dialog.size().expandedTo(QSize(600, 300)));
    EXPECT_FALSE(lumoratest::saveScreenshot(&dialog, QStringLiteral("CatalogPathRemapDialog")).isEmpty());
}
