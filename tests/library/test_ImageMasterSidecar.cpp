// The own sidecar an image master writes: its layout as outside tools read it, what it keeps of
// other writers, its failures, and the dates it leaves in the catalog.

#include "SidecarTestSupport.h"

#include "AssetHub.h"
#include "FullDisk.h"
#include "LockedFolder.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "SidecarFiles.h"
#include "Globals.h"
#include "MModulator.h"
#include "Settings.h"
#include "VersionTable.h"
#include "XMPNamespaces.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSettings>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using librarytest::SidecarTest;

namespace {

class MasterSidecarTest : public SidecarTest
{
protected:
    static QStringList withoutOwnTags(const QStringList &tags)
    {
        QStringList kept;
        for (const QString &tag : tags) {
            if (!tag.startsWith(QLatin1String("[XMP-dmf")))
                kept << tag;
        }
        return kept;
    }
    static bool haveTools() { return lumoratest::haveTool("exiftool") && lumoratest::haveTool("xmllint"); }
};

TEST_F(MasterSidecarTest, TwoVersionsAsOutsideToolsReadThem)
{
    if (!haveTools())
        GTEST_SKIP() << "exiftool or xmllint not found";
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 2);
    ASSERT_FALSE(master.isNull());
    master->setXmpDirty(true);
    ASSERT_TRUE(writeOnWorker(master));
    EXPECT_FALSE(master->xmpDirty());
    const QString sidecar = pathOf(QStringLiteral("IMG.CR2.xmp"));
    ASSERT_TRUE(QFileInfo::exists(sidecar));

    int exitCode = -1;
    lumoratest::runTool(QStringLiteral("xmllint"), {"--noout", sidecar}, {}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    const QString tags = exiftoolTags(sidecar).join(u'\n');
    EXPECT_TRUE(tags.contains(QRegularExpression(QStringLiteral("\\[XMP-dmf\\]\\s+VersionCount\\s+: 2"))))
        << tags.toStdString();
    // Each item's fields in the order software, softwareVersion, versionName, settings.
    const QString text = QString::fromUtf8(contentOf(sidecar));
    for (const QString &name : {QStringLiteral("IMG.CR2"), QStringLiteral("IMG_v2")}) {
        SCOPED_TRACE(name.toStdString());
        const qsizetype software = text.indexOf(QStringLiteral("dmfversion:software=\"marlet\""),
                                                name == QLatin1String("IMG.CR2") ? 0 : text.indexOf("IMG.CR2\""));
        const qsizetype version = text.indexOf(QStringLiteral("dmfversion:softwareVersion=\"2008.1\""), software);
        const qsizetype named = text.indexOf(QStringLiteral("dmfversion:versionName=\"%1\"").arg(name), version);
        const qsizetype settings = text.indexOf(QStringLiteral("<dmfversion:settings"), named);
        EXPECT_TRUE(software >= 0 && software < version && version < named && named < settings) << text.toStdString();
    }
}

// A version gone from the master (an undone New Version) goes from its sidecar too: the next read
// must not bring it back.
TEST_F(MasterSidecarTest, AVersionThatWentLeavesTheSidecar)
{
    if (!haveTools())
        GTEST_SKIP() << "exiftool or xmllint not found";
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 3);
    ASSERT_FALSE(master.isNull());
    master->setXmpDirty(true);
    ASSERT_TRUE(writeOnWorker(master));
    const QString sidecar = pathOf(QStringLiteral("IMG.CR2.xmp"));
    ASSERT_TRUE(QString::fromUtf8(contentOf(sidecar)).contains(QStringLiteral("IMG_v3")));
    master->removeVersion(master->versions().last());
    master->setXmpDirty(true);
    ASSERT_TRUE(writeOnWorker(master));
    const QStringList tags = exiftoolTags(sidecar);
    EXPECT_TRUE(tags.join(u'\n').contains(QRegularExpression(QStringLiteral("\\[XMP-dmf\\]\\s+VersionCount\\s+: 2"))))
        << tags.join(u'\n').toStdString();
    // The versions' structure as exiftool reads it: the names of the items left.
    QStringList names;
    const QRegularExpression versionName(QStringLiteral("VersionName=([^,}]*)"));
    for (const QString &line : tags.filter(QRegularExpression(QStringLiteral("^\\[XMP-dmf\\]\\s+Versions\\s+:")))) {
        for (auto match = versionName.globalMatch(line); match.hasNext();)
            names << match.next().captured(1);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("IMG.CR2"), QStringLiteral("IMG_v2")}));
    int exitCode = -1;
    lumoratest::runTool(QStringLiteral("xmllint"), {"--noout", sidecar}, {}, &exitCode);
    EXPECT_EQ(exitCode, 0);
}

// Copies of other writers' sidecars: every property that is not the program's own reads as before;
// a sidecar the XMP layer refuses stays byte for byte, the write fails and the user is told once.
TEST_F(MasterSidecarTest, OtherWritersSidecarsKeepTheirProperties)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!haveTools())
        GTEST_SKIP() << "exiftool or xmllint not found";
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 2);
    ASSERT_FALSE(master.isNull());
    const QString sidecar = pathOf(QStringLiteral("IMG.CR2.xmp"));
    const struct {
        const char *file;
        bool written;
    } cases[] = {{"PLUS.xmp", true}, {"XMP.xmp", true}, {"XMP4.xmp", true}, {"XMP5.xmp", true}, {"XMP2.xmp", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QFile::remove(sidecar);
        copyInto(lumoratest::testImagesDir() + QStringLiteral("/xmp/") + QLatin1String(c.file),
                 QStringLiteral("IMG.CR2.xmp"));
        const QByteArray before = contentOf(sidecar);
        const QStringList tagsBefore = withoutOwnTags(exiftoolTags(sidecar));
        master->setXmpDirty(true);
        EXPECT_EQ(writeOnWorker(master), c.written);
        EXPECT_EQ(master->xmpDirty(), !c.written);
        if (!c.written) {
            EXPECT_EQ(contentOf(sidecar), before);
            // The user hears of it once; the retry at the next change says nothing new.
            ASSERT_EQ(m_prompter.transientMessages().size(), 1);
            EXPECT_TRUE(m_prompter.transientMessages().first().startsWith(QStringLiteral("Unable to write XMP IMG.CR2.xmp: ")))
                << m_prompter.transientMessages().first().toStdString();
            EXPECT_FALSE(writeOnWorker(master));
            EXPECT_EQ(m_prompter.transientMessages().size(), 1);
            EXPECT_EQ(contentOf(sidecar), before);
            continue;
        }
        EXPECT_EQ(withoutOwnTags(exiftoolTags(sidecar)), tagsBefore);
        EXPECT_TRUE(exiftoolTags(sidecar).join(u'\n').contains(QStringLiteral("VersionCount")));
        EXPECT_TRUE(m_prompter.transientMessages().isEmpty());
    }
}

// A folder or a sidecar that cannot be written: the user is told, nothing changes, false.
TEST_F(MasterSidecarTest, UnwritableFolderOrSidecar)
{
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 1);
    ASSERT_FALSE(master.isNull());
    const QString sidecar = pathOf(QStringLiteral("IMG.CR2.xmp"));
    {
        lumoratest::LockedFolder locked(folder());
        if (!locked.locked())
            GTEST_SKIP() << "the folder cannot be locked here";
        EXPECT_FALSE(writeOnWorker(master));
    }
    EXPECT_FALSE(QFileInfo::exists(sidecar));
    ASSERT_EQ(m_prompter.transientMessages().size(), 1);
    EXPECT_TRUE(m_prompter.transientMessages().first().startsWith(QStringLiteral("Unable to write XMP IMG.CR2.xmp: ")))
        << m_prompter.transientMessages().first().toStdString();
    EXPECT_TRUE(m_prompter.transientMessages().first().endsWith(QStringLiteral(" (5 s)")));

    // An existing sidecar in a folder that takes no new file keeps its content.
    ASSERT_TRUE(writeOnWorker(master));
    const QByteArray written = contentOf(sidecar);
    setRating(master->versionAt(0), 5);
    {
        lumoratest::LockedFolder locked(folder());
        EXPECT_FALSE(writeOnWorker(master));
    }
    EXPECT_EQ(contentOf(sidecar), written);

    // A read-only sidecar is refused.
    ASSERT_TRUE(QFile::setPermissions(sidecar, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    EXPECT_FALSE(writeOnWorker(master));
    EXPECT_EQ(contentOf(sidecar), written);
    EXPECT_EQ(m_prompter.transientMessages().size(), 3);
    QFile::setPermissions(sidecar, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Sidecars a folder does not take fall behind the catalog from then on: besides each file's status
// line, the first failure in the folder leaves a lasting warning naming the folder and the reason,
// once, whichever of its pictures fails and however often. A sidecar written there again makes the
// next failure news again.
TEST_F(MasterSidecarTest, AFolderThatTakesNoSidecarIsToldOnceLastingly)
{
    const AssetPtr<ImageMasterAsset> first = masterWithVersions(QStringLiteral("A.CR2"), 1);
    const AssetPtr<ImageMasterAsset> second = masterWithVersions(QStringLiteral("B.CR2"), 1);
    ASSERT_FALSE(first.isNull() || second.isNull());
    ASSERT_TRUE(writeOnWorker(first));
    const QString expectedStart = QStringLiteral("XMP Sidecars Not Written: The XMP sidecars in the folder %1 cannot be written: ")
                                          .arg(QDir::toNativeSeparators(folder()));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        {
            lumoratest::LockedFolder locked(folder());
            if (!locked.locked())
                GTEST_SKIP() << "the folder cannot be locked here";
            for (const AssetPtr<ImageMasterAsset> &master : {second, first, second}) {
                setRating(master->versionAt(0), round + 1);
                EXPECT_FALSE(writeOnWorker(master));
            }
        }
        const QStringList warnings = m_prompter.detailedWarnings();
        ASSERT_EQ(warnings.size(), round);
        EXPECT_TRUE(warnings.last().startsWith(expectedStart)) << warnings.last().toStdString();
        EXPECT_TRUE(warnings.last().contains(QStringLiteral("B.CR2.xmp: "))) << warnings.last().toStdString();
        EXPECT_EQ(m_prompter.transientMessages().size(), 3 * round);
        ASSERT_TRUE(writeOnWorker(second));
    }
}

// A full disk: a sidecar smaller than the write buffer, which the save's final flush fails to
// write, is not replaced by an empty file; the write fails with the reason and the other writers'
// metadata in it stays byte for byte.
TEST_F(MasterSidecarTest, AFullDiskKeepsTheSidecar)
{
    lumoratest::FullDisk disk;
    LUMORA_REQUIRE_FULL_DISK(disk);
    const QByteArray others = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
    lumoratest::expectRefusedWhenFull(disk, QStringLiteral("IMG.CR2.xmp"), others, [](const QString &path, QString &error) {
        const bool written = sidecars::commitSidecar(path, QByteArray(2000, ' '), error);
        EXPECT_TRUE(error.contains(QStringLiteral("space"))) << error.toStdString();
        return written;
    });
}

// The own write leaves the master current: the recorded sidecar date is the date of the file the
// reader looks at, whichever letter case the sidecar has.
TEST_F(MasterSidecarTest, NotStaleAfterItsOwnWrite)
{
    const struct {
        const char *existing;
        const char *written;
    } cases[] = {{nullptr, "IMG.CR2.xmp"}, {"IMG.CR2.xmp", "IMG.CR2.xmp"}, {"IMG.CR2.XMP", "IMG.CR2.XMP"},
                 {"both", "IMG.CR2.xmp"}};
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 1);
    ASSERT_FALSE(master.isNull());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.existing ? c.existing : "none");
        QFile::remove(pathOf(QStringLiteral("IMG.CR2.xmp")));
        QFile::remove(pathOf(QStringLiteral("IMG.CR2.XMP")));
        const QByteArray old = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                               "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='x'/></rdf:RDF>"
                               "</x:xmpmeta>";
        QStringList existing;
        if (c.existing)
            existing << (qstrcmp(c.existing, "both") == 0 ? QStringList{"IMG.CR2.xmp", "IMG.CR2.XMP"}
                                                           : QStringList{QLatin1String(c.existing)});
        for (const QString &name : existing) {
            QFile file(pathOf(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
            file.close();
            // An old date, so that an unchanged file would show.
            file.open(QIODevice::ReadWrite);
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
        }
        ASSERT_TRUE(writeOnWorker(master));
        EXPECT_TRUE(contentOf(pathOf(QLatin1String(c.written))).contains("versionCount"));
        for (const QString &name : existing) {
            if (name != QLatin1String(c.written)) {
                EXPECT_EQ(contentOf(pathOf(name)), old);
            }
        }
        EXPECT_FALSE(master->isStale(false));
        const MasterFileTableItem row = CatalogTables::instance().masterFileTable()->getItem(master->getID());
        // The own sidecar's date, and no outside sidecar ("IMG.xmp") beside it.
        const MString written = MModulator::toSQLDate(QFileInfo(pathOf(QLatin1String(c.written))).lastModified().toUTC());
        EXPECT_EQ(row.xmpDate().qstring(), written.qstring() + QStringLiteral("|"));
        // The version's Settings row carries the same date.
        const BaseAssetPtr version = VersionAllocator::instance()->findAsset(master->versionAt(0));
        const DbID settingsID = dynamic_cast<VersionAsset *>(version.asset())->getSettingsID();
        EXPECT_EQ(lumoratest::cli(m_catalog.file("settings"),
                                  QStringLiteral("SELECT modifiedDate FROM Settings WHERE id = %1").arg(settingsID.id())),
                  written.qstring());
    }
}

// Two threads writing one master's sidecar while its settings change: the file stays whole and
// ends with the settings as they are.
TEST_F(MasterSidecarTest, ConcurrentWritesEndWithTheCurrentSettings)
{
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 2);
    ASSERT_FALSE(master.isNull());
    const DbID first = master->versionAt(0);
    constexpr int kRounds = 6;
    std::thread changer([&] {
        for (int round = 1; round <= kRounds; ++round) {
            setRating(first, round % 5 + 1);
            master->justWrite();
        }
    });
    std::thread other([&] {
        for (int round = 0; round < kRounds; ++round)
            master->justWrite();
    });
    changer.join();
    other.join();
    const QString sidecar = pathOf(QStringLiteral("IMG.CR2.xmp"));
    if (lumoratest::haveTool("xmllint")) {
        int exitCode = -1;
        lumoratest::runTool(QStringLiteral("xmllint"), {"--noout", sidecar}, {}, &exitCode);
        EXPECT_EQ(exitCode, 0);
    }
    SXMPMeta meta;
    const QByteArray text = contentOf(sidecar);
    meta.ParseFromBuffer(text.constData(), XMP_StringLen(text.size()));
    Settings stored(false);
    ASSERT_TRUE(stored.importXMP(meta, QStringLiteral("dmf:versions[1]/dmfversion:settings/"),
                                 QString::fromLatin1(kXMP_NS_MasterFile)));
    bool found = false;
    EXPECT_EQ(stored.mainLayer()->options()->getInt(QStringLiteral("rating"), 0, found), kRounds % 5 + 1);
}

// The master's asset write: the row always, the sidecar only when allowed.
TEST_F(MasterSidecarTest, AssetWriteStoresTheRowAndTheSidecarWhenAllowed)
{
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.CR2"), 1);
    ASSERT_FALSE(master.isNull());
    ASSERT_NE(master->database(), 1u) << "the test catalog is a user catalog";
    const QString sidecar = pathOf(QStringLiteral("IMG.CR2.xmp"));
    QSettings *preferences = globals->appSettings();
    ASSERT_NE(preferences, nullptr);
    const QString key = QStringLiteral("/Preferences/General/DoAllowCatalogXMPCreation");

    master->setDirty(false);
    master->setXmpDirty(true);
    bool stored = false;
    onWorker([&] { stored = master->write(BaseAssetPtr()); });
    EXPECT_TRUE(stored);
    EXPECT_FALSE(QFileInfo::exists(sidecar)) << "a master that is not dirty stores nothing";

    master->setMasterVersionHID(HID(master->database(), 4242));
    master->setDirty(true);
    preferences->setValue(key, false);
    onWorker([&] { stored = master->write(BaseAssetPtr()); });
    EXPECT_TRUE(stored);
    EXPECT_FALSE(master->getDirty());
    EXPECT_FALSE(QFileInfo::exists(sidecar));
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"),
                              QStringLiteral("SELECT masterVersionHID FROM Master WHERE id = %1").arg(master->getID().id())),
              QStringLiteral("4242"));

    master->setDirty(true);
    preferences->setValue(key, true);
    onWorker([&] { stored = master->write(BaseAssetPtr()); });
    preferences->remove(key);
    EXPECT_TRUE(stored);
    EXPECT_TRUE(QFileInfo::exists(sidecar));
    EXPECT_FALSE(master->xmpDirty());

    // Never set, the preference is on, as its page shows it and as the commands queue sidecars:
    // a develop edit that only marks the master is written like a rating.
    ASSERT_TRUE(QFile::remove(sidecar));
    master->setDirty(true);
    master->setXmpDirty(true);
    ASSERT_FALSE(preferences->contains(key));
    onWorker([&] { stored = master->write(BaseAssetPtr()); });
    EXPECT_TRUE(stored);
    EXPECT_TRUE(QFileInfo::exists(sidecar)) << "the preference is on by default";
    EXPECT_FALSE(master->xmpDirty());
}

} // namespace

namespace {

// The rating and keywords of the version's live settings.
std::pair<int, QString> ratingAndKeywords(const AssetPtr<SettingsAsset> &settings)
{
    QMutexLocker<AssetMutex> lock(settings->assetMutex());
    const SettingsLayer *main = settings->settings()->mainLayer();
    if (!main || !main->options())
        return {-1, QString()};
    bool found = false;
    const int rating = main->options()->getInt(QStringLiteral("rating"), 0, found);
    const QString keywords = main->options()->getString(QStringLiteral("keywordlist"), 0, found).qstring();
    return {rating, keywords};
}

} // namespace

// Another program's edit of the standard sidecar (IMG.xmp) after the program wrote its own
// (IMG.jpg.xmp) is seen, and taken in: exiftool's rating replaces the held one and its keyword
// joins the held ones, in the live settings and, after they are stored, in the catalog a restart
// reads. Neither the program's own write nor the take-in counts as an outside edit afterwards;
// a later outside edit counts again.
TEST_F(MasterSidecarTest, AnOutsideEditAfterTheOwnWriteIsTakenIn)
{
    if (!lumoratest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool not found";
    const AssetPtr<ImageMasterAsset> master = masterWithVersions(QStringLiteral("IMG.jpg"), 1);
    ASSERT_FALSE(master.isNull());
    const AssetPtr<VersionAsset> version(
            dynamic_cast<VersionAsset *>(VersionAllocator::instance()->findAsset(master->versionAt(0)).asset()));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    ASSERT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
    {
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        settings->settings()->mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("held"));
    }
    master->setXmpDirty(true);
    ASSERT_TRUE(writeOnWorker(master));
    ASSERT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("IMG.jpg.xmp"))));
    EXPECT_FALSE(master->isStale(false)) << "the own write is not an outside edit";
    EXPECT_FALSE(master->outsideSidecarChanged());

    const QString outside = pathOf(QStringLiteral("IMG.xmp"));
    int exitCode = -1;
    lumoratest::runTool(QStringLiteral("exiftool"), {"-q", "-XMP:Rating=4", "-XMP-dc:Subject+=kw", outside}, {}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_TRUE(master->outsideSidecarChanged());
    EXPECT_TRUE(master->isStale(false));
    EXPECT_FALSE(master->isStale(true)) << "the image itself is as it was";
    EXPECT_EQ(master->staleParts(), int(ImageMasterAsset::OutsideSidecarChanged));

    int taken = -1;
    onWorker([&] { taken = master->takeInOutsideSidecar(); });
    ASSERT_EQ(taken, 0);
    QDeadlineTimer deadline(10000);
    while (ratingAndKeywords(settings).first != 4 && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        QCoreApplication::processEvents();
    }
    const auto [rating, keywords] = ratingAndKeywords(settings);
    EXPECT_EQ(rating, 4);
    EXPECT_EQ(keywords, QStringLiteral("held,kw"));
    EXPECT_FALSE(master->outsideSidecarChanged()) << "taken in once";

    // The change makes the own sidecar due; written, it is still not an outside edit.
    EXPECT_TRUE(master->xmpDirty());
    ASSERT_TRUE(writeOnWorker(master));
    EXPECT_FALSE(master->isStale(false));

    // Stored and read again from the catalog, as the next start reads them.
    {
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        ASSERT_TRUE(settings->write());
        settings->invalidate();
    }
    ASSERT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
    EXPECT_EQ(ratingAndKeywords(settings), std::make_pair(4, QStringLiteral("held,kw")));

    // The catalog's row tells a later edit, whichever run looks.
    QFile touched(outside);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    const MasterFileTableItem row = CatalogTables::instance().masterFileTable()->getItem(master->getID());
    EXPECT_EQ(MasterFileTable::changedSidecars(row.xmpDate(), MasterFileTable::readSidecarDates(MString(pathOf("IMG.jpg")))),
              int(MasterFileTable::OutsideSidecarChanged));
}
