// The copy output of batch items on a temporary catalog: one copy per master, companions in both
// letter cases, the original kept when it is its own destination or when a copy fails, removal
// of copied originals, an import job per copy; and the version names of copied sidecars.

#include "BatchProcessingSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "FileUtils.h"
#include "ImportJobTable.h"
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
    EXPECT_EQ(after.last().db(), DbManager::guidOf(db()));
    EXPECT_FALSE(after.last().tmp());
    jobs.removeJob(after.last());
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
