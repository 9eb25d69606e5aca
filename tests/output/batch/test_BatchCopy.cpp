// The copy output of batch items on a temporary catalog: one copy per master, companions in both
// letter cases, the original kept when it is its own destination or when a copy fails, removal
// of copied originals, one import job of the copies in place per run; and the version names of
// copied sidecars.

#include "BatchProcessingSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "FileUtils.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "MUuid.h"
#include "MessageCapture.h"
#include "Settings.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

namespace {

using namespace batchtest;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A sidecar of the program's master-file schema with the versions given as (software, version,
// name), each with readable settings, and a title of other software beside them; the version
// count it states is the list's unless another is given.
QByteArray sidecarWith(const QList<std::tuple<QString, QString, QString>> &versions, XMP_Int32 statedCount = -1)
{
    SXMPMeta meta;
    meta.SetProperty(kXMP_NS_DC, "title", "Harbour at dawn");
    meta.SetProperty_Int(kXMP_NS_MasterFile, "versionCount", statedCount >= 0 ? statedCount : XMP_Int32(versions.size()));
    for (qsizetype k = 1; k <= versions.size(); ++k) {
        meta.AppendArrayItem(kXMP_NS_MasterFile, "dmf:versions", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
        XQString item;
        SXMPUtils::ComposeArrayItemPath(kXMP_NS_MasterFile, "dmf:versions", XMP_Index(k), &item);
        const QByteArray path = item.toUtf8();
        const auto &[software, version, name] = versions[k - 1];
        meta.SetStructField(kXMP_NS_MasterFile, path.constData(), kXMP_NS_MasterFileVersion, "software", software.toUtf8().constData());
        meta.SetStructField(kXMP_NS_MasterFile, path.constData(), kXMP_NS_MasterFileVersion, "softwareVersion", version.toUtf8().constData());
        meta.SetStructField(kXMP_NS_MasterFile, path.constData(), kXMP_NS_MasterFileVersion, "versionName", name.toUtf8().constData());
        Settings settings(false);
        auto *options = new OptionList();
        options->setInt(QStringLiteral("rating"), 0, int(k));
        auto *layer = new SettingsLayer();
        layer->setLayerID(0);
        layer->setLayerPos(0);
        layer->setOptions(options);
        settings.addLayer(layer);
        EXPECT_TRUE(settings.exportXMP(meta, QString::fromUtf8(path + "/dmfversion:settings/"), QString::fromLatin1(kXMP_NS_MasterFile)));
    }
    XQString text;
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper, 0);
    return QString(text).toUtf8();
}

// exiftool's structured reading of a sidecar, without the file's own entries.
QJsonObject structured(const QString &path)
{
    const QByteArray json = lumoratest::spawnTool(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-struct"), QStringLiteral("-XMP:all"), path}).out;
    QJsonObject tags = QJsonDocument::fromJson(json).array().at(0).toObject();
    tags.remove(QStringLiteral("SourceFile"));
    return tags;
}

QStringList versionNames(const QJsonObject &tags)
{
    QStringList names;
    for (const QJsonValue &version : tags.value(QStringLiteral("Versions")).toArray())
        names << version.toObject().value(QStringLiteral("VersionName")).toString();
    return names;
}

class BatchCopyTest : public BatchRunTest
{
protected:
    void SetUp() override
    {
        BatchRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!lumoratest::haveTool(QStringLiteral("exiftool")))
            GTEST_SKIP() << "exiftool not installed";
        m_principal = tiffVersion(QStringLiteral("shot.tif"), 32, 24);
        ASSERT_FALSE(m_principal.isNull());
        makePrincipal(*m_principal->imageMaster().get(), m_principal->getID());
    }
    void TearDown() override
    {
        BatchAsset::setFileCopier({});
        // No run of one test gathers into the next one's job.
        BatchAsset::endCopyRuns();
        for (const ImportJobTable::ImportJob &job : CatalogTables::instance().importJobTable()->jobs(-1))
            CatalogTables::instance().importJobTable()->removeJob(job);
        BatchRunTest::TearDown();
    }
    QString out() const { return pathOf(QStringLiteral("out")); }

    CopyOutputFormat *copyOf(BatchItem *item, const QString &rename)
    {
        return addOutput<CopyOutputFormat>(item, rename);
    }

    AssetPtr<VersionAsset> m_principal;
};

// Two versions of one file make one copy, by the principal one, with every companion (the
// sidecars in both letter cases); the copy's sidecar names its versions after the copy, and one
// import job asks for the one copied file.
TEST_F(BatchCopyTest, OneCopyPerMasterWithItsCompanions)
{
    const QByteArray sidecar = sidecarWith({{"marlet", "2008.1", "shot.tif"}, {"marlet", "2008.1", "shot_v2"}});
    writeFile(pathOf(QStringLiteral("shot.tif.xmp")), sidecar);
    writeFile(pathOf(QStringLiteral("shot.XMP")), "base sidecar");
    writeFile(pathOf(QStringLiteral("shot.wav")), "voice note");
    writeFile(pathOf(QStringLiteral("shot.THM")), "camera thumbnail");
    const AssetPtr<VersionAsset> second = versionOf(QStringLiteral("shot.tif"));
    ASSERT_FALSE(second.isNull());
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    const qsizetype jobsBefore = jobs.jobs(-1).size();

    ReportRecorder reports;
    for (const AssetPtr<VersionAsset> &version : {second, m_principal}) {
        BatchItem *item = newItem(version, out());
        CopyOutputFormat *copy = copyOf(item, QStringLiteral("trip"));
        copy->m_importAfterCopy = true;
        copy->m_importSettings.LibraryUuid = DbManager::guidOf(db()).toString();
        copy->m_presets = QStringList{QStringLiteral("Presets/Warm")};
        ASSERT_EQ(run(item, reports), 0);
    }
    EXPECT_EQ(filesIn(out()), (QStringList{"trip.THM", "trip.XMP", "trip.tif", "trip.tif.xmp", "trip.wav"}));
    EXPECT_EQ(contents(out() + QStringLiteral("/trip.tif")), contents(pathOf(QStringLiteral("shot.tif"))));
    EXPECT_EQ(contents(out() + QStringLiteral("/trip.XMP")), QByteArray("base sidecar"));
    EXPECT_EQ(versionNames(structured(out() + QStringLiteral("/trip.tif.xmp"))), (QStringList{"trip.tif", "trip_v2"}));
    // The originals stay.
    EXPECT_EQ(contents(pathOf(QStringLiteral("shot.tif.xmp"))), sidecar);

    const QList<ImportJobTable::ImportJob> after = jobs.jobs(-1);
    ASSERT_EQ(after.size(), jobsBefore + 1);
    ImportSettings settings;
    ASSERT_TRUE(settings.fromString(after.last().data().qstring()));
    EXPECT_EQ(settings.ImportPath, out());
    EXPECT_EQ(settings.SelectedFiles, QStringList{QStringLiteral("trip.tif")});
    EXPECT_TRUE(settings.FolderFilter.isEmpty());
    EXPECT_EQ(settings.PresetList, QStringList{QStringLiteral("Presets/Warm")});
    // The copy is already where the user asked: it is taken where it lies, under its name.
    EXPECT_EQ(settings.MoveCopy, int(ImportSettings::Reference));
    EXPECT_EQ(settings.Organize, 0);
    EXPECT_FALSE(settings.RenameOn);
    EXPECT_TRUE(settings.MovedFiles.isEmpty()) << "nothing is removed";
    EXPECT_EQ(after.last().db(), DbManager::guidOf(db()));
    EXPECT_FALSE(after.last().tmp());
    // The import waits for the end of the run.
    EXPECT_EQ(after.last().state(), int(ImportJobTable::Gathering));
    BatchAsset::endCopyRuns();
    EXPECT_EQ(jobs.job(after.last().uid()).state(), int(ImportJobTable::Created));
    jobs.removeJob(after.last());
}

// A card of six pictures moved into two dated folders and into the catalog: one job for the run,
// which takes every copy where it lies (by its path from the folders' common parent) and, once the
// run is over, is let go to the importer. No original goes before the job lists its copy: each
// copy step finds every original gone so far listed, and the job names each removed original
// beside its copy.
TEST_F(BatchCopyTest, ACardIsOneImportOfTheCopiesWhereTheyLie)
{
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    QList<AssetPtr<VersionAsset>> pictures;
    QStringList names;
    for (int i = 1; i <= 6; ++i) {
        const QString name = QStringLiteral("IMG_%1.tif").arg(i);
        names << name;
        pictures << tiffVersion(name, 16 + i, 12);
        ASSERT_FALSE(pictures.last().isNull());
        makePrincipal(*pictures.last()->imageMaster().get(), pictures.last()->getID());
    }
    // The gathering job as the row holds it now.
    const auto gathered = [&jobs] {
        ImportSettings settings;
        for (const ImportJobTable::ImportJob &job : jobs.jobs(ImportJobTable::Gathering))
            EXPECT_TRUE(settings.fromString(job.data().qstring()));
        return settings;
    };
    int checkedCopies = 0;
    BatchAsset::setFileCopier([&](const MString &from, const MString &to, bool replace, MString &placed) {
        if (from.qstring().endsWith(QStringLiteral(".tif"))) {
            const ImportSettings now = gathered();
            QStringList listed;
            for (const QString &file : now.SelectedFiles)
                listed << now.ImportPath + u'/' + file;
            for (int i = 0; i < names.size(); ++i) {
                if (QFileInfo::exists(pathOf(names[i])))
                    continue;
                const QString day = i < 3 ? QStringLiteral("/2026-12-31/") : QStringLiteral("/2027-01-01/");
                EXPECT_TRUE(listed.contains(out() + day + names[i])) << names[i].toStdString() << " went unlisted";
            }
            ++checkedCopies;
        }
        return marlet::copyComplete(from, to, replace, placed);
    });
    const QString catalog = DbManager::guidOf(db()).toString();
    for (int i = 0; i < pictures.size(); ++i) {
        BatchItem *item = newItem(pictures[i], out() + (i < 3 ? QStringLiteral("/2026-12-31") : QStringLiteral("/2027-01-01")));
        CopyOutputFormat *copy = copyOf(item, QString());
        copy->m_removeOriginal = true;
        copy->m_importAfterCopy = true;
        copy->m_importSettings.LibraryUuid = catalog;
        copy->m_importSettings.MoveCopy = ImportSettings::Copy;
        copy->m_importSettings.Organize = 2;
        copy->m_importSettings.FolderTemplate = QStringLiteral("[date]");
        ReportRecorder reports;
        ASSERT_EQ(run(item, reports), 0);
    }
    EXPECT_EQ(checkedCopies, 6);
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_FALSE(QFileInfo::exists(pathOf(names[i])));
    }
    EXPECT_EQ(filesIn(out() + QStringLiteral("/2026-12-31")), (QStringList{"IMG_1.tif", "IMG_2.tif", "IMG_3.tif"}));
    EXPECT_EQ(filesIn(out() + QStringLiteral("/2027-01-01")), (QStringList{"IMG_4.tif", "IMG_5.tif", "IMG_6.tif"}));

    const QList<ImportJobTable::ImportJob> all = jobs.jobs(-1);
    ASSERT_EQ(all.size(), 1) << "one job for the run";
    EXPECT_EQ(all.first().state(), int(ImportJobTable::Gathering));
    ImportSettings settings;
    ASSERT_TRUE(settings.fromString(all.first().data().qstring()));
    EXPECT_EQ(settings.ImportPath, out());
    EXPECT_TRUE(settings.Recurse);
    EXPECT_EQ(settings.MoveCopy, int(ImportSettings::Reference));
    EXPECT_EQ(settings.Organize, 0);
    EXPECT_EQ(settings.SelectedFiles,
              (QStringList{"2026-12-31/IMG_1.tif", "2026-12-31/IMG_2.tif", "2026-12-31/IMG_3.tif", "2027-01-01/IMG_4.tif",
                           "2027-01-01/IMG_5.tif", "2027-01-01/IMG_6.tif"}));
    QStringList moved;
    for (int i = 0; i < names.size(); ++i)
        moved << pathOf(names[i]) << out() + (i < 3 ? QStringLiteral("/2026-12-31/") : QStringLiteral("/2027-01-01/")) + names[i];
    EXPECT_EQ(settings.MovedFiles, moved);

    BatchAsset::endCopyRuns();
    EXPECT_EQ(jobs.job(all.first().uid()).state(), int(ImportJobTable::Created));
    EXPECT_EQ(jobs.jobs(-1).size(), 1);
}

// A run's job whose row went while the run went on (cancelled) lists nothing more: the next copy
// goes into a new job, listed before its original goes.
TEST_F(BatchCopyTest, ARunWhoseJobWentGathersIntoANewOne)
{
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    const AssetPtr<VersionAsset> second = tiffVersion(QStringLiteral("next.tif"), 20, 10);
    ASSERT_FALSE(second.isNull());
    makePrincipal(*second->imageMaster().get(), second->getID());
    for (const AssetPtr<VersionAsset> &version : {m_principal, second}) {
        BatchItem *item = newItem(version, out());
        CopyOutputFormat *copy = copyOf(item, QString());
        copy->m_removeOriginal = true;
        copy->m_importAfterCopy = true;
        copy->m_importSettings.LibraryUuid = DbManager::guidOf(db()).toString();
        ReportRecorder reports;
        ASSERT_EQ(run(item, reports), 0);
        if (version == m_principal) {
            ASSERT_EQ(jobs.jobs(-1).size(), 1);
            ASSERT_TRUE(jobs.removeJob(jobs.jobs(-1).first()));
        }
    }
    const QList<ImportJobTable::ImportJob> left = jobs.jobs(-1);
    ASSERT_EQ(left.size(), 1);
    ImportSettings settings;
    ASSERT_TRUE(settings.fromString(left.first().data().qstring()));
    EXPECT_TRUE(settings.SelectedFiles.contains(QStringLiteral("next.tif")));
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("next.tif"))));
    EXPECT_TRUE(QFileInfo::exists(out() + QStringLiteral("/next.tif")));
}

// A run stopped part way leaves its job gathering; the next start removes each listed original
// whose whole copy is there (not one whose copy is missing or short, nor a file gone already),
// lets the job go and tells the user, without waiting, where the copies are.
TEST_F(BatchCopyTest, TheNextStartFinishesAStoppedRun)
{
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    const QString card = pathOf(QStringLiteral("card"));
    struct Case {
        const char *name;
        QByteArray original;
        QByteArray copy; // empty: no copy
        bool originalGoes;
    };
    const QList<Case> cases = {
            {"whole copy", "picture one", "picture one", true},
            {"short copy", "picture two", "picture", false},
            {"no copy", "picture three", QByteArray(), false},
            {"original gone already", QByteArray(), "picture four", false},
    };
    ImportSettings settings = ImportSettings::inPlace(out(), DbManager::guidOf(db()).toString());
    for (int i = 0; i < cases.size(); ++i) {
        const QString name = QStringLiteral("IMG_%1.tif").arg(i);
        if (!cases[i].original.isEmpty())
            writeFile(card + u'/' + name, cases[i].original);
        if (!cases[i].copy.isEmpty())
            writeFile(out() + u'/' + name, cases[i].copy);
        settings.SelectedFiles << name;
        settings.MovedFiles << card + u'/' + name << out() + u'/' + name;
    }
    const QUuid uid = MUuid::createUuid();
    ASSERT_FALSE(jobs.createJob(ImportJobTable::ImportJob(uid, DbManager::guidOf(db()), ImportJobTable::Gathering, false,
                                                          MString(settings.toString())),
                                uid)
                         .uid()
                         .isNull());
    lumoratest::MessageCapture log;
    const BatchAsset::StoppedCopies found = BatchAsset::resumeStoppedCopyRuns();
    EXPECT_EQ(found.runs, 1);
    EXPECT_EQ(found.pictures, 4);
    EXPECT_EQ(found.originalsRemoved, 1);
    EXPECT_EQ(found.folders, QStringList{out()});
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString original = card + QStringLiteral("/IMG_%1.tif").arg(i);
        EXPECT_EQ(QFileInfo::exists(original), !cases[i].original.isEmpty() && !cases[i].originalGoes);
        if (!cases[i].copy.isEmpty()) {
            EXPECT_EQ(contents(out() + QStringLiteral("/IMG_%1.tif").arg(i)), cases[i].copy);
        }
    }
    EXPECT_EQ(jobs.job(uid).state(), int(ImportJobTable::Created));
    bool told = false;
    for (const QString &line : log.lines())
        told = told || (line.contains(QStringLiteral("stopped before it ended")) && line.contains(out()));
    EXPECT_TRUE(told);
    // A second look finds nothing more to do.
    EXPECT_EQ(BatchAsset::resumeStoppedCopyRuns().runs, 0);
}

// A version queued only for its master copies and writes nothing else; with removal on, the
// original and its copied companions go, once the copies are complete.
TEST_F(BatchCopyTest, MasterVersionAddedCopiesAndRemoves)
{
    writeFile(pathOf(QStringLiteral("shot.tif.xmp")), "own sidecar");
    const QByteArray original = contents(pathOf(QStringLiteral("shot.tif")));
    BatchItem *item = newItem(m_principal, out());
    item->m_masterVersionAdded = true;
    addOutput<FileOutputFormat>(item, QStringLiteral("rendered"));
    copyOf(item, QString())->m_removeOriginal = true;
    ReportRecorder reports;
    ASSERT_EQ(run(item, reports), 0);
    EXPECT_EQ(filesIn(out()), (QStringList{"shot.tif", "shot.tif.xmp"}));
    EXPECT_EQ(contents(out() + QStringLiteral("/shot.tif")), original);
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("shot.tif"))));
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("shot.tif.xmp"))));
    EXPECT_EQ(reports.almostDone.load(), 0);
}

// Overwriting into the original's own folder under its own name: the original is its own
// destination and stays byte for byte, even with removal on.
TEST_F(BatchCopyTest, OverwriteOntoItselfKeepsTheOriginal)
{
    writeFile(pathOf(QStringLiteral("shot.tif.xmp")), "own sidecar");
    const QByteArray original = contents(pathOf(QStringLiteral("shot.tif")));
    BatchItem *item = newItem(m_principal, folder());
    CopyOutputFormat *copy = copyOf(item, QString());
    copy->m_allowOverwrite = true;
    copy->m_removeOriginal = true;
    ReportRecorder reports;
    ASSERT_EQ(run(item, reports), 0);
    EXPECT_EQ(contents(pathOf(QStringLiteral("shot.tif"))), original);
    EXPECT_EQ(contents(pathOf(QStringLiteral("shot.tif.xmp"))), QByteArray("own sidecar"));
    EXPECT_EQ(filesIn(folder()).filter(QStringLiteral("shot")), (QStringList{"shot.tif", "shot.tif.xmp"}));
}

// A copy that fails replaces nothing and removes nothing: the original and the old destination
// stay, the item's other outputs are still made, and the item fails with the reason, where it
// used to count as copied.
TEST_F(BatchCopyTest, AFailedCopyKeepsOriginalAndOldDestination)
{
    writeFile(out() + QStringLiteral("/shot.tif"), "old destination");
    const QByteArray original = contents(pathOf(QStringLiteral("shot.tif")));
    BatchAsset::setFileCopier([](const MString &, const MString &, bool, MString &) {
        errno = ENOSPC;
        return false;
    });
    BatchItem *item = newItem(m_principal, out());
    CopyOutputFormat *copy = copyOf(item, QString());
    copy->m_allowOverwrite = true;
    copy->m_removeOriginal = true;
    addOutput<FileOutputFormat>(item, QStringLiteral("after"));
    lumoratest::MessageCapture log;
    ReportRecorder reports;
    EXPECT_EQ(run(item, reports), 1);
    EXPECT_EQ(contents(pathOf(QStringLiteral("shot.tif"))), original);
    EXPECT_EQ(contents(out() + QStringLiteral("/shot.tif")), QByteArray("old destination"));
    EXPECT_TRUE(log.contains(QStringLiteral("Copy batch: Error copying file (") + pathOf(QStringLiteral("shot.tif"))
                             + QStringLiteral(") to destination (") + out() + QStringLiteral("/shot.tif)")));
    EXPECT_TRUE(QFileInfo::exists(out() + QStringLiteral("/after.jpg")));
    EXPECT_EQ(lastAsset()->failure(), pathOf(QStringLiteral("shot.tif")) + QStringLiteral(": it could not be copied to ") + out()
                                              + QStringLiteral("/shot.tif (") + QString::fromLocal8Bit(std::strerror(ENOSPC)) + u')');
}

// The other copies that are not made fail the item with their reason too: a destination folder
// that cannot be made (a file stands at its name), and a companion that does not copy (the image
// is copied and its original removed, the sidecar stays where it was).
TEST_F(BatchCopyTest, ACopyNotMadeFailsTheItem)
{
    const QString sidecar = pathOf(QStringLiteral("shot.tif.xmp"));
    writeFile(sidecar, "own sidecar");
    struct Case {
        const char *name;
        bool folderIsAFile;
        bool sidecarFails;
        QString reason;
        bool originalStays;
    };
    const QString blocked = pathOf(QStringLiteral("blocked"));
    const QList<Case> cases = {
            {"folder", true, false, QStringLiteral("the folder %1 could not be made; nothing was copied").arg(blocked), true},
            {"companion", false, true,
             QStringLiteral("it could not be copied to %1/shot.tif.xmp (%2)").arg(out(), QString::fromLocal8Bit(std::strerror(EACCES))),
             false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderIsAFile)
            writeFile(blocked, "a file, not a folder");
        BatchAsset::setFileCopier([fails = c.sidecarFails](const MString &from, const MString &to, bool replace, MString &placed) {
            if (fails && from.qstring().endsWith(QStringLiteral(".xmp"))) {
                errno = EACCES;
                return false;
            }
            return marlet::copyComplete(from, to, replace, placed);
        });
        BatchItem *item = newItem(m_principal, c.folderIsAFile ? blocked : out());
        copyOf(item, QString())->m_removeOriginal = true;
        ReportRecorder reports;
        EXPECT_EQ(run(item, reports), 1);
        EXPECT_EQ(lastAsset()->failure(), pathOf(QStringLiteral("shot.tif")) + QStringLiteral(": ") + c.reason);
        EXPECT_EQ(QFileInfo::exists(pathOf(QStringLiteral("shot.tif"))), c.originalStays);
        EXPECT_EQ(contents(sidecar), QByteArray("own sidecar"));
    }
    EXPECT_EQ(filesIn(out()), QStringList{QStringLiteral("shot.tif")});
}

// Only the program's own version entries are renamed; other software's keep their names, and
// everything else reads as before.
TEST_F(BatchCopyTest, VersionNamesInTheCopiedSidecar)
{
    const QString image = pathOf(QStringLiteral("Trip_001.CR2"));
    writeFile(image, "raw");
    writeFile(image + QStringLiteral(".xmp"), sidecarWith({{"marlet", "2008.1", "IMG_1.CR2"},
                                                            {"OtherApp", "2008.1", "theirs"},
                                                            {"marlet", "2007.2", "older"},
                                                            {"marlet", "2008.1", "IMG_1_v4"}}));
    const QJsonObject before = structured(image + QStringLiteral(".xmp"));
    EXPECT_TRUE(BatchAsset::CopyBatchRenameVersionsInXMP(image));
    QJsonObject after = structured(image + QStringLiteral(".xmp"));
    EXPECT_EQ(versionNames(after), (QStringList{"Trip_001.CR2", "theirs", "older", "Trip_001_v4"}));
    // Put the old names back: then nothing else may differ.
    QJsonArray versions = after.value(QStringLiteral("Versions")).toArray();
    const QJsonArray old = before.value(QStringLiteral("Versions")).toArray();
    for (qsizetype i = 0; i < versions.size(); ++i) {
        QJsonObject version = versions[i].toObject();
        version[QStringLiteral("VersionName")] = old[i].toObject().value(QStringLiteral("VersionName"));
        versions[i] = version;
    }
    after[QStringLiteral("Versions")] = versions;
    EXPECT_EQ(after, before);

    // Only an upper-case sidecar: found and rewritten under its own name.
    const QString upper = pathOf(QStringLiteral("Beach.NEF"));
    writeFile(upper, "raw");
    writeFile(upper + QStringLiteral(".XMP"), sidecarWith({{"marlet", "2008.1", "old.NEF"}}));
    EXPECT_TRUE(BatchAsset::CopyBatchRenameVersionsInXMP(upper));
    EXPECT_FALSE(QFileInfo::exists(upper + QStringLiteral(".xmp")));
    EXPECT_EQ(versionNames(structured(upper + QStringLiteral(".XMP"))), QStringList{"Beach.NEF"});

    // A count from outside far beyond the array renames what the array holds, at once.
    const QString claimed = pathOf(QStringLiteral("Claimed.CR2"));
    writeFile(claimed, "raw");
    writeFile(claimed + QStringLiteral(".xmp"), sidecarWith({{"marlet", "2008.1", "old.CR2"}}, 2000000000));
    EXPECT_TRUE(BatchAsset::CopyBatchRenameVersionsInXMP(claimed));
    EXPECT_EQ(versionNames(structured(claimed + QStringLiteral(".xmp"))), QStringList{"Claimed.CR2"});

    // No sidecar, an empty one, a damaged one: nothing is written.
    const QString bare = pathOf(QStringLiteral("bare.CR2"));
    EXPECT_FALSE(BatchAsset::CopyBatchRenameVersionsInXMP(bare));
    EXPECT_FALSE(QFileInfo::exists(bare + QStringLiteral(".xmp")));
    writeFile(bare + QStringLiteral(".xmp"), QByteArray());
    EXPECT_FALSE(BatchAsset::CopyBatchRenameVersionsInXMP(bare));
    writeFile(bare + QStringLiteral(".xmp"), "<x:xmpmeta><rdf:RDF");
    lumoratest::MessageCapture log;
    EXPECT_FALSE(BatchAsset::CopyBatchRenameVersionsInXMP(bare));
    EXPECT_EQ(contents(bare + QStringLiteral(".xmp")), QByteArray("<x:xmpmeta><rdf:RDF"));
    bool logged = false;
    for (const QString &line : log.lines())
        logged = logged || line.startsWith(QLatin1String("CopyBatchRenameVersions:  XMP Error: "));
    EXPECT_TRUE(logged);
}

} // namespace
