/*
 * Checks how a BatchQueue and its output formats are built, written to a ".batch" settings file
 * and read back. Most tests make a QueueHome for their files, save or hand-write one, load it with
 * BatchQueue::loadQueue and compare fields, log lines or raw bytes. saveQueue takes no path: the
 * file name comes from the queue's own name, so a queue has to be named before it can be saved.
 * The defaults of a constructed object and the values the reader puts in for missing keys are two
 * different sets, and separate tests pin each of them.
 */
#include "BatchQueue.h"

#include "LockedFolder.h"
#include "MSettings.h"
#include "MessageCapture.h"
#include "QueueHomeSupport.h"
#include "TestSupport.h"

#include <QDebug>

#include <gtest/gtest.h>

using queuetest::QueueHome;

namespace {

// The queue the hand-written golden file tests/data/batch/Web.batch describes.
BatchQueue *goldenQueue()
{
    // The caller owns the queue that is returned. Many fields are set away from their constructor
    // defaults, so that a key the writer or reader drops shows up: m_forceMip is 1 where a new
    // queue has 2, and m_preserveRotation is false where a new queue has true.
    auto *queue = new BatchQueue(MString("Web"));
    // Six names, one per language, with the English one first. The last is not ASCII, so the text
    // must pass through the file as UTF-8.
    queue->setLanguageNames({"Web", "Netz", "Toile", "Rete", "Web", QStringLiteral("ウェブ")}, MString("Web"));
    queue->m_hotkey = QKeySequence(QStringLiteral("Ctrl+Shift+W"));
    queue->m_srcDir = MString("/in");
    queue->m_srcDirMode = BatchQueue::AskFolder;
    queue->m_dstDir = MString("/out/[jobname]");
    queue->m_dstDirMode = BatchQueue::FixedFolder;
    queue->m_srcDirRecursive = true;
    queue->m_dstDirFlatten = true;
    queue->m_filterString = QStringLiteral("All raw files");
    queue->m_settingsFile = MString("/s/a.xmp");
    queue->m_settingsMode = BatchQueue::FileSettings;
    queue->m_preserveRotation = false;
    queue->m_promptOnce = true;
    queue->m_forceMip = 1;

    auto *file = new FileOutputFormat;
    file->m_rename = MString("[vname]_web");
    file->m_subDir = MString("[jobname]");
    file->m_size = QSize(1024, 768);
    file->m_mipQuality = 1;
    file->m_dontEnlarge = true;
    file->m_newScaleMode = 2;
    file->m_fileFormat = OutputFormat::Tiff16;
    file->m_quality = 90;
    file->m_tiffDpi = 300;
    file->m_askForJob = true;
    file->m_openExternal = true;
    file->m_viewer = MString("gimp");
    file->m_viewerArgs = MString("--new %1");
    file->m_presets = QStringList{"Vivid", "Soft"};
    file->m_outputProfileName = MString("ProPhoto");
    file->m_outputProfilePath = MString("ProPhotoRGB.icm");
    file->m_outputSharpenAmt = 120;
    file->m_outputSharpThresh = 2;
    file->m_outputSharpOn = true;
    file->m_embedIPTC = false;
    file->m_embedCopyright = false;

    auto *gallery = new GalleryOutputFormat;
    gallery->m_thumbSize = QSize(64, 64);
    gallery->m_previewSize = QSize(320, 240);
    gallery->m_galleryStyle = 2;
    gallery->m_galleryMetaDataSet = MString("Default");
    gallery->m_galleryTitle = MString("Trip");
    // The backslash has to survive the encoding of values; GoldenFile compares this heading again
    // after reading.
    gallery->m_galleryHeading = MString("Photos\\of the trip");
    gallery->m_showThumbName = false;

    auto *copy = new CopyOutputFormat;
    copy->m_importAfterCopy = true;
    copy->m_promptForLibrary = true;
    // The UUID differs on each run, so the fixed golden file could never match it. The comparison
    // only works because saving drops the library fields when m_promptForLibrary is set.
    copy->m_importSettings.LibraryUuid = QUuid::createUuid().toString();
    copy->m_importSettings.LibraryID = 42;
    copy->m_importSettings.LibraryLoc = QStringLiteral("/Catalog/Trips");

    auto *exif = new ExifOutputFormat;
    exif->m_exifFormat = 2;
    exif->m_headers = true;
    // The order decides the group numbers in the file, output1 to output4, and GoldenFile casts by
    // position: 0 is the file, 1 the gallery, 2 the copy. Reordering here makes those static_casts
    // wrong.
    queue->outputs() << file << gallery << copy << exif;
    return queue;
}

QByteArray goldenBytes()
{
    // The file on disk holds a marker in place of the import settings. It is filled in here with
    // the encoded text of a default ImportSettings, which is what a copy with cleared library
    // fields is expected to write.
    QByteArray golden = lumoratest::readBytes(lumoratest::dataFile(QStringLiteral("batch/Web.batch")));
    // The import settings are an XMP packet of the import layer's making; a copy that asks for its
    // catalog folder stores none.
    const QString importText = MSettingsHeading::encodeValue(ImportSettings().toString());
    golden.replace("@IMPORT_SETTINGS@", importText.toUtf8());
    return golden;
}

} // namespace

// The defaults of a queue made with a name, of the five output kinds and of an item; setName
// names the queue in every language.
TEST(BatchQueueFileTest, TypesAndDefaults)
{
    BatchQueue queue(MString("Export"));
    EXPECT_EQ(queue.name(), QStringLiteral("Export"));
    // The constructor's name is only what name() shows; the six language names stay empty until
    // setName fills them. This matters for saving, which fails while there is no English name.
    EXPECT_EQ(queue.names(), QStringList(6, QString()));
    EXPECT_TRUE(queue.needsDstDir() && queue.needsSrcDir());
    EXPECT_EQ(queue.filterString(), QStringLiteral("All files"));
    EXPECT_EQ(queue.forceMip(), 2);
    EXPECT_TRUE(queue.m_preserveCrop && queue.m_preserveRotation);
    EXPECT_FALSE(queue.m_ignoreCrop || queue.promptOnce() || queue.srcDirRecursive() || queue.dstDirFlatten());
    EXPECT_EQ(queue.m_settingsMode, 0);
    EXPECT_EQ(queue.m_hotkeyId, -1);
    EXPECT_FALSE(BatchQueue::isExcluded(&queue));
    // Null is an accepted argument and counts as not excluded.
    EXPECT_FALSE(BatchQueue::isExcluded(nullptr));
    queue.setName(MString("Web"));
    EXPECT_EQ(queue.names(), QStringList(6, QStringLiteral("Web")));
    EXPECT_EQ(queue.name(), QStringLiteral("Web"));

    // One row per output kind with its type number; 4 is not among them. The profile columns are
    // null for the kinds on which no profile is checked.
    const struct {
        std::unique_ptr<OutputFormat> output;
        int type;
        int newScaleMode;
        const char *profileName;
        const char *profilePath;
    } kinds[] = {
        {std::make_unique<OutputFormat>(), 0, 0, nullptr, nullptr},
        {std::make_unique<FileOutputFormat>(), 1, 0, "", ""},
        {std::make_unique<GalleryOutputFormat>(), 2, 1, "sRGB", "srgb.icm"},
        {std::make_unique<CopyOutputFormat>(), 3, 0, nullptr, nullptr},
        {std::make_unique<ExifOutputFormat>(), 5, 0, nullptr, nullptr},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.type);
        EXPECT_EQ(kind.output->getType(), kind.type);
        EXPECT_EQ(kind.output->m_newScaleMode, kind.newScaleMode);
        EXPECT_TRUE(kind.output->m_enabled);
        EXPECT_EQ(kind.output->m_quality, 85);
        // The clone is a new object that the caller must delete. It is made through a base class
        // pointer, so the type check shows that the copy keeps its real kind; a plain OutputFormat
        // would answer 0.
        const std::unique_ptr<OutputFormat> copy(kind.output->clone());
        EXPECT_EQ(copy->getType(), kind.type);
        // A gallery is a file output too, so the cast also succeeds for the type 2 row and its
        // sRGB default is checked here.
        if (const auto *file = dynamic_cast<const FileOutputFormat *>(kind.output.get())) {
            EXPECT_EQ(file->m_outputProfileName.qstring(), QLatin1String(kind.profileName));
            EXPECT_EQ(file->m_outputProfilePath.qstring(), QLatin1String(kind.profilePath));
        }
    }
    const GalleryOutputFormat gallery;
    // A default QSize is (-1, -1), which Qt calls invalid. The sizes 64x64 and 320x240 come from
    // the reader when the keys are missing, not from the constructor.
    EXPECT_FALSE(gallery.m_thumbSize.isValid() || gallery.m_previewSize.isValid());
    EXPECT_TRUE(gallery.m_galleryOutputMetaData);
    const CopyOutputFormat copy;
    EXPECT_FALSE(copy.m_removeOriginal || copy.m_importAfterCopy || copy.m_promptForLibrary);
    const ExifOutputFormat exif;
    EXPECT_FALSE(exif.m_headers);
    EXPECT_EQ(exif.m_exifFormat, 0);

    const BatchItem item;
    EXPECT_TRUE(item.m_paused);
    EXPECT_FALSE(item.m_cancelled || item.m_relativeDst || item.m_masterVersionAdded);
    EXPECT_FALSE(item.m_versionId.isValid() || item.m_hid.isValid());
    EXPECT_EQ(item.m_queue, nullptr);
}

// A queue of file, gallery, copy and exif outputs is written as the hand-written file, byte for
// byte; Python's configparser reads the same entries; reading it back and writing again gives the
// same bytes. A copy that asks for its catalog folder keeps none, in the file or in memory.
TEST(BatchQueueFileTest, GoldenFile)
{
    QueueHome home;
    std::unique_ptr<BatchQueue> queue(goldenQueue());
    const QString path = home.batches() + QStringLiteral("/Web.batch");
    // The path is the batches folder, the queue's name and ".batch".
    EXPECT_EQ(queue->queueFilePath(), path);
    ASSERT_TRUE(queue->saveQueue());
    const QByteArray written = lumoratest::readBytes(path);
    EXPECT_EQ(QString::fromUtf8(written), QString::fromUtf8(goldenBytes()));
    // Saving changes the queue in memory as well: the library fields set in goldenQueue are empty
    // or 0 after saveQueue. Code that still needs them has to take them before it saves.
    const auto *copy = static_cast<const CopyOutputFormat *>(queue->outputs().at(2));
    EXPECT_TRUE(copy->m_importSettings.LibraryUuid.isEmpty() && copy->m_importSettings.LibraryLoc.isEmpty());
    EXPECT_EQ(copy->m_importSettings.LibraryID, 0u);
    // The queue asks for a job because its file output has m_askForJob set.
    EXPECT_TRUE(queue->askForJob());
    QString debugText;
    // The temporary QDebug ends with this statement and so has put all its text into debugText
    // before the loop looks at it.
    QDebug(&debugText) << *queue;
    for (const char *line : {"Batch Queue Web", "Dest Dir Mode 1", "isTempQueue false", "Output Profile ProPhoto",
                             "Remove Original false", "Headers true"})
        EXPECT_TRUE(debugText.contains(QLatin1String(line))) << line;

    // The starting name differs from the one in the file, so "Web" below can only have come from
    // reading.
    BatchQueue read(MString("default"));
    QString error;
    ASSERT_TRUE(BatchQueue::loadQueue(path, &read, &error)) << error.toStdString();
    EXPECT_EQ(read.name(), QStringLiteral("Web"));
    EXPECT_EQ(read.names(), queue->names());
    EXPECT_EQ(read.m_hotkey, queue->m_hotkey);
    ASSERT_EQ(read.outputs().size(), 4);
    // The gallery was given no presets, yet it comes back with a list of one empty string, not an
    // empty list. Code that counts presets must allow for that.
    EXPECT_EQ(static_cast<const FileOutputFormat *>(read.outputs().at(1))->m_presets, QStringList{QString()});
    // goldenQueue leaves the radius alone, so 0.8 is a default. The float comparison tolerates the
    // rounding of a trip through text.
    EXPECT_FLOAT_EQ(static_cast<const FileOutputFormat *>(read.outputs().at(0))->m_outputSharpRad, 0.8f);
    EXPECT_EQ(static_cast<const GalleryOutputFormat *>(read.outputs().at(1))->m_galleryHeading.qstring(),
              QStringLiteral("Photos\\of the trip"));
    EXPECT_FALSE(static_cast<const GalleryOutputFormat *>(read.outputs().at(1))->m_showThumbName);
    EXPECT_TRUE(read.askForJob());
    // The queue read back is also named Web, so this overwrites the same file. The first version
    // has to be in "written" before this line, or the comparison would set the file against
    // itself.
    ASSERT_TRUE(read.saveQueue());
    EXPECT_EQ(lumoratest::readBytes(path), written);

    // The skip leaves the test at once, so it stands after the checks that need no Python.
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is missing";
    const queuetest::ConfigGroups python = queuetest::readWithConfigparser(path);
    MSettingsHeading heading;
    ASSERT_TRUE(heading.read(path));
    QStringList groups = heading.keys();
    // Entries outside a named group would sit under an empty key, which has no counterpart among
    // the groups Python is asked about.
    groups.removeAll(QString());
    QStringList pythonGroups;
    for (const auto &group : python)
        pythonGroups << group.first;
    // Comparing lists checks the order of the groups as well as their names; the keys within each
    // group are compared the same way below.
    EXPECT_EQ(pythonGroups, groups);
    for (const auto &[group, entries] : python) {
        QStringList keys;
        for (const auto &[key, value] : entries) {
            keys << key;
            // Python hands over the text as it stands in the file, while MSettingsHeading gives
            // the decoded value. The value is encoded again so that both sides have the same form.
            EXPECT_EQ(value, MSettingsHeading::encodeValue(heading.value(group).value(key)))
                << group.toStdString() << " " << key.toStdString();
        }
        EXPECT_EQ(keys, heading.value(group).keys()) << group.toStdString();
    }
}

// What the reader makes of keys that are missing, unknown output types and gaps in the outputs'
// numbers; outputs already in the queue stay in front.
TEST(BatchQueueFileTest, ReaderDefaults)
{
    QueueHome home;
    const QString path = home.path(QStringLiteral("hand.batch"));
    // The first group lacks most keys, output2 has a type the reader does not know, and output5 is
    // absent. The reader skips output2 and goes on, but stops at the gap, so the copy in output6
    // is never read.
    lumoratest::writeBytes(path, "[batch]\nname-en=Hand\nhotkey=Ctrl+H\n\n"
                                 "[output1]\ntype=file\n\n[output2]\ntype=null\nenabled=true\n\n"
                                 "[output3]\ntype=gallery\npresets=\n\n[output4]\ntype=exif\naskForJob=true\n\n"
                                 "[output6]\ntype=copy\n");
    BatchQueue queue(MString("default"));
    queue.outputs() << new CopyOutputFormat;
    lumoratest::MessageCapture log;
    ASSERT_TRUE(BatchQueue::loadQueue(path, &queue));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Invalid output format in loadQueue")));
    EXPECT_EQ(queue.name(), QStringLiteral("Hand"));
    EXPECT_EQ(queue.names(), (QStringList{"Hand", "", "", "", "", ""}));
    EXPECT_EQ(queue.m_hotkey.toString(), QStringLiteral("Ctrl+H"));
    // A missing key is not the same as a default: both flags are true in a new queue and become
    // false here. The filter likewise turns from "All files" into an empty string, while forceMip
    // stays 2.
    EXPECT_FALSE(queue.m_preserveCrop || queue.m_preserveRotation);
    EXPECT_EQ(queue.filterString(), QString());
    EXPECT_EQ(queue.forceMip(), 2);
    EXPECT_TRUE(queue.needsDstDir());
    // One copy that was there before, plus file, gallery and exif from groups 1, 3 and 4, makes
    // four.
    ASSERT_EQ(queue.outputs().size(), 4);
    EXPECT_EQ(queue.outputs().at(0)->getType(), 3);
    const auto *file = static_cast<const FileOutputFormat *>(queue.outputs().at(1));
    EXPECT_EQ(file->getType(), 1);
    // Without the key an output is read as disabled, although a new one is enabled. The quality
    // differs too: 100 from the reader, 85 from the constructor.
    EXPECT_FALSE(file->m_enabled);
    EXPECT_EQ(file->m_quality, 100);
    // Qt calls QSize(0, 0) valid, unlike the (-1, -1) of a default QSize, so a test with isValid()
    // does not detect a missing size key.
    EXPECT_EQ(file->m_size, QSize(0, 0));
    EXPECT_EQ(file->m_scaleMode, 1);
    EXPECT_EQ(file->m_viewerArgs.qstring(), QStringLiteral("%1"));
    EXPECT_EQ(file->m_outputProfileName.qstring(), QStringLiteral("sRGB"));
    EXPECT_EQ(file->m_outputProfilePath.qstring(), QStringLiteral("srgb.icm"));
    const auto *gallery = static_cast<const GalleryOutputFormat *>(queue.outputs().at(2));
    EXPECT_EQ(gallery->m_thumbSize, QSize(64, 64));
    EXPECT_EQ(gallery->m_previewSize, QSize(320, 240));
    EXPECT_EQ(gallery->m_galleryTitle.qstring(), QStringLiteral("Lumora Web Gallery"));
    EXPECT_EQ(gallery->m_galleryHeading.qstring(), QStringLiteral("Gallery of Photographs"));
    EXPECT_EQ(gallery->m_galleryMetaDataSet.qstring(), QStringLiteral("Default"));
    EXPECT_TRUE(gallery->m_showThumbName) << "a file without the key showed the names";
    EXPECT_EQ(gallery->m_presets, QStringList{QString()});
    const auto *exif = static_cast<const ExifOutputFormat *>(queue.outputs().at(3));
    // The file says askForJob=true for this output, but the reader does not take the key for an
    // exif output, so the queue as a whole does not ask either.
    EXPECT_FALSE(exif->m_askForJob);
    EXPECT_FALSE(queue.askForJob());
}

// Files that are no queue file: refused with a reason, the target unchanged; the one-argument
// form answers a queue named "default".
TEST(BatchQueueFileTest, BadFiles)
{
    QueueHome home;
    const QString big = home.path(QStringLiteral("big.batch"));
    // 5 * 1024 * 1024 is 5,242,880 bytes, more than the reader accepts; it refuses the file for
    // its size and not for its content.
    lumoratest::writeBytes(big, QByteArray(5 * 1024 * 1024, 'x'));
    const QString folder = home.batches();
    const QString garbage = home.path(QStringLiteral("garbage.batch"));
    lumoratest::writeBytes(garbage, QByteArray("\0\xff[[[=\n[output1\ntype\n\\", 21));
    const struct {
        QString path;
        bool read;
        const char *reason;
    } cases[] = {
        {home.path(QStringLiteral("missing.batch")), false, "no such file"},
        {folder, false, "not a file"},
        {big, false, "too large"},
        {garbage, true, nullptr},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        BatchQueue target(MString("kept"));
        QString error;
        EXPECT_EQ(BatchQueue::loadQueue(test.path, &target, &error), test.read);
        // The garbage file has no reason because it counts as read: a file that opens but holds no
        // usable group gives true and a queue without outputs. A result of true therefore does not
        // mean that a queue was described there.
        if (test.reason) {
            EXPECT_TRUE(error.contains(QLatin1String(test.reason))) << error.toStdString();
            EXPECT_EQ(target.name(), QStringLiteral("kept"));
        }
        EXPECT_TRUE(target.outputs().isEmpty());
    }
    lumoratest::MessageCapture log;
    // The caller owns the queue returned. It is not null even when the load fails, so the failure
    // shows only in the log and in the name "default".
    std::unique_ptr<BatchQueue> fallback(BatchQueue::loadQueue(home.path(QStringLiteral("missing.batch"))));
    EXPECT_EQ(fallback->name(), QStringLiteral("default"));
    EXPECT_TRUE(log.contains(QStringLiteral("loadQueue failed")));
}

// The output profile check: a built-in profile is kept without a look, an existing file is kept,
// a missing file becomes sRGB with two log lines, an empty path sRGB without them.
TEST(BatchQueueFileTest, OutputProfileCheck)
{
    QueueHome home;
    const QString existing = home.path(QStringLiteral("mine.icc"));
    lumoratest::writeBytes(existing, "profile");
    const QString missing = home.path(QStringLiteral("gone.icc"));
    // Name and path are replaced as a pair: when the path is not usable, the given name goes too,
    // as "Gone" becomes sRGB.
    const struct {
        QString name;
        QString path;
        QString readName;
        QString readPath;
        bool logged;
    } cases[] = {
        {"ProPhoto", "ProPhotoRGB.icm", "ProPhoto", "ProPhotoRGB.icm", false},
        {"Mine", existing, "Mine", existing, false},
        {"Gone", missing, "sRGB", "srgb.icm", true},
        {"Nothing", "", "sRGB", "srgb.icm", false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        const QString path = home.path(QStringLiteral("profile.batch"));
        // Passing both texts to one arg() call fills %1 and %2 in a single pass, so a "%" inside a
        // path is not taken for a marker.
        lumoratest::writeBytes(path, QStringLiteral("[batch]\nname-en=P\n\n[output1]\ntype=file\noutputProfileName=%1\n"
                                                    "outputProfilePath=%2\n")
                                         .arg(test.name, test.path)
                                         .toUtf8());
        BatchQueue queue(MString("default"));
        lumoratest::MessageCapture log;
        ASSERT_TRUE(BatchQueue::loadQueue(path, &queue));
        const auto *file = static_cast<const FileOutputFormat *>(queue.outputs().at(0));
        EXPECT_EQ(file->m_outputProfileName.qstring(), test.readName);
        EXPECT_EQ(file->m_outputProfilePath.qstring(), test.readPath);
        // The message carries the path that was not found, and the next one the queue's name, P
        // from name-en. The other rows expect neither line.
        EXPECT_EQ(log.hasLine(QStringLiteral("Output profile file not found : ") + missing), test.logged);
        EXPECT_EQ(log.hasLine(QStringLiteral("Setting output to srgb for queue P")), test.logged);
    }
}

// Writing anew: outputs that are gone leave no group; a folder that cannot be written answers
// false and keeps the old file whole.
TEST(BatchQueueFileTest, WritingAnewAndFailing)
{
    QueueHome home;
    BatchQueue queue(MString("Web"));
    // The constructor's name alone is not enough for a file; without this call saveQueue would
    // answer false.
    queue.setName(MString("Web"));
    queue.outputs() << new FileOutputFormat << new GalleryOutputFormat << new CopyOutputFormat;
    ASSERT_TRUE(queue.saveQueue());
    // takeLast only removes the pointer from the list, so the test has to delete the object. After
    // both calls the file output alone is left, and output2 and output3 must vanish from the file,
    // which shows that saving does not merge with the old content.
    delete queue.outputs().takeLast();
    delete queue.outputs().takeLast();
    ASSERT_TRUE(queue.saveQueue());
    MSettingsHeading heading;
    ASSERT_TRUE(heading.read(queue.queueFilePath()));
    EXPECT_TRUE(heading.contains(QStringLiteral("output1")));
    EXPECT_FALSE(heading.contains(QStringLiteral("output2")) || heading.contains(QStringLiteral("output3")));

    const QByteArray before = lumoratest::readBytes(queue.queueFilePath());
    // The change makes the new content differ from the old, so the byte comparison below would
    // notice a write that got through.
    queue.m_dstDir = MString("/elsewhere");
    lumoratest::LockedFolder locked(home.batches());
    // Where the folder stays writable the save would succeed, and the checks below would mean
    // nothing.
    if (!locked.locked())
        GTEST_SKIP() << "the batches folder cannot be locked here";
    lumoratest::MessageCapture log;
    EXPECT_FALSE(queue.saveQueue());
    EXPECT_TRUE(log.contains(QStringLiteral("was not written")));
    EXPECT_EQ(lumoratest::readBytes(queue.queueFilePath()), before);
    // No partly written file may stay beside the old one either.
    EXPECT_EQ(home.batchFiles(), QStringList{"Web.batch"});
}

// A name is one file of the batches folder: separators, "%", control characters and a leading
// "." are encoded; other names keep their text.
TEST(BatchQueueFileTest, NamesStayInTheBatchesFolder)
{
    QueueHome home;
    // Only a leading dot is encoded: ".." becomes "%2E" and ".", and with the ending ".batch" that
    // gives "%2E..batch". Encoding "%" itself keeps names apart: a queue called "a%2Fb" would get
    // "a%252Fb.batch" and not the file of "a/b".
    const struct {
        const char *name;
        const char *file;
    } cases[] = {
        {"a/b", "a%2Fb.batch"}, {"..", "%2E..batch"}, {"%x", "%25x.batch"}, {"a\\b", "a%5Cb.batch"},
        {"tab\tname", "tab%09name.batch"}, {".hidden", "%2Ehidden.batch"}, {"Web 2", "Web 2.batch"},
        {"a=b", "a=b.batch"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = BatchQueue::buildFilename(QString::fromUtf8(test.name));
        EXPECT_EQ(path, home.batches() + u'/' + QString::fromUtf8(test.file));
        BatchQueue queue(MString("x"));
        queue.setName(MString(QString::fromUtf8(test.name)));
        ASSERT_TRUE(queue.saveQueue());
        EXPECT_TRUE(QFileInfo(path).isFile());
        BatchQueue read(MString("default"));
        ASSERT_TRUE(BatchQueue::loadQueue(path, &read));
        // The name is read from the file's name-en entry, not worked out from the file name, so
        // the tab or separator comes back as it was.
        EXPECT_EQ(read.name(), QString::fromUtf8(test.name));
        // Each round removes its file; the checks for an empty folder after the loop depend on
        // that.
        EXPECT_TRUE(queue.deleteQueue());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // A queue never named in English has no file of its own.
    BatchQueue nameless(MString("Shown"));
    // name() would show "Shown" here, but the English name is empty, and that is the one that
    // counts for saving.
    EXPECT_FALSE(nameless.saveQueue());
    EXPECT_TRUE(home.batchFiles().isEmpty());
    // An empty name with the ending added would give ".batch", a hidden file that a plain listing
    // leaves out, hence QDir::Hidden.
    EXPECT_TRUE(QDir(home.batches()).entryList(QDir::Hidden | QDir::Files).isEmpty());
    // Looks one level outside the batches folder for files that a name might have led astray.
    EXPECT_TRUE(QDir(home.userHome()).entryList(QDir::Files).isEmpty());
}

namespace {

// The built-in queues' templates that the program ships: each reads whole, as a JPEG export at
// full size that asks where to go, and the writer gives the file back byte for byte.
TEST(ShippedQueueTemplates, ReadWholeAndWriteBackTheSame)
{
    struct Case
    {
        const char *file;
        const char *name;
        bool recursive;
        const char *rename;
    };
    for (const Case &c : {Case{"SaveAs.batch", "Save As", false, "[vname]"}, Case{"Download.batch", "Download", true, "[oname]"}}) {
        SCOPED_TRACE(c.file);
        const QString shipped = lumoratest::defaultSystemHome() + QStringLiteral("/defaults/") + QLatin1String(c.file);
        // Each template gets its own home, so the save below goes there and the shipped file is
        // only read.
        QueueHome home;
        lumoratest::MessageCapture log;
        BatchQueue queue(MString("template"));
        QString error;
        ASSERT_TRUE(BatchQueue::loadQueue(shipped, &queue, &error)) << error.toStdString();
        // An empty log means that the reader replaced nothing it would report, such as a missing
        // profile file or an unknown output type.
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(queue.name(), QLatin1String(c.name));
        EXPECT_EQ(queue.m_dstDirMode, BatchQueue::AskFolder);
        EXPECT_EQ(queue.m_srcDirRecursive, c.recursive);
        EXPECT_EQ(queue.m_settingsMode, BatchQueue::CurrentSettings);
        ASSERT_EQ(queue.outputs().size(), 1);
        const auto *output = dynamic_cast<const FileOutputFormat *>(queue.outputs().first());
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(output->m_enabled);
        EXPECT_EQ(output->m_fileFormat, OutputFormat::Jpeg);
        EXPECT_EQ(output->m_quality, 90);
        // Full size is an invalid QSize. The template has to state it, because a file without the
        // size key is read as (0, 0), which Qt calls valid.
        EXPECT_FALSE(output->m_size.isValid());
        EXPECT_EQ(output->m_rename.qstring(), QLatin1String(c.rename));
        EXPECT_EQ(output->m_outputProfilePath.qstring(), QStringLiteral("srgb.icm"));
        EXPECT_FALSE(queue.askForJob());
        ASSERT_TRUE(queue.saveQueue());
        // The saved file is named after the queue, "Save As.batch" for the template SaveAs.batch,
        // so only the contents are compared and not the file names.
        EXPECT_EQ(QString::fromUtf8(lumoratest::readBytes(queue.queueFilePath())), QString::fromUtf8(lumoratest::readBytes(shipped)));
    }
}

} // namespace
