// The Renaming page's table: edits, renames that move or merge rows, additions at their place in
// name order, removals, and saving to the file and the global list.

#include "PreferencesTestSupport.h"
#include "RenameFormatModel.h"

#include "Screenshot.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTableView>

namespace {

// Gives each test a model over four known formats, with a tester attached that checks the model's
// signals and indexes as it changes. Tests edit the model directly and compare its rows, or the
// file and the global list after a save.
class RenameFormatModelTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // The lines are already in name order, so they match the rows: Date and number is row 0,
        // Job 1, Original 2 and web 3. The tests use these numbers directly.
        lumoratest::writeBytes(formatsFile(), QByteArray("Date and number|||[date]_[4seq]\nJob|||[jobname]_[jobseq]\n"
                                                         "Original|||[oname]\nweb|||[oname]_web\n"));
        startRenamer();
        // Built last, after the file is written and the renamer started, because the model shows
        // the formats that are there when it is made.
        m_model = std::make_unique<RenameFormatModel>();
        // In fatal mode an inconsistency, such as a row count that does not fit the announced
        // insertions, ends the run on the spot and not in a later comparison.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp(): the tester watches the model and goes first, and
        // the model goes before the base fixture is taken down.
        m_tester.reset();
        m_model.reset();
        PreferencesTest::TearDown();
    }

    // Joins name and template into one string for each row, for example "Job=[jobname]_[jobseq]",
    // so one comparison catches a template that ended up beside the wrong name.
    QStringList rows() const
    {
        QStringList out;
        for (int row = 0; row < m_model->rowCount(); ++row)
            out << m_model->data(m_model->index(row, 0)).toString() + u'=' + m_model->data(m_model->index(row, 1)).toString();
        return out;
    }

    // Declared before the tester, as members are destroyed in reverse order and the tester must
    // not outlive its model.
    std::unique_ptr<RenameFormatModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace

TEST_F(RenameFormatModelTest, ShowsTheFormatsInNameOrder)
{
    EXPECT_EQ(rows(), (QStringList{"Date and number=[date]_[4seq]", "Job=[jobname]_[jobseq]", "Original=[oname]",
                                   "web=[oname]_web"}));
    // The edit role returns the template as well, so an editor in a view opens with the present
    // text and not empty.
    EXPECT_EQ(m_model->data(m_model->index(1, 1), Qt::EditRole).toString(), QStringLiteral("[jobname]_[jobseq]"));
    EXPECT_FALSE(m_model->data(m_model->index(1, 1), Qt::ToolTipRole).isValid());
    EXPECT_EQ(m_model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Format Name"));
    EXPECT_EQ(m_model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Format"));
    EXPECT_TRUE(m_model->flags(m_model->index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(m_model->flags(m_model->index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(m_model->flags(QModelIndex()), Qt::NoItemFlags);

    QTableView view;
    view.setModel(m_model.get());
    view.horizontalHeader()->setStretchLastSection(true);
    view.resize(420, 180);
    view.show();
    EXPECT_FALSE(lumoratest::saveScreenshot(&view, QStringLiteral("RenameFormatModel")).isEmpty());
}

// Edits: a template keeps its row; a new name moves the row where it sorts, and a view's current
// index follows it; another format's name merges the two into one row; a blank name is refused.
TEST_F(RenameFormatModelTest, Edits)
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // Row 1 is Job. Its name stays, so this is a plain change of data, announced once and without
    // a move.
    EXPECT_TRUE(m_model->setData(m_model->index(1, 1), QStringLiteral("[jobname]-[3jobseq]")));
    EXPECT_EQ(rows().at(1), QStringLiteral("Job=[jobname]-[3jobseq]"));
    EXPECT_EQ(changed.count(), 1);

    // A blank name, a null value and a role other than the edit role are each refused with false,
    // and the row count below shows that none of them cost a row.
    EXPECT_FALSE(m_model->setData(m_model->index(1, 0), QStringLiteral("   ")));
    EXPECT_FALSE(m_model->setData(m_model->index(1, 0), QVariant()));
    EXPECT_FALSE(m_model->setData(m_model->index(1, 0), QStringLiteral("x"), Qt::DisplayRole));
    EXPECT_EQ(rows().size(), 4);

    // Points at the template in row 0, not at the name that is edited, so it also shows that the
    // whole row moves together.
    const QPersistentModelIndex followed(m_model->index(0, 1));
    QSignalSpy layout(m_model.get(), &QAbstractItemModel::layoutChanged);
    // The name is trimmed to "Timestamp" and sorts between Original and web, so the row goes from
    // 0 to 2. It is announced as a layout change; removing and inserting the row would have made
    // the persistent index invalid.
    EXPECT_TRUE(m_model->setData(m_model->index(0, 0), QStringLiteral(" Timestamp ")));
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(rows(), (QStringList{"Job=[jobname]-[3jobseq]", "Original=[oname]", "Timestamp=[date]_[4seq]",
                                   "web=[oname]_web"}));
    EXPECT_EQ(followed.row(), 2);
    EXPECT_EQ(followed.data().toString(), QStringLiteral("[date]_[4seq]"));

    // Row 3 is web. The edited row wins the merge: Original keeps its name but takes
    // "[oname]_web", and four rows become three.
    EXPECT_TRUE(m_model->setData(m_model->index(3, 0), QStringLiteral("Original")));
    EXPECT_EQ(rows(), (QStringList{"Job=[jobname]-[3jobseq]", "Original=[oname]_web", "Timestamp=[date]_[4seq]"}));
}

// Additions appear at their place in name order; a name that exists keeps its row and takes the
// new template; a blank name adds nothing. Removing two rows from row 0 takes the first two.
TEST_F(RenameFormatModelTest, AddAndRemove)
{
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(m_model->addRenameFormat(QStringLiteral("  "), QStringLiteral("[seq]")));
    // Card sorts before Date and number and so goes in at row 0. The template is stored without
    // its outer blanks.
    EXPECT_TRUE(m_model->addRenameFormat(QStringLiteral("Card"), QStringLiteral(" [opath-1]_[seq] ")));
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last, so argument 1 is the first new
    // row.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    // "Job " trimmed is the existing Job, so its template is replaced in place and the number of
    // insertions stays at 1.
    EXPECT_TRUE(m_model->addRenameFormat(QStringLiteral("Job "), QStringLiteral("[jobseq]")));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(rows(), (QStringList{"Card=[opath-1]_[seq]", "Date and number=[date]_[4seq]", "Job=[jobseq]",
                                   "Original=[oname]", "web=[oname]_web"}));

    // Five rows end at row 4, so two rows from there would run past the end. The call is refused
    // as a whole: row 4 is not removed either.
    EXPECT_FALSE(m_model->removeRows(4, 2));
    EXPECT_TRUE(m_model->removeRows(0, 2));
    EXPECT_EQ(rows(), (QStringList{"Job=[jobseq]", "Original=[oname]", "web=[oname]_web"}));
}

// Changes reach the file and the global list only when saved.
TEST_F(RenameFormatModelTest, SaveChanges)
{
    const QByteArray before = lumoratest::readBytes(formatsFile());
    ASSERT_TRUE(m_model->addRenameFormat(QStringLiteral("Card"), QStringLiteral("[opath-1]")));
    // Card now takes row 0 and has pushed web from row 3 to row 4.
    ASSERT_TRUE(m_model->removeRows(4, 1)); // web
    {
        // A second model with a change of its own is destroyed unsaved, which shows that the
        // destructor writes nothing.
        RenameFormatModel unsaved;
        ASSERT_TRUE(unsaved.addRenameFormat(QStringLiteral("Lost"), QStringLiteral("[seq]")));
    }
    EXPECT_EQ(lumoratest::readBytes(formatsFile()), before);
    // The global list still has its four formats, web among them, although the model has added one
    // and removed another.
    EXPECT_EQ(formats().formats().size(), 4);
    EXPECT_FALSE(formats().formats().contains(QStringLiteral("Card")));

    ASSERT_TRUE(m_model->saveChanges());
    // The file is compared byte by byte: Card comes first although it was added last, so the save
    // writes in name order, with a line break after the last entry too.
    EXPECT_EQ(lumoratest::readBytes(formatsFile()),
              QByteArray("Card|||[opath-1]\nDate and number|||[date]_[4seq]\nJob|||[jobname]_[jobseq]\nOriginal|||[oname]\n"));
    EXPECT_EQ(formats().format(QStringLiteral("Card")), QStringLiteral("[opath-1]"));
    EXPECT_FALSE(formats().formats().contains(QStringLiteral("web")));
}
