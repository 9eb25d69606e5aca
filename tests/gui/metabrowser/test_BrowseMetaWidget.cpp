// The metadata browser panel over two mounted catalogs: locking the tree's selection as panes,
// their labels, removing them, restoring them, the reports to the controller around each change,
// and where "Link to Catalogs" makes the tree count.

#include "MetaBrowserTestSupport.h"
#include "MetaTreeTestSupport.h"

#include "BrowseDisplayDelegate.h"
#include "BrowseMetaView.h"
#include "BrowseMetaWidget.h"
#include "LumoraStyle.h"
#include "NContainerAsset.h"
#include "Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace metabrowsertest;

class BrowseMetaWidgetTest : public metatest::TwoCatalogs
{
protected:
    void SetUp() override
    {
        TwoCatalogs::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        model.updateTree(table({{";Rating", kTop, true, "RATING"},
                                {";Rating;3", 4},
                                {";Rating;5", 2},
                                {";Keywords", kTop, true, "KW"},
                                {";Keywords;Places", 3, true, "KW"},
                                {";Keywords;Places;Paris", 1}}));
        panel.setModel(&model);
        view()->setSelectionModel(new MetaSelectionModel(&model, view()));
        view()->setSelectionController(&controller);
        panel.setSelectionController(&controller);
        // What the controller records before and after each change: the tree's selection and
        // the number of panes.
        controller.onAbout = [this] { recorded << state(); };
        controller.onChanged = [this] { recorded << state(); };
    }
    void TearDown() override
    {
        deliver();
        TwoCatalogs::TearDown();
    }

    BrowseMetaView *view() const { return panel.metaView(); }
    QString state() const
    {
        return QStringLiteral("%1 | %2 panes").arg(view()->pathString().join(u',')).arg(panel.refinementStrings().size());
    }
    void select(const QStringList &paths)
    {
        view()->selectionModel()->select(view()->selectionOfPaths(paths), QItemSelectionModel::ClearAndSelect);
    }
    QPushButton *removeButton(int pane) const
    {
        QList<QPushButton *> buttons;
        for (QPushButton *button : panel.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("X") && button->isVisibleTo(&panel))
                buttons << button;
        }
        std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
            return a->parentWidget()->y() < b->parentWidget()->y();
        });
        return buttons.value(pane);
    }

    MetaDataModel model{nullptr, MetaDataModel::Counting::Scripted};
    BrowseMetaWidget panel;
    ControllerLog controller;
    QStringList recorded;
};

TEST_F(BrowseMetaWidgetTest, RefineLocksTheSelectionAsPanes)
{
    const QStringList refined = {"about BrowseMetaWidget", "changed BrowseMetaWidget adding"};

    // Nothing selected: no pane, nobody told.
    panel.refineButton()->click();
    EXPECT_TRUE(panel.refinementStrings().isEmpty());
    EXPECT_TRUE(controller.log.isEmpty());

    select({";Rating;3", ";Rating;5"});
    const RefinementStrings first = view()->refinementString();
    controller.log.clear();
    recorded.clear();
    panel.refineButton()->click();
    // One change, holding the tree's selection before and its clearing after.
    EXPECT_EQ(controller.log, refined);
    EXPECT_EQ(recorded, (QStringList{";Rating;3,;Rating;5 | 0 panes", " | 1 panes"}));
    EXPECT_EQ(panel.paneTexts(), (QStringList{"3 Stars AND 5 Stars"}));
    EXPECT_EQ(panel.refinementPaths(), (QList<QList<QString>>{{";Rating;3", ";Rating;5"}}));
    const auto *delegate = qobject_cast<BrowseDisplayDelegate *>(view()->itemDelegate());
    EXPECT_EQ(delegate->specialNames().keys(), (QList<QString>{";Rating;3", ";Rating;5"}));
    EXPECT_TRUE(view()->refinementDirty());

    select({";Keywords;Places;Paris"});
    const RefinementStrings second = view()->refinementString();
    panel.refineButton()->click();
    EXPECT_EQ(panel.paneTexts(), (QStringList{"3 Stars AND 5 Stars", "Keywords: Places; Paris"}));
    for (const DbIndex catalog : catalogs()) {
        SCOPED_TRACE(catalog);
        EXPECT_EQ(panel.refinementString().condition(catalog),
                  QStringLiteral("(%1) and (%2)").arg(first.condition(catalog), second.condition(catalog)));
    }
    // A new tree selection joins the panes in the same form.
    select({";Rating;3"});
    const RefinementStrings tree = view()->refinementString();
    EXPECT_EQ(panel.refinementString().condition(db()),
              QStringLiteral("((%1) and (%2)) and (%3)")
                  .arg(first.condition(db()), second.condition(db()), tree.condition(db())));

    // The label and the "X" of a pane carry its text as tool tip.
    QPushButton *remove = removeButton(0);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("3 Stars AND 5 Stars"));
    EXPECT_EQ(remove->parentWidget()->findChild<QLabel *>()->toolTip(), QStringLiteral("3 Stars AND 5 Stars"));

    // "X" removes its pane and clears the tree, as one change.
    controller.log.clear();
    recorded.clear();
    remove->click();
    EXPECT_EQ(controller.log, refined);
    EXPECT_EQ(recorded, (QStringList{";Rating;3 | 2 panes", " | 1 panes"}));
    EXPECT_EQ(panel.paneTexts(), (QStringList{"Keywords: Places; Paris"}));
    EXPECT_EQ(delegate->specialNames().keys(), (QList<QString>{";Keywords;Places;Paris"}));
    EXPECT_EQ(panel.refinementString(), second);
    EXPECT_FALSE(controller.nested);
}

TEST_F(BrowseMetaWidgetTest, APaneWithoutNamesReadsWhy)
{
    RefinementStrings given;
    given.setCondition(db(), QStringLiteral("C.childID > 2"));
    panel.doRefine(given, {QStringLiteral(";Rating;3")});
    EXPECT_EQ(panel.paneTexts(), (QStringList{"why?"}));
    EXPECT_EQ(removeButton(0)->toolTip(), QStringLiteral("why?"));
    // Given names are taken as they are, and the tree is left alone.
    select({";Rating;5"});
    controller.log.clear();
    panel.doRefine(given, {QStringLiteral(";Rating;5")}, {QStringLiteral("one"), QStringLiteral("two")});
    EXPECT_EQ(panel.paneTexts(), (QStringList{"why?", "one AND two"}));
    EXPECT_EQ(view()->pathString(), (QList<QString>{";Rating;5"}));
    EXPECT_EQ(controller.log, (QStringList{"about BrowseMetaWidget", "changed BrowseMetaWidget adding"}));
}

TEST_F(BrowseMetaWidgetTest, SetRefinementsRestoresThePanes)
{
    select({";Rating;3"});
    panel.refineButton()->click();
    select({";Keywords;Places;Paris"});
    panel.refineButton()->click();
    const QList<RefinementStrings> refinements = panel.refinementStrings();
    const QList<QFrame *> panes = panel.findChildren<QFrame *>(Qt::FindDirectChildrenOnly);

    // The same refinements keep the panes and their widgets, whatever the paths and names say.
    panel.setRefinements(refinements, {{"x"}, {"y"}}, {{"other"}, {"names"}});
    EXPECT_EQ(panel.paneTexts(), (QStringList{"3 Stars", "Keywords: Places; Paris"}));
    EXPECT_EQ(panel.findChildren<QFrame *>(Qt::FindDirectChildrenOnly), panes);

    // Others replace them, in order.
    panel.setRefinements({refinements.at(1)}, {{";Keywords;Places;Paris"}}, {{"Paris"}});
    EXPECT_EQ(panel.paneTexts(), (QStringList{"Paris"}));
    EXPECT_EQ(panel.refinementStrings(), (QList<RefinementStrings>{refinements.at(1)}));
    const auto *delegate = qobject_cast<BrowseDisplayDelegate *>(view()->itemDelegate());
    EXPECT_EQ(delegate->specialNames().keys(), (QList<QString>{";Keywords;Places;Paris"}));

    // None: every pane goes and nothing is marked.
    panel.setRefinements({}, {}, {});
    EXPECT_TRUE(panel.paneTexts().isEmpty());
    EXPECT_TRUE(panel.refinementPaths().isEmpty());
    EXPECT_TRUE(delegate->specialNames().isEmpty());
    controller.log.clear();
    view()->setRefinementDirty(false);
    panel.setRefinements({}, {}, {});
    EXPECT_TRUE(controller.log.isEmpty());
    EXPECT_FALSE(view()->refinementDirty()) << "with no panes, nothing happens";
    EXPECT_FALSE(controller.nested);
}

// "Link to Catalogs" limits the counts to the catalogue folders only while checked and only when
// there are folders; the panes' refinements always limit them.
TEST_F(BrowseMetaWidgetTest, LinkToCatalogsCountsWithinTheFolders)
{
    MetaDataModel live;
    BrowseMetaWidget linked;
    linked.setModel(&live);
    const AssetPtr<NContainerAsset> container = live.container();
    const auto settled = [&] { EXPECT_EQ(waitFor(container), 0); };
    settled();
    EXPECT_TRUE(container->containsTheWorld());

    // Without folders the check box changes nothing.
    linked.countCheckBox()->setChecked(true);
    settled();
    EXPECT_TRUE(container->containsTheWorld());
    linked.countCheckBox()->setChecked(false);

    // Folders while unchecked: every catalogue still.
    linked.useContainers({DbID(db(), 900)}, true);
    settled();
    EXPECT_TRUE(container->containsTheWorld());
    EXPECT_FALSE(linked.isCountingSelection());

    // Checked: the folders, with their subfolders.
    linked.countCheckBox()->setChecked(true);
    settled();
    EXPECT_TRUE(linked.isCountingSelection());
    EXPECT_FALSE(container->containsTheWorld());
    EXPECT_FALSE(container->isSingleSource());
    linked.useContainers({DbID(db(), 900)}, false);
    settled();
    EXPECT_TRUE(container->isSingleSource());

    // A pane's refinement goes into the counting container either way.
    RefinementStrings pane;
    pane.setCondition(db(), QStringLiteral("C.childID > 2"));
    linked.doRefine(pane, {QStringLiteral(";Rating;3")}, {QStringLiteral("3 Stars")});
    linked.countCheckBox()->setChecked(false);
    settled();
    EXPECT_EQ(container->refinements(), pane);
    EXPECT_FALSE(container->containsTheWorld());
    deliver();
}

} // namespace

namespace {

// The panel in a window over the two catalogs, counting live, used with the keyboard alone.
class BrowseMetaWidgetWindowTest : public metatest::TwoCatalogs
{
protected:
    void SetUp() override
    {
        TwoCatalogs::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fileVersions(db(), 1, 40, 31);
        fileVersions(second(), 1, 30, 32);
        fileEntries(baseFile(db()), 40);
        fileEntries(baseFile(second()), 30);
        for (const DbIndex catalog : catalogs())
            sql(catalog, QStringLiteral("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 30) "
                                        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                        "SELECT %1, v, CAST(v % 6 AS TEXT), 0, 0, 0, 0 FROM n UNION ALL "
                                        "SELECT %2, v, CAST(v % 3 AS TEXT), 0, 0, 0, 0 FROM n;")
                             .arg(metatest::nodeOf(QStringLiteral(";Color Label")),
                                  metatest::nodeOf(QStringLiteral(";Tag"))));
        model = std::make_unique<MetaDataModel>();
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Metadata"));
        LumoraStyle::Style::instance()->applyTo(window.get());
        auto *layout = new QVBoxLayout(window.get());
        panel = new BrowseMetaWidget(window.get());
        layout->addWidget(panel);
        panel->setModel(model.get());
        panel->metaView()->setSelectionModel(new MetaSelectionModel(model.get(), panel->metaView()));
        panel->metaView()->setSelectionController(&controller);
        panel->setSelectionController(&controller);
        // As the controller does: a change of the panes recounts within them.
        controller.onChanged = [this] {
            if (panel->metaView()->refinementDirty()) {
                panel->metaView()->setRefinementDirty(false);
                panel->updateNContainerAsset();
            }
        };
        window->resize(300, 620);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        model.reset();
        deliver();
        TwoCatalogs::TearDown();
    }

    // Runs the event loop until the test holds, for at most ten seconds.
    static bool eventually(const std::function<bool()> &test)
    {
        QDeadlineTimer deadline(10000);
        while (!test() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return test();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    QString current() const
    {
        const BrowseItem *item = model->itemOf(panel->metaView()->currentIndex());
        return item ? item->fullPath() : QString();
    }
    // Moves the current row down to the item of the path, then opens it.
    void downTo(const char *path)
    {
        for (int step = 0; step < 40 && current() != QLatin1String(path); ++step)
            key(Qt::Key_Down);
        ASSERT_EQ(current(), QString::fromLatin1(path));
    }
    // Opens the current branch and waits for its counted values.
    void openCurrent()
    {
        const QPersistentModelIndex branch = panel->metaView()->currentIndex();
        key(Qt::Key_Right);
        ASSERT_TRUE(panel->metaView()->isExpanded(branch));
        ASSERT_TRUE(eventually([&] { return model->rowCount(branch) > 0; })) << "the branch was counted";
    }

    std::unique_ptr<MetaDataModel> model;
    std::unique_ptr<QWidget> window;
    BrowseMetaWidget *panel = nullptr;
    ControllerLog controller;
};

TEST_F(BrowseMetaWidgetWindowTest, IsUsedWithTheKeyboardAlone)
{
    ASSERT_TRUE(eventually([&] { return model->index(QStringLiteral(";Keywords")).isValid(); }));
    // The Tab chain: the check box, Refine, the tree.
    panel->countCheckBox()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> chain;
    for (int step = 0; step < 3; ++step) {
        chain << QApplication::focusWidget();
        key(Qt::Key_Tab);
    }
    EXPECT_EQ(chain, (QList<QWidget *>{panel->countCheckBox(), panel->refineButton(), panel->metaView()}));
    EXPECT_EQ(QApplication::focusWidget(), panel->countCheckBox()) << "Tab goes round";
    key(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), panel->metaView());

    // Arrow keys open the keywords and their Places branch and select Paris.
    key(Qt::Key_Home);
    downTo(";Keywords");
    openCurrent();
    downTo(";Keywords;Places");
    openCurrent();
    controller.log.clear();
    downTo(";Keywords;Places;Paris");
    EXPECT_EQ(controller.log.mid(controller.log.size() - 2),
              (QStringList{"about BrowseMetaView", "changed BrowseMetaView"}));
    const RefinementStrings paris = panel->refinementString();
    EXPECT_EQ(paris.conditions().keys(), (QList<quint64>{db(), second()}));
    EXPECT_EQ(paris.condition(db()),
              QStringLiteral("C.childID in (select childid from Browse where id = %1 and remove = 0 and (value = 'Paris'))")
                  .arg(idOf(db(), QStringLiteral(";Keywords;Places"))));

    // Backtab to Refine and Space lock Paris as a pane; the panel's refinement follows.
    key(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), panel->refineButton());
    key(Qt::Key_Space);
    EXPECT_EQ(panel->refinementStrings(), (QList<RefinementStrings>{paris}));
    EXPECT_EQ(panel->paneTexts(), (QStringList{"Keywords: Places; Paris"}));
    EXPECT_EQ(panel->refinementString(), paris);
    EXPECT_FALSE(controller.nested);
    // The counts now cover the versions with Paris only.
    ASSERT_TRUE(eventually([&] {
        return model->container()->refinements() == paris && model->counting()->valid()
               && !model->counting()->restartPending();
    }));

    // Back in the tree: open the ratings, labels and flags, and select rating 3 with Control
    // and Space (current first, then the selection).
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel->metaView());
    key(Qt::Key_Home);
    openCurrent();
    downTo(";Rating");
    openCurrent();
    downTo(";Tag");
    openCurrent();
    key(Qt::Key_Home);
    downTo(";Rating;3");
    EXPECT_EQ(panel->metaView()->pathString(), (QList<QString>{";Rating;3"}));
    const RefinementStrings three = panel->metaView()->refinementString();
    EXPECT_EQ(panel->refinementString().condition(db()),
              QStringLiteral("(%1) and (%2)").arg(paris.condition(db()), three.condition(db())));
    ASSERT_TRUE(eventually([&] { return model->counting()->valid() && !model->counting()->restartPending(); }));
    QCoreApplication::processEvents();
    const QString shot = lumoratest::saveScreenshot(
        window.get(), window->devicePixelRatioF() > 1.0 ? QStringLiteral("BrowseMetaWidget@2x") : QStringLiteral("BrowseMetaWidget"));
    EXPECT_FALSE(shot.isEmpty());
}

} // namespace
