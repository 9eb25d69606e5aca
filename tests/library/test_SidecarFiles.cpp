// Whether a JPEG has a camera raw file of its name beside it, which decides the name of its
// standard sidecar: the same answers for a folder just changed (asked name by name) and for one
// left alone (read from a listing of the folder), and a listing that follows the folder's changes.

#include "SidecarFiles.h"

#include "BufferedPointer.h"
#include "CameraReader.h"
#include "CameraReaderFactory.h"
#include "ExifList.h"
#include "HostileFiles.h"
#include "MError.h"
#include "MessageCapture.h"
#include "MetadataTestSupport.h"
#include "Watchdog.h"
#include "XMPToolkit.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class RawNamesakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + QStringLiteral("/photos");
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
    QString pathOf(const QString &name) const { return m_folder + u'/' + name; }
    void touchFile(const QString &name)
    {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("x", 1), 1);
        file.close();
        ASSERT_EQ(file.error(), QFileDevice::NoError);
    }
    // The folder's modification time set the given seconds back, as a folder nobody changed for
    // a while has it.
    void ageFolder(int seconds)
    {
        timespec times[2];
        times[0].tv_sec = std::time(nullptr) - seconds;
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(m_folder).constData(), times, 0), 0);
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

// Each JPEG with what lies beside it; the raw spellings are the CR2 reader's, the JPEG's base name
// is its name up to the last dot.
TEST_F(RawNamesakeTest, AFolderJustChangedAndOneLeftAloneAnswerAlike)
{
    for (const char *name : {"A.JPG", "B.JPG", "B.CR2", "C.JPG", "C.cr2", "D.JPG", "E.JPG", "F.JPG", "G.JPG", "G.Cr2",
                             "H.tar.JPG", "H.tar.CR2", "I.JPG", "I.tar.CR2", "J.jpg", "J.CR2"})
        touchFile(QString::fromLatin1(name));
    ASSERT_TRUE(QDir(m_folder).mkdir(QStringLiteral("D.CR2")));
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("B.CR2")), pathOf(QStringLiteral("E.CR2"))));
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("gone.CR2")), pathOf(QStringLiteral("F.CR2"))));
    const struct
    {
        const char *jpeg;
        bool namesake;
    } cases[] = {
        {"A.JPG", false},     // alone
        {"B.JPG", true},      // the camera's capitals
        {"C.JPG", true},      // a copy's small letters
        {"D.JPG", false},     // a folder of the raw's name is no raw
        {"E.JPG", true},      // a link to a raw file
        {"F.JPG", false},     // a link to nothing
        {"G.JPG", false},     // neither spelling
        {"H.tar.JPG", true},  // the name up to the last dot
        {"I.JPG", false},     // a raw of a longer name
        {"J.jpg", true},      // a JPEG in small letters beside its raw
        {"B.CR2", false},     // the raw itself is not its own namesake
    };
    for (const bool settled : {false, true}) {
        if (settled)
            ageFolder(60);
        for (const auto &c : cases) {
            EXPECT_EQ(sidecars::hasRawNamesake(pathOf(QString::fromLatin1(c.jpeg))), c.namesake)
                << c.jpeg << (settled ? " in a folder left alone" : " in a folder just changed");
        }
    }
}

// A listing is let go of when the folder's time moves: a raw added, then taken away, each change
// followed by the folder left alone again, is seen each time.
TEST_F(RawNamesakeTest, TheListingFollowsTheFolder)
{
    touchFile(QStringLiteral("A.JPG"));
    ageFolder(60);
    const QString jpeg = pathOf(QStringLiteral("A.JPG"));
    EXPECT_FALSE(sidecars::hasRawNamesake(jpeg));
    touchFile(QStringLiteral("A.NEF"));
    EXPECT_TRUE(sidecars::hasRawNamesake(jpeg)) << "just added";
    ageFolder(50);
    EXPECT_TRUE(sidecars::hasRawNamesake(jpeg)) << "added, the folder left alone since";
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("A.NEF"))));
    ageFolder(40);
    EXPECT_FALSE(sidecars::hasRawNamesake(jpeg)) << "taken away, the folder left alone since";
    EXPECT_EQ(sidecars::standardSidecarPath(jpeg), pathOf(QStringLiteral("A.xmp")));
    touchFile(QStringLiteral("A.NEF"));
    ageFolder(30);
    EXPECT_EQ(sidecars::standardSidecarPath(jpeg), pathOf(QStringLiteral("A.JPG.xmp")));
}

} // namespace

namespace {

QByteArray smallJpeg()
{
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 90));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG"));
    return jpeg;
}

// A sidecar of one description with 200,000 property attributes (some 2.6 MB).
QByteArray crowdedSidecar()
{
    QByteArray attributes;
    for (int i = 0; i < 200000; ++i)
        attributes += " x:p" + QByteArray::number(i) + "='v'";
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:x='http://ns.example/x/'"
           + attributes + "/></rdf:RDF></x:xmpmeta>";
}

class OutsideFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const qint64 used = lumoratest::addressSpaceBytes();
        if (used < 0 || used > qint64(lumoratest::kHostileAddressLimit) / 2)
            GTEST_SKIP() << "the address space cannot be limited to 1.5 GiB here (" << used << " bytes in use)";
    }
    // The thing made at the name in the folder; skips the test when it cannot be made here.
    QString made(lumoratest::Hostile kind, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        const QString why = lumoratest::makeHostile(kind, path, smallJpeg());
        if (!why.isEmpty())
            ADD_FAILURE() << "cannot make " << lumoratest::hostileName(kind) << ": " << why.toStdString();
        return path;
    }
    QTemporaryDir m_dir;
};

} // namespace

// Each thing at a sidecar's name that is no sidecar to read is refused at once, within 1.5 GiB of
// address space, with its reason: none waits for a FIFO's writer, reads /dev/zero without end or
// takes the memory of a sparse file's size. A sidecar of 200,000 properties reads (2.6 MB) and is
// then refused by the packet's parse within seconds, with its reason, where it took minutes.
TEST_F(OutsideFilesTest, HostileSidecarsAreRefusedAtOnceWithTheirReason)
{
    for (const lumoratest::HostileRefusal &c : lumoratest::kRefusalsUnder16MiB) {
        SCOPED_TRACE(lumoratest::hostileName(c.kind));
        const QString path = made(c.kind, QStringLiteral("a%1.jpg.xmp").arg(int(c.kind)));
        lumoratest::readWithinLimits(30, [&] {
            lumoratest::MessageCapture messages;
            QByteArray bytes;
            QString error;
            EXPECT_FALSE(sidecars::readSidecar(path, bytes, error));
            EXPECT_EQ(error.toStdString(), c.reason);
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_TRUE(messages.contains(QStringLiteral("The sidecar %1 is not read: %2").arg(path, QLatin1String(c.reason))));
        });
    }

    const QString crowded = m_dir.filePath(QStringLiteral("crowded.jpg.xmp"));
    QFile file(crowded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray packet = crowdedSidecar();
    ASSERT_EQ(file.write(packet), packet.size());
    file.close();
    lumoratest::readWithinLimits(30, [&] {
        QByteArray bytes;
        QString error;
        ASSERT_TRUE(sidecars::readSidecar(crowded, bytes, error)) << error.toStdString();
        EXPECT_EQ(bytes, packet);
        SXMPMeta::Initialize();
        SXMPMeta meta;
        try {
            meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
            ADD_FAILURE() << "the crowded sidecar was parsed";
        } catch (const XMP_Error &refused) {
            EXPECT_NE(std::string(refused.GetErrMsg()).find("too many properties"), std::string::npos)
                << refused.GetErrMsg();
        }
    });
}

// Each camera reader, given each thing as its picture under its own file ending, ends its metadata,
// raw data and preview reads at once within 1.5 GiB of address space: a FIFO, a socket or a link
// to /dev/zero is refused with its reason, a sparse file reads as the zeros it holds, and a JPEG
// followed by holes gives no more than its picture.
TEST_F(OutsideFilesTest, HostileMastersEndEveryReadOfEveryReader)
{
    for (CameraReaderFactoryInstance *factory : CameraReaderFactory::orderedFactories()) {
        const QString ending = factory->extension().qstring().toLower();
        if (ending.isEmpty())
            continue;
        for (const lumoratest::Hostile kind : lumoratest::kHostileKinds) {
            SCOPED_TRACE(factory->qualName().qstring().toStdString() + ", " + lumoratest::hostileName(kind));
            const QString path = made(kind, QStringLiteral("m%1").arg(int(kind)) + factory->qualName().qstring() + ending);
            const bool regular = kind == lumoratest::Hostile::SparseSixGiB || kind == lumoratest::Hostile::JpegThenHoles;
            lumoratest::readWithinLimits(30, [&] {
                lumoratest::ExifTables tables;
                lumoratest::MessageCapture messages;
                try {
                    const std::unique_ptr<CameraReader> reader(factory->factory(MString(path)));
                    ASSERT_NE(reader, nullptr);
                    std::unique_ptr<ExifList> exif(reader->readExif());
                    reader->setupFromExif(exif.get());
                    TBufferedPointer<unsigned char> raw;
                    const bool gotRaw = reader->extractRawData(raw);
                    if (gotRaw) {
                        // Only a picture's own bytes: a small JPEG's, never the holes after it.
                        EXPECT_LE(raw.size(), std::size_t(64 * 1024));
                    }
                    char *preview = nullptr;
                    int length = 0;
                    if (reader->extractJpegPreview(&preview, &length)) {
                        EXPECT_LE(length, 64 * 1024);
                        delete[] preview;
                    }
                } catch (const MError &error) {
                    // A refusal of the file, never the process's want.
                    EXPECT_NE(error.type(), MError::eProcessResources) << error.errorMessage().toStdString();
                }
                if (!regular) {
                    EXPECT_TRUE(messages.contains(QStringLiteral("not a regular file")))
                        << messages.lines().join(u'\n').toStdString();
                }
            });
        }
    }
}
