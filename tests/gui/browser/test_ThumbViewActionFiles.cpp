#include "VersionTestSupport.h"

#include "AssetHub.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "DbManager.h"
#include "ImageMasterAllocator.h"
#include "ImportJobTable.h"
#include "ImportManager.h"
#include "MSqlQuery.h"
#include "MarletMainWindow.h"
#include "MessageCapture.h"
#include "PathAllocator.h"
#include "ScriptedPrompter.h"
#include "SelectionCommand.h"
#include "SettingsTable.h"
#include "ThumbView.h"
#include "TMMangler.h"
#include "ThumbViewActions.h"
#include "VersionAllocator.h"
#include "SidecarFiles.h"
#include "TestSupport.h"
#include "XmpExportTable.h"
#include "XmpManager.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Records the URLs the file handler was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// The checksum of every file of the folder, by name.
std::map<QString, QByteArray> checksums(const QString &dir)
{
    std::map<QString, QByteArray> sums;
    for (const QString &name : QDir(dir).entryList(QDir::Files))
        sums[name] = checksum(dir + u'/' + name);
    return sums;
}

// Watches every progress dialog made while it lives: records each new value as
// "label@value/maximum", and cancels the dialog once its bar reaches the value given (0: never). The dialog is
// found when it is given its title, so this works while it is still hidden, as a short merge
// leaves it.
class ProgressWatch : public QObject
{
public:
    explicit ProgressWatch(int cancelAt) : m_cancelAt(cancelAt) { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    QStringList labels;
    QStringList titles;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QProgressDialog *>(watched);
        if (event->type() != QEvent::WindowTitleChange || !dialog)
            return false;
        titles << dialog->windowTitle();
        auto *bar = dialog->findChild<QProgressBar *>();
        if (!bar || bar->property("watched").toBool())
            return false;
        bar->setProperty("watched", true);
        QObject::connect(bar, &QProgressBar::valueChanged, this, [this, dialog, bar](int value) {
            if (value <= 0)
                return;
            labels << QStringLiteral("%1@%2/%3").arg(dialog->labelText()).arg(value).arg(bar->maximum());
            if (value == m_cancelAt && !dialog->wasCanceled())
                dialog->cancel();
        });
        return false;
    }

private:
    int m_cancelAt;
};

const QString kImportKey = QStringLiteral("/LastRun/SelectiveImportSettings");

// The view's actions over versions of real files: what they queue, ask and open, and that they
// touch no file but the ones meant.
class ThumbViewActionFilesTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        librarytest::VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance();
        Commander::the()->clear();
        globals->preferences().multiView = false;
        globals->appSettings()->remove(kImportKey);
        m_view = std::make_unique<ThumbView>(nullptr, nullptr);
        // Jobs are recorded, not run.
        ImportManager::setJobMaker([](const QUuid &) -> Asset * { return nullptr; });
        settleSidecarWriters();
    }
    void TearDown() override
    {
        settleSidecarWriters();
        m_view.reset();
        ImportManager::setJobMaker(ImportManager::JobMaker());
        if (globals)
            globals->appSettings()->remove(kImportKey);
        librarytest::VersionTest::TearDown();
    }

    // A version of a plain JPEG in the sub-folder (made when needed) under the name.
    AssetPtr<VersionAsset> versionInFolder(const QString &subfolder, const QString &name)
    {
        const QString dir = pathOf(subfolder);
        EXPECT_TRUE(QDir().mkpath(dir));
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        EXPECT_TRUE(image.save(dir + u'/' + name, "JPG"));
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(dir), db());
        if (node.isNull())
            return {};
        const AssetPtr<ImageMasterAsset> master = ImageMasterAllocator::instance()->findAsset(MString(name), node->id());
        if (master.isNull() || waitFor(BaseAssetPtr(master.get())) != 0)
            return {};
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = master->createVersion(settings, DbID());
        return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
    }
    // Another version of the version's master.
    AssetPtr<VersionAsset> sibling(const AssetPtr<VersionAsset> &version)
    {
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = version->imageMaster()->createVersion(settings, DbID());
        return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(id).asset()));
    }

    // Selects the versions (made-up entries, visible), the last hot.
    void select(const QList<AssetPtr<VersionAsset>> &versions)
    {
        SelectionList &list = *m_view->selected();
        list.beginChange();
        quint64 hid = 5000;
        for (const AssetPtr<VersionAsset> &version : versions) {
            SelectionRecord record(HID(db(), ++hid), DbID(), version->getID());
            record.setFlag(SelectionRecord::Visible, true);
            list.addItem(record);
        }
        list.setHot(HID(db(), hid), true);
        list.endChange();
    }
    // Selects one made-up visible record of the cache catalog, whose version and HID share the id.
    void selectCacheRecord(quint64 id)
    {
        const DbIndex cache = DbManager::tmpDb();
        SelectionList &list = *m_view->selected();
        list.beginChange();
        SelectionRecord record(HID(cache, id), DbID(), DbID(cache, id));
        record.setFlag(SelectionRecord::Visible, true);
        list.addItem(record);
        list.endChange();
    }
    // Runs the events until the condition holds or a minute has passed; whether it holds.
    template <typename Condition>
    static bool settleUntil(Condition condition)
    {
        const QDeadlineTimer deadline(60000);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return condition();
    }
    // The XMP actions start the program's sidecar writers, which go on in the background over a
    // queue of the root database that outlives the test. A writer still at work when the test's
    // catalog and files go fails there (and a master it loads loses its catalog), and a failed
    // row stays in flight, counted by the next test's queue. So each test starts and ends with
    // the writers and the workers idle and both queues empty, rows in flight included.
    void settleSidecarWriters()
    {
        const auto idle = [] {
            return XmpManager::instanceStandard()->isIdle() && XmpManager::instanceMarlet()->isIdle()
                && TMMangler::instance().workersIdle();
        };
        EXPECT_TRUE(settleUntil(idle)) << "the sidecar writers did not finish";
        MSqlQuery query(DbManager::rootDb(), true);
        for (const QString &table : {QStringLiteral("XmpExport"), QStringLiteral("MXmpExport")})
            EXPECT_TRUE(query.exec(QStringLiteral("DELETE FROM ") + table)) << table.toStdString();
    }
    void trigger(int id)
    {
        QAction action(QStringLiteral("Action %1").arg(id));
        action.setProperty("Action", id);
        QObject::connect(&action, &QAction::triggered, m_view.get(), &ThumbView::actionTriggered);
        action.trigger();
    }
    QString catalogUuid() const { return DbManager::instance()->spec(db()).guid().toString(); }

    // The tmp selective jobs of this catalog: their settings, by folder.
    std::map<QString, ImportSettings> jobsByFolder()
    {
        std::map<QString, ImportSettings> jobs;
        for (const ImportJobTable::ImportJob &job : CatalogTables::instance().importJobTable()->jobs(-1)) {
            ImportSettings settings;
            EXPECT_TRUE(job.tmp());
            settings.fromString(QString(job.data()));
            jobs[settings.ImportPath] = settings;
        }
        return jobs;
    }
    void dropJobs()
    {
        for (const ImportJobTable::ImportJob &job : CatalogTables::instance().importJobTable()->jobs(-1))
            CatalogTables::instance().importJobTable()->removeJob(job);
    }

    std::unique_ptr<ThumbView> m_view;
};

// Files of two folders become two import jobs, each with its own files only; the dialog is asked
// as the usability of the remembered settings says.
TEST_F(ThumbViewActionFilesTest, SelectiveImportMakesOneJobPerFolderAndAsksWhenItMust)
{
    const auto a = versionInFolder(QStringLiteral("one"), QStringLiteral("a.jpg"));
    const auto b = versionInFolder(QStringLiteral("one"), QStringLiteral("b*.jpg"));
    const auto c = versionInFolder(QStringLiteral("two #x"), QStringLiteral("c.jpg"));
    const auto unselected = versionInFolder(QStringLiteral("one"), QStringLiteral("d.jpg"));
    ASSERT_FALSE(a.isNull() || b.isNull() || c.isNull() || unselected.isNull());
    select({a, b, c});
    dropJobs();

    int asked = 0;
    std::optional<ThumbImportChoice> answer;
    ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    const auto savedDialog = hooks.importDialog;
    hooks.importDialog = [&](QWidget *, const QString &start, const QString &) {
        EXPECT_EQ(start, QStringLiteral("::selectedFiles::"));
        ++asked;
        return answer;
    };
    ImportSettings chosen;
    chosen.LibraryUuid = catalogUuid();
    chosen.RenameOn = false;
    answer = ThumbImportChoice{chosen, true};

    trigger(MarletMainWindow::eImportSelected);
    EXPECT_EQ(asked, 1);
    const std::map<QString, ImportSettings> jobs = jobsByFolder();
    ASSERT_EQ(jobs.size(), 2u);
    const ImportSettings &one = jobs.at(pathOf(QStringLiteral("one")));
    EXPECT_TRUE(one.FolderFilter.isEmpty());
    EXPECT_EQ(QSet<QString>(one.SelectedFiles.cbegin(), one.SelectedFiles.cend()),
              (QSet<QString>{QStringLiteral("a.jpg"), QStringLiteral("b*.jpg")}));
    EXPECT_EQ(jobs.at(pathOf(QStringLiteral("two #x"))).SelectedFiles, QStringList{QStringLiteral("c.jpg")});
    EXPECT_EQ(globals->appSettings()->value(kImportKey).toString(), chosen.toString());

    // The quick import: remembered settings without renaming import at once; "Import Selected
    // Files..." asks all the same.
    struct Case {
        const char *name;
        bool renameOn;
        QString fileTemplate;
        QString jobName;
        QString uuid;
        bool asks;
    };
    const QList<Case> cases = {
        {"renaming off", false, QString(), QString(), catalogUuid(), false},
        {"job token, blank job name", true, QStringLiteral("{JOBSEQ}_{name}"), QStringLiteral("  "), catalogUuid(), true},
        {"job token and a job name", true, QStringLiteral("{jobseq}"), QStringLiteral("trip"), catalogUuid(), false},
        {"no job token", true, QStringLiteral("{name}_x"), QString(), catalogUuid(), false},
        {"blank file template", true, QStringLiteral(" "), QString(), catalogUuid(), true},
        {"unknown catalog", false, QString(), QString(), QUuid::createUuid().toString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImportSettings remembered;
        remembered.LibraryUuid = c.uuid;
        remembered.RenameOn = c.renameOn;
        remembered.FileTemplate = c.fileTemplate;
        remembered.JobName = c.jobName;
        globals->appSettings()->setValue(kImportKey, remembered.toString());
        asked = 0;
        trigger(MarletMainWindow::eQuickImport);
        EXPECT_EQ(asked, c.asks ? 1 : 0);
    }
    globals->appSettings()->setValue(kImportKey, chosen.toString());
    asked = 0;
    trigger(MarletMainWindow::eImportSelected);
    EXPECT_EQ(asked, 1);

    // A rejected dialog imports nothing.
    dropJobs();
    answer.reset();
    lumoratest::MessageCapture log;
    trigger(MarletMainWindow::eImportSelected);
    EXPECT_TRUE(log.contains(QStringLiteral("Import files cancelled")));
    EXPECT_TRUE(jobsByFolder().empty());
    hooks.importDialog = savedDialog;
}

// Writing standard sidecars queues each master of the selection once and marks it clean; the
// other master and every image file stay as they were.
TEST_F(ThumbViewActionFilesTest, XmpActionQueuesEachMasterOnceAndMarksItClean)
{
    const auto a = versionInFolder(QStringLiteral("x"), QStringLiteral("a.jpg"));
    ASSERT_FALSE(a.isNull());
    const auto a2 = sibling(a);
    const auto b = versionInFolder(QStringLiteral("x"), QStringLiteral("b.jpg"));
    const auto other = versionInFolder(QStringLiteral("x"), QStringLiteral("c.jpg"));
    ASSERT_FALSE(a2.isNull() || b.isNull() || other.isNull());
    const QString dir = pathOf(QStringLiteral("x"));
    const std::map<QString, QByteArray> before = checksums(dir);
    {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("UPDATE Master set dirty = 1")));
    }
    XmpExportTable *table = CatalogTables::instance().xmpExportTable();
    table->removeAll();
    select({a, a2, b});
    trigger(MarletMainWindow::eWriteXmp);

    MSqlQuery query(db(), false);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT id, dirty FROM Master")));
    std::map<quint64, int> dirty;
    while (query.next())
        dirty[query.value(0).toULongLong()] = query.value(1).toInt();
    EXPECT_EQ(dirty.at(a->imageMaster()->getID().id()), 0);
    EXPECT_EQ(dirty.at(b->imageMaster()->getID().id()), 0);
    EXPECT_EQ(dirty.at(other->imageMaster()->getID().id()), 1);

    // Two masters queued, once each; the image files stay as they were.
    EXPECT_EQ(table->count(), 2);
    EXPECT_EQ(checksums(dir), before);
}

// Show master location opens the folder's local-file URL, spaces and "#" kept; without a target
// it logs and opens nothing.
TEST_F(ThumbViewActionFilesTest, ShowMasterLocationOpensTheFolderUrl)
{
    const auto a = versionInFolder(QStringLiteral("my pictures #2"), QStringLiteral("a.jpg"));
    ASSERT_FALSE(a.isNull());
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    select({a});
    trigger(MarletMainWindow::eShowMaster);
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(pathOf(QStringLiteral("my pictures #2"))));
    EXPECT_EQ(recorder.urls[0].toLocalFile(), pathOf(QStringLiteral("my pictures #2")));

    // A selection without a hot record and no menu target.
    SelectionList &list = *m_view->selected();
    list.beginChange();
    list.setHot(list.selected().first().hid(), false);
    list.endChange();
    lumoratest::MessageCapture log;
    trigger(MarletMainWindow::eShowMaster);
    EXPECT_TRUE(log.contains(QStringLiteral("Show master location needs a valid target")));
    EXPECT_EQ(recorder.urls.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Removing a master version asks the dual question once; its answer says whether the master
// files go to the trash, and a cancelled question removes nothing.
TEST_F(ThumbViewActionFilesTest, RemovingAMasterVersionAsksOnceAndPassesTheTrashChoice)
{
    const auto a = versionInFolder(QStringLiteral("r"), QStringLiteral("a.jpg"));
    ASSERT_FALSE(a.isNull());
    makePrincipal(*a->imageMaster().get(), a->getID());
    const HID principal = a->imageMaster()->masterVersionHID();
    ASSERT_TRUE(principal.isValid());
    {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("UPDATE Master SET masterVersionHID = %1 WHERE id = %2")
                                   .arg(principal.id())
                                   .arg(a->imageMaster()->getID().id())));
    }
    // The removal leaves nobody current (the entry is not laid out), so each try selects again.
    const auto selectPrincipal = [&] {
        SelectionList &list = *m_view->selected();
        if (list.hidSelected(principal))
            return;
        list.beginChange();
        SelectionRecord record(principal, DbID(), a->getID());
        record.setFlag(SelectionRecord::Visible, true);
        list.addItem(record);
        list.setHot(principal, true);
        list.endChange();
    };

    QList<bool> trashes;
    ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    const ThumbViewActionHooks saved = hooks;
    hooks.removeVersion = [&](const SelectionList &live, bool, bool trash, const SelectionList &) {
        trashes << trash;
        return new SelectionCommand(live);
    };
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptDualWarning(true, true);
    selectPrincipal();
    trigger(MarletMainWindow::eRemoveVersion);
    EXPECT_TRUE(m_view->selected()->selected().isEmpty());
    prompter.scriptDualWarning(std::nullopt, true);
    selectPrincipal();
    trigger(MarletMainWindow::eRemoveVersion);
    EXPECT_FALSE(m_view->selected()->selected().isEmpty());
    prompter.scriptDualWarning(true, false);
    selectPrincipal();
    trigger(MarletMainWindow::eRemoveVersion);
    EXPECT_EQ(trashes, (QList<bool>{true, false}));
    ASSERT_EQ(prompter.dualWarnings().size(), 3);
    EXPECT_TRUE(prompter.dualWarnings()[0].startsWith(QStringLiteral(
        "Confirm Removal of Master Versions: <p>1 Master Version(s) are selected.</p>This will remove all of the "
        "versions derived from the master version")));
    EXPECT_TRUE(prompter.dualWarnings()[0].contains(QStringLiteral("[removeMasters|Move Master Files to Trash\n")));
    EXPECT_TRUE(prompter.dualWarnings()[0].endsWith(QStringLiteral("|deleteFiles|Remove Versions]")));
    hooks = saved;
}

// Merging metadata for three versions of one master and one of another re-reads each master
// once and changes no image file.
TEST_F(ThumbViewActionFilesTest, MergeMetadataProcessesEachMasterOnce)
{
    const auto a = versionInFolder(QStringLiteral("m"), QStringLiteral("a.jpg"));
    ASSERT_FALSE(a.isNull());
    const auto a2 = sibling(a);
    const auto a3 = sibling(a);
    const auto b = versionInFolder(QStringLiteral("m"), QStringLiteral("b.jpg"));
    ASSERT_FALSE(a2.isNull() || a3.isNull() || b.isNull());
    const QString dir = pathOf(QStringLiteral("m"));
    const std::map<QString, QByteArray> before = checksums(dir);
    select({a, a2, a3, b});
    lumoratest::MessageCapture log;
    trigger(MarletMainWindow::eMergeMetadata);
    // Each re-read of a master's file reads its (missing) EXIF block once.
    const auto reads = [&](const QString &name) {
        int count = 0;
        for (const QString &line : log.lines())
            count += line.contains(QStringLiteral("no EXIF block in ")) && line.endsWith(u'/' + name);
        return count;
    };
    EXPECT_EQ(reads(QStringLiteral("a.jpg")), 1);
    EXPECT_EQ(reads(QStringLiteral("b.jpg")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("57005")));
    EXPECT_EQ(checksums(dir), before);
}

// The merge's progress counts versions, then masters; a cancel while the versions are gathered
// re-reads no master and ends with the cancel code.
TEST_F(ThumbViewActionFilesTest, MergeMetadataShowsProgressAndACancelWhileGatheringReadsNothing)
{
    const auto a = versionInFolder(QStringLiteral("p"), QStringLiteral("a.jpg"));
    ASSERT_FALSE(a.isNull());
    const auto a2 = sibling(a);
    const auto a3 = sibling(a);
    const auto b = versionInFolder(QStringLiteral("p"), QStringLiteral("b.jpg"));
    ASSERT_FALSE(a2.isNull() || a3.isNull() || b.isNull());
    const auto reads = [](const lumoratest::MessageCapture &log) {
        int count = 0;
        for (const QString &line : log.lines())
            count += line.contains(QStringLiteral("no EXIF block in "));
        return count;
    };
    select({a, a2, a3, b});
    {
        ProgressWatch watch(0);
        lumoratest::MessageCapture log;
        trigger(MarletMainWindow::eMergeMetadata);
        // The value goes back to 1 with the new maximum before the first master's label is set.
        EXPECT_EQ(watch.labels, (QStringList{"Preparing job 1 of 4.@1/4", "Preparing job 2 of 4.@2/4",
                                             "Preparing job 3 of 4.@3/4", "Preparing job 4 of 4.@4/4",
                                             "Preparing job 4 of 4.@1/2", "Processing 2 of 2.@2/2"}));
        ASSERT_FALSE(watch.titles.isEmpty());
        EXPECT_EQ(watch.titles.first(), QStringLiteral("Merging Metadata..."));
        EXPECT_EQ(reads(log), 2);
    }
    {
        ProgressWatch watch(2);
        lumoratest::MessageCapture log;
        trigger(MarletMainWindow::eMergeMetadata);
        EXPECT_EQ(watch.labels.size(), 2);
        EXPECT_EQ(reads(log), 0);
        EXPECT_TRUE(log.contains(QStringLiteral("Reload meta data error : 57005")));
    }
}

// The queued masters reach the sidecar writer: each selected image gets a standard sidecar that
// exiftool reads, the unselected one none, and no image file changes.
TEST_F(ThumbViewActionFilesTest, QueuedMastersGetSidecarsExiftoolReads)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    QList<AssetPtr<VersionAsset>> versions;
    for (const char *name : {"A.JPG", "B.JPG", "C.JPG"}) {
        const AssetPtr<VersionAsset> version = versionOf(QLatin1String(name), librarytest::corpusJpeg());
        ASSERT_FALSE(version.isNull());
        version->imageMaster()->appendVersion(version->getID());
        makePrincipal(*version->imageMaster().get(), version->getID());
        ASSERT_FALSE(HasFatalFailure());
        versions << version;
    }
    const auto images = [this] {
        std::map<QString, QByteArray> sums = checksums(folder());
        std::erase_if(sums, [](const auto &entry) { return !entry.first.endsWith(QStringLiteral(".JPG")); });
        return sums;
    };
    const std::map<QString, QByteArray> before = images();
    XmpExportTable *table = CatalogTables::instance().xmpExportTable();
    table->removeAll();
    select({versions[0], versions[1]});
    trigger(MarletMainWindow::eWriteXmp);
    // Rows other tests left failing stay in flight; the writer is done when both sidecars are
    // there and it has nothing more to do.
    const QStringList sidecars = {pathOf(QStringLiteral("A.xmp")), pathOf(QStringLiteral("B.xmp"))};
    const auto written = [&] {
        return XmpManager::instanceStandard()->isIdle()
            && std::all_of(sidecars.cbegin(), sidecars.cend(), [](const QString &path) { return QFileInfo::exists(path); });
    };
    ASSERT_TRUE(settleUntil(written)) << "the writer did not finish";
    for (const QString &sidecar : sidecars) {
        SCOPED_TRACE(sidecar.toStdString());
        const QByteArray rdf = lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-X"), sidecar});
        EXPECT_TRUE(rdf.contains("<rdf:RDF") && rdf.contains("<XMP-tiff:Make>")) << rdf.constData();
        EXPECT_FALSE(rdf.contains("<ExifTool:Error")) << rdf.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("C.xmp"))));
    EXPECT_EQ(images(), before);
}

// A master of the cache catalog (folders browsed outside any catalog) is queued as temporary,
// so that the queue drops it with the cache.
TEST_F(ThumbViewActionFilesTest, CacheCatalogMastersAreQueuedAsTemporary)
{
    const DbIndex cache = DbManager::tmpDb();
    if (cache == 0)
        GTEST_SKIP() << "no cache catalog in this process";
    const quint64 id = 987653;
    {
        MSqlQuery query(cache, true);
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Master (id, masterVersionHID, dirty, remove) VALUES (%1, %1, 1, 0)")
                                   .arg(id)));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Version (id, masterID) VALUES (%1, %1)").arg(id)));
    }
    XmpExportTable *table = CatalogTables::instance().mxmpExportTable();
    table->removeAll();
    selectCacheRecord(id);
    trigger(MarletMainWindow::eWriteLumoraXmp);

    QList<std::pair<quint64, int>> queued;
    {
        MSqlQuery rows(DbManager::rootDb(), false);
        ASSERT_TRUE(rows.exec(QStringLiteral("SELECT id, tmp FROM MXmpExport")));
        while (rows.next())
            queued.append({rows.value(0).toULongLong(), rows.value(1).toInt()});
    }
    EXPECT_EQ(queued, (QList<std::pair<quint64, int>>{{id, 1}}));
    {
        MSqlQuery master(cache, false);
        ASSERT_TRUE(master.exec(QStringLiteral("SELECT dirty FROM Master WHERE id = %1").arg(id)));
        ASSERT_TRUE(master.next());
        EXPECT_EQ(master.value(0).toInt(), 0);
    }
    // The row's writer finds no file to write for; once it gave up, the row goes.
    settleUntil([] { return XmpManager::instanceMarlet()->isIdle(); });
    MSqlQuery rootCleanUp(DbManager::rootDb(), true);
    EXPECT_TRUE(rootCleanUp.exec(QStringLiteral("DELETE FROM MXmpExport WHERE id = %1").arg(id)));
    MSqlQuery cleanUp(cache, true);
    EXPECT_TRUE(cleanUp.exec(QStringLiteral("DELETE FROM Version WHERE id = %1").arg(id)));
    EXPECT_TRUE(cleanUp.exec(QStringLiteral("DELETE FROM Master WHERE id = %1").arg(id)));
}

// Versions of two catalogs: one transaction each, in the order of the catalogs; a statement
// that fails in the second rolls back that catalog only, the first stays queued and clean.
TEST_F(ThumbViewActionFilesTest, XmpActionRollsBackOnlyTheCatalogWhoseStatementFailed)
{
    const auto a = versionInFolder(QStringLiteral("x"), QStringLiteral("a.jpg"));
    ASSERT_FALSE(a.isNull());
    QTemporaryDir otherDir;
    const DbIndex other = DbManagerTestAccess::createCatalog(otherDir.path(), QStringLiteral("Other"));
    ASSERT_NE(other, 0u);
    ASSERT_GT(other, db());
    {
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("UPDATE Master set dirty = 1")));
        // The other catalog cannot answer the master lookup.
        MSqlQuery broken(other, true);
        ASSERT_TRUE(broken.exec(QStringLiteral("DROP TABLE Version")));
    }
    XmpExportTable *table = CatalogTables::instance().mxmpExportTable();
    table->removeAll();
    SelectionList &list = *m_view->selected();
    list.beginChange();
    SelectionRecord mine(HID(db(), 7001), DbID(), a->getID());
    SelectionRecord theirs(HID(other, 7002), DbID(), DbID(other, 55));
    list.addItem(mine);
    list.addItem(theirs);
    list.endChange();

    lumoratest::MessageCapture log;
    trigger(MarletMainWindow::eWriteLumoraXmp);
    EXPECT_TRUE(log.contains(QStringLiteral("SELECT DISTINCT masterID from Version where id in (55)")));
    EXPECT_FALSE(log.contains(QStringLiteral("Write Lumora XMP File")));
    EXPECT_EQ(table->count(), 1);
    MSqlQuery query(db(), false);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT dirty FROM Master WHERE id = %1").arg(a->imageMaster()->getID().id())));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 0);
    table->removeAll();
}

// A master version of the cache catalog (folders browsed outside any catalog) is asked about
// with the remembered warning, and its files always go to the trash.
TEST_F(ThumbViewActionFilesTest, RemovingACacheCatalogMasterAsksTheFileWarning)
{
    const DbIndex cache = DbManager::tmpDb();
    if (cache == 0)
        GTEST_SKIP() << "no cache catalog in this process";
    const quint64 hid = 987654;
    {
        MSqlQuery query(cache, true);
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Master (id, masterVersionHID, dirty, remove) VALUES (%1, %2, 0, 0)")
                                   .arg(hid)
                                   .arg(hid)));
    }
    selectCacheRecord(hid);
    QList<bool> trashes;
    ThumbViewActionHooks &hooks = ThumbViewActionHooks::installed();
    const ThumbViewActionHooks saved = hooks;
    hooks.removeVersion = [&](const SelectionList &live, bool, bool trash, const SelectionList &) {
        trashes << trash;
        return new SelectionCommand(live);
    };
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptRememberedWarning(true);
    trigger(MarletMainWindow::eRemoveVersion);
    hooks = saved;
    {
        MSqlQuery query(cache, true);
        EXPECT_TRUE(query.exec(QStringLiteral("DELETE FROM Master WHERE id = %1").arg(hid)));
    }
    EXPECT_EQ(trashes, QList<bool>{true});
    ASSERT_EQ(prompter.rememberedWarnings().size(), 1);
    EXPECT_TRUE(prompter.dualWarnings().isEmpty());
    EXPECT_TRUE(prompter.rememberedWarnings()[0].endsWith(QStringLiteral("[removeFSMasters|Delete Master Files]")));
    EXPECT_TRUE(prompter.rememberedWarnings()[0].contains(
        QStringLiteral("This will delete and move the selected Master Files to your computer's Trash Can")));
}

} // namespace

#include "test_ThumbViewActionFiles.moc"
