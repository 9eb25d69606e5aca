// The top tool bar: its order of controls, the sort and filter values it relays, its tools, its
// commands on the selected versions of a catalog, and its indicators of the hot version.

#include "TopToolBarTestSupport.h"

#include "CatalogTables.h"
#include "DbManager.h"
#include "ImageMasterAsset.h"
#include "MessageCapture.h"
#include "MUndoCommand.h"
#include "OptionList.h"
#include "Screenshot.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SortFields.h"
#include "VersionAllocator.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using toolbartest::showsIcon;
using toolbartest::ToolBarCatalogTest;

namespace {

// Fixture for the tests that follow. It gives them three views of one command: the window's action
// that carries its code, the option value held by the version's settings in memory, and the row
// stored in the catalog. Tests run a command through the bar, then compare these views with the
// undo stack of the Commander. Snapshots from the stored rows are plain strings, so the state
// before a command and the state after its undo compare with a single equality.
class TopToolBarTest : public ToolBarCatalogTest
{
protected:
    QAction *action(MarletMainWindow::Actions id) const { return m_window->getAction(id); }

    // The stored main-layer values of the version's rating, label, tag and metaDirty, as
    // "name=value" joined by spaces, once its settings went out.
    QString stored(const AssetPtr<VersionAsset> &version)
    {
        // The query below reads the settings file of the catalog, not the asset in memory, so
        // pending settings have to be written first. The version's row is then fetched only to
        // learn its settings ID. Sorting by name keeps the result stable: a red label with three
        // stars reads "label=1 metaDirty=1 rating=3", and an option without a row is simply left
        // out.
        VersionAllocator::instance()->writeSettings(false, {version->getID()});
        VersionTableItem row;
        row.setID(version->getID());
        EXPECT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
        return lumoratest::cliLines(m_catalog.file("settings"),
                                    QStringLiteral("SELECT name || '=' || value FROM NewSettings WHERE settingsID = %1 "
                                                   "AND layer = 0 AND name IN ('rating', 'label', 'tag', 'metaDirty') "
                                                   "ORDER BY name")
                                        .arg(row.getSettingsID().id()))
            .join(u' ');
    }
    // One string per version, in the order of the list given, so two snapshots of the same list
    // can be compared directly. Each call also writes out the settings of every version in it.
    QStringList storedAll(const QList<AssetPtr<VersionAsset>> &made)
    {
        QStringList all;
        for (const AssetPtr<VersionAsset> &version : made)
            all << stored(version);
        return all;
    }
    // The version's main-layer value of the option, or -1.
    static int mainValue(const AssetPtr<VersionAsset> &version, const char *option)
    {
        // The settings are waited for before they are read, and the user object stays in scope
        // until the value has been taken. The found flag matters because 0 is a real value of
        // rating, label and tag: an option that is absent gives -1, one stored as 0 gives 0.
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        AutoUser user;
        settings->waitBlock(user);
        bool found = false;
        const int value = settings->settings()->mainLayer()->options()->getInt(QString::fromLatin1(option), 0, found);
        return found ? value : -1;
    }
};

// A command that changes nothing, standing in for the incremental change.
class NoCommand : public MUndoCommand
{
public:
    // Both directions report success without touching a version, so the command can sit on the
    // undo stack and be counted. It sets no text of its own, so an undo text seen while it is on
    // top came from the code that pushed it.
    bool redo() override { return true; }
    bool undo() override { return true; }
};

// Stands in for the filter panel: sends its spec when asked to generate the filter.
class FilterPanelDouble : public QWidget
{
    Q_OBJECT

public:
    // The test fills this in directly, which sends nothing; the spec travels only when
    // generateFilter is called.
    FilterSpec spec;
    int generated = 0;

signals:
    // The bar gets the panel from its factory as a plain QWidget and cannot know this class, so
    // the signal and the slot below can be reached only by name through the meta-object. Renaming
    // either, or changing the signature, would cut the link while everything still compiles.
    void customFilterChanged(FilterSpec spec);

public slots:
    void generateFilter()
    {
        ++generated;
        emit customFilterChanged(spec);
    }
};

// Reaches the tool bar's requestor callbacks.
class ProbeBar : public TopToolBar
{
public:
    using TopToolBar::TopToolBar;
    using TopToolBar::settingsChanged;
    using TopToolBar::assetChanged;
};

} // namespace

TEST_F(TopToolBarTest, TheWindowShowsTheBarWithItsControlsInOrder)
{
    TopToolBar *top = bar();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(m_window->toolBarArea(top), Qt::TopToolBarArea);
    EXPECT_EQ(top->objectName(), QStringLiteral("TopToolBar"));
    EXPECT_FALSE(top->isMovable());

    // The walk of the bar's actions, each named by its widget or its action.
    QStringList walk;
    // The order of the tests for a name matters. Buttons placed as widgets have an entry action of
    // their own, so they are named by the default action they carry, as "3 Stars". A button the
    // tool bar made for a plain action has that very action as its default, so it falls through to
    // the entry's text. A widget without any name shows as "blank", like the one between "Rotate
    // CW" and "Layers".
    for (QAction *entry : top->actions()) {
        if (entry->isSeparator()) {
            walk << QStringLiteral("|");
            continue;
        }
        QWidget *widget = top->widgetForAction(entry);
        if (auto *button = qobject_cast<QToolButton *>(widget); button && button->defaultAction()
                                                                && button->defaultAction() != entry)
            walk << button->defaultAction()->text();
        else if (widget && !widget->objectName().isEmpty())
            walk << widget->objectName();
        else if (!entry->text().isEmpty())
            walk << entry->text();
        else
            walk << QStringLiteral("blank");
    }
    EXPECT_EQ(walk, (QStringList{"sortCombo", "sortOrder", "Filter", "|", "0 Stars", "1 Star", "2 Stars", "3 Stars",
                                 "4 Stars", "5 Stars", "|", "labelButton", "|", "Flag as Pick", "Flag as Reject",
                                 "Clear Flag", "|", "Rotate CCW", "Rotate CW", "blank", "Layers", "layerCombo",
                                 "Slideshow...", "|", "Thumbnail View", "Standard View", "Image View", "|",
                                 "Magnifier", "Full Screen"}));

    // The buttons carry the window's actions with the codes of their commands.
    for (int i = 0; i < 6; ++i) {
        // The cast relies on the six rating actions having consecutive values from eRating0. The
        // data of each action is the command code the bar reads, and for ratings the code equals
        // the number of stars.
        EXPECT_EQ(top->ratingButton(i)->defaultAction(), action(MarletMainWindow::Actions(MarletMainWindow::eRating0 + i)));
        EXPECT_EQ(top->ratingButton(i)->defaultAction()->data().toInt(), i);
        EXPECT_EQ(top->ratingButton(i)->defaultAction()->toolTip(), QStringLiteral("Rate %1 star(s)").arg(i));
    }
    ASSERT_EQ(top->labelMenu()->actions().size(), 6);
    // Label codes start at 6, so the label value is the code less 6: code 6 is no label, 7 is red
    // (1) and 11 is purple (5). Flags work the same way from 14: clear is 0, pick 1, reject 2.
    // Codes 12 and 13 between them are the rotations.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(top->labelMenu()->actions()[i]->data().toInt(), 6 + i);
    EXPECT_EQ(top->pickButton()->defaultAction()->data().toInt(), 15);
    EXPECT_EQ(top->rejectButton()->defaultAction()->data().toInt(), 16);
    EXPECT_EQ(top->clearFlagButton()->defaultAction()->data().toInt(), 14);
    EXPECT_EQ(action(MarletMainWindow::eRotateCCW)->data().toInt(), 12);
    EXPECT_EQ(action(MarletMainWindow::eRotateCW)->data().toInt(), 13);
    QAction *label = top->labelMenu()->menuAction();
    // The label action is off and neutral here, with code 6 and the general tool tip. Clearing the
    // hot version brings back the same state in the indicator test below.
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->data().toInt(), 6);
    EXPECT_EQ(label->toolTip(), QStringLiteral("Color Label"));
    EXPECT_EQ(top->layerCombo()->count(), 1);
    EXPECT_EQ(top->layerCombo()->itemText(0), QStringLiteral("Main Layer"));
    EXPECT_EQ(top->sortCombo()->count(), SortFields::instance()->list().size());
    EXPECT_EQ(top->filterTool()->objectName(), QStringLiteral("filter.tool"));
    EXPECT_EQ(top->layersTool()->objectName(), QStringLiteral("layers.tool"));
    EXPECT_EQ(top->filterTool()->parentWidget(), m_window);
}

// The layers window opens beside the tools panel, not over it: a dock of the main window, or of
// its inner window, where the program's tools panel stands (the window opened over Basic
// Adjustments there, since only the main window's own docks were looked at).
TEST_F(TopToolBarTest, TheLayersWindowOpensClearOfTheToolsPanel)
{
    TopToolBar *top = bar();
    for (const bool inner : {false, true}) {
        SCOPED_TRACE(inner ? "a dock of the inner window" : "a dock of the main window");
        // Both frames get the same dock, so the two passes differ only in which window owns it.
        QMainWindow *frame = inner ? m_window->theWindow() : m_window;
        auto *dock = new QDockWidget(QStringLiteral("Tools"), frame);
        auto *tools = new QWidget(dock);
        tools->setMinimumSize(260, 400);
        dock->setWidget(tools);
        frame->addDockWidget(Qt::RightDockWidgetArea, dock);
        m_window->setGeometry(0, 0, 1200, 760);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        // The dock gets its final place from the layout, so pending events are handled before it
        // is measured.
        QCoreApplication::processEvents();
        // The panel's rectangle is taken in screen coordinates, because the layers tool is a
        // window of its own and its frame geometry is given in those too. Local coordinates of the
        // dock would make the intersection test meaningless.
        const QRect panel(dock->mapToGlobal(QPoint(0, 0)), dock->size());
        EXPECT_TRUE(top->toolPanelAreas().contains(panel));
        top->layersButton()->click();
        ASSERT_TRUE(top->layersTool()->isVisible());
        EXPECT_FALSE(top->layersTool()->frameGeometry().intersects(panel))
            << "window at " << top->layersTool()->frameGeometry().x() << ", " << top->layersTool()->frameGeometry().y();
        top->layersTool()->close();
        // Closing the tool normally unchecks its button; the guard makes sure the next pass starts
        // unchecked, since otherwise its click would hide the tool instead of opening it.
        if (top->layersButton()->isChecked())
            top->layersButton()->click();
        // Deleting the dock takes its child widget along and removes it from the frame, so the
        // second pass has a single tools panel to avoid.
        delete dock;
    }
}

TEST_F(TopToolBarTest, SortChoicesRestoreQuietlyAndPushAllSendsAllThree)
{
    QSettings &settings = *globals->appSettings();
    // Both keys must be in the settings before the bar is built, as the restored index and order
    // are checked right after its construction.
    settings.setValue(QStringLiteral("/LastRun/SortMode"), 2);
    settings.setValue(QStringLiteral("/LastRun/SortDescending"), true);
    ProbeBar top(m_window);
    QSignalSpy sorts(&top, &TopToolBar::setSort1);
    QSignalSpy orders(&top, &TopToolBar::setOrder);
    QSignalSpy filters(&top, &TopToolBar::setFilterSpec);
    EXPECT_EQ(top.sortCombo()->currentIndex(), 2);
    EXPECT_TRUE(top.sortOrderButton()->isChecked());
    EXPECT_TRUE(showsIcon(top.sortOrderButton()->icon(), QStringLiteral("SortOut.svg")));
    QCoreApplication::processEvents();
    // The spies attach once the bar exists, so the turn of the event loop just before gives any
    // queued send a chance to show. Counts cannot be negative, so a sum of 0 means that each of
    // the three is 0.
    EXPECT_EQ(sorts.count() + orders.count() + filters.count(), 0);

    // One call sends each value once: sort index 2, order 1 for descending, and a filter that
    // restricts nothing.
    top.pushAll();
    ASSERT_EQ(sorts.count(), 1);
    EXPECT_EQ(sorts.at(0).at(0).toInt(), 2);
    ASSERT_EQ(orders.count(), 1);
    EXPECT_EQ(orders.at(0).at(0).toInt(), 1);
    ASSERT_EQ(filters.count(), 1);
    EXPECT_TRUE(filters.at(0).at(0).value<FilterSpec>().isUnfiltered());

    // Picking the entry already chosen sends it again.
    emit top.sortCombo()->activated(2);
    // QComboBox emits activated when the user picks an entry even if it is the current one, while
    // currentIndexChanged stays silent then. The signal is emitted by hand to play that pick, and
    // the count goes from 1 to 2.
    EXPECT_EQ(sorts.count(), 2);
    // The reorder command's call writes the key and sends the index.
    top.setSortCombo(4);
    EXPECT_EQ(top.sortCombo()->currentIndex(), 4);
    EXPECT_EQ(settings.value(QStringLiteral("/LastRun/SortMode")).toInt(), 4);
    EXPECT_EQ(sorts.last().at(0).toInt(), 4);
    // The order button writes its key and shows the order.
    top.sortOrderButton()->click();
    // The button was restored as checked, so this click turns descending off: the stored key
    // becomes false, the order sent goes from 1 to 0 and the icon changes from SortOut to SortIn.
    EXPECT_FALSE(settings.value(QStringLiteral("/LastRun/SortDescending")).toBool());
    EXPECT_EQ(orders.last().at(0).toInt(), 0);
    EXPECT_TRUE(showsIcon(top.sortOrderButton()->icon(), QStringLiteral("SortIn.svg")));
}

TEST_F(TopToolBarTest, TheFilterPanelsSpecIsSummarisedAndRelayed)
{
    // One filter and what the button should show for it. The names of the restricted kinds are
    // joined by "or" or "and" according to isOr, and the flag bits appear under the name "Tag".
    struct Case {
        const char *name;
        QList<FilterSpec::Filters> bits;
        bool isOr;
        QString tip;
        const char *icon;
    };
    const QList<Case> cases = {
        {"nothing set", {}, false, "Show Filter Tool", "filter.svg"},
        {"rating only", {FilterSpec::Rating4, FilterSpec::Rating5}, false, "Filtering by Rating", "filter-on.svg"},
        {"rating and flag with OR", {FilterSpec::Rating5, FilterSpec::FlagPick}, true, "Filtering by Rating or Tag",
         "filter-on.svg"},
        {"rating, label and flag with AND", {FilterSpec::Rating5, FilterSpec::LabelRed, FilterSpec::FlagPick}, false,
         "Filtering by Rating and Label and Tag", "filter-on.svg"},
        // "More than or equals" 0: every rating bit, which restricts nothing.
        {"at least 0 stars alone",
         {FilterSpec::Rating0, FilterSpec::Rating1, FilterSpec::Rating2, FilterSpec::Rating3, FilterSpec::Rating4,
          FilterSpec::Rating5},
         false, "Show Filter Tool", "filter.svg"},
    };
    TopToolBar *top = bar();
    QSignalSpy relayed(top, &TopToolBar::setFilterSpec);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty spec but goes to the same bar, so the last case also
        // proves that the tip and the icon of the filter before it are taken back.
        FilterSpec spec;
        for (FilterSpec::Filters bit : c.bits)
            spec.set(bit);
        spec.setOr(c.isOr);
        top->customFilterChanged(spec);
        EXPECT_EQ(top->filterButton()->toolTip(), c.tip);
        EXPECT_TRUE(showsIcon(top->filterButton()->icon(), QString::fromLatin1(c.icon)));
        // The spec has to arrive unchanged, even where the summary ignores part of it: with all
        // six rating bits set the button looks unfiltered, yet the bits are still relayed.
        EXPECT_EQ(relayed.last().at(0).value<FilterSpec>(), spec);
    }
}

// The panel's filter reaches the bar through its signal; pushAll asks the panel for it again.
TEST_F(TopToolBarTest, PushAllHasTheFilterPanelGenerateItsFilter)
{
    FilterPanelDouble *panel = nullptr;
    TopToolBarNeighbours neighbours;
    // The lambda stores the panel in the local variable when the bar calls the factory. The
    // neighbours are therefore set before the bar is constructed; set afterwards, the pointer
    // would still be null at the assertion.
    neighbours.makeFilterPanel = [&panel]() -> QWidget * { return panel = new FilterPanelDouble; };
    TopToolBar::setNeighbours(neighbours);
    ProbeBar top(m_window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(top.filterPanel(), panel);
    // As a child of the filter tool the panel is deleted by Qt together with it, so the test never
    // deletes it.
    EXPECT_EQ(panel->parentWidget(), top.filterTool());
    QSignalSpy relayed(&top, &TopToolBar::setFilterSpec);
    panel->spec.set(FilterSpec::LabelRed);
    top.pushAll();
    // The bar asks the panel once and relays what comes back once. A second relay would mean that
    // pushAll also sent a spec of its own beside the panel's answer.
    EXPECT_EQ(panel->generated, 1);
    ASSERT_EQ(relayed.count(), 1);
    EXPECT_EQ(relayed.at(0).at(0).value<FilterSpec>(), panel->spec);
    EXPECT_EQ(top.filterButton()->toolTip(), QStringLiteral("Filtering by Label"));
}

TEST_F(TopToolBarTest, FilterAndLayersToolsFollowTheirButtons)
{
    TopToolBar *top = bar();
    QWidget *tool = top->filterTool();
    ASSERT_NE(tool, nullptr);
    // The starting state is recorded rather than assumed. The action must flip both the tool and
    // the button, and toggleFilterVisible must bring both back, so the two are checked together
    // each time.
    const bool shown = tool->isVisible();
    const bool checked = top->filterButton()->isChecked();
    action(MarletMainWindow::eFilterPanel)->trigger();
    EXPECT_NE(tool->isVisible(), shown);
    EXPECT_NE(top->filterButton()->isChecked(), checked);
    top->toggleFilterVisible();
    EXPECT_EQ(tool->isVisible(), shown);
    EXPECT_EQ(top->filterButton()->isChecked(), checked);

    // The tool's own close control unchecks the button.
    top->filterButton()->click();
    // The two toggles above cancelled out, so this click opens a tool that was hidden. It has to
    // be visible before close is called, or the unchecking would prove nothing.
    EXPECT_TRUE(tool->isVisible());
    tool->close();
    EXPECT_FALSE(top->filterButton()->isChecked());
    top->layersButton()->click();
    EXPECT_TRUE(top->layersTool()->isVisible());
    top->layersTool()->close();
    EXPECT_FALSE(top->layersButton()->isChecked());

    // The slideshow goes to the browser window.
    action(MarletMainWindow::eSlideshow)->trigger();
    EXPECT_EQ(m_browser.slideshows, 1);
}

TEST_F(TopToolBarTest, TheSizesFollowTheSmallInterfaceAndBothAreShown)
{
    const bool wasSmall = globals->preferences().smallUI;
    int standardHeight = 0;
    // The standard size has to come first: its pass stores the height that the small bar is then
    // compared with.
    for (bool small : {false, true}) {
        SCOPED_TRACE(small ? "small" : "standard");
        // The preference is set before the window is built, and each pass builds a new window, so
        // the sizes under test are those chosen at construction: 18 pixels for the small interface
        // and 24 for the standard one.
        globals->preferences().smallUI = small;
        MarletMainWindow window;
        // The window lives on the stack, so Qt must not delete it when it closes.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        TopToolBar *top = window.topToolBar();
        const int size = small ? 18 : 24;
        EXPECT_EQ(top->iconSize(), QSize(size, size));
        EXPECT_EQ(top->sortCombo()->height(), size);
        EXPECT_EQ(top->layerCombo()->height(), size);
        window.resize(1280, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Every button gets the room it asks for, so its icon is drawn at the bar's icon size.
        for (const QToolButton *button : top->findChildren<QToolButton *>()) {
            // Hidden buttons have not been given their room by the layout, so their height says
            // nothing.
            if (!button->isVisible())
                continue;
            SCOPED_TRACE(button->toolTip().toStdString());
            EXPECT_GE(button->height(), button->sizeHint().height());
        }
        if (small) {
            EXPECT_LT(top->height(), standardHeight);
        }
        else
            standardHeight = top->height();
        EXPECT_FALSE(lumoratest::saveScreenshot(top, small ? QStringLiteral("TopToolBar-small")
                                                          : QStringLiteral("TopToolBar")).isEmpty());
        window.hide();
        // The global pointer goes back to the fixture's window while the local one still exists;
        // the local window is destroyed at the end of this pass, and later code would otherwise be
        // able to reach it.
        globals->setMainWindow(m_window);
    }
    globals->preferences().smallUI = wasSmall;
}

// --- Commands on the selected versions ----------------------------------------------------------

TEST_F(TopToolBarTest, CommandsChangeTheSelectedVersionsUndoably)
{
    const QList<AssetPtr<VersionAsset>> made = versions(5);
    ASSERT_EQ(made.size(), 5);
    Commander::the()->setHotness(made[2]);
    // A first change writes the rows the cases start from.
    QAction carrier;
    // The bar's triggered slot takes its command from the data of the action it is given, so one
    // bare action with a changing code can stand for any button or menu entry.
    carrier.setData(0);
    bar()->triggered(&carrier);
    // This snapshot already holds the effect of the first command, rating 0. The final loop
    // therefore undoes down to index 1 and not to 0.
    const QStringList before = storedAll(made);

    // A command code with the undo text, the option it writes and the value expected. Since every
    // case is redone at its end, each one starts from the state the cases before it left, and the
    // order of the table matters for the labels.
    struct Case {
        int code;
        QString text;
        const char *option;
        int value;
    };
    const QList<Case> cases = {
        {0, "Rating = 0 Star(s)", "rating", 0},   {3, "Rating = 3 Star(s)", "rating", 3},
        {5, "Rating = 5 Star(s)", "rating", 5},   {6, "Label = None", "label", 0},
        {7, "Label = Red", "label", 1},           {8, "Label = Yellow", "label", 2},
        {9, "Label = Green", "label", 3},         {10, "Label = Blue", "label", 4},
        {11, "Label = Purple", "label", 5},       {14, "Clear Flag", "tag", 0},
        {15, "Flag as Pick", "tag", 1},           {16, "Flag as Reject", "tag", 2},
        {1, "Rating = 1 Star(s)", "rating", 1},   {2, "Rating = 2 Star(s)", "rating", 2},
        {4, "Rating = 4 Star(s)", "rating", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Each label case chooses another label than the hot version's, so the label is set; "No
        // Label" sets none either way.
        if (QString::fromLatin1(c.option) == QLatin1String("label") && c.value != 0) {
            // Sending the label the hot version already has would clear it instead of setting it,
            // and the expected text would then be wrong. Code 7 follows code 6, for example, so
            // the label is 0 when red (1) is chosen.
            ASSERT_NE(mainValue(made[2], "label"), c.value);
        }
        const QStringList undone = storedAll(made);
        // A new capture for each pass, so that a message found below belongs to this command and
        // not to an earlier one.
        lumoratest::MessageCapture messages;
        carrier.setData(c.code);
        const int count = Commander::the()->count();
        bar()->triggered(&carrier);
        // Five versions are changed by one entry on the stack, so one undo takes all of them back.
        // The first case sets a rating of 0 where it is 0 already and still pushes its command.
        ASSERT_EQ(Commander::the()->count(), count + 1);
        EXPECT_EQ(Commander::the()->undoText(), c.text);
        EXPECT_TRUE(messages.contains(QStringLiteral("Show message: ") + c.text));
        for (const AssetPtr<VersionAsset> &version : made) {
            // The value is checked in memory first and then in the stored rows, because either
            // could be right without the other. The metaDirty row must be written along with the
            // option.
            EXPECT_EQ(mainValue(version, c.option), c.value);
            const QString rows = stored(version);
            EXPECT_TRUE(rows.contains(QStringLiteral("%1=%2").arg(QLatin1String(c.option)).arg(c.value))) << rows.toStdString();
            EXPECT_TRUE(rows.contains(QStringLiteral("metaDirty=1"))) << rows.toStdString();
        }
        // Undo has to restore the rows exactly, for every version. The redo then puts the change
        // back, so the following case builds on it.
        Commander::the()->undo();
        EXPECT_EQ(storedAll(made), undone);
        Commander::the()->redo();
    }
    while (Commander::the()->index() > 1)
        Commander::the()->undo();
    EXPECT_EQ(storedAll(made), before);
}

TEST_F(TopToolBarTest, TargetsLabelsFocusAndRotation)
{
    const QList<AssetPtr<VersionAsset>> made = versions(5, {1, 3});
    ASSERT_EQ(made.size(), 5);
    QAction carrier;

    // An empty selection pushes nothing and says nothing.
    {
        SelectionList &selection = m_browser.selection;
        selection.beginChange();
        selection.setList({});
        selection.endChange();
        lumoratest::MessageCapture messages;
        carrier.setData(3);
        bar()->triggered(&carrier);
        // This is the first command sent in this test, so the stack must still be empty.
        EXPECT_EQ(Commander::the()->count(), 0);
        EXPECT_FALSE(messages.contains(QStringLiteral("Show message:")));
    }
    versions(0);
    QList<SelectionRecord> records;
    for (int i = 0; i < 5; ++i) {
        // All five versions are visible but only the second and the fourth are active, which lets
        // the next command show which of the two sets it acts on.
        SelectionRecord record(HID(db(), quint64(i + 1)), DbID(db(), 1), made[i]->getID());
        record.setFlag(SelectionRecord::Visible, true);
        record.setFlag(SelectionRecord::Active, i == 1 || i == 3);
        records << record;
    }
    m_browser.selection.beginChange();
    m_browser.selection.setList(records);
    m_browser.selection.endChange();

    // Multi-view outside the thumbnail mode changes the active versions only.
    const bool wasMulti = globals->preferences().multiView;
    // With the preference on, code 4 must reach made[1] and made[3] alone. The check on made[0]
    // accepts any other result, including the -1 of a version without a rating. The preference is
    // put back straight after, so that the commands below act on all five versions.
    globals->preferences().multiView = true;
    carrier.setData(4);
    bar()->triggered(&carrier);
    EXPECT_EQ(mainValue(made[1], "rating"), 4);
    EXPECT_EQ(mainValue(made[3], "rating"), 4);
    EXPECT_NE(mainValue(made[0], "rating"), 4);
    globals->preferences().multiView = wasMulti;

    // The hot version's own label again takes the label off every target.
    Commander::the()->setHotness(made[0]);
    // Code 9 is green, value 3. The first call sets it on all five versions; for the second the
    // hot version is green already, so the same code becomes "Label = None" and every target goes
    // to 0.
    carrier.setData(9);
    bar()->triggered(&carrier);
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(mainValue(version, "label"), 3);
    bar()->triggered(&carrier);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Label = None"));
    for (const AssetPtr<VersionAsset> &version : made)
        EXPECT_EQ(mainValue(version, "label"), 0);

    // A line edit being edited is committed first, and keeps the focus.
    QLineEdit edit(m_window);
    m_window->show();
    // Keyboard focus is only granted in an active window, so the test waits for that before it
    // focuses the line edit and types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("12"));
    int finished = 0;
    // QLineEdit emits editingFinished on Return or when it loses the focus. No Return is typed, so
    // a count of 1 together with the focus still in place means that the edit gave the focus up
    // for the command and got it back afterwards.
    QObject::connect(&edit, &QLineEdit::editingFinished, [&] { ++finished; });
    carrier.setData(15);
    bar()->triggered(&carrier);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(edit.hasFocus());
    m_window->hide();

    // The window's own actions, from a menu or a key, run the command once.
    const int pushed = Commander::the()->count();
    action(MarletMainWindow::eLabelGreen)->trigger();
    action(MarletMainWindow::eRating2)->trigger();
    // Each action is reachable from a tool button as well as from the window. If both routes ran
    // the command, two triggers would push four entries instead of two.
    EXPECT_EQ(Commander::the()->count(), pushed + 2);
    EXPECT_EQ(mainValue(made[0], "rating"), 2);

    // Rotation steps "autorotate" through the incremental command, with no message.
    QStringList steps;
    TopToolBarNeighbours neighbours;
    // The factory notes what the bar asks for as "count option step text" and returns a command
    // without effect, so the request is tested apart from the change itself. Counterclockwise asks
    // for a step of 1 and clockwise for -1, each for all five versions.
    neighbours.makeIncrementalChange = [&](const QList<DbID> &versions, const QString &option, int step,
                                           const QString &text) -> MUndoCommand * {
        steps << QStringLiteral("%1 %2 %3 %4").arg(versions.size()).arg(option).arg(step).arg(text);
        return new NoCommand;
    };
    TopToolBar::setNeighbours(neighbours);
    lumoratest::MessageCapture messages;
    action(MarletMainWindow::eRotateCCW)->trigger();
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Rotate"));
    action(MarletMainWindow::eRotateCW)->trigger();
    EXPECT_EQ(steps, (QStringList{"5 autorotate 1 Rotate", "5 autorotate -1 Rotate"}));
    EXPECT_FALSE(messages.contains(QStringLiteral("Show message:")));
}

// --- Indicators of the hot version ---------------------------------------------------------------

TEST_F(TopToolBarTest, IndicatorsShowTheHotVersionsRatingLabelAndFlag)
{
    const QList<AssetPtr<VersionAsset>> made = versions(1);
    ASSERT_EQ(made.size(), 1);
    // A bar of its own, whose settingsChanged can be called directly, so each notice arrives at a
    // known moment and carries exactly the change under test.
    ProbeBar top(m_window);
    const AssetPtr<SettingsAsset> settings = made[0]->settingsAsset();
    // Following the version shows its whole settings: no rating, label 0 and no flag.
    Commander::the()->setHotness(made[0]);

    // Builds a partial change that holds only the options set by the callback. Names in the second
    // argument go into a separate list of deleted options, because an option that is removed is a
    // different notice from one that is set to 0.
    const auto delta = [](const std::function<void(OptionList &)> &set, const QStringList &removed = {}) {
        auto change = std::make_unique<Settings>(true);
        set(*change->mainLayer()->options());
        if (!removed.isEmpty()) {
            auto *gone = new OptionList(true);
            for (const QString &name : removed)
                gone->setInt(name, 0, 0);
            change->mainLayer()->setDelOptions(gone);
        }
        return change;
    };
    // Shows the five star buttons as text, so a rating of 3 reads "***..". The button for 0 stars
    // is not part of it.
    const auto stars = [&top] {
        QString lit;
        for (int i = 1; i < 6; ++i)
            lit += showsIcon(top.ratingButton(i)->icon(), QStringLiteral("star_on.svg")) ? u'*' : u'.';
        return lit;
    };
    QAction *label = top.labelMenu()->menuAction();

    // A notice and the complete look of the bar after it. The steps run on one bar and build on
    // each other: a notice about the label has to leave the stars of the step before alone. The
    // struct owns its change through a unique_ptr and cannot be copied, so the steps are pushed
    // one by one and not given as an initializer list.
    struct Step {
        const char *name;
        std::unique_ptr<Settings> change;
        bool before;
        QString stars;
        const char *labelIcon;
        int labelData;
        bool labelChecked;
        QString labelTip;
        const char *pick;
        const char *reject;
    };
    std::vector<Step> steps;
    // The notice speaks of the rating only, so the label shown here is left from following the
    // version, which has label 0. In that state the button offers red: code 7, unchecked.
    steps.push_back({"rating 5", delta([](OptionList &o) { o.setInt(QStringLiteral("rating"), 0, 5); }), false, "*****",
                     "action-red.svg", 7, false, "Red Label", "action-pick-off.svg", "action-reject-off.svg"});
    steps.push_back({"then rating 3", delta([](OptionList &o) { o.setInt(QStringLiteral("rating"), 0, 3); }), false,
                     "***..", "action-red.svg", 7, false, "Red Label", "action-pick-off.svg",
                     "action-reject-off.svg"});
    steps.push_back({"label 0", delta([](OptionList &o) { o.setInt(QStringLiteral("label"), 0, 0); }), false, "***..",
                     "action-red.svg", 7, false, "Red Label", "action-pick-off.svg", "action-reject-off.svg"});
    // With a label set, the button carries that label's own code, 6 + 2 = 8, and is checked. Its
    // tip says "Clear Label" because sending the hot version's own label again takes it off.
    steps.push_back({"label 2", delta([](OptionList &o) { o.setInt(QStringLiteral("label"), 0, 2); }), false, "***..",
                     "action-yellowOn.svg", 8, true, "Clear Label", "action-pick-off.svg", "action-reject-off.svg"});
    steps.push_back({"tag 1", delta([](OptionList &o) { o.setInt(QStringLiteral("tag"), 0, 1); }), false, "***..",
                     "action-yellowOn.svg", 8, true, "Clear Label", "action-pick-on.svg", "action-reject-off.svg"});
    // The flag in this step marks the notice sent ahead of a change. Its rating of 5 must not
    // show, so the three stars and all the rest stay as the step before left them.
    steps.push_back({"a notice before a change changes nothing",
                     delta([](OptionList &o) { o.setInt(QStringLiteral("rating"), 0, 5); }), true, "***..",
                     "action-yellowOn.svg", 8, true, "Clear Label", "action-pick-on.svg", "action-reject-off.svg"});
    steps.push_back({"tag 2", delta([](OptionList &o) { o.setInt(QStringLiteral("tag"), 0, 2); }), false, "***..",
                     "action-yellowOn.svg", 8, true, "Clear Label", "action-pick-off.svg", "action-reject-on.svg"});
    // Removing the label gives another look than setting it to 0: the no-label icon with code 6,
    // checked, where label 0 shows the red offer with code 7, unchecked.
    steps.push_back({"removed options",
                     delta([](OptionList &) {}, {QStringLiteral("label"), QStringLiteral("rating"), QStringLiteral("tag")}),
                     false, ".....", "action-nolabel.svg", 6, true, "Clear Label", "action-pick-off.svg",
                     "action-reject-off.svg"});
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        top.settingsChanged(settings, made[0], step.change.get(), step.before);
        EXPECT_EQ(stars(), step.stars);
        EXPECT_TRUE(showsIcon(label->icon(), QString::fromLatin1(step.labelIcon)));
        EXPECT_EQ(label->data().toInt(), step.labelData);
        EXPECT_EQ(label->isChecked(), step.labelChecked);
        EXPECT_EQ(label->toolTip(), step.labelTip);
        EXPECT_TRUE(showsIcon(top.pickButton()->icon(), QString::fromLatin1(step.pick)));
        EXPECT_TRUE(showsIcon(top.rejectButton()->icon(), QString::fromLatin1(step.reject)));
        EXPECT_TRUE(showsIcon(top.clearFlagButton()->icon(), QStringLiteral("action-pick-clear.svg")));
    }
    EXPECT_TRUE(label->isEnabled());

    // No hot version: the unlit state, and nothing delivered over it.
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    EXPECT_EQ(stars(), ".....");
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->data().toInt(), 6);
    EXPECT_FALSE(label->isChecked());
    EXPECT_EQ(label->toolTip(), QStringLiteral("Color Label"));
    EXPECT_TRUE(showsIcon(top.pickButton()->icon(), QStringLiteral("action-pick-off.svg")));
}

TEST_F(TopToolBarTest, TheLayerComboFollowsTheHotVersionsLayers)
{
    const QList<AssetPtr<VersionAsset>> made = versions(1);
    ASSERT_EQ(made.size(), 1);
    const AssetPtr<SettingsAsset> settings = made[0]->settingsAsset();
    {
        // A second layer and the heal and clone layer, the second current.
        Settings change(false);
        for (int id : {1, Settings::kCloneLayerID}) {
            auto *layer = new SettingsLayer;
            layer->setLayerID(id);
            layer->setLayerPos(id == 1 ? 1 : 2);
            layer->setName(MString(id == 1 ? QStringLiteral("Second") : QStringLiteral("Heal")));
            layer->setOptions(new OptionList(true));
            change.addLayer(layer);
        }
        // The current layer is named by its ID and not by its position. It is 1 for both here, but
        // for the heal and clone layer the combo index is 2 while the ID is kCloneLayerID.
        change.setCurrentLayer(1);
        AutoUser user;
        // The settings must be ready before they are changed, so a wait that does not return 0
        // ends the test here. The inner scope lets go of the user object before the version is
        // made hot.
        ASSERT_EQ(settings->waitBlock(user), 0);
        settings->changeSettings(&change);
    }
    Commander::the()->setHotness(made[0]);
    TopToolBar *top = bar();
    QComboBox *combo = top->layerCombo();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Main Layer"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Second"));
    EXPECT_EQ(combo->currentIndex(), 1);
    // Rebuilding the combo is no choice of the user's.
    EXPECT_EQ(Commander::the()->count(), 0);
    QAction *brush = action(MarletMainWindow::eBrushRegion);
    EXPECT_TRUE(brush->isEnabled());

    // Choosing the heal and clone layer makes it current and switches the brush off.
    combo->setCurrentIndex(2);
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Select Layer: Heal"));
    {
        AutoUser user;
        settings->waitBlock(user);
        EXPECT_EQ(settings->settings()->currentLayer(), Settings::kCloneLayerID);
    }
    // The settings notice that rebuilds the combo arrives through the event loop.
    for (int wait = 0; wait < 200 && brush->isEnabled(); ++wait)
        QTest::qWait(5);
    EXPECT_FALSE(brush->isEnabled());
    combo->setCurrentIndex(0);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Select Layer: Main Layer"));
    for (int wait = 0; wait < 200 && !brush->isEnabled(); ++wait)
        QTest::qWait(5);
    EXPECT_TRUE(brush->isEnabled());
    // Choosing layers never reorders them.
    ASSERT_EQ(combo->count(), 3);
    // The list is checked again after two choices, since each choice has the combo rebuilt: the
    // order must be the same and only the current index may move.
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Second"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Heal"));
    EXPECT_EQ(combo->currentIndex(), 0);
}

// A rating, a label or a flag needs no picture: while the hot version's master does not know its
// file yet (as while it loads; reached here by the master hearing that its file is gone), the
// keys "3", "." and the Red Label action act on every selected version at once. Without a hot
// version the three groups are off.
TEST_F(TopToolBarTest, RatingsActOnTheSelectionBeforeTheHotMasterKnowsItsFile)
{
    const QList<AssetPtr<VersionAsset>> made = versions(3);
    ASSERT_EQ(made.size(), 3);
    const AssetPtr<ImageMasterAsset> master = made[0]->imageMaster();
    // The file is renamed behind the catalog's back, and the hint makes the master check for it
    // again. That check ends later, so the loop polls for up to 500 times 10 ms, about five
    // seconds, before the version is made hot.
    ASSERT_TRUE(QFile::rename(pathOf(QStringLiteral("v0.jpg")), pathOf(QStringLiteral("elsewhere.jpg"))));
    master->fileExistsHint(false);
    for (int wait = 0; wait < 500 && master->fileExists(); ++wait)
        QTest::qWait(10);
    ASSERT_FALSE(master->fileExists());
    Commander::the()->setHotness(made[0]);
    m_window->show();
    m_window->activateWindow();
    // The key events below reach the commands as shortcuts of the window, which Qt runs only when
    // the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    for (MarletMainWindow::Groups group :
         {MarletMainWindow::eRatingGroup, MarletMainWindow::eLabelGroup, MarletMainWindow::eFlagGroup})
        EXPECT_TRUE(m_window->getActionGroup(group)->isEnabled()) << group;

    const int pushed = Commander::the()->count();
    QTest::keyClick(m_window, Qt::Key_3);
    QTest::keyClick(m_window, Qt::Key_Period);
    action(MarletMainWindow::eLabelRed)->trigger();
    // Three inputs give three commands, each for all three versions: "3" sets the rating, "." sets
    // tag 1, the pick flag, and the red action sets label 1. Only the hot version's file is
    // missing, but the other two have to follow as well.
    EXPECT_EQ(Commander::the()->count(), pushed + 3);
    for (const AssetPtr<VersionAsset> &version : made) {
        EXPECT_EQ(mainValue(version, "rating"), 3);
        EXPECT_EQ(mainValue(version, "tag"), 1);
        EXPECT_EQ(mainValue(version, "label"), 1);
    }
    m_window->hide();

    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    for (MarletMainWindow::Groups group :
         {MarletMainWindow::eRatingGroup, MarletMainWindow::eLabelGroup, MarletMainWindow::eFlagGroup})
        EXPECT_FALSE(m_window->getActionGroup(group)->isEnabled()) << group;
}

TEST_F(TopToolBarTest, AMissingMasterSwitchesGroupsAndLayersOff)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    TopToolBar *top = bar();
    // One digit per group, in the order exposure, white balance, settings, so a failure shows at
    // once which group differs.
    const auto groupsOn = [this] {
        QString on;
        for (MarletMainWindow::Groups group :
             {MarletMainWindow::eExposureGroup, MarletMainWindow::eWhiteBalanceGroup, MarletMainWindow::eSettingsGroup})
            on += m_window->getActionGroup(group)->isEnabled() ? u'1' : u'0';
        return on;
    };
    Commander::the()->setHotness(made[0]);
    EXPECT_EQ(groupsOn(), QStringLiteral("111"));
    EXPECT_TRUE(top->layersButton()->isEnabled());

    const AssetPtr<ImageMasterAsset> master = made[1]->imageMaster();
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("v1.jpg"))));
    master->fileExistsHint(false);
    for (int wait = 0; wait < 500 && master->fileExists(); ++wait)
        QTest::qWait(10);
    ASSERT_FALSE(master->fileExists());
    Commander::the()->setHotness(made[1]);
    EXPECT_EQ(groupsOn(), QStringLiteral("000"));
    // A missing master switches off the three groups but not the layers, which are still available
    // for a version of an ordinary catalog.
    EXPECT_TRUE(top->layersButton()->isEnabled());
    EXPECT_TRUE(top->layersTool()->isEnabled());

    // A notice of another of the version's assets leaves them off.
    ProbeBar probe(m_window);
    probe.hotnessChanged(made[1]);
    // The asset in this notice is the version itself and not its master. Answering it must not
    // turn the groups on again while the file is still missing.
    probe.assetChanged(BaseAssetPtr(made[1].get()));
    EXPECT_EQ(groupsOn(), QStringLiteral("000"));

    // In the cache catalog the layers go too.
    const DbIndex cache = DbManager::tmpDb();
    // The test catalog plays the cache catalog just while the hot version is set again, which
    // makes the bar judge it anew. The real index is put back before anything is checked, so the
    // expectations and the rest of the test do not run with the substitute.
    DbManagerTestAccess::setTmpDb(db());
    Commander::the()->setHotness(made[1]);
    DbManagerTestAccess::setTmpDb(cache);
    EXPECT_EQ(groupsOn(), QStringLiteral("000"));
    EXPECT_FALSE(top->layersButton()->isEnabled());
    EXPECT_FALSE(top->layersTool()->isEnabled());
    // Going back to a version whose file is present must undo both effects, the one of the missing
    // file and the one of the cache catalog.
    Commander::the()->setHotness(made[0]);
    EXPECT_EQ(groupsOn(), QStringLiteral("111"));
    EXPECT_TRUE(top->layersButton()->isEnabled());
}

#include "test_TopToolBar.moc"
