// The Metadata Set Manager window: the field list built once at the first show, leaving the window
// writing the sets file alone, its size kept, the main window's Undo and Redo among its actions,
// and a field dragged into a set with the mouse (under X, by xdotool).

#include "MetadataSetsTestSupport.h"

#include "Screenshot.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

namespace {

class ManagerWindow : public metadatatest::SetsTest
{
};

TEST_F(ManagerWindow, TheFirstShowBuildsTheFieldsOnceAndMatchesTheSets)
{
    EXPECT_EQ(fields().getRoot()->childCount(), 0);
    window().show();
    EXPECT_EQ(fields().getRoot()->childCount(), 86);
    EXPECT_EQ(metadatatest::describeLabels(sets()), QStringLiteral("Camera[EXIF:Make,EXIF:Model] Caption[IPTC:Title,IPTC:Caption]"));
    // An entry whose field is unknown stays until the next matching, which a second show does not do.
    auto *stranger = new CIptcData(QStringLiteral("stranger"), nullptr);
    stranger->setInternalPath(QStringLiteral(";stranger"));
    sets().getSet(0)->addIptcData(stranger);
    window().hide();
    window().show();
    EXPECT_EQ(fields().getRoot()->childCount(), 86);
    EXPECT_EQ(sets().getSet(0)->iptcDataCount(), 3);
    EXPECT_EQ(window().iptcDataTreeView()->model()->rowCount(), 86);
    // The list is sorted by label; a field row has no children.
    const QModelIndex first = window().iptcDataTreeView()->model()->index(0, 0);
    EXPECT_TRUE(first.data().toString().startsWith(QStringLiteral("EXIF:"))) << first.data().toString().toStdString();
    EXPECT_FALSE(window().iptcDataTreeView()->model()->hasChildren(first));
    window().hide();
}

TEST_F(ManagerWindow, LeavingItWritesTheSetsFileOnly)
{
    window().show();
    window().hide();
    QFile::remove(setFile());
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window(), &deactivate);
    QStringList after = QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_EQ(after, before + QStringList{QStringLiteral("metaDataSets.xml")}) << after.join(u' ').toStdString();
    CIptcDataController fieldsAgain;
    CIptcDataSetController reread(&fieldsAgain, setFile());
    EXPECT_EQ(metadatatest::describeSets(reread), described());
}

TEST_F(ManagerWindow, TakesUndoAndRedoAndKeepsItsSize)
{
    QAction undo(QStringLiteral("Undo"));
    QAction redo(QStringLiteral("Redo"));
    CIptcDataManagerWidget::commandActions() = [&] { return QList<QAction *>{&undo, &redo}; };
    window().resize(620, 430);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_TRUE(window().actions().contains(&undo));
    EXPECT_TRUE(window().actions().contains(&redo));
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Metadata Set Manager"));
    EXPECT_FALSE(window().testAttribute(Qt::WA_QuitOnClose));
    auto *add = window().findChild<QPushButton *>(QStringLiteral("btnAddSet"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->toolTip(), QStringLiteral("Add a new Set"));
    EXPECT_FALSE(add->icon().isNull());
    EXPECT_EQ(add->focusPolicy(), Qt::StrongFocus);
    // The keyboard adds a set: Space on the focused button.
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    EXPECT_EQ(sets().setCount(), 3);
    window().setsTreeView()->closePersistentEditor(window().setsTreeView()->currentIndex());
    window().setsTreeView()->expandAll();
    EXPECT_FALSE(lumoratest::saveScreenshot(&window(), QStringLiteral("metadata-set-manager")).isEmpty());
    window().hide();
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("IptcManagerWidget/size")).toSize(), QSize(620, 430));
    CIptcDataManagerWidget::commandActions() = nullptr;
    for (QAction *action : window().actions())
        window().removeAction(action);

    CIptcDataManager again(setFile());
    EXPECT_EQ(again.view()->size(), QSize(620, 430));
}

TEST_F(ManagerWindow, StoredFlagsAreAppliedAndFollowTheUser)
{
    sets().getSet(1)->setExpanded(true);
    window().show();
    EXPECT_TRUE(window().setsTreeView()->isExpanded(setModel().index(1, 0)));
    EXPECT_FALSE(window().setsTreeView()->isExpanded(setModel().index(0, 0)));
    window().setsTreeView()->collapse(setModel().index(1, 0));
    EXPECT_FALSE(sets().getSet(1)->isExpanded());
    window().setsTreeView()->expand(setModel().index(0, 0));
    EXPECT_TRUE(sets().getSet(0)->isExpanded());
    window().hide();
}

// Under X only: the offscreen platform has no drag and drop between windows' pointers.
TEST_F(ManagerWindow, AFieldDraggedIntoASetWithTheMouseLandsThereAndUndoTakesItOut)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    window().resize(700, 450);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QTreeView *fieldView = window().iptcDataTreeView();
    QTreeView *setView = window().setsTreeView();
    const QModelIndex field = fieldView->model()->index(0, 0);
    const QString label = field.data().toString();
    const QPoint from = fieldView->viewport()->mapToGlobal(fieldView->visualRect(field).center());
    const QPoint to = setView->viewport()->mapToGlobal(setView->visualRect(setModel().index(0, 0)).center());
    // The drag starts after the start distance and runs in Qt's own loop while xdotool moves on.
    const QStringList script = {
            QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()), QStringLiteral("sleep"),
            QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
            QStringLiteral("0.3"), QStringLiteral("mousemove"), QString::number(from.x() + 30), QString::number(from.y()),
            QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousemove"), QString::number(to.x() - 10),
            QString::number(to.y()), QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousemove"),
            QString::number(to.x()), QString::number(to.y()), QStringLiteral("sleep"), QStringLiteral("0.5"),
            QStringLiteral("mouseup"), QStringLiteral("1")};
    QProcess mouse;
    mouse.start(xdotool, script);
    ASSERT_TRUE(mouse.waitForStarted());
    QDeadlineTimer deadline(15000);
    while (mouse.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    // The drop arrives once the window system has passed the release on, later on a busy machine.
    static_cast<void>(QTest::qWaitFor([&] { return sets().getSet(0)->iptcDataCount() == 3; }, 10000));
    ASSERT_EQ(sets().getSet(0)->iptcDataCount(), 3) << described().toStdString();
    EXPECT_EQ(sets().getSet(0)->iptcData(2)->displayName(), label);
    window().setsTreeView()->expandAll();
    lumoratest::saveScreenshot(&window(), QStringLiteral("metadata-set-manager-drop"));
    // Ctrl+Z in the window takes it out again.
    QAction undo(QStringLiteral("Undo"));
    undo.setShortcut(QKeySequence::Undo);
    undo.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&undo, &QAction::triggered, [] { Commander::the()->undo(); });
    window().addAction(&undo);
    window().activateWindow();
    QTest::keyClick(setView, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sets().getSet(0)->iptcDataCount(), 2);
    window().removeAction(&undo);
    window().hide();
}

} // namespace
