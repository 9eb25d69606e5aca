#include "LibRawCameraTable.h"

#include "CameraReaderFactory.h"
#include "CameraTestSupport.h"
#include "ExifList.h"
#include "LibRawFile.h"
#include "LibRawHelper.h"
#include "LosslessTestSupport.h"
#include "MessageCapture.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LibRawCameraTableTest : public ::testing::Test
{
protected:
    lumoratest::ExifTables m_tables;
};

std::unique_ptr<CameraReader> setUpReader(const QString &path)
{
    CameraReaderFactoryInstance *factory = CameraReaderFactory::factoryForFile(MString(path));
    std::unique_ptr<CameraReader> reader(factory ? factory->factory(MString(path)) : nullptr);
    if (!reader)
        return nullptr;
    std::unique_ptr<ExifList> exif(reader->readExif());
    reader->setupFromExif(exif.get());
    return reader;
}

// The XYZ-to-camera matrix raw-identify -v prints for a file (LibRaw's own reading of it, four
// decimals); empty without the tool.
std::vector<double> rawIdentifyMatrix(const QString &path)
{
    if (!lumoratest::haveTool(QStringLiteral("raw-identify")))
        return {};
    const QString out = QString::fromLocal8Bit(lumoratest::runTool(QStringLiteral("raw-identify"), {QStringLiteral("-v"), path}));
    const QStringList rows = out.section(QStringLiteral("XYZ->CamRGB matrix:\n"), 1).split(u'\n');
    std::vector<double> matrix;
    for (int row = 0; row < 3 && row < rows.size(); ++row)
        for (const QString &value : rows[row].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            matrix.push_back(value.toDouble());
    return matrix.size() == 9 ? matrix : std::vector<double>();
}

void expectMatrix(const std::vector<double> &ours, const std::vector<double> &expected)
{
    ASSERT_EQ(ours.size(), 9u);
    ASSERT_EQ(expected.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(ours[i], expected[i], 0.6e-4) << "entry " << i;
}

// LibRaw matches its table by the model's prefix, so a body newer than this LibRaw took an older
// one's matrix. A body the table's list names keeps its matrix (raw-identify's, and dcraw's
// published E-M10 row 8380 -2630 -639 / -2887 10725 2496 / -627 1427 5438); one it does not name
// gets the named default and a warning naming it.
TEST_F(LibRawCameraTableTest, OnlyACameraLibRawListsTakesItsMatrix)
{
    LUMORA_REQUIRE_RAW_WRITER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<double> em10 = {0.8380, -0.2630, -0.0639, -0.2887, 1.0725, 0.2496, -0.0627, 0.1427, 0.5438};
    const struct
    {
        const char *file;
        const char *kind;
        const char *model;
        bool listed;
    } cases[] = {
        {"em10.ORF", "orf", "E-M10", true},
        {"em10-2.ORF", "orf", "E-M10MarkII", true},
        {"em10-4.ORF", "orf", "E-M10MarkIV", false},
        {"z6.NEF", "nef", "NIKON Z 6", true},
        {"z6-3.NEF", "nef", "NIKON Z 6_3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        const QString path = dir.filePath(QLatin1String(c.file));
        ASSERT_TRUE(lumoratest::writeRawFixture(
            path, {QStringLiteral("kind=") + QLatin1String(c.kind), QStringLiteral("model=") + QLatin1String(c.model),
                   QStringLiteral("layout=packed12"), QStringLiteral("width=96"), QStringLiteral("height=64")}));
        lumoratest::MessageCapture messages;
        const std::unique_ptr<CameraReader> reader = setUpReader(path);
        ASSERT_NE(reader, nullptr);
        const QString profile = reader->cameraProfileFor(0).qstring();
        const std::vector<double> ours(reader->dngCameraInfo().colorMatrix1.begin(), reader->dngCameraInfo().colorMatrix1.end());
        if (c.listed) {
            EXPECT_TRUE(profile.endsWith(QStringLiteral("(camera matrix)"))) << profile.toStdString();
            const std::vector<double> theirs = rawIdentifyMatrix(path);
            if (!theirs.empty())
                expectMatrix(ours, theirs);
            if (QLatin1String(c.file).startsWith(QLatin1String("em10")))
                expectMatrix(ours, em10);
        } else {
            EXPECT_TRUE(profile.endsWith(QStringLiteral("(no camera matrix, linear sRGB)"))) << profile.toStdString();
            EXPECT_TRUE(ours.empty());
            const QString model = QLatin1String(c.model);
            EXPECT_TRUE(messages.lines().join(u'\n').contains(QStringLiteral("No colour matrix is known for the camera")));
            EXPECT_TRUE(messages.lines().join(u'\n').contains(model)) << messages.lines().join(u'\n').toStdString();
        }
    }
    // The unlisted Mark IV is what raw-identify gives the E-M10's matrix to.
    const std::vector<double> prefixMatched = rawIdentifyMatrix(dir.filePath(QStringLiteral("em10-4.ORF")));
    if (!prefixMatched.empty())
        expectMatrix(prefixMatched, em10);
}

// The other makers' readers take their cameras' matrices from LibRaw's table by make and model:
// the matrix is raw-identify's for the file, and no LibRaw helper reads the file for it.
TEST_F(LibRawCameraTableTest, OtherMakersMatricesComeByNameWithoutLibRawReadingTheFile)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    LUMORA_REQUIRE_RAW_WRITER();
    if (!lumoratest::haveTool(QStringLiteral("raw-identify")))
        GTEST_SKIP() << "raw-identify not found";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString srw = dir.filePath(QStringLiteral("a.SRW"));
    ASSERT_TRUE(lumoratest::writeRawFixture(srw, {QStringLiteral("kind=srw"), QStringLiteral("layout=packed12"), QStringLiteral("width=140"), QStringLiteral("height=80")}));
    const QString mrw = dir.filePath(QStringLiteral("a.MRW"));
    ASSERT_TRUE(lumoratest::writeRawFixture(mrw, {QStringLiteral("kind=mrw"), QStringLiteral("layout=packed12"), QStringLiteral("width=96"),
                                                  QStringLiteral("height=64")}));
    for (const QString &path : {lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Panasonic.rw2"),
                                lumoratest::testImagesDir() + QStringLiteral("/raw/stripped/Minolta.mrw"), mrw, srw}) {
        SCOPED_TRACE(path.toStdString());
        const int requests = librawhelper::requestCount();
        const std::unique_ptr<CameraReader> reader = setUpReader(path);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(librawhelper::requestCount(), requests);
        EXPECT_TRUE(reader->cameraProfileFor(0).qstring().endsWith(QStringLiteral("(camera matrix)")));
        expectMatrix(std::vector<double>(reader->dngCameraInfo().colorMatrix1.begin(), reader->dngCameraInfo().colorMatrix1.end()),
                     rawIdentifyMatrix(path));
    }
}

// LibRaw's flip against the EXIF orientations: flip f shows stored pixel (row, column) of a
// picture of H x W at the place dcraw's flip_index gives (transpose when f & 4, then turn upside
// down when f & 2, mirror when f & 1); orientation o shows it where EXIF 2.3 puts the stored
// 0th row and 0th column (1 top and left, 2 top and right, 3 bottom and right, 4 bottom and
// left, 5 left and top, 6 right and top, 7 right and bottom, 8 left and bottom).
TEST(LibRawFileTest, EveryFlipGivesTheOrientationThatShowsThePictureAlike)
{
    constexpr int H = 2, W = 3;
    // Where the displayed picture shows stored pixel (r, c), and the displayed size.
    const auto exifPlace = [](int orientation, int r, int c) -> std::array<int, 2> {
        switch (orientation) {
        case 1: return {r, c};
        case 2: return {r, W - 1 - c};
        case 3: return {H - 1 - r, W - 1 - c};
        case 4: return {H - 1 - r, c};
        case 5: return {c, r};
        case 6: return {c, H - 1 - r};
        case 7: return {W - 1 - c, H - 1 - r};
        default: return {W - 1 - c, r};
        }
    };
    // dcraw: output (row, col) reads stored flip_index(row, col).
    const auto flipSource = [](int flip, int row, int col) -> std::array<int, 2> {
        if (flip & 4)
            std::swap(row, col);
        if (flip & 2)
            row = H - 1 - row;
        if (flip & 1)
            col = W - 1 - col;
        return {row, col};
    };
    for (int flip = 0; flip < 8; ++flip) {
        SCOPED_TRACE(flip);
        const int orientation = LibRawFile::orientationOfFlip(flip);
        const int rows = flip & 4 ? W : H, columns = flip & 4 ? H : W;
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < columns; ++col) {
                const std::array<int, 2> stored = flipSource(flip, row, col);
                EXPECT_EQ(exifPlace(orientation, stored[0], stored[1]), (std::array<int, 2>{row, col}));
            }
    }
    EXPECT_EQ(LibRawFile::orientationOfFlip(-1), 1);
    EXPECT_EQ(LibRawFile::orientationOfFlip(8), 1);
}

} // namespace
