// The Sequences page's table: what it shows of the renamer's counters, what it lets the user
// change, and a save that applies the user's changes to the counters as they are then.

#include "PreferencesTestSupport.h"
#include "SequencesModel.h"

#include "Screenshot.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

namespace {

class SequencesModelTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        lumoratest::writeBytes(sequencesFile(), QByteArray("seq|||12\ncseq|||5\nrseq|||7\njob:Wedding|||3\n"
                                                           "queue:Web|||4\nqueue:Old|||0\njob:Party|||9\n"));
        startRenamer();
    }

    static QStringList column(const SequencesModel &model, int column, int role = Qt::DisplayRole)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.data(model.index(row, column), role).toString();
        return values;
    }
};

} // namespace

// The counters above 0 in name order, "seq" always, never "cseq" or "rseq"; job and queue
// counters by their own names.
TEST_F(SequencesModelTest, ShowsTheCountersByName)
{
    SequencesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(model, 0), (QStringList{"Party", "Wedding", "Web", "seq"}));
    EXPECT_EQ(column(model, 1), (QStringList{"9", "3", "4", "12"}));
    EXPECT_EQ(column(model, 1, Qt::EditRole), column(model, 1));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Sequence Name"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Next Value"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);

    // Without "seq" in the renamer it shows at 1.
    {
        RenameSession session(renamer(), false);
        renamer().hash().remove(QStringLiteral("seq"));
    }
    model.loadHash();
    EXPECT_EQ(column(model, 1).last(), QStringLiteral("1"));

    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resize(360, 180);
    view.show();
    EXPECT_FALSE(lumoratest::saveScreenshot(&view, QStringLiteral("SequencesModel")).isEmpty());
}

// Only values are edited, and announced; "seq" takes no edit; names, null values and other roles
// are refused.
TEST_F(SequencesModelTest, Edits)
{
    SequencesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("Other")));
    EXPECT_FALSE(model.setData(model.index(0, 1), QVariant()));
    EXPECT_FALSE(model.setData(model.index(0, 1), 20, Qt::DisplayRole));
    EXPECT_FALSE(model.setData(QModelIndex(), 20));
    EXPECT_TRUE(model.setData(model.index(3, 1), 50));
    EXPECT_EQ(model.data(model.index(3, 1)).toInt(), 12);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(model.setData(model.index(0, 1), 20));
    EXPECT_EQ(model.data(model.index(0, 1)).toInt(), 20);
    EXPECT_EQ(changed.count(), 1);
}

// Saving applies the edits and removals to the counters as they are then: a number used by a
// worker meanwhile keeps its advance, and cseq and rseq keep theirs. Unsaved changes touch
// neither the counters nor the file.
TEST_F(SequencesModelTest, SaveAppliesTheChangesToTheCurrentCounters)
{
    const QByteArray before = lumoratest::readBytes(sequencesFile());
    {
        SequencesModel model;
        ASSERT_TRUE(model.setData(model.index(0, 1), 40));
        ASSERT_TRUE(model.removeRows(2, 1));
    }
    EXPECT_EQ(lumoratest::readBytes(sequencesFile()), before);
    EXPECT_EQ(counters().value(QStringLiteral("job:Party")), 9);

    SequencesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(model.setData(model.index(0, 1), 40)); // job:Party
    ASSERT_TRUE(model.removeRows(2, 1));               // queue:Web
    EXPECT_EQ((QStringList{model.data(model.index(0, 0)).toString(), model.data(model.index(2, 0)).toString()}),
              (QStringList{"Party", "seq"}));

    // An output names a file on a worker while the page is open.
    std::thread worker([&] {
        RenameSession session(renamer(), false);
        RenameInputs inputs;
        inputs.masterPath = QStringLiteral("/p/a.jpg");
        inputs.pattern = QStringLiteral("[seq]_[cseq]_[jobseq]");
        renamer().setJobname(QStringLiteral("Wedding"));
        EXPECT_EQ(renamer().tokenize(inputs), QStringLiteral("12_5_3"));
    });
    worker.join();

    ASSERT_TRUE(model.saveChanges());
    const QHash<QString, qint64> expected = {{"seq", 13}, {"cseq", 6}, {"rseq", 7}, {"job:Wedding", 4},
                                          {"job:Party", 40}, {"queue:Old", 0}};
    EXPECT_EQ(counters(), expected);
    // The file holds the same, but for the counter at 0.
    Rename reread(m_home.path());
    RenameSession session(reread, true);
    QHash<QString, qint64> written = expected;
    written.remove(QStringLiteral("queue:Old"));
    EXPECT_EQ(reread.hash(), written);
}

// Removing rows takes the first counters in name order.
TEST_F(SequencesModelTest, RemoveRows)
{
    SequencesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(model.removeRows(3, 2));
    EXPECT_TRUE(model.removeRows(0, 2));
    EXPECT_EQ(column(model, 0), (QStringList{"Web", "seq"}));
    ASSERT_TRUE(model.saveChanges());
    EXPECT_FALSE(counters().contains(QStringLiteral("job:Party")));
    EXPECT_FALSE(counters().contains(QStringLiteral("job:Wedding")));
    EXPECT_EQ(counters().value(QStringLiteral("queue:Web")), 4);
}
