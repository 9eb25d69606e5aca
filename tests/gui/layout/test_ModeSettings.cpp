// The view modes' layouts: the factory layout of each mode and its size, the stored form in the
// settings store and what a stored entry that is short, foreign or damaged loads as.

#include "ModeSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct FactoryCase
{
    int mode;
    int orientation;
    int spare;
    std::array<bool, 3> hidden;
};

// The layouts as the window's design lists them: the image beside the organize panel, the
// browse layout, the standard layout and the thumbnails alone, side by side (orientation 2) and
// turned (3).
TEST(ModeSettings, FactoryLayoutsOfTheEightModesOverTheirBase)
{
    const FactoryCase cases[] = {
            {0, 2, 1, {false, true, false}}, {1, 2, 3, {false, false, false}}, {2, 2, 0, {false, false, false}},
            {3, 2, 1, {false, false, true}}, {4, 3, 1, {false, true, false}},  {5, 3, 1, {false, false, false}},
            {6, 3, 1, {false, false, false}}, {7, 3, 1, {false, false, true}},
            // Outside the eight: the image alone, under the mode asked for.
            {9, 3, 1, {false, true, false}},
    };
    for (const FactoryCase &c : cases) {
        SCOPED_TRACE(c.mode);
        ModeSettings record;
        record.loadDefaultConfig(c.mode, QSize(1280, 800));
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.orientation, c.orientation);
        EXPECT_EQ(record.spare, c.spare);
        EXPECT_EQ(record.size, QSize(960, 640));
        EXPECT_EQ(record.hidden, c.hidden);
        EXPECT_EQ(record.positions, (std::array<int, 3>{0, 1, 2}));
        EXPECT_EQ(record.outerSizes.size(), 2);
        EXPECT_EQ(record.innerSizes.size(), 2);
    }
}

TEST(ModeSettings, TheDefaultSizeIsThreeQuartersByFourFifthsOfTheScreenWithoutAMainWindow)
{
    // Integer arithmetic, truncating.
    EXPECT_EQ(ModeSettings::defaultSize(QSize(1001, 799)), QSize(750, 639));
    EXPECT_FALSE(ModeSettings::defaultSize(QSize()).isValid());
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize available = screen->availableGeometry().size();
    ModeSettings record;
    record.loadDefaultConfig(5);
    EXPECT_EQ(record.size, QSize(available.width() * 3 / 4, available.height() * 4 / 5));
}

class ModeSettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        for (int mode = 0; mode < ModeSettings::kModes; ++mode)
            ModeSettings::modes()[mode].loadDefaultConfig(mode);
    }
    void TearDown() override
    {
        for (int mode = 0; mode < ModeSettings::kModes; ++mode)
            ModeSettings::modes()[mode].loadDefaultConfig(mode);
    }
    // What mode loads from the stored list.
    ModeSettings loaded(int mode, const QStringList &stored)
    {
        m_store->setValue(ModeSettings::key(mode), stored);
        ModeSettings::loadAllModes(*m_store);
        return ModeSettings::modes()[mode];
    }
    static ModeSettings factory(int mode)
    {
        ModeSettings record;
        record.loadDefaultConfig(mode);
        return record;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_store;
};

TEST_F(ModeSettingsStore, ARecordComesBackAsItWasSavedInTheListOfItsKey)
{
    ModeSettings &record = ModeSettings::modes()[2];
    record.orientation = 3;
    record.spare = 7;
    record.size = QSize(1024, 700);
    record.positions = {0, 2, 1};
    record.hidden = {true, false, false};
    record.outerSizes = {180, 844};
    record.innerSizes = {300, 200};
    const ModeSettings saved = record;
    ModeSettings::saveAllModes(*m_store);
    EXPECT_EQ(m_store->value(QStringLiteral("/UberWindow/layout2")).toStringList(),
              (QStringList{"1", "3", "7", "1024", "700", "0", "1", "2", "0", "1", "0", "180", "844", "300", "200"}));
    record.loadDefaultConfig(2);
    ModeSettings::loadAllModes(*m_store);
    EXPECT_EQ(ModeSettings::modes()[2], saved);
    EXPECT_TRUE(ModeSettings::loaded());
    // The other modes went and came back as their factory layouts.
    EXPECT_EQ(ModeSettings::modes()[6], factory(6));
}

struct StoredCase
{
    const char *what;
    int mode;
    QStringList stored;
    // The inner sizes the record loads with; empty: the record is the mode's factory layout.
    QList<int> inner;
    std::array<bool, 3> hidden{false, false, false};
};

TEST_F(ModeSettingsStore, StoredEntriesLoadWholeOrFallBackToTheFactoryLayout)
{
    const QStringList fixed{"1", "2", "1", "900", "600", "0", "0", "1", "0", "2", "0", "100", "800"};
    const auto with = [&fixed](const QStringList &inner) { return fixed + inner; };
    QStringList hiddenTwo = with({"300", "200"});
    hiddenTwo[8] = QStringLiteral("2");
    QStringList notANumber = with({"300", "200"});
    notANumber[3] = QStringLiteral("wide");
    QStringList negative = with({"300", "200"});
    negative[11] = QStringLiteral("-5");
    QStringList foreign = with({"300", "200"});
    foreign[0] = QStringLiteral("2");
    const StoredCase cases[] = {
            {"five inner sizes load three", 2, with({"10", "20", "30", "40", "50"}), {10, 20, 30}},
            {"an empty entry ends the inner sizes", 2, with({"10", "", "30"}), {10}},
            {"a collapsed second panel of mode 5 reopens", 5, with({"700", "0"}), {700, 700}},
            {"zeros go, the first left is doubled", 5, with({"0", "0", "300"}), {300, 300}},
            {"mode 1 is repaired too", 1, with({"500", "0"}), {500, 500}},
            {"mode 2 keeps its zero", 2, with({"700", "0"}), {700, 0}},
            {"a hidden flag of 2 is hidden", 2, hiddenTwo, {300, 200}, {false, true, false}},
            {"another format version", 3, foreign, {}},
            {"twelve items", 3, fixed.mid(0, 12), {}},
            {"an entry that is no number", 3, notANumber, {}},
            {"a negative splitter size", 3, negative, {}},
            {"an inner size that is no number", 3, with({"300", "x"}), {}},
    };
    for (const StoredCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A record changed before: a fallback replaces it whole, never a part of it.
        ModeSettings::modes()[c.mode].size = QSize(1, 1);
        ModeSettings::modes()[c.mode].innerSizes = {1, 2, 3};
        const ModeSettings record = loaded(c.mode, c.stored);
        if (c.inner.isEmpty()) {
            EXPECT_EQ(record, factory(c.mode));
            continue;
        }
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.innerSizes, c.inner);
        EXPECT_EQ(record.hidden, c.hidden);
        EXPECT_EQ(record.size, QSize(900, 600));
        EXPECT_EQ(record.outerSizes, (QList<int>{100, 800}));
        EXPECT_EQ(record.positions, (std::array<int, 3>{0, 1, 2}));
    }
    // Without an entry at all, a mode takes its factory layout.
    m_store->remove(ModeSettings::key(4));
    ModeSettings::modes()[4].size = QSize(1, 1);
    ModeSettings::loadAllModes(*m_store);
    EXPECT_EQ(ModeSettings::modes()[4], factory(4));
}

} // namespace
