/*
 * The tests drive the presets tree model against real files in a temporary home: folders A and B
 * with one preset each, and the preset x beside them. A view double stands in for the tree and
 * supplies the manage flag, which the model's item flags depend on. Items are looked up through
 * the controller by a path that starts with "Presets" and leaves out the .xmp suffix. Edits and
 * drops therefore show both in the model's answers and on disk.
 */
#include "CPresetsDataModel.h"

#include "CPresetsController.h"
#include "CPresetsItem.h"
#include "Commander.h"
#include "PresetsTestSupport.h"
#include "PresetsViewDouble.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace {

class PresetsDataModelTest : public presetstest::PresetsHomeTest
{
protected:
    void SetUp() override
    {
        PresetsHomeTest::SetUp();
        makeFolder(QStringLiteral("A"));
        makeFile(QStringLiteral("A/a.xmp"), "a");
        makeFolder(QStringLiteral("B"));
        makeFile(QStringLiteral("B/p.xmp"), "p");
        makeFile(QStringLiteral("x.xmp"), "x");
        m_model = std::make_unique<CPresetsDataModel>(new CPresetsController(&m_view));
        // Model and view need each other: the controller inside the model is built on the double,
        // so the double can learn of the model only afterwards.
        m_view.model = m_model.get();
        // The command history is one object for the whole process. Without this, commands of an
        // earlier test would count in the check of its length after a drop.
        Commander::the()->clear();
    }
    void TearDown() override { Commander::the()->clear(); }
    // Looks the item up anew at each call, so it also works after a reload, when an index kept
    // from before may no longer hold.
    QModelIndex at(const QString &relativePath, int column = 0)
    {
        return m_model->createModelIndex(m_model->controller()->findRelative(relativePath)).siblingAtColumn(column);
    }

    // Declared before the model so that it is destroyed after it: the model's controller keeps
    // working with this view.
    PresetsViewDouble m_view;
    std::unique_ptr<CPresetsDataModel> m_model;
};

TEST_F(PresetsDataModelTest, PassesTheModelTesterThroughReloadsInsertsAndEdits)
{
    for (const bool manage : {true, false}) {
        SCOPED_TRACE(manage);
        m_view.manage = manage;
        // The tester follows the model's signals while it lives, so the reloads, the insert and
        // the edit below are checked too. Fatal mode stops at the first inconsistency.
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        const int rows = m_model->rowCount();
        // The first round sees A, B and x. The folder it adds stays on disk, so the second round
        // starts with 4 rows.
        EXPECT_EQ(rows, manage ? 3 : 4) << "the first round added a folder";
        EXPECT_EQ(m_model->rowCount(at(QStringLiteral("Presets/A"))), 1);
        // Children hang on column 0 only, as Qt's views expect; the same folder asked through
        // column 1 has none.
        EXPECT_EQ(m_model->rowCount(at(QStringLiteral("Presets/A"), 1)), 0);
        EXPECT_FALSE(m_model->index(rows, 0).isValid());
        EXPECT_FALSE(m_model->index(-1, 0).isValid());
        m_model->controller()->reloadPresets();
        m_model->controller()->pushAddFolder(m_model->controller()->getPresetsRoot());
        m_model->setData(at(QStringLiteral("Presets/x"), 1), Qt::Checked, Qt::CheckStateRole);
        EXPECT_EQ(at(QStringLiteral("Presets/x"), 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        m_model->controller()->reloadPresets();
    }
}

TEST_F(PresetsDataModelTest, FlagsFollowManageMode)
{
    using F = Qt::ItemFlags;
    const F enabled = Qt::ItemIsEnabled;
    const struct
    {
        const char *path;
        int column;
        bool manage;
        F flags;
    } cases[] = {
        {"Presets/A", 0, false, enabled | Qt::ItemIsDropEnabled},
        {"Presets/A", 0, true, enabled | Qt::ItemIsDropEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable},
        {"Presets/A", 1, true, enabled},
        {"Presets/x", 0, false, enabled | Qt::ItemIsSelectable},
        {"Presets/x", 0, true, enabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled},
        {"Presets/x", 1, false, enabled | Qt::ItemIsUserCheckable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.path << " " << c.column << " " << c.manage);
        m_view.manage = c.manage;
        EXPECT_EQ(m_model->flags(at(QLatin1String(c.path), c.column)), c.flags);
    }
    // The invalid index stands for the empty area of the view, which therefore takes no drop.
    EXPECT_EQ(m_model->flags(QModelIndex()), F(Qt::NoItemFlags));
    EXPECT_FALSE(at(QStringLiteral("Presets/A"), 1).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(m_model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Show in My Favorites presets Menu"));
}

TEST_F(PresetsDataModelTest, DragsCarryEachItemOnceAsAFileUrl)
{
    // x is passed twice, once for each column, as a row selection does. The four indexes must give
    // three URLs, in the order in which the items first appear.
    const QModelIndexList indexes{at(QStringLiteral("Presets/x")), at(QStringLiteral("Presets/x"), 1), at(QStringLiteral("Presets/B/p")),
                                  at(QStringLiteral("Presets/A"))};
    std::unique_ptr<QMimeData> data(m_model->mimeData(indexes));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/uri-list")});
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(presets() + QStringLiteral("/x.xmp")),
                                         QUrl::fromLocalFile(presets() + QStringLiteral("/B/p.xmp")),
                                         QUrl::fromLocalFile(presets() + QStringLiteral("/A"))}));
    EXPECT_EQ(m_model->mimeData({}), nullptr);

    // The drop: a copy is refused; a move onto A lands the file there.
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(presets() + QStringLiteral("/x.xmp"))});
    // Row -1 means that the drop falls on A itself and not between its children.
    EXPECT_FALSE(m_model->dropMimeData(&drop, Qt::CopyAction, -1, 0, at(QStringLiteral("Presets/A"))));
    EXPECT_TRUE(m_model->dropMimeData(&drop, Qt::MoveAction, -1, 0, at(QStringLiteral("Presets/A"))));
    EXPECT_TRUE(QFile::exists(presets() + QStringLiteral("/A/x.xmp")));
    // One command for the move; the refused copy before it has left none.
    EXPECT_EQ(Commander::the()->count(), 1);
}

} // namespace
