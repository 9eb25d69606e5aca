// The raw bytes and decoded samples of a master's file: over a scripted reader (what the assets
// ask of it, invalidation while in use, failures on the wait list) and over camera files.

#include "MasterTestSupport.h"
#include "MessageCapture.h"

#include "BinnedMosaic.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CameraReaderFactory.h"
#include "ExifAsset.h"
#include "LosslessTestSupport.h"
#include "MError.h"
#include "RawDataAsset.h"
#include "mfs_file.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace librarytest;
using lumoratest::MessageCapture;

namespace {

constexpr int kRawWidth = 40;
constexpr int kRawHeight = 30;

// What the scripted readers do, shared by every reader the factory opens.
struct ReaderScript {
    std::atomic<int> extracts{0};
    std::atomic<int> decodes{0};
    std::atomic<bool> failExtract{false};
    std::atomic<bool> failDecode{false};
    // The reader has a raster of 40 x 30 (clip the whole) and tells each decoded row; a decode
    // is cancelled after the rows above cancelAtRow.
    std::atomic<bool> tellRows{false};
    std::atomic<int> cancelAtRow{-1};
    // Called on the decoding thread after each row told; set while no decode runs.
    std::function<void(int row)> afterRow;
};

ReaderScript &script()
{
    static ReaderScript s_script;
    return s_script;
}

// Extracts 2 bytes a sample (low, high of 100 + the sample's index, times the decode count) and
// decodes them into 14-bit samples of 40 x 30, one span per row.
class ScriptedRawReader : public CameraReader
{
public:
    explicit ScriptedRawReader(const MString &fileName) : CameraReader(fileName)
    {
        if (script().tellRows) {
            m_rawWidth = kRawWidth;
            m_rawHeight = kRawHeight;
            m_rawClipRect = QRect(0, 0, kRawWidth, kRawHeight);
        }
    }

    bool isRAW() const override { return true; }
    QString refusal() const override
    {
        return script().failExtract || script().failDecode ? QStringLiteral("the scripted reader refuses it") : QString();
    }
    bool extractRawData(TBufferedPointer<unsigned char> &data) override
    {
        const int round = ++script().extracts;
        if (script().failExtract)
            return false;
        data.allocate(std::size_t(kRawWidth) * kRawHeight * 2, -1);
        for (int i = 0; i < kRawWidth * kRawHeight; ++i) {
            const int v = (100 + i) * round;
            data[2 * i] = uint8_t(v);
            data[2 * i + 1] = uint8_t(v >> 8);
        }
        return true;
    }
    bool decompressRawData(TBufferedPointer<unsigned short> &samples, TBufferedPointer<unsigned char> &data, int *bits,
                           TmTask *) override
    {
        ++script().decodes;
        if (script().failDecode || data.size() != std::size_t(kRawWidth) * kRawHeight * 2)
            return false;
        samples.allocate(std::size_t(kRawWidth) * kRawHeight, kRawWidth);
        for (int row = 0; row < kRawHeight; ++row) {
            if (row == script().cancelAtRow) {
                samples.dealloc();
                THROW_MERROR(QStringLiteral("decompressRawData cancelled"), MError::eDecompressCancelled);
            }
            for (int i = row * kRawWidth; i < (row + 1) * kRawWidth; ++i)
                samples[i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
            if (script().tellRows && decodedRowsListener())
                decodedRowsListener()(samples, row, row + 1);
            if (script().afterRow)
                script().afterRow(row);
        }
        *bits = 14;
        return true;
    }
};

class ScriptedReaderFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new ScriptedRawReader(fileName); }
    MString extension() const override { return MString(".RWX"); }
    MString maker() const override { return MString("Scripted"); }
    MString qualName() const override { return MString("ScriptedRawReader"); }
};

class RawDataTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        script().extracts = 0;
        script().decodes = 0;
        script().failExtract = false;
        script().failDecode = false;
        script().tellRows = false;
        script().cancelAtRow = -1;
        script().afterRow = nullptr;
    }
    void TearDown() override
    {
        script().afterRow = nullptr;
        MasterTest::TearDown();
    }

    // The decoded-data asset of a file, which the master made.
    AssetPtr<UnCompressedRawDataAsset> decodedOf(const QString &name)
    {
        const AssetPtr<ImageMasterAsset> master = masterOf(name);
        EXPECT_FALSE(master.isNull());
        if (master.isNull())
            return AssetPtr<UnCompressedRawDataAsset>();
        m_masters.push_back(master);
        return AssetPtr<UnCompressedRawDataAsset>(master->unCompressedRawDataAsset());
    }

    AssetPtr<UnCompressedRawDataAsset> scriptedDecoded()
    {
        lumoratest::writeBytes(pathOf(QStringLiteral("IMG_1.RWX")), QByteArray(64, 'x'));
        return decodedOf(QStringLiteral("IMG_1.RWX"));
    }

    // The samples of a buffered pointer, row by row.
    static std::vector<uint16_t> samplesOf(TBufferedPointer<unsigned short> samples)
    {
        std::vector<uint16_t> out(samples.size());
        samples.seek(0);
        samples.copyTo(out.data(), out.size());
        return out;
    }

    // Invalidates the asset on a thread of its own while the test holds a use of it (user's, if
    // given): the call is still looking after 150 ms, and returns once the use is let go.
    template <typename Raw>
    void invalidateWhileInUse(const AssetPtr<Raw> &raw, std::unique_ptr<AutoUser> user = {})
    {
        if (!user)
            user = std::make_unique<AutoUser>();
        user->use(raw);
        auto invalidated = std::async(std::launch::async, [&raw] { raw->invalidate(); });
        EXPECT_EQ(invalidated.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout)
            << "invalidate dropped data in use";
        EXPECT_TRUE(raw->valid());
        user.reset();
        ASSERT_EQ(invalidated.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(raw->valid());
    }

    ScriptedReaderFactory m_factory;
    std::vector<AssetPtr<ImageMasterAsset>> m_masters;
};

} // namespace

// The master makes each raw child once, with itself as parent; the decoded data is 12 bits until
// the decoder says otherwise, and is reached only through its buffered pointer. The file's bytes
// go once decoded, unless somebody uses them.
TEST_F(RawDataTest, DecodesThroughTheReader)
{
    const AssetPtr<UnCompressedRawDataAsset> decoded = scriptedDecoded();
    ASSERT_FALSE(decoded.isNull());
    const AssetPtr<ImageMasterAsset> master = m_masters.back();
    EXPECT_EQ(decoded->imageMaster().asset(), master.asset());
    EXPECT_EQ(master->unCompressedRawDataAsset().asset(), decoded.asset());
    const AssetPtr<RawDataAsset> raw(master->rawDataAsset());
    ASSERT_FALSE(raw.isNull());
    EXPECT_EQ(raw->imageMaster().asset(), master.asset());
    EXPECT_EQ(decoded->bits(), 12);
    EXPECT_FALSE(decoded->valid());

    ASSERT_EQ(waitFor(decoded), 0);
    EXPECT_TRUE(decoded->valid());
    EXPECT_FALSE(raw->valid()) << "the file's bytes stay after the decode";
    EXPECT_EQ(raw->buffer().size(), 0u);
    EXPECT_EQ(decoded->bits(), 14);
    EXPECT_TRUE(decoded->hasBufferedPointer());
    EXPECT_EQ(decoded->rawData(), nullptr);
    ASSERT_EQ(decoded->rawDataSize(), std::size_t(kRawWidth * kRawHeight));
    TBufferedPointer<unsigned short> samples = decoded->rawBufferedPointer();
    EXPECT_EQ(samples.spanSize(), kRawWidth);
    const std::vector<uint16_t> values = samplesOf(samples);
    for (int i : {0, 1, kRawWidth, kRawWidth * kRawHeight - 1})
        EXPECT_EQ(values[size_t(i)], 100 + i);
    EXPECT_EQ(script().extracts.load(), 1);
    EXPECT_EQ(script().decodes.load(), 1);

    ASSERT_EQ(waitFor(decoded), 0);
    EXPECT_EQ(script().decodes.load(), 1) << "valid data is not decoded again";

    // Somebody who uses the bytes over a decode keeps them.
    decoded->invalidate();
    AutoUser user;
    user.use(BaseAssetPtr(raw.get()));
    ASSERT_EQ(waitFor(decoded), 0);
    EXPECT_EQ(script().extracts.load(), 2);
    EXPECT_TRUE(raw->valid());
    EXPECT_EQ(raw->buffer().size(), std::size_t(kRawWidth * kRawHeight * 2));
}

// Invalidation waits for the user, then the next wait decodes anew; a copy taken before keeps
// the old samples. The raw bytes go once decoded, since only the master held them; invalidated
// while in use, they are read anew on the next wait.
TEST_F(RawDataTest, InvalidateWhileInUseRetriesThenDecodesAnew)
{
    const AssetPtr<UnCompressedRawDataAsset> decoded = scriptedDecoded();
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(waitFor(decoded), 0);
    const TBufferedPointer<unsigned short> before = decoded->rawBufferedPointer();

    invalidateWhileInUse(decoded);
    EXPECT_EQ(decoded->rawDataSize(), 0u);
    EXPECT_EQ(samplesOf(before)[1], 101) << "a copy outlives the invalidation";
    ASSERT_EQ(waitFor(decoded), 0);
    EXPECT_EQ(script().decodes.load(), 2);
    EXPECT_EQ(script().extracts.load(), 2);
    EXPECT_EQ(samplesOf(decoded->rawBufferedPointer())[1], 2 * 101) << "bytes of the second extraction";
    decoded->invalidate(); // nobody uses it: dropped at once
    EXPECT_FALSE(decoded->valid());

    const AssetPtr<RawDataAsset> raw(m_masters.back()->rawDataAsset());
    // Used from before the wait: the file's bytes go once decoded unless somebody uses them, so a
    // decode finishing between the wait and the look would take them (seen once under load).
    auto user = std::make_unique<AutoUser>();
    user->use(raw);
    ASSERT_EQ(waitFor(raw), 0);
    EXPECT_EQ(raw->buffer().size(), std::size_t(kRawWidth * kRawHeight * 2));
    invalidateWhileInUse(raw, std::move(user));
    EXPECT_EQ(raw->buffer().size(), 0u);
    ASSERT_EQ(waitFor(raw), 0);
    EXPECT_EQ(script().extracts.load(), 4);
    EXPECT_TRUE(raw->valid());
}

// A refused decode or extraction leaves the refusal's error on the wait list, with one log line,
// the reader's reason and the asset not valid; the refusal stands, with no further reading,
// decoding or log line however often the data is asked for, until the file changes (a refused
// raw in the viewer was asked for about 47 times a second, its refusal logged each time).
TEST_F(RawDataTest, RefusalsStandUntilTheFileChanges)
{
    const AssetPtr<UnCompressedRawDataAsset> decoded = scriptedDecoded();
    ASSERT_FALSE(decoded.isNull());
    const AssetPtr<RawDataAsset> raw(m_masters.back()->rawDataAsset());
    constexpr int kRefused = UnCompressedRawDataAsset::kRefused;
    const auto askedAgain = [&](const char *what) {
        SCOPED_TRACE(what);
        MessageCapture messages;
        const int extracts = script().extracts, decodes = script().decodes;
        script().failDecode = false;
        script().failExtract = false;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(waitFor(decoded), kRefused);
        }
        EXPECT_EQ(script().extracts.load(), extracts) << "the unchanged file was read again";
        EXPECT_EQ(script().decodes.load(), decodes) << "the unchanged file was decoded again";
        EXPECT_TRUE(messages.lines().isEmpty()) << messages.lines().join(u'\n').toStdString();
        EXPECT_EQ(rawRefusal(m_masters.back()), QStringLiteral("the scripted reader refuses it"));
    };
    {
        MessageCapture messages;
        script().failDecode = true;
        EXPECT_EQ(waitFor(decoded), kRefused);
        EXPECT_EQ(decoded->waitList()->error(), kRefused);
        EXPECT_FALSE(decoded->valid());
        // Every refusal logs the file and the reader's reason.
        EXPECT_TRUE(messages.lines().contains(QStringLiteral("UnCompressedRawDataAsset: the decode of %1 is refused: "
                                                             "the scripted reader refuses it")
                                                  .arg(pathOf(QStringLiteral("IMG_1.RWX")))))
            << messages.lines().join(u'\n').toStdString();
    }
    askedAgain("a refused decode");
    {
        MessageCapture messages;
        script().failExtract = true;
        raw->invalidate();
        decoded->invalidate();
        EXPECT_TRUE(rawRefusal(m_masters.back()).isEmpty());
        EXPECT_EQ(waitFor(decoded), kRefused);
        EXPECT_EQ(raw->waitList()->error(), kRefused);
        EXPECT_EQ(decoded->waitList()->error(), kRefused);
        EXPECT_TRUE(messages.lines().contains(QStringLiteral("RawDataAsset: the raw data of %1 is refused: "
                                                             "the scripted reader refuses it")
                                                  .arg(pathOf(QStringLiteral("IMG_1.RWX")))))
            << messages.lines().join(u'\n').toStdString();
    }
    askedAgain("a refused extraction");
    lumoratest::writeBytes(pathOf(QStringLiteral("IMG_1.RWX")), QByteArray(65, 'y'));
    EXPECT_EQ(waitFor(decoded), 0);
    EXPECT_TRUE(decoded->valid());
    EXPECT_TRUE(rawRefusal(m_masters.back()).isEmpty());
}

// A decode that fails for want of the process is no verdict on the file. With every tile-memory
// file of the process held (the table of 60 ran out so under six viewports of one lossless DNG),
// the tiled DNG's decode fails with eProcessResources and one line saying it is tried again, and
// nothing names the file refused; once the files are let go the next request decodes it.
TEST_F(RawDataTest, ADecodeThatFailsForWantOfTheProcessIsTriedAgain)
{
    LUMORA_REQUIRE_ENCODER();
    const QStringList keys = {QStringLiteral("width=150"), QStringLiteral("height=100"), QStringLiteral("bits=14"),
                              QStringLiteral("layout=tiles"), QStringLiteral("tile=64")};
    ASSERT_TRUE(lumoratest::encodeDng(pathOf(QStringLiteral("tiles.dng")), keys));
    const AssetPtr<UnCompressedRawDataAsset> decoded = decodedOf(QStringLiteral("tiles.dng"));
    ASSERT_FALSE(decoded.isNull());
    const AssetPtr<ImageMasterAsset> master = m_masters.back();
    // What the decode waits for is had first, so that only the decode meets the full table.
    ASSERT_EQ(waitFor(BaseAssetPtr(master->exifAsset().get())), 0);
    const AssetPtr<RawDataAsset> raw(master->rawDataAsset());
    AutoUser bytesUser;
    bytesUser.use(BaseAssetPtr(raw.get()));
    ASSERT_EQ(waitFor(raw), 0);

    {
        TBufferedPointer<unsigned char> source = lumoratest::byteBuffer(QByteArray(4, 'x'));
        std::vector<TBufferedPointer<unsigned char>> sources(std::size_t(kMemoryFileSlots), source);
        std::vector<int> held;
        for (TBufferedPointer<unsigned char> &each : sources) {
            const int handle = mfstile_open(each, "r");
            if (handle < 0)
                break;
            held.push_back(handle);
        }
        const auto release = qScopeGuard([&held] {
            for (int handle : held) {
                mfstile_close(handle);
                mfstile_destroy(handle, false);
            }
        });
        MessageCapture messages;
        EXPECT_EQ(waitFor(decoded), int(MError::eProcessResources));
        EXPECT_FALSE(decoded->valid());
        EXPECT_FALSE(decoded->refused());
        EXPECT_EQ(rawRefusal(master), QString());
        EXPECT_TRUE(messages.contains(QStringLiteral("the next request tries again"))) << messages.lines().join(u'\n').toStdString();
    }
    EXPECT_EQ(waitFor(decoded), 0) << "tried again once a memory file is free";
    EXPECT_TRUE(decoded->valid());
    EXPECT_EQ(decoded->rawDataSize(), std::size_t(150) * 100);
    EXPECT_EQ(rawRefusal(master), QString());
}

// A level whole, each pixel the mean of its 2^mip block's samples of each colour, rounded.
void expectBlockMeans(const std::shared_ptr<const BinnedMosaic> &level, const std::vector<uint16_t> &values, int mip)
{
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(level->complete());
    const int s = 1 << mip;
    ASSERT_EQ(level->size(), QSize(kRawWidth / s, kRawHeight / s));
    for (int y = 0; y < level->size().height(); ++y)
        for (int x = 0; x < level->size().width(); ++x) {
            // Red, the two greens, blue: the unset phase puts green first on even rows.
            uint32_t sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};
            for (int i = 0; i < s; ++i)
                for (int k = 0; k < s; ++k) {
                    const int channel = CameraReader::cfaChannel(x * s + k, y * s + i, -1, -1);
                    const int plane = channel == 0 ? 0 : channel == 3 ? 2 : 1;
                    sum[plane] += values[std::size_t(y * s + i) * kRawWidth + std::size_t(x * s + k)];
                    ++count[plane];
                }
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(level->row(c, y)[x], (sum[c] + count[c] / 2) / count[c]) << "plane " << c << " at " << x << ", " << y;
        }
}

// The mip levels a view asks for before the decode are binned as its rows land and come with
// the samples, equal to the mean of each 2^m block's samples of each colour; a cancelled decode,
// its upper rows binned, leaves no level a view would take, nor does one not asked for.
TEST_F(RawDataTest, BinnedLevelsComeOnlyWithAWholeDecode)
{
    script().tellRows = true;
    const AssetPtr<UnCompressedRawDataAsset> decoded = scriptedDecoded();
    ASSERT_FALSE(decoded.isNull());
    decoded->askForLevel(1);
    decoded->askForLevel(3);
    script().cancelAtRow = 19;
    EXPECT_EQ(waitFor(decoded), int(MError::eDecompressCancelled));
    EXPECT_FALSE(decoded->valid());
    EXPECT_EQ(decoded->binnedLevel(1), nullptr);
    EXPECT_EQ(decoded->binnedLevel(3), nullptr);

    script().cancelAtRow = -1;
    ASSERT_EQ(waitFor(decoded), 0);
    EXPECT_EQ(decoded->binnedLevel(2), nullptr) << "a level nobody asked for";
    const std::vector<uint16_t> values = samplesOf(decoded->rawBufferedPointer());
    for (const int mip : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "mip " << mip);
        expectBlockMeans(decoded->binnedLevel(mip), values, mip);
    }
    decoded->invalidate();
    EXPECT_EQ(decoded->binnedLevel(1), nullptr) << "the level went with the samples";
}

// A level asked for while the decode runs joins it: the decode's threads bin the rows told
// before as well as the rest, and the level comes whole with the samples; asked again, it is not
// made twice.
TEST_F(RawDataTest, ALevelAskedDuringTheDecodeJoinsIt)
{
    script().tellRows = true;
    // Row 11 ends no block of 4 rows, so the rows owed end inside one; after the last row told,
    // every row is owed and the decode's end bins them.
    for (const int askAt : {11, kRawHeight - 1}) {
        SCOPED_TRACE(testing::Message() << "asked after row " << askAt);
        const QString name = QStringLiteral("IMG_%1.RWX").arg(askAt);
        lumoratest::writeBytes(pathOf(name), QByteArray(64, 'x'));
        const AssetPtr<UnCompressedRawDataAsset> decoded = decodedOf(name);
        ASSERT_FALSE(decoded.isNull());
        decoded->askForLevel(1);
        script().afterRow = [&](int row) {
            if (row != askAt)
                return;
            std::thread asker([&] {
                decoded->askForLevel(2);
                decoded->askForLevel(2);
            });
            asker.join();
        };
        ASSERT_EQ(waitFor(decoded), 0);
        script().afterRow = nullptr;
        const std::vector<uint16_t> values = samplesOf(decoded->rawBufferedPointer());
        for (const int mip : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "mip " << mip);
            expectBlockMeans(decoded->binnedLevel(mip), values, mip);
        }
        EXPECT_EQ(decoded->binnedLevel(3), nullptr) << "a level nobody asked for";
    }
}

// A camera file: the Magic Lantern DNG decodes into its 14-bit raster; invalidated in use it
// decodes anew to the same samples. A file whose compression no decoder knows fails with its
// error on the wait list.
TEST_F(RawDataTest, CameraFiles)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"),
             QStringLiteral("chart.dng"));
    const AssetPtr<UnCompressedRawDataAsset> decoded = decodedOf(QStringLiteral("chart.dng"));
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(waitFor(decoded), 0);
    EXPECT_EQ(decoded->bits(), 14);
    ASSERT_EQ(decoded->rawDataSize(), std::size_t(1888) * 1182);
    const std::vector<uint16_t> first = samplesOf(decoded->rawBufferedPointer());

    invalidateWhileInUse(decoded);
    ASSERT_EQ(waitFor(decoded), 0);
    EXPECT_TRUE(samplesOf(decoded->rawBufferedPointer()) == first);

    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/unsupported/GoPro_HERO7_GOPR8508.GPR"),
             QStringLiteral("gopro.dng"));
    const AssetPtr<UnCompressedRawDataAsset> unsupported = decodedOf(QStringLiteral("gopro.dng"));
    ASSERT_FALSE(unsupported.isNull());
    EXPECT_NE(waitFor(unsupported), 0);
    EXPECT_NE(unsupported->waitList()->error(), 0);
    EXPECT_FALSE(unsupported->valid());
}
