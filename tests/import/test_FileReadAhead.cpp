#include "MasterTestSupport.h"

#include "CameraReaderAsset.h"
#include "ExifList.h"
#include "ImageMasterAsset.h"
#include "FileReadAhead.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two copies of the corpus camera JPEG, a text file and a cut JPEG, with the program's readers
// and metadata tables started as for a master.
class FileReadAheadTest : public librarytest::MasterTest
{
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(librarytest::corpusJpeg()))
            GTEST_SKIP() << "the shared test images are missing";
        librarytest::MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFile::copy(librarytest::corpusJpeg(), path("IMG_1.JPG")));
        ASSERT_TRUE(QFile::copy(librarytest::corpusJpeg(), path("IMG_2.JPG")));
        QFile text(path("notes.JPG"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        ASSERT_EQ(text.write("not a picture\n"), 14);
        ASSERT_TRUE(text.flush());
        text.close();
        ASSERT_TRUE(QFile::copy(librarytest::corpusJpeg(), path("cut.JPG")));
        ASSERT_TRUE(QFile::resize(path("cut.JPG"), 200));
    }
    QString path(const char *name) const { return QDir(m_dir.path()).filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
};

} // namespace

// Each listed file's read is handed over once, with the file's metadata and thumbnail; a file
// not listed, one taken already, one no reader reads whole and a missing one give none, and none
// of them stops the others.
TEST_F(FileReadAheadTest, EachFileOnceAndOnlyReadableOnes)
{
    FileReadAhead reads({path("IMG_1.JPG"), path("notes.JPG"), path("cut.JPG"), path("gone.JPG"), path("IMG_2.JPG")});
    for (const char *name : {"IMG_1.JPG", "IMG_2.JPG"}) {
        SCOPED_TRACE(name);
        const std::optional<FileReadAhead::Read> read = reads.take(path(name));
        ASSERT_TRUE(read.has_value());
        ASSERT_TRUE(read->exif.exif);
        EXPECT_EQ(read->exif.exif->getString(QStringLiteral("TIFFTAG_MODEL")).qstring(), "Canon EOS 5D Mark III");
        EXPECT_TRUE(read->exif.encoded);
        EXPECT_FALSE(read->exif.text.isEmpty());
        // A JPEG's thumbnail is a JPEG.
        EXPECT_TRUE(read->thumbnail.startsWith("\xFF\xD8")) << read->thumbnail.size();
        EXPECT_FALSE(reads.take(path(name)).has_value()) << "taken twice";
    }
    EXPECT_FALSE(reads.take(path("notes.JPG")).has_value());
    EXPECT_FALSE(reads.take(path("gone.JPG")).has_value());
    EXPECT_FALSE(reads.take(path("never listed.JPG")).has_value());
    // A cut file may still give its first fields; what matters is that it neither crashes nor
    // holds the others up, so its answer is not asked for here beyond being given.
    (void)reads.take(path("cut.JPG"));
}

// A file changed after its read began is not handed over: its assets read it again.
TEST_F(FileReadAheadTest, AChangedFileIsReadAgainByItsAssets)
{
    const struct {
        const char *what;
        std::function<bool(const QString &)> change;
    } cases[] = {
        {"grown", [](const QString &file) {
             QFile grown(file);
             return grown.open(QIODevice::Append) && grown.write("more") == 4 && grown.flush();
         }},
        {"touched", [](const QString &file) {
             QFile touched(file);
             return touched.open(QIODevice::ReadWrite)
                    && touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("IMG_1.JPG");
        FileReadAhead reads({file});
        ASSERT_TRUE(c.change(file));
        EXPECT_FALSE(reads.take(file).has_value());
    }
}

// Reads added later start after the earlier ones and a file is read once however often it is
// added; keepOnly lets go of the others, and a taken file added again is read anew.
TEST_F(FileReadAheadTest, AddedReadsAndLettingGo)
{
    FileReadAhead reads;
    EXPECT_FALSE(reads.holds(path("IMG_1.JPG")));
    reads.add({path("IMG_1.JPG"), path("notes.JPG")});
    reads.add({path("IMG_1.JPG"), path("IMG_2.JPG")});
    EXPECT_TRUE(reads.holds(path("IMG_1.JPG")));
    EXPECT_TRUE(reads.holds(path("IMG_2.JPG")));
    reads.keepOnly({path("IMG_2.JPG"), path("never listed.JPG")});
    EXPECT_FALSE(reads.holds(path("IMG_1.JPG")));
    EXPECT_FALSE(reads.holds(path("notes.JPG")));
    EXPECT_FALSE(reads.holds(path("never listed.JPG")));
    EXPECT_FALSE(reads.take(path("IMG_1.JPG")).has_value());
    ASSERT_TRUE(reads.take(path("IMG_2.JPG")).has_value());
    EXPECT_FALSE(reads.holds(path("IMG_2.JPG")));
    reads.add({path("IMG_2.JPG")});
    const std::optional<FileReadAhead::Read> again = reads.take(path("IMG_2.JPG"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->exif.exif->getString(QStringLiteral("TIFFTAG_MODEL")).qstring(), "Canon EOS 5D Mark III");
}

// A read's reader, taken by a master's reader asset, leaves the master as its own opening and
// set-up of the file would: opened, set up, the same geometry. An asset that opened its own
// reader refuses another.
TEST_F(FileReadAheadTest, AMasterTakesTheReadsReaderSetUp)
{
    copyInto(librarytest::corpusJpeg(), "own.JPG");
    copyInto(librarytest::corpusJpeg(), "read.JPG");
    const AssetPtr<ImageMasterAsset> own = importedMaster("own.JPG");
    ASSERT_FALSE(own.isNull());
    CameraReaderAsset::SetUpGeometry expected;
    ASSERT_TRUE(own->cameraReaderAsset()->setUpGeometry(expected));

    const AssetPtr<ImageMasterAsset> master = masterOf("read.JPG");
    ASSERT_FALSE(master.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
    std::optional<FileReadAhead::Read> read = FileReadAhead::readFile(pathOf("read.JPG"));
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->reader);
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    EXPECT_TRUE(reader->adoptSetUpReader(std::move(read->reader)));
    EXPECT_TRUE(reader->valid());
    CameraReaderAsset::SetUpGeometry taken;
    ASSERT_TRUE(reader->setUpGeometry(taken));
    EXPECT_EQ(taken.rawClip, expected.rawClip);
    EXPECT_EQ(taken.scaleX, expected.scaleX);
    EXPECT_EQ(taken.scaleY, expected.scaleY);
    ASSERT_EQ(waitFor(BaseAssetPtr(master->exifAsset().get())), 0);
    EXPECT_EQ(reader->cameraReader()->rawClipRect(), expected.rawClip);

    std::optional<FileReadAhead::Read> again = FileReadAhead::readFile(pathOf("read.JPG"));
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(reader->adoptSetUpReader(std::move(again->reader)));
}
