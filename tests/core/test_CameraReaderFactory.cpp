/*
 * Checks which file names count as supported images while fake reader factories are in scope. The
 * fakes reach the lookups through state shared behind static calls. Each test therefore keeps its
 * fakes as locals, whose destruction unregisters them.
 */
#include "CameraReaderFactory.h"
#include "FakeReaderFactory.h"
#include "SupportedFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using lumoratest::FakeReaderFactory;

TEST(CameraReaderFactory, SupportedExtensionByLastDotUpperCased)
{
    FakeReaderFactory cr2(".CR2", QString(), "Canon");
    FakeReaderFactory tif(".TIF", ".TIFF");
    // The last dot decides: a.cr2.xmp is looked up as .XMP, which neither fake handles, so its
    // earlier .cr2 does not count.
    struct Case { const char *name; bool expected; } cases[] = {
        {"IMG_1.CR2", true}, {"img_1.cr2", true}, {"a.tiff", true}, {"a.TIF", true},
        {"a.cr2.xmp", false}, {"noextension", false}, {"a.jpg", false}, {"dir.cr2/file", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CameraReaderFactory::supportedExtension(MString(c.name)), c.expected) << c.name;
}

TEST(CameraReaderFactory, MakerReadersFirstAndUnregister)
{
    {
        FakeReaderFactory generic(".DNG");
        // Declared after the generic factory for the same extension, yet this one must be
        // returned.
        FakeReaderFactory maker(".DNG", QString(), "Maker");
        EXPECT_EQ(CameraReaderFactory::factoryForFile(MString("x.dng")), &maker);
        QStringList filters;
        CameraReaderFactory::buildFileFilterList(filters);
        ASSERT_FALSE(filters.isEmpty());
        EXPECT_EQ(filters.last(), QStringLiteral("All supported image types ( *.DNG *.dng)"));
    }
    EXPECT_FALSE(CameraReaderFactory::supportedExtension(MString("x.dng")));
}

TEST(SupportedFiles, FoldersAndSidecarsAreNeverImages)
{
    // With a reader registered for .XMP, the refusal of a.xmp below cannot be put down to a
    // missing reader.
    FakeReaderFactory xmp(".XMP");
    FakeReaderFactory raw(".ARW");
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shots.ARW")));
    EXPECT_FALSE(supportedImageExtension(QFileInfo(dir.filePath(QStringLiteral("shots.ARW")))));
    EXPECT_FALSE(supportedImageExtension(QFileInfo(QStringLiteral("/x/a.xmp"))));
    EXPECT_FALSE(supportedImageExtension(QFileInfo(QStringLiteral("/x/a.MiB"))));
    EXPECT_TRUE(supportedImageExtension(QFileInfo(QStringLiteral("/x/a.arw"))));
}
