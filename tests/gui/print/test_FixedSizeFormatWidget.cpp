// The fixed size page: building it writes the queue once, a size of the list is found and locks
// the size controls (the later of two equal entries), the custom size shows rounded and clamped
// and comes back after a named size, two entries of one name, a missing list, "max".

#include "PrintPagesTestSupport.h"

#include "FixedSizePrintFormat.h"
#include "Screenshot.h"

#include <QTest>

namespace {

using namespace pagetest;
using printtest::PrintHome;

// Each row is name|unit|width|height, and the page puts "Custom" in front of them, so the first
// row has index 1, A4 index 2 and the two Dup rows 5 and 6. The rows collide on purpose of the
// cases below: Photo 4 x 6 and Postcard share a size, the Dup rows share a name but not a size,
// and Thirds has a width that two decimals cannot hold.
const QByteArray kList = "Photo 4 x 6|in|4|6\n"
                         "A4|mm|210|297\n"
                         "Postcard|in|4|6\n"
                         "Thirds|in|8.333|10\n"
                         "Dup|mm|100|150\n"
                         "Dup|in|5|7\n";

class FixedPage : public ::testing::Test
{
protected:
    // Call it before loadedPage(), so that the list is in place when the page fills its size box.
    void writeList(const QByteArray &text) const
    {
        lumoratest::writeBytes(m_home.userHome() + QStringLiteral("/locale/en/printFixedSizes.txt"), text);
    }
    // A page bound to the queue and loaded, its write-back done.
    std::unique_ptr<FixedSizeFormatWidget> loadedPage()
    {
        // The queue is bound before setConfig(), which needs it to have values to show. The page
        // gets the address of the fixture's queue; a page held in a test's local variable is
        // destroyed before that queue.
        auto page = std::make_unique<FixedSizeFormatWidget>();
        page->setQueue(&m_queue);
        page->setConfig();
        settle();
        return page;
    }
    FixedSizePrintFormat &format() { return *m_queue.fixedSizeFormat(); }
    void setFormat(double width, double height, int units, double customWidth, double customHeight, int customUnits)
    {
        // Sets the fields directly, past the page and its controls, so it adds nothing to the
        // count of saves. A page sees these values only if it is loaded afterwards.
        format().m_width = width;
        format().m_height = height;
        format().m_units = units;
        format().m_customWidth = customWidth;
        format().m_customHeight = customHeight;
        format().m_customUnits = customUnits;
    }
    static bool locked(const FixedSizeFormatWidget &page)
    {
        // Not the plain opposite of unlocked(): with one control enabled and another disabled both
        // return false. The tests therefore check both, which also catches a half locked page.
        return !page.m_widthSpin->isEnabled() && !page.m_heightSpin->isEnabled() && !page.m_unitsComboBox->isEnabled();
    }
    static bool unlocked(const FixedSizeFormatWidget &page)
    {
        return page.m_widthSpin->isEnabled() && page.m_heightSpin->isEnabled() && page.m_unitsComboBox->isEnabled();
    }

    // Declared before the queue, so the home exists when the queue is built and is still there
    // when the queue is destroyed.
    PrintHome m_home;
    CountingQueue m_queue{QStringLiteral("Proofs")};
};

TEST_F(FixedPage, BuildingThePageWritesTheQueueOnce)
{
    writeList(kList);
    const auto page = loadedPage();
    EXPECT_EQ(m_queue.saves, 1);
    EXPECT_TRUE(QFileInfo::exists(m_queue.queueFilePath()));
    QStringList entries;
    for (int i = 0; i < page->m_sizeCombo->count(); ++i)
        entries << page->m_sizeCombo->itemText(i);
    // The rows follow in file order and equal names are not merged, so an index into the box is
    // also the row number in the list, counted from 1.
    EXPECT_EQ(entries, QStringList({"Custom", "Photo 4 x 6", "A4", "Postcard", "Thirds", "Dup", "Dup"}));
    page->setConfig(); // loaded again, the sizes are listed once
    EXPECT_EQ(page->m_sizeCombo->count(), entries.size());
    EXPECT_EQ(page->m_unitsComboBox->itemText(0), QStringLiteral("in"));
    EXPECT_EQ(page->m_unitsComboBox->itemText(1), QStringLiteral("mm"));
}

// Which entry the page opens with, and what the format holds after the write-back of loading.
TEST_F(FixedPage, TheMatchingEntryIsChosenAndLocksTheSize)
{
    using F = FixedSizePrintFormat;
    struct Case
    {
        const char *what;
        double width, height;
        int units;
        const char *chosen;
        double storedWidth, storedHeight;
        int storedUnits;
    };
    // With the custom size at 3.5 x 5 mm in each case, falling back to "Custom" is visible in the
    // stored size: 6 x 9 in matches no row, so the format ends at 3.5 x 5 mm. 8.333 x 10 in equals
    // the Thirds row digit for digit and still has to open as Custom.
    const Case cases[] = {
            {"a size of the list", 210, 297, F::Millimetres, "A4", 210, 297, F::Millimetres},
            {"two equal entries: the later", 4, 6, F::Inches, "Postcard", 4, 6, F::Inches},
            {"same numbers, other unit", 210, 297, F::Inches, "Custom", 3.5, 5, F::Millimetres},
            {"an entry finer than hundredths", 8.333, 10, F::Inches, "Custom", 3.5, 5, F::Millimetres},
            {"a stored unit beyond 1 reads inches", 4, 6, 7, "Postcard", 4, 6, F::Inches},
            {"no entry", 6, 9, F::Inches, "Custom", 3.5, 5, F::Millimetres},
    };
    writeList(kList);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's queue, so the count starts again here and setFormat()
        // overwrites what the case before left behind.
        m_queue.saves = 0;
        setFormat(c.width, c.height, c.units, 3.5, 5, F::Millimetres);
        const auto page = loadedPage();
        EXPECT_EQ(page->m_sizeCombo->currentText(), QString::fromLatin1(c.chosen));
        const bool named = QString::fromLatin1(c.chosen) != QLatin1String("Custom");
        EXPECT_EQ(locked(*page), named);
        EXPECT_EQ(unlocked(*page), !named);
        EXPECT_EQ(format().m_width, c.storedWidth);
        EXPECT_EQ(format().m_height, c.storedHeight);
        EXPECT_EQ(format().m_units, c.storedUnits);
        EXPECT_EQ(format().m_customWidth, 3.5) << "a named size leaves the custom one alone";
        EXPECT_EQ(m_queue.saves, 1);
    }
}

// The custom size shows as the spin boxes can (hundredths, 0.5 to 999.99) and is stored so.
TEST_F(FixedPage, TheCustomSizeIsStoredAsShown)
{
    struct Case
    {
        double custom;
        double stored;
    };
    const Case cases[] = {{8.333, 8.33}, {0.2, 0.5}, {0, 0.5}, {1234.5, 999.99}, {12.25, 12.25}};
    writeList(kList);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.custom);
        // 6 x 9 in is no row of the list, so the page opens at Custom and the custom size replaces
        // the current one: for 8.333 both m_customWidth and m_width end as 8.33, and the 6 is
        // gone.
        setFormat(6, 9, FixedSizePrintFormat::Inches, c.custom, c.custom, FixedSizePrintFormat::Inches);
        const auto page = loadedPage();
        EXPECT_EQ(page->m_sizeCombo->currentIndex(), 0);
        EXPECT_EQ(format().m_customWidth, c.stored);
        EXPECT_EQ(format().m_width, c.stored);
        EXPECT_EQ(format().m_customHeight, c.stored);
    }
}

TEST_F(FixedPage, ANamedSizeThenCustomRestoresTheTypedSize)
{
    writeList(kList);
    setFormat(6, 9, FixedSizePrintFormat::Inches, 6, 9, FixedSizePrintFormat::Inches);
    const auto page = loadedPage();
    page->show();
    page->m_widthSpin->setValue(7.25);
    page->m_unitsComboBox->setCurrentIndex(1);
    // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the test
    // sends the signal itself.
    emit page->m_unitsComboBox->activated(1);
    settle();
    EXPECT_EQ(format().m_customWidth, 7.25);
    // Only the unit changes here; the typed 7.25 is not converted from inches to millimetres.
    EXPECT_EQ(format().m_customUnits, int(FixedSizePrintFormat::Millimetres));

    const auto choose = [&](int index) {
        page->m_sizeCombo->setCurrentIndex(index);
        emit page->m_sizeCombo->activated(index);
        settle();
    };
    // Taken after the typed size has been written, so that only the three choices below are
    // counted.
    const int before = m_queue.saves;
    choose(2); // A4
    EXPECT_TRUE(locked(*page));
    EXPECT_EQ(page->m_widthSpin->value(), 210);
    EXPECT_EQ(format().m_width, 210);
    EXPECT_EQ(format().m_customWidth, 7.25);
    // Photo 4 x 6 in. A4 left the unit at millimetres, so this shows that a named size brings its
    // own unit along.
    choose(1); // inches: the unit follows the entry
    EXPECT_EQ(format().m_units, int(FixedSizePrintFormat::Inches));
    EXPECT_EQ(format().m_width, 4);
    choose(0);
    EXPECT_TRUE(unlocked(*page));
    EXPECT_EQ(page->m_widthSpin->value(), 7.25);
    // The height was never typed; 9 is the custom height from setFormat() and comes back together
    // with the typed width.
    EXPECT_EQ(page->m_heightSpin->value(), 9);
    EXPECT_EQ(page->m_unitsComboBox->currentIndex(), 1);
    EXPECT_EQ(format().m_width, 7.25);
    EXPECT_EQ(format().m_units, int(FixedSizePrintFormat::Millimetres));
    EXPECT_EQ(m_queue.saves, before + 3) << "one write a choice, not one a control it set";
}

TEST_F(FixedPage, EitherOfTwoEntriesOfOneNameAppliesTheFirst)
{
    writeList(kList);
    const auto page = loadedPage();
    // Row 6 is 5 x 7 in, yet choosing it has to give row 5's 100 x 150 mm, because the name
    // decides and not the index. This is the reverse of the search by size on loading, where the
    // later row wins.
    for (int index : {5, 6}) {
        SCOPED_TRACE(index);
        page->m_sizeCombo->setCurrentIndex(index);
        emit page->m_sizeCombo->activated(index);
        settle();
        EXPECT_EQ(format().m_width, 100);
        EXPECT_EQ(format().m_height, 150);
        EXPECT_EQ(format().m_units, int(FixedSizePrintFormat::Millimetres));
    }
}

TEST_F(FixedPage, WithoutAListTheSizeIsEditedButNeverTheCustomOne)
{
    // The order matters: both passes use one home, and the list file does not exist until the
    // "blank" pass writes it.
    for (const char *what : {"missing", "blank"}) {
        SCOPED_TRACE(what);
        if (QByteArray(what) == "blank")
            writeList("\n  \n");
        setFormat(6, 9, FixedSizePrintFormat::Millimetres, 1, 2, FixedSizePrintFormat::Inches);
        const auto page = loadedPage();
        // A missing file leaves the box without even "Custom", while a file of blank lines still
        // gives that one entry.
        EXPECT_EQ(page->m_sizeCombo->count(), QByteArray(what) == "blank" ? 1 : 0);
        EXPECT_TRUE(unlocked(*page));
        if (QByteArray(what) == "missing") {
            EXPECT_EQ(page->m_widthSpin->value(), 6);
            EXPECT_EQ(page->m_unitsComboBox->currentIndex(), 1);
            // With no entry chosen the edit goes to the current size alone: m_width becomes 11 and
            // the custom size stays 1 x 2 in.
            page->m_widthSpin->setValue(11);
            settle();
            EXPECT_EQ(format().m_width, 11);
            EXPECT_EQ(format().m_customWidth, 1);
            EXPECT_EQ(format().m_customUnits, int(FixedSizePrintFormat::Inches));
        } else {
            EXPECT_EQ(page->m_sizeCombo->currentText(), QStringLiteral("Custom"));
            // The 6 set above is replaced by the custom width 1, unlike with a missing list, where
            // the 6 is shown.
            EXPECT_EQ(format().m_width, 1) << "\"Custom\" alone shows and stores the custom size";
        }
    }
}

TEST_F(FixedPage, PicturesPerPageShowsMaxAtZero)
{
    writeList(kList);
    // Zero is the bottom value of the spin box and is shown as a word; one step up gives the
    // number 1.
    format().m_picsPerPage = 0;
    format().m_singleImage = true;
    format().m_scaleMode = PrintCell::Reduce;
    const auto page = loadedPage();
    EXPECT_EQ(page->m_picturesSpin->text(), QStringLiteral("max"));
    EXPECT_TRUE(page->m_singleImageCheck->isChecked());
    EXPECT_TRUE(page->m_scaleReduceRadio->isChecked());
    page->m_picturesSpin->stepUp();
    EXPECT_EQ(page->m_picturesSpin->text(), QStringLiteral("1"));
    // The step and this change both come before settle(), so they share one write.
    page->m_scaleCropRadio->setChecked(true);
    settle();
    EXPECT_EQ(format().m_picsPerPage, 1);
    EXPECT_EQ(format().m_scaleMode, int(PrintCell::Crop));
    EXPECT_EQ(m_queue.saves, 2) << "the load's write, then one for both changes";
}

} // namespace
