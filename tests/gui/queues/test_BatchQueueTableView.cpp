#include "BatchQueueTableView.h"

#include "QueueModel.h"
#include "QueuePopupMenu.h"
#include "QueueViewTestSupport.h"
#include "Screenshot.h"
#include "TextContrast.h"

#include "BatchItem.h"
#include "BatchQueueDialog.h"
#include "FileExportBatch.h"
#include "LumoraStyle.h"
#include "QueueNotifier.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QTest>

#include <thread>

using queuestest::QueueViewTest;

namespace {

QString remembered()
{
    return globals->appSettings()->value(QStringLiteral("/LastRun/Queues/BatchQueue/Selected")).toString();
}

} // namespace

// The internal queues stay out; the queue selected last is selected again, a new selection is
// remembered under the batch kind's key and a bare deselection is not.
TEST_F(QueueViewTest, SelectionIsRememberedUnderTheKindsKey)
{
    globals->appSettings()->setValue(QStringLiteral("/LastRun/Queues/BatchQueue/Selected"), QStringLiteral("Print"));
    globals->addBatchQueue(FileExportBatch::instance());
    makeView({QStringLiteral("Web"), QStringLiteral("Print"), QStringLiteral("Proofs")});
    EXPECT_EQ(m_view->queueModel()->rowCount(), 3);
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Print"));
    m_view->setSelectedItemName(QStringLiteral("Proofs"));
    EXPECT_EQ(remembered(), QStringLiteral("Proofs"));
    m_view->clearSelection();
    EXPECT_EQ(remembered(), QStringLiteral("Proofs"));
    EXPECT_TRUE(m_view->selectedItemName().isNull());
    m_view->setSelectedItemName(QStringLiteral("Nobody"));
    EXPECT_TRUE(m_view->selectedItemName().isNull());
    globals->removeBatchQueue(FileExportBatch::instance());
}

// A queue's row shows its run's progress as the batch controller finishes items on its own
// threads, and the bare name once the run is done: the view hears of each change (the model's
// text is read afresh only when the view is told to repaint the row).
TEST_F(QueueViewTest, TheRowFollowsTheRun)
{
    makeView({QStringLiteral("Web")});
    BatchQueue *web = queue(QStringLiteral("Web"));
    ASSERT_NE(web, nullptr);
    for (int k = 0; k < 3; ++k) {
        auto *item = new BatchItem;
        item->m_queue = web;
        web->queueItem(item);
    }
    web->updateDialog();
    QueueModel *model = m_view->queueModel();
    const QModelIndex row = model->indexForQueueName(QStringLiteral("Web"), QueueModel::NameColumn);
    QStringList repainted;
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, [&](const QModelIndex &from, const QModelIndex &to) {
        if (from.row() <= row.row() && row.row() <= to.row() && from.column() <= row.column() && row.column() <= to.column())
            repainted << model->data(row, Qt::DisplayRole).toString();
    });
    EXPECT_EQ(model->data(row, Qt::DisplayRole).toString(), QStringLiteral("Web (0 of 3)"));
    for (int k = 0; k < 3; ++k) {
        std::thread worker([web] {
            BatchItem *item = web->getNextRunable();
            ASSERT_NE(item, nullptr);
            web->makeActiveItem(item);
            web->removeItem(item);
        });
        worker.join();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(repainted, (QStringList{"Web (1 of 3)", "Web (2 of 3)", "Web"}));
}

// A drag of versions selects the row under it and gives the origin back when it leaves; a drop
// queues the valid HIDs in order into the row's queue, which stays selected. Other data is not
// taken, and nothing is dropped on the empty part.
TEST_F(QueueViewTest, DragsAndDrops)
{
    makeView({QStringLiteral("Web"), QStringLiteral("Print")});
    m_pane->show();
    m_view->setSelectedItemName(QStringLiteral("Web"));
    const std::unique_ptr<SelectionMime> mime = versions({4, 500, 6});
    const QPoint overPrint = rowRect(1).center();

    QDragEnterEvent enter(overPrint, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    m_view->dragEnterEvent(&enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(overPrint, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    m_view->dragMoveEvent(&move);
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Print"));
    QDragLeaveEvent leave;
    m_view->dragLeaveEvent(&leave);
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Web"));

    QMimeData text;
    text.setText(QStringLiteral("a"));
    QDragEnterEvent other(overPrint, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    other.setAccepted(false);
    m_view->dragEnterEvent(&other);
    EXPECT_FALSE(other.isAccepted());

    m_view->dragEnterEvent(&enter);
    m_view->dragMoveEvent(&move);
    QDropEvent drop(QPointF(overPrint), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    m_view->dropEvent(&drop);
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Print"));
    EXPECT_EQ(queuestest::QueueingHome::take(*queue(QStringLiteral("Print"))).hids, (QStringList{"4", "6"}));
    EXPECT_EQ(m_home->messages, QStringList{"2 versions sent to Print batch"});

    QDropEvent empty(QPointF(10, 150), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    m_view->dropEvent(&empty);
    EXPECT_EQ(queue(QStringLiteral("Web"))->totalCount() + queue(QStringLiteral("Print"))->totalCount(), 0);
}

// The in-place editor takes only queue names, accented letters included.
TEST_F(QueueViewTest, NameValidator)
{
    QueueTableViewEditorFactory factory;
    QWidget parent;
    std::unique_ptr<QWidget> editor(factory.createEditor(QMetaType::QString, &parent));
    auto *line = qobject_cast<QLineEdit *>(editor.get());
    ASSERT_TRUE(line && line->validator());
    const struct {
        const char *name;
        bool valid;
    } cases[] = {
        {"Web 2", true}, {"Exportación", true}, {"a.b-c_d", true}, {"Ünïcödé 12", true},
        {"/x", false},   {" lead", false},      {"a/b", false},     {"", false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QString text = QString::fromUtf8(test.name);
        int position = 0;
        EXPECT_EQ(line->validator()->validate(text, position) == QValidator::Acceptable, test.valid);
    }
}

// A name committed in the editor renames the queue through the undoable rename; an empty one keeps
// the old name and pushes nothing.
TEST_F(QueueViewTest, RenameInPlace)
{
    makeView({QStringLiteral("Web"), QStringLiteral("Print")});
    BatchQueue *web = queue(QStringLiteral("Web"));
    const int steps = Commander::the()->count();
    m_view->startRename(web, QueueTableView::NameColumn);
    auto *editor = m_view->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("Web"));
    m_view->queueModel()->setData(m_view->queueModel()->index(0, 1), QString());
    EXPECT_EQ(Commander::the()->count(), steps);
    m_view->queueModel()->setData(m_view->queueModel()->index(0, 1), QStringLiteral("Exportación"));
    EXPECT_EQ(web->name(), QStringLiteral("Exportación"));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Rename batch 'Exportación'"));
    EXPECT_TRUE(QFile::exists(BatchQueue::buildFilename(QStringLiteral("Exportación"))));
    EXPECT_FALSE(QFile::exists(BatchQueue::buildFilename(QStringLiteral("Web"))));
}

// Arrows move the selection, F2 renames the current queue, the menu key opens its row menu.
TEST_F(QueueViewTest, Keyboard)
{
    makeView({QStringLiteral("Web"), QStringLiteral("Print"), QStringLiteral("Proofs")});
    m_pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pane.get()));
    m_view->setFocus();
    m_view->setSelectedItemName(QStringLiteral("Web"));
    QTest::keyClick(m_view, Qt::Key_Down);
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Print"));
    QTest::keyClick(m_view, Qt::Key_F2);
    EXPECT_TRUE(m_view->findChild<QLineEdit *>() && m_view->findChild<QLineEdit *>()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(m_view, Qt::Key_Menu);
    EXPECT_TRUE(m_view->queuePopupMenu()->isVisible());
    EXPECT_EQ(m_view->queuePopupMenu()->item(), queue(QStringLiteral("Print")));
    m_view->queuePopupMenu()->hide();
}

// The table with its row menu open.
TEST_F(QueueViewTest, ScreenshotWithRowMenu)
{
    makeView({QStringLiteral("Web"), QStringLiteral("Print"), QStringLiteral("Exportación")});
    queue(QStringLiteral("Print"))->m_hotkey = QKeySequence(QStringLiteral("Ctrl+Alt+P"));
    queue(QStringLiteral("Web"))->outputs().first()->m_rename = QStringLiteral("[jobname]");
    m_view->queueModel()->itemUpdated(queue(QStringLiteral("Print")));
    QWidget frame;
    frame.resize(420, 300);
    m_view->setParent(&frame);
    m_view->setGeometry(0, 0, 200, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    m_view->setSelectedItemName(QStringLiteral("Web"));
    QueuePopupMenu *menu = m_view->queuePopupMenu();
    menu->setItem(queue(QStringLiteral("Web")));
    menu->updateMenu();
    menu->popup(frame.mapToGlobal(rowRect(0).bottomLeft() + QPoint(60, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    queuestest::saveWithMenu(frame, *menu, QStringLiteral("BatchQueueTableView"));
    m_view->setParent(m_pane.get());
}

// With no queue yet the pane tells how to make one, readable on the program's dark sheet at
// 4.5:1 or better (the style sheet's placeholder grey, its text at half strength, read 2.9:1).
TEST_F(QueueViewTest, TheHintOfAnEmptyPaneReadsOnTheDarkSheet)
{
    makeView({});
    ASSERT_EQ(m_view->queueModel()->rowCount(), 0);
    QWidget frame;
    LumoraStyle::LinuxStyle style;
    style.applyTo(&frame);
    frame.resize(240, 160);
    m_view->setParent(&frame);
    m_view->setGeometry(0, 0, 240, 160);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QImage grab = m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The hint's first line, from the top of the viewport down to below its text.
    const QRect hint(0, 0, grab.width(), 8 + 2 * m_view->fontMetrics().height());
    EXPECT_GE(lumoratest::inkContrast(grab, hint), 4.5);
    lumoratest::saveScreenshot(&frame, QStringLiteral("BatchQueueTableView-Empty"));
    m_view->setParent(m_pane.get());
}

namespace {

// A batch settings dialog that answers as scripted and marks the queues it wrote back.
class ScriptedSettingsDialog : public BatchSettingsDialog
{
public:
    explicit ScriptedSettingsDialog(int answer, QStringList &shown) : m_answer(answer), m_shown(shown) {}
    void setConfig(const BatchQueue &queue) override { m_shown << queue.name(); }
    void saveConfig(BatchQueue &queue) override { queue.setSrcDir(MString("/from/dialog")); }
    int exec() override { return m_answer; }

private:
    int m_answer;
    QStringList &m_shown;
};

// An internal queue (as the preview builder's), never listed.
class InternalQueue : public BatchQueue
{
public:
    using BatchQueue::BatchQueue;
    bool isInternal() const override { return true; }
};

class BatchViewNewTest : public QueueViewTest
{
protected:
    void TearDown() override
    {
        BatchQueueDialog::setDialogMaker({});
        Commander::the()->clear();
        QueueViewTest::TearDown();
    }
    void answerDialogWith(int answer)
    {
        BatchQueueDialog::setDialogMaker([this, answer](QWidget *) -> std::unique_ptr<BatchSettingsDialog> {
            return std::make_unique<ScriptedSettingsDialog>(answer, m_shown);
        });
    }
    QStringList rows() const
    {
        QStringList names;
        for (int row = 0; row < m_view->queueModel()->rowCount(); ++row)
            names << m_view->queueModel()->queueForRow(row)->name();
        return names;
    }
    QStringList m_shown;
};

// New asks the settings dialog first: OK makes one undoable step "New batch '%1'" with a unique
// name (against internal queues too, exactly), the dialog's settings and the queue selected;
// Cancel leaves no queue, step or file.
TEST_F(BatchViewNewTest, NewAsksTheDialogFirst)
{
    auto *internal = new InternalQueue(MString("new queue_1"));
    makeView({QStringLiteral("new queue"), QStringLiteral("New Queue_2")});
    globals->addBatchQueue(internal);
    ASSERT_TRUE(BatchQueue::isExcluded(internal));
    EXPECT_EQ(BatchQueueTableView::newQueueName(), QStringLiteral("new queue_2"));
    const int steps = Commander::the()->count();
    const QStringList filesBefore = m_home->m_home.batchFiles();

    answerDialogWith(0);
    m_view->doNew();
    EXPECT_EQ(m_shown, QStringList{"new queue_2"});
    EXPECT_EQ(Commander::the()->count(), steps);
    EXPECT_EQ(rows(), (QStringList{"new queue", "New Queue_2"}));
    EXPECT_EQ(m_home->m_home.batchFiles(), filesBefore);

    answerDialogWith(1);
    m_view->doNew();
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("New batch 'new queue_2'"));
    EXPECT_EQ(rows(), (QStringList{"new queue", "New Queue_2", "new queue_2"}));
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("new queue_2"));
    EXPECT_EQ(queue(QStringLiteral("new queue_2"))->srcDir().qstring(), QStringLiteral("/from/dialog"));
    EXPECT_TRUE(QFile::exists(BatchQueue::buildFilename(QStringLiteral("new queue_2"))));
    Commander::the()->undo();
    EXPECT_EQ(rows(), (QStringList{"new queue", "New Queue_2"}));
    globals->removeBatchQueue(internal);
    delete internal;
}

// Duplicate copies the file stored under the queue's first per-language name; the copy is listed
// and selected, and the step names the queue duplicated.
TEST_F(BatchViewNewTest, DuplicateReadsTheFirstNamesFile)
{
    makeView({QStringLiteral("Web")});
    BatchQueue *web = queue(QStringLiteral("Web"));
    QStringList names = web->names();
    names[1] = QStringLiteral("Toile");
    web->setLanguageNames(names, MString("Web"));
    web->setSrcDir(MString("/web/source"));
    ASSERT_TRUE(web->saveQueue());
    m_view->doDupe(web);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Duplicate batch 'Web'"));
    ASSERT_EQ(m_view->queueModel()->rowCount(), 2);
    BatchQueue *copy = dynamic_cast<BatchQueue *>(m_view->queueModel()->queueForRow(1));
    EXPECT_EQ(m_view->selectedItemName(), copy->name());
    EXPECT_EQ(copy->srcDir().qstring(), QStringLiteral("/web/source"));
}

// The remembered row comes back in a new pane (a restart); a removed selected queue gives the
// first row the selection, a removed unselected one leaves it; a remembered name that is gone
// leaves the last listed queue selected.
TEST_F(BatchViewNewTest, RememberedAndFollowingRows)
{
    makeView({QStringLiteral("Web"), QStringLiteral("Print"), QStringLiteral("Proofs")});
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Proofs"));
    m_view->setSelectedItemName(QStringLiteral("Print"));
    m_pane = std::make_unique<BatchQueueWidget>();
    m_pane->initialize();
    m_view = static_cast<BatchQueueTableView *>(m_pane->view());
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Print"));

    BatchQueue *print = queue(QStringLiteral("Print"));
    QueueNotifier::staticItemRemoved(print);
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Web"));
    QueueNotifier::staticItemAdded(print);
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Print"));
    BatchQueue *proofs = queue(QStringLiteral("Proofs"));
    QueueNotifier::staticItemRemoved(proofs);
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Print"));
    QueueNotifier::staticItemAdded(proofs);

    globals->appSettings()->setValue(QStringLiteral("/LastRun/Queues/BatchQueue/Selected"), QStringLiteral("Gone"));
    m_pane = std::make_unique<BatchQueueWidget>();
    m_pane->initialize();
    m_view = static_cast<BatchQueueTableView *>(m_pane->view());
    EXPECT_EQ(m_view->selectedItemName(), QStringLiteral("Proofs"));
}

} // namespace
