// The Renaming and Sequences pages: adding a format (trimmed, replacing one of the same name),
// "Remove Current" moving to the next row, and a save of the Sequences page that keeps what a
// batch used meanwhile.

#include "PreferencesTestSupport.h"

#include "RenameFormatModel.h"
#include "RenamePreferencesWidget.h"
#include "SequencesModel.h"
#include "SequencesPreferencesWidget.h"

#include <QTableView>
#include <QTest>

#include <thread>

namespace {

// Runs the two pages on their own, without the dialog, so the tests call saveSettings()
// themselves. What a page shows is read through its model, and what is stored through formats()
// and counters().
class RenamePagesTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        lumoratest::writeBytes(formatsFile(), QByteArray("Date and number|||[date]_[4seq]\nJob|||[jobname]_[jobseq]\n"
                                                         "Plain|||[name]\n"));
        // Only "seq" and "job:Wedding" appear on the page; "cseq" and "rseq" are there to show
        // that a save leaves counters it does not display alone.
        lumoratest::writeBytes(sequencesFile(), QByteArray("seq|||12\ncseq|||5\nrseq|||7\njob:Wedding|||3\n"));
        startRenamer();
    }
    void TearDown() override
    {
        // The asker set in the first test refers to a local variable of that test, so it must not
        // be called once the test has ended.
        RenamePreferencesWidget::setFormatAsker(nullptr);
        PreferencesTest::TearDown();
    }

    // Takes any item model, so the same helper serves the formats and the counters.
    static QStringList column(const QAbstractItemModel &model, int column)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.index(row, column).data().toString();
        return values;
    }
};

TEST_F(RenamePagesTest, AddedFormatsAreTrimmedAndReplaceOnesOfTheSameName)
{
    RenamePreferencesWidget page(nullptr, nullptr, {});
    std::optional<std::pair<QString, QString>> answer;
    // The answer is captured by reference, so each assignment below changes what the next question
    // returns, and an empty optional stands for a cancelled one.
    RenamePreferencesWidget::setFormatAsker([&answer](QWidget *) { return answer; });
    answer = std::pair{QStringLiteral("  Web  "), QStringLiteral(" [name]_web ")};
    QTest::mouseClick(page.addFormatButton, Qt::LeftButton);
    answer = std::pair{QStringLiteral("Plain"), QStringLiteral("[name]_[seq]")};
    page.addRenameFormat();
    answer = std::pair{QStringLiteral("   "), QStringLiteral("[name]")}; // a blank name adds nothing
    page.addRenameFormat();
    answer.reset(); // cancelled
    page.addRenameFormat();
    // Two answers took effect: Web is new, and Plain kept its one row with the new template. The
    // blank name and the cancelled question left no trace.
    EXPECT_EQ(column(*page.model(), 0),
              (QStringList{"Date and number", "Job", "Plain", "Web"}));
    EXPECT_EQ(column(*page.model(), 1),
              (QStringList{"[date]_[4seq]", "[jobname]_[jobseq]", "[name]_[seq]", "[name]_web"}));
    EXPECT_FALSE(formats().formats().contains(QStringLiteral("Web"))) << "nothing before saving";
    page.saveSettings();
    EXPECT_EQ(formats().formats().value(QStringLiteral("Web")), QStringLiteral("[name]_web"));
    EXPECT_EQ(formats().formats().value(QStringLiteral("Plain")), QStringLiteral("[name]_[seq]"));
}

TEST_F(RenamePagesTest, RemoveCurrentMakesTheNextRowCurrent)
{
    RenamePreferencesWidget page(nullptr, nullptr, {});
    QTableView *table = page.formatTableView;
    page.removeRenameFormat(); // no current row: nothing happens
    EXPECT_EQ(page.model()->rowCount(), 3);
    // The current cell is in the template column, as the button works on the current row whichever
    // column is chosen.
    table->setCurrentIndex(page.model()->index(0, 1));
    QTest::mouseClick(page.removeFormatButton, Qt::LeftButton);
    EXPECT_EQ(column(*page.model(), 0), (QStringList{"Job", "Plain"}));
    // The row number stays 0 while its content changes: Job has moved up into the place of the
    // removed format.
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_EQ(table->currentIndex().data().toString(), QStringLiteral("Job"));
    table->setCurrentIndex(page.model()->index(1, 0));
    page.removeRenameFormat();
    EXPECT_FALSE(table->currentIndex().isValid()) << "after the last row there is none";
    EXPECT_EQ(column(*page.model(), 0), QStringList{"Job"});
}

TEST_F(RenamePagesTest, TheSequencesPageKeepsACounterABatchAdvancedMeanwhile)
{
    SequencesPreferencesWidget page(nullptr, nullptr, {});
    EXPECT_EQ(column(*page.model(), 0), (QStringList{"Wedding", "seq"}));
    page.sequencesTableView->setCurrentIndex(page.model()->index(0, 0));
    // The counters are advanced on another thread while the page is open, as a batch would do it.
    // Joining the thread before going on fixes the order, so the save always comes after the
    // advance.
    std::thread batch([this] {
        RenameSession session(renamer(), false);
        RenameInputs inputs;
        inputs.masterPath = QStringLiteral("/p/a.jpg");
        inputs.pattern = QStringLiteral("[seq]_[cseq]");
        // The name uses the values as they stand, 12 and 5, and leaves the counters at 13 and 6
        // for the next file.
        EXPECT_EQ(renamer().tokenize(inputs), QStringLiteral("12_5"));
    });
    batch.join();
    // Removes row 0, made current above, from the page's table; the counters themselves change
    // with the save.
    page.removeSequence(); // job:Wedding
    EXPECT_EQ(page.sequencesTableView->currentIndex().data().toString(), QStringLiteral("seq"));
    page.saveSettings();
    // Writing back the values read when the page opened would return "seq" to 12 and give the same
    // number out twice. Only the removal is applied, so 13 and 6 stay, "rseq" is untouched and
    // "job:Wedding" is gone.
    const QHash<QString, qint64> expected = {{"seq", 13}, {"cseq", 6}, {"rseq", 7}};
    EXPECT_EQ(counters(), expected);
}

} // namespace
