#include "PipelineTestSupport.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include "MImage.h"
#include "NoiseProfileCallbacks.h"
#include "NoiseProfileContainer.h"
#include "TileStack.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

// The sample of channel c at image column x, row y: what every tile holds at its place.
uint16_t sampleAt(int c, int x, int y)
{
    return uint16_t(10000 * c + 100 * y + x);
}

// A stand-in stack over an image of the size, its tiles (the stack's tile size) holding
// sampleAt; the tiles at the listed indexes are 8-bit (sampleAt & 0xff) or hold no image.
struct TiledStep {
    pipetest::StandInPipe pipe;
    AssetPtr<TileStack> stack;
    QZProfileCallerData_tag data;
    std::vector<bool> eightBit;
    std::vector<bool> missing;

    TiledStep(QSize size, std::vector<int> bytes = {}, std::vector<int> absent = {})
        : pipe({pipetest::source(size), pipetest::idle()}),
          stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false))
    {
        const QSize tile = stack->pipeSettings().tileSize();
        const int pad = stack->pipeSettings().tilePad();
        data.width = size.width();
        data.height = size.height();
        int index = 0;
        for (int top = 0, row = 0; top < size.height(); top += tile.height(), ++row) {
            for (int left = 0, col = 0; left < size.width(); left += tile.width(), ++col, ++index) {
                const AssetPtr<StackTile> stackTile = stack->tileAt(col, row, -1);
                data.tiles << stackTile;
                const bool isBytes = std::count(bytes.begin(), bytes.end(), index) != 0;
                eightBit.push_back(isBytes);
                missing.push_back(std::count(absent.begin(), absent.end(), index) != 0);
                if (missing.back())
                    continue;
                auto *image = new MImage(1, tile.width(), tile.height(), 3, isBytes ? 1 : 2, true, pad);
                for (int y = 0; y < tile.height(); ++y)
                    for (int x = 0; x < tile.width(); ++x)
                        for (int c = 0; c < 3; ++c) {
                            const uint16_t value = sampleAt(c, left + x, top + y);
                            if (isBytes)
                                image->scanLine(y)[x * image->nextPixel() + c * image->planeBytes()] = uint8_t(value);
                            else
                                image->scanLine16(y)[x * image->nextPixel16() + c * image->planeWords()] = value;
                        }
                stackTile->setImage(image, true);
            }
        }
    }

    size_t indexAt(int x, int y) const
    {
        const QSize tile = stack->pipeSettings().tileSize();
        const int perRow = (data.width + tile.width() - 1) / tile.width();
        return size_t(perRow * (y / tile.height()) + x / tile.width());
    }
    uint16_t expected(int c, int x, int y) const
    {
        const size_t index = indexAt(x, y);
        const uint16_t sample = sampleAt(c, x, y);
        return missing[index] ? 0 : eightBit[index] ? uint16_t((sample & 0xff) << 8) : sample;
    }
};

class NoiseProfileRowsTest : public pipetest::StackTest
{
};

} // namespace

// Row ranges read across tile borders equal the image's samples: one column, one tile, two and
// three tiles, 256-pixel tiles (columns 250 to 260: 6 from the first tile, 5 from the next),
// 8-bit tiles moved up to 16 bits and tiles without an image as black.
TEST_F(NoiseProfileRowsTest, RangesReadAcrossTiles)
{
    struct Case {
        const char *name;
        QSize tile;
        QSize image;
        std::vector<int> eightBit, missing;
        int y, left, right;
    };
    const Case cases[] = {
        {"one column", {4, 3}, {10, 5}, {}, {}, 4, 3, 3},
        {"inside one tile", {4, 3}, {10, 5}, {}, {}, 1, 1, 2},
        {"two tiles", {4, 3}, {10, 5}, {}, {}, 0, 2, 5},
        {"the whole last row", {4, 3}, {10, 5}, {}, {}, 4, 0, 9},
        {"256-pixel tiles", {256, 256}, {300, 2}, {}, {}, 1, 250, 260},
        {"an 8-bit tile between", {4, 3}, {10, 5}, {4}, {}, 3, 0, 9},
        {"a tile without image", {4, 3}, {10, 5}, {}, {1}, 2, 0, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const pipetest::ScopedTileSize tileSize(unsigned(c.tile.width()), unsigned(c.tile.height()), 2);
        const TiledStep step(c.image, c.eightBit, c.missing);
        const int count = c.right - c.left + 1;
        std::vector<_QxPixel> pixels(size_t(count) + 1, _QxPixel{1, 1, 1, 1});
        quietrixReadScanlineMultiTile(const_cast<QZProfileCallerData_tag *>(&step.data), c.y, c.left, c.right,
                                      pixels.data());
        for (int i = 0; i < count; ++i) {
            const int x = c.left + i;
            ASSERT_EQ(pixels[size_t(i)].r, step.expected(0, x, c.y)) << "x " << x;
            ASSERT_EQ(pixels[size_t(i)].g, step.expected(1, x, c.y)) << "x " << x;
            ASSERT_EQ(pixels[size_t(i)].b, step.expected(2, x, c.y)) << "x " << x;
            ASSERT_EQ(pixels[size_t(i)].x, 0) << "x " << x;
        }
        EXPECT_EQ(pixels[size_t(count)].r, 1) << "nothing past the range is written";
    }
    // The 250..260 read takes 6 columns of tile 0 and 5 of tile 1.
    const TiledStep wide(QSize(300, 2));
    EXPECT_EQ(wide.indexAt(255, 1), 0u);
    EXPECT_EQ(wide.indexAt(256, 1), 1u);

    // An 8-bit sample of 1 reads as 256.
    const pipetest::ScopedTileSize small(4, 3, 2);
    TiledStep bytes(QSize(4, 3), {0});
    bytes.data.tiles.first()->image()->scanLine(1)[2] = 1;
    _QxPixel pixel{};
    quietrixReadScanlineMultiTile(&bytes.data, 1, 2, 2, &pixel);
    EXPECT_EQ(pixel.r, 256);
}

// A row outside the image, or no tiles at all, breaks the callback's precondition.
TEST_F(NoiseProfileRowsTest, RowsOutsideTheImageAreRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const pipetest::ScopedTileSize tileSize(4, 3, 2);
    TiledStep step(QSize(10, 5));
    _QxPixel pixels[12];
    EXPECT_DEATH(quietrixReadScanlineMultiTile(&step.data, 5, 0, 3, pixels), "the row is outside the image");
    EXPECT_DEATH(quietrixReadScanlineMultiTile(&step.data, 0, 2, 10, pixels), "the row is outside the image");
    QZProfileCallerData_tag none;
    none.width = 10;
    none.height = 5;
    EXPECT_DEATH(quietrixReadScanlineMultiTile(&none, 0, 0, 3, pixels), "no tiles");
}

// The profile build's progress is a percentage; a cancelled dialog answers 1. From a worker the
// dialog is not touched: the figures reach it once the GUI thread runs its events, and the
// cancel is read from what the dialog reported.
TEST(NoiseProfileProgress, PercentAndCancelOnAndOffTheGuiThread)
{
    EXPECT_EQ(quietrixProfileProgressStatus(nullptr, "profile", 0.5f), 0);
    QZProfileCallerData_tag data;
    EXPECT_EQ(quietrixProfileProgressStatus(&data, "profile", 0.5f), 0);
    QProgressDialog dialog;
    dialog.setMaximum(1000);
    data.progress = &dialog;
    EXPECT_EQ(quietrixProfileProgressStatus(&data, "profile", 0.5f), 0);
    EXPECT_EQ(dialog.maximum(), 100);
    EXPECT_EQ(dialog.value(), 50);

    int answer = -1;
    std::thread([&] { answer = quietrixProfileProgressStatus(&data, "profile", 0.755f); }).join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(dialog.value(), 50) << "the worker did not set the value itself";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.value(), 75);

    QPushButton *cancel = dialog.findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    std::thread([&] { answer = quietrixProfileProgressStatus(&data, "profile", 0.8f); }).join();
    EXPECT_EQ(answer, 1) << "the worker reads the cancel the dialog reported";
    EXPECT_EQ(quietrixProfileProgressStatus(&data, "profile", 0.8f), 1);
    QCoreApplication::processEvents();
}

namespace {

class SaveProfilesTest : public ::testing::Test
{
protected:
    static NoiseProfileContainer profile()
    {
        NoiseProfileContainer record;
        record.name = QStringLiteral("unset");
        for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level)
            record.levels[level] = QByteArray(3 + 97 * level, char('a' + level));
        return record;
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    }

    QTemporaryDir m_dir;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// The container as a plain struct reader sees it: the magic 01 32 18 31, then each level's number,
// its big-endian size and its bytes. The profile takes the file's name less its extension; a
// path without an extension is written as given.
TEST_F(SaveProfilesTest, ContainersMatchAStructReader)
{
    for (const QString &file : {QStringLiteral("canon_eos_550d_iso100_wbs.mzp"), QStringLiteral("bare")}) {
        SCOPED_TRACE(file.toStdString());
        const QString path = m_dir.filePath(file);
        NoiseProfileContainer record = profile();
        ASSERT_TRUE(saveQuietrixProfiles(MString(path), record));
        EXPECT_EQ(record.name, file.section(u'.', 0, 0));
        const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("noise_container_reader.py"),
                                                               path.toUtf8());
        if (lines.isEmpty())
            GTEST_SKIP() << "python3 not found: the reader cannot run";
        QStringList expected{QStringLiteral("magic 01321831")};
        for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level)
            expected << QStringLiteral("level %1 size %2 %3")
                            .arg(level)
                            .arg(record.levels[level].size())
                            .arg(QString::fromLatin1(record.levels[level].toHex()));
        expected << QStringLiteral("end");
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(readNoiseProfileContainer(path).levels[4], record.levels[4]);
    }
    EXPECT_TRUE(m_prompter.questions().isEmpty()) << "nothing existed, so nothing was asked";
}

// A profile missing a level writes nothing and keeps an older file byte for byte; an existing
// file is replaced only when the user says Yes.
TEST_F(SaveProfilesTest, MissingLevelsAndRefusalsKeepTheOlderFile)
{
    const QString path = m_dir.filePath(QStringLiteral("cam_iso400_wbi.mzp"));
    NoiseProfileContainer older = profile();
    older.levels[0] = "older";
    ASSERT_TRUE(saveQuietrixProfiles(MString(path), older));
    const QByteArray before = bytesOf(path);

    NoiseProfileContainer gap = profile();
    gap.levels[2].clear();
    EXPECT_FALSE(saveQuietrixProfiles(MString(path), gap));
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_FALSE(saveQuietrixProfiles(MString(m_dir.filePath(QStringLiteral("new.mzp"))), gap));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("new.mzp"))));
    EXPECT_TRUE(m_prompter.questions().isEmpty()) << "nothing to write, nothing asked";

    NoiseProfileContainer newer = profile();
    m_prompter.script(CopyNo);
    EXPECT_FALSE(saveQuietrixProfiles(MString(path), newer));
    EXPECT_EQ(bytesOf(path), before);
    ASSERT_EQ(m_prompter.questions().size(), 1);
    EXPECT_TRUE(m_prompter.questions().first().contains(path));
    m_prompter.script(CopyYes);
    EXPECT_TRUE(saveQuietrixProfiles(MString(path), newer));
    EXPECT_EQ(readNoiseProfileContainer(path).levels[0], newer.levels[0]);
}
