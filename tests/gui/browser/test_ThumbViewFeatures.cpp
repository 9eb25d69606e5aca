/*
 * Presses thumbnail features, label buttons and context menu entries on a ThumbView, then checks
 * which commands the view asked for and which undo steps came of them. A FeatureRecorder replaces
 * the shared hooks with lambdas that log each request and hand back commands without effect, so
 * the stored ratings, flags and stacks keep the values SetUp gave them. One fixture writes its own
 * folder, stack and placement rows around real versions and presses by placement; the other shows
 * a ready catalog in a grid for the popup picture and the menu. The undo stack is shared too, so
 * both fixtures clear it before and after each test. A recorder has to exist before the action it
 * is meant to see.
 */
#include "ThumbViewTestSupport.h"
#include "VersionTestSupport.h"

#include "BatchQueue.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "HeldQueries.h"
#include "ExternalEditor.h"
#include "LabelPopup.h"
#include "MCommand.h"
#include "MSqlQuery.h"
#include "MessageCapture.h"
#include "OptionList.h"
#include "Screenshot.h"
#include "SelectionCommand.h"
#include "Settings.h"
#include "ThumbViewActions.h"
#include "ThumbViewReach.h"

#include <QAction>
#include <QFocusEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

using namespace thumbviewtest;

namespace {

// One bulk settings change a press asked for: its targets, the option values of its single layer
// (group 0), its layer count and its undo text.
struct BulkCall {
    QList<DbID> targets;
    // Holds just those of rating, tag and label that the layer really sets, so comparing the whole
    // map also proves that the other two were left alone.
    QMap<QString, int> values;
    // Counts all layers of the change, since the values above are read from group 0 only and would
    // not show an additional layer.
    int layers = 0;
    QString text;
};

// A selection command a double made: it records nothing of its own and changes nothing.
class StackDouble : public SelectionCommand
{
public:
    explicit StackDouble(const SelectionList &list) : SelectionCommand(list) {}
};

// Records the bulk settings changes and stack toggles the view asks for, and the queue sends;
// puts the hooks back afterwards.
class FeatureRecorder
{
public:
    // The three hook sets are copied in the initializer list, before the body overwrites any
    // entry, so the copies hold what was installed earlier.
    FeatureRecorder() : m_neighbours(CommanderNeighbours::installed()), m_hooks(ThumbViewActionHooks::installed()),
                        m_reach(ThumbViewReach::installed())
    {
        CommanderNeighbours::installed().makeBulkSettingsChange =
            [this](const QList<DbID> &targets, const Settings &change, const QString &text, const QString &) {
                BulkCall call{targets, {}, change.numLayers(), text};
                // With no layer under id 0 the lookup gives null and the values stay empty, which
                // the tests' map comparison then reports.
                if (const SettingsLayer *layer = change.layersByID().value(0, nullptr)) {
                    for (const char *name : {"rating", "tag", "label"}) {
                        bool found = false;
                        // The found flag tells an option set to 0 from one that is absent: taking
                        // the stars away records rating 0, while a flag press records no rating at
                        // all.
                        const int value = layer->options()->getInt(QLatin1String(name), 0, found);
                        if (found)
                            call.values.insert(QLatin1String(name), value);
                    }
                }
                bulk.append(call);
                // The command carries only the text, which is enough for the tests to check the
                // undo step's count and title.
                auto *command = new MCommand;
                command->setText(text);
                return command;
            };
        // The number of held queries has to be read inside the hook, at the moment the command is
        // made; after the press has returned it would no longer show what the view held during the
        // call.
        ThumbViewActionHooks::installed().toggleStack = [this](const SelectionList &list) {
            // The command waits for the stack's asset: the view must hold no catalogue query.
            heldQueries.append(HeldQueries::count());
            toggled.append(list.selected());
            return new StackDouble(list);
        };
        ThumbViewReach::installed().sendToBatch = [this](Queue &queue, const QList<HID> &hids) {
            sent.append({queue.name(), hids});
        };
        // Print requests go into the same list as batch requests, told apart by the "print "
        // prefix, so one list keeps the order of both kinds.
        ThumbViewReach::installed().sendToPrint = [this](Queue &queue, const QList<HID> &hids) {
            sent.append({QStringLiteral("print ") + queue.name(), hids});
        };
    }
    // Puts back the whole hook sets, not just the entries replaced in the constructor. A test may
    // therefore set or null further entries while the recorder lives, as the context menu test
    // does with isBuiltInPrintQueue and sendToPrint.
    ~FeatureRecorder()
    {
        CommanderNeighbours::installed() = m_neighbours;
        ThumbViewActionHooks::installed() = m_hooks;
        ThumbViewReach::installed() = m_reach;
    }
    // Copying is barred because the installed lambdas hold this object's address, and a second
    // destructor would write the saved hooks back once more.
    FeatureRecorder(const FeatureRecorder &) = delete;
    FeatureRecorder &operator=(const FeatureRecorder &) = delete;

    QList<BulkCall> bulk;
    QList<QList<SelectionRecord>> toggled;
    QList<int> heldQueries;
    // One entry per send: the queue's name, prefixed for print, and the placements in the order
    // the view passed them.
    QList<QPair<QString, QList<HID>>> sent;

private:
    CommanderNeighbours m_neighbours;
    ThumbViewActionHooks m_hooks;
    ThumbViewReach m_reach;
};

// A user's queue of the lists, by name; internal when asked, bound to an import job when given one.
class NamedQueue : public BatchQueue
{
public:
    explicit NamedQueue(const QString &name, bool internal = false, QUuid job = {})
        : BatchQueue(MString(name)), m_internal(internal)
    {
        // The job id is a member of the base class, so it is assigned in the body; the default is
        // a null id, which leaves the queue bound to no job.
        m_importJobId = job;
    }
    bool isInternal() const override { return m_internal; }

private:
    bool m_internal;
};

// Presses on the features of versions of real files: version 0 rated 2 and untagged, 1 rated 3
// and tagged, 2 rejected, 3 with nothing in its main layer; 0 to 3 sit in a folder, 4 is a
// member of a stack of that folder.
class FeaturePressTest : public librarytest::VersionTest
{
protected:
    // SetUp inserts these ids by hand, so they must not meet an id that the catalog gives to the
    // versions made before them.
    static constexpr quint64 kFolder = 900000;
    static constexpr quint64 kStack = 900001;

    void SetUp() override
    {
        librarytest::VersionTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before the fixture goes on to use the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance();
        Commander::the()->clear();
        // Each row is rating, then tag, for versions 0 to 2: version 1 gets rating 3 and tag 1.
        // Versions 3 and 4 are passed over below and keep no such options.
        const int values[][2] = {{2, 0}, {3, 1}, {0, 2}};
        for (int i = 0; i < 5; ++i) {
            const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("v%1.jpg").arg(i));
            ASSERT_FALSE(version.isNull());
            if (i < 3) {
                librarytest::changeMainOptions(version, [&](OptionList &options) {
                    options.setInt(QStringLiteral("rating"), 0, values[i][0]);
                    options.setInt(QStringLiteral("tag"), 0, values[i][1]);
                });
            }
            m_versions.append(version);
        }
        // The folder and the stack as containers of the catalog, and each version's placement.
        const BaseAssetPtr node = folderNode();
        ASSERT_FALSE(node.isNull());
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.exec(QStringLiteral(
            "INSERT INTO ID (id, type, remove, refcount) VALUES (%1, 4, 0, 1), (%2, 4, 0, 1)").arg(kFolder).arg(kStack)));
        // Chained arg calls fill the lowest remaining placeholder first, so the order is folder,
        // stack, node id, although %3 comes before %2 in the text. The stack's row names the
        // folder as its parent.
        ASSERT_TRUE(query.exec(QStringLiteral(
            "INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, reference, viewed) "
            "VALUES (%1, %3, 0, 0, 0, 0, '', 0, 0), (%2, 0, 1, 0, %1, 0, NULL, 0, 0)")
                                   .arg(kFolder)
                                   .arg(kStack)
                                   .arg(node->id().id())));
        // The stack gets a placement of its own in the folder. Its hid belongs to a container and
        // not to a version, which the stack marker test uses as a thumbnail to be refused.
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Container (id, childID, userOrder, name, type, master, "
                                              "isStack, remove) VALUES (%1, %2, 0, 's', 4, 0, 1, 0)")
                                   .arg(kFolder)
                                   .arg(kStack)));
        for (int i = 0; i < m_versions.size(); ++i) {
            // Only version 4 goes under the stack; the others go under the folder, with the loop
            // index as their user order.
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Container (id, childID, userOrder, name, type, master, "
                                                  "isStack, remove) VALUES (%1, %2, %3, '', 2, 0, 0, 0)")
                                       .arg(i == 4 ? kStack : kFolder)
                                       .arg(m_versions[i]->getID().id())
                                       .arg(i)));
            // The insert names no hid, so the value the database gave the row is read back. The
            // presses address a thumbnail by this placement, not by its version id.
            ASSERT_TRUE(query.exec(QStringLiteral("SELECT hid FROM Container WHERE childID = %1")
                                       .arg(m_versions[i]->getID().id())));
            ASSERT_TRUE(query.next());
            m_hids.append(HID(db(), query.value(0).toULongLong()));
        }
        // The view is given no container and is not shown by the fixture; the presses call it
        // directly with a hid from the list above.
        m_view = std::make_unique<ThumbView>(nullptr, nullptr);
    }
    void TearDown() override
    {
        // The view is dropped first, then the versions and the undo steps, while the base
        // fixture's catalog still stands.
        m_view.reset();
        m_versions.clear();
        Commander::the()->clear();
        librarytest::VersionTest::TearDown();
    }

    // Calls the view's handler directly with a made-up left press instead of going through the
    // scene, and returns the handler's answer whether the feature was of use. The screen point
    // matters to the label popup, which is placed by it.
    bool press(int version, int feature, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint screen = {})
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setButton(Qt::LeftButton);
        event.setModifiers(modifiers);
        event.setScreenPos(screen);
        return m_view->thumbFeatureSelected(m_hids.value(version), feature, &event);
    }
    DbID versionId(int version) const { return m_versions[version]->getID(); }
    DbID stack() const { return DbID(db(), kStack); }

    QList<AssetPtr<VersionAsset>> m_versions;
    QList<HID> m_hids;
    std::unique_ptr<ThumbView> m_view;
};

// The stars and the flag: each press is one undo step that changes only the pressed version,
// whatever is selected.
TEST_F(FeaturePressTest, StarsAndFlagChangeThePressedVersionAlone)
{
    // The selection holds the pressed version in some cases and not in others; the expected target
    // is the pressed version either way.
    SelectionList &list = *m_view->selected();
    list.beginChange();
    for (int i : {3, 1}) {
        SelectionRecord record(m_hids[i], DbID(db(), kFolder), versionId(i));
        record.setFlag(SelectionRecord::Visible, true);
        list.addItem(record);
    }
    list.endChange();
    FeatureRecorder recorder;
    struct Case {
        int version;
        int feature;
        Qt::KeyboardModifiers modifiers;
        const char *option;
        int value;
        const char *text;
    };
    // Pressing the star a version already has clears the rating: version 1 is at 3, so Star3 gives
    // 0, while version 0 at 2 gets 3. A plain flag press turns 0 into 1 and both 1 and 2 into 0;
    // Alt gives 2, or 0 when it is 2 already. The cases don't build on each other, because the
    // recorded commands change nothing: version 1 still has tag 1 in the last row.
    const Case cases[] = {
        {0, ThumbController::Star3, Qt::NoModifier, "rating", 3, "3 Star(s)"},
        {1, ThumbController::Star3, Qt::NoModifier, "rating", 0, "0 Star(s)"},
        {3, ThumbController::Star5, Qt::NoModifier, "rating", 5, "5 Star(s)"},
        {0, ThumbController::PickFlag, Qt::NoModifier, "tag", 1, "Tag"},
        {1, ThumbController::PickFlag, Qt::NoModifier, "tag", 0, "Untag"},
        {3, ThumbController::PickFlag, Qt::NoModifier, "tag", 1, "Tag"},
        {0, ThumbController::PickFlag, Qt::AltModifier, "tag", 2, "Reject"},
        {1, ThumbController::PickFlag, Qt::AltModifier, "tag", 2, "Reject"},
        {2, ThumbController::PickFlag, Qt::NoModifier, "tag", 0, "Untag"},
        {2, ThumbController::PickFlag, Qt::AltModifier, "tag", 0, "Untag"},
        // Alt with another modifier counts as no Alt.
        {0, ThumbController::PickFlag, Qt::AltModifier | Qt::ShiftModifier, "tag", 1, "Tag"},
        {1, ThumbController::PickFlag, Qt::AltModifier | Qt::ControlModifier, "tag", 0, "Untag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.version);
        const int steps = Commander::the()->count();
        EXPECT_TRUE(press(c.version, c.feature, c.modifiers));
        // The case's offset in the array plus one is the number of presses so far, so each press
        // must have made exactly one request. The check is fatal because the next line reads the
        // last element.
        ASSERT_EQ(recorder.bulk.size(), &c - cases + 1);
        const BulkCall &call = recorder.bulk.last();
        EXPECT_EQ(call.targets, QList<DbID>{versionId(c.version)});
        EXPECT_EQ(call.layers, 1);
        EXPECT_EQ(call.values, (QMap<QString, int>{{QLatin1String(c.option), c.value}}));
        EXPECT_EQ(call.text, QLatin1String(c.text));
        EXPECT_EQ(Commander::the()->count(), steps + 1);
        EXPECT_EQ(Commander::the()->undoText(), QLatin1String(c.text));
    }
}

// The stack marker of a member toggles its stack; of a folder child, nothing. A feature not
// handled here, or a thumbnail that is no version, is no use.
TEST_F(FeaturePressTest, TheStackMarkerTogglesOnlyAMembersStack)
{
    FeatureRecorder recorder;
    // The press is answered with true even though nothing is toggled: the marker counts as
    // handled, with no command and no undo step.
    EXPECT_TRUE(press(0, ThumbController::StackMark));
    EXPECT_TRUE(recorder.toggled.isEmpty());
    EXPECT_EQ(Commander::the()->count(), 0);

    EXPECT_TRUE(press(4, ThumbController::StackMark));
    ASSERT_EQ(recorder.toggled.size(), 1);
    ASSERT_EQ(recorder.toggled[0].size(), 1);
    const SelectionRecord &record = recorder.toggled[0][0];
    // The stack's first placement row, the stack, no version.
    EXPECT_EQ(record.hid(), m_hids[4]);
    EXPECT_EQ(record.stackId(), stack());
    EXPECT_FALSE(record.versionId().isValid());
    EXPECT_EQ(recorder.heldQueries, QList<int>{0});
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Toggle stacks"));

    // A stack without a placement in its catalog: nothing.
    m_view->toggleStack(DbID(db(), 900077));
    // The id 900077 has no row in the catalog, so the count stays at the one toggle made before.
    EXPECT_EQ(recorder.toggled.size(), 1);

    EXPECT_FALSE(press(0, ThumbController::Name));
    MSqlQuery query(db(), false);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT hid FROM Container WHERE childID = %1").arg(kStack)));
    ASSERT_TRUE(query.next());
    // This hid is the stack's own placement in the folder, so it exists in the catalog but leads
    // to a container. A star press on it has to be refused without a settings change.
    EXPECT_FALSE(m_view->thumbFeatureSelected(HID(db(), query.value(0).toULongLong()), ThumbController::Star1, nullptr));
    EXPECT_TRUE(recorder.bulk.isEmpty());
    EXPECT_EQ(Commander::the()->count(), 1);
}

TEST_F(FeaturePressTest, TheLabelPopupSetsTheLabelOfThePressedVersion)
{
    FeatureRecorder recorder;
    LabelPopup *popup = m_view->labelPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
    const QPoint at(600, 400);
    EXPECT_TRUE(press(1, ThumbController::Label, Qt::NoModifier, at));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->target(), versionId(1));
    // The popup's lower right corner meets the press point. QRect's bottomRight lies one pixel
    // inside the edge, so for a press at (600, 400) it is (599, 399), and the popup of 120 by 15
    // starts at (480, 385).
    EXPECT_EQ(popup->geometry().bottomRight(), at - QPoint(1, 1));
    EXPECT_EQ(popup->button(4)->size(), QSize(20, 15));
    EXPECT_EQ(popup->size(), QSize(6 * 20, 15));

    // The button's number is the label value that gets stored, here 4, and the undo text carries
    // the label's name.
    popup->button(4)->click();
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(recorder.bulk.size(), 1);
    EXPECT_EQ(recorder.bulk[0].targets, QList<DbID>{versionId(1)});
    EXPECT_EQ(recorder.bulk[0].values, (QMap<QString, int>{{QStringLiteral("label"), 4}}));
    EXPECT_EQ(recorder.bulk[0].text, QStringLiteral("Set Label: Blue"));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Set Label: Blue"));
    // The target stays for the next choice.
    EXPECT_EQ(popup->target(), versionId(1));

    // Losing the focus hides it without a change.
    popup->show();
    // The event is sent by hand, so the check doesn't depend on the window system really moving
    // the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(popup, &out);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(recorder.bulk.size(), 1);

    // A popup whose target was never set must log a line and ask for nothing, so the recorder
    // still holds the one change from the first click.
    LabelPopup aimless;
    lumoratest::MessageCapture log;
    aimless.button(2)->click();
    EXPECT_TRUE(log.contains(QStringLiteral("Label popup triggered with no target")));
    EXPECT_EQ(recorder.bulk.size(), 1);
}

class ThumbViewFeaturesTest : public ThumbViewTest
{
protected:
    void SetUp() override
    {
        ThumbViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::the()->clear();
        m_catalog = std::make_unique<ViewCatalog>();
        ASSERT_NE(m_catalog->index(), 0u);
        m_view = shownView(*m_catalog, ThumbView::Grid, QSize(4 * 110 + 30, 600));
        // Fatal, because the tests go on to use positions in the grid, such as cell 5 for the
        // popup, without checking them again.
        ASSERT_GT(m_view->positionCount(), 10);
    }
    void TearDown() override
    {
        m_view.reset();
        Commander::the()->clear();
        ThumbViewTest::TearDown();
    }
    // Selects the versions, as a click would have; version 13 is selected but filtered out.
    void select(const QList<int> &versions)
    {
        SelectionList &list = *m_view->selected();
        list.beginChange();
        // The loop runs over a copy of the selected records, since removeItem changes the list
        // that is being walked.
        for (const SelectionRecord &record : QList<SelectionRecord>(list.selected()))
            list.removeItem(record.hid());
        for (int version : versions) {
            // In this catalog a version's id is 100 plus its number, so version 13 has id 113; its
            // hid is a separate value that the catalog supplies.
            SelectionRecord record(m_catalog->hid(version), m_catalog->folder(), DbID(m_catalog->index(), 100 + version));
            record.setFlag(SelectionRecord::Visible, version != 13);
            list.addItem(record);
        }
        list.endChange();
    }

    std::unique_ptr<ViewCatalog> m_catalog;
    std::unique_ptr<ThumbView> m_view;
};

// The pop-up over the grid it is opened from, for the eye.
TEST_F(ThumbViewFeaturesTest, ScreenshotOfTheLabelPopupOverAGrid)
{
    LabelPopup *popup = m_view->labelPopup();
    const QRectF cell = m_view->rectOfIndex(5);
    const QPoint corner = m_view->viewport()->mapToGlobal(m_view->mapFromScene(cell.center()));
    popup->setTarget(m_view->entryOf(m_view->hidAt(5)).dbid());
    popup->show();
    // Moved only after it is shown, so that its size is known. Its lower right corner then lies on
    // the centre of cell 5, as it would after a press there.
    popup->move(corner - QPoint(popup->width(), popup->height()));
    // The condition is never true, so this just lets events run until the limit of 300 is used up
    // and both widgets have been painted; the result is of no interest.
    waitFor([] { return false; }, 300);
    QPixmap picture = m_view->grab();
    QPainter painter(&picture);
    // The popup is a window of its own and is missing from the view's grab, so its picture is
    // painted in at its global position mapped into the view.
    painter.drawPixmap(m_view->mapFromGlobal(popup->pos()), popup->grab());
    // The corner's mark: where the press was.
    painter.setPen(Qt::yellow);
    painter.drawEllipse(m_view->mapFromGlobal(corner), 2, 2);
    // The painter has to be ended before the pixmap is handed to the label.
    painter.end();
    QLabel shown;
    shown.setPixmap(picture);
    // Uses the size in logical pixels; on a scaled display the pixmap's raw size would make the
    // label too large.
    shown.resize(picture.deviceIndependentSize().toSize());
    EXPECT_FALSE(lumoratest::saveScreenshot(&shown, QStringLiteral("thumb_label_popup")).isEmpty());
    popup->hide();
}

// The menu's entries in order; the queue entries leave out internal and import-job queues and the
// built-in print queue, send the visible selection, and do nothing once their queue is renamed.
TEST_F(ThumbViewFeaturesTest, TheContextMenuSendsTheVisibleSelectionToAQueue)
{
    FeatureRecorder recorder;
    // One plain queue, one internal, one bound to an import job and one with a hotkey: only the
    // first and the last may appear in the menu.
    NamedQueue web(QStringLiteral("Web")), internal(QStringLiteral("Previews"), true),
        job(QStringLiteral("Import job"), false, QUuid::createUuid()), archive(QStringLiteral("Archive"));
    archive.m_hotkey = QKeySequence(QStringLiteral("Ctrl+Alt+1"));
    NamedQueue proofs(QStringLiteral("Proofs")), builtIn(QStringLiteral("Print to file"));
    ThumbViewReach::installed().isBuiltInPrintQueue = [&](const RegisteredQueue *queue) { return queue == &builtIn; };
    // The getters return references that are assigned through below, so the lists are copied here
    // to be put back at the end.
    const QList<RegisteredQueue *> savedBatch = globals->getBatchList(), savedPrint = globals->getPrintList();
    globals->getBatchList() = {&web, &internal, &job, &archive};
    globals->getPrintList() = {&builtIn, &proofs};
    QWidget top;
    // Sending needs a top window, as the later trigger with a null one shows.
    globals->setTopWindow(&top);

    QMenu menu;
    m_view->setupVItemMenu(menu);
    const QList<QAction *> entries = menu.actions();
    ASSERT_EQ(entries.size(), 8);
    // The first entry is compared by address, as it must be the external editor's one shared
    // action; the other seven are compared by title.
    EXPECT_EQ(entries[0], ExternalEditor::instance()->action());
    QStringList titles;
    for (int i = 1; i < 8; ++i)
        titles << (entries[i]->isSeparator() ? QStringLiteral("-") : entries[i]->text());
    EXPECT_EQ(titles, (QStringList{"Settings", "Version", "Stacking", "XMP", "-", "Send selected files to batch",
                                   "Send selected files to print"}));
    ASSERT_NE(m_view->batchMenu(), nullptr);
    ASSERT_NE(m_view->printMenu(), nullptr);
    QStringList batchNames, printNames;
    for (QAction *action : m_view->batchMenu()->actions()) {
        // Names are read from the icon text because an entry's plain text may be empty.
        batchNames << action->iconText();
        EXPECT_TRUE(action->text().isEmpty() || action->text() == action->iconText());
    }
    for (QAction *action : m_view->printMenu()->actions())
        printNames << action->iconText();
    EXPECT_EQ(batchNames, (QStringList{"Web", "Archive"}));
    EXPECT_EQ(printNames, (QStringList{"Proofs"}));
    // Archive is the fourth queue of the list but the second entry of the menu, the two between
    // being left out.
    EXPECT_EQ(m_view->batchMenu()->actions()[1]->shortcut(), archive.m_hotkey);

    // Version 13 is selected but not visible.
    select({11, 13, 8});
    m_view->batchMenu()->actions()[1]->trigger();
    m_view->printMenu()->actions()[0]->trigger();
    ASSERT_EQ(recorder.sent.size(), 2);
    EXPECT_EQ(recorder.sent[0].first, QStringLiteral("Archive"));
    // Version 13 drops out and the others keep the order in which they were selected, 11 before 8.
    EXPECT_EQ(recorder.sent[0].second, (QList<HID>{m_catalog->hid(11), m_catalog->hid(8)}));
    EXPECT_EQ(recorder.sent[1].first, QStringLiteral("print Proofs"));

    // The entry was built under the name "Web". After the rename no queue answers to that name, so
    // triggering it sends nothing.
    web.setNamesQuietly(MString(QStringLiteral("Web 2")));
    m_view->batchMenu()->actions()[0]->trigger();
    globals->setTopWindow(nullptr);
    // Archive still has its name, so here it is only the missing top window that stops the send,
    // and the count stays at 2.
    m_view->batchMenu()->actions()[1]->trigger();
    EXPECT_EQ(recorder.sent.size(), 2);

    // Nothing to send to, or no sending installed: the sub-menus are greyed and say why.
    EXPECT_TRUE(m_view->batchMenu()->menuAction()->isEnabled());
    // The single queue left is internal, so the list isn't empty but no entry remains after
    // filtering, and the batch sub-menu is greyed.
    globals->getBatchList() = {&internal};
    // Proofs is still listed, so the print sub-menu is greyed for the missing hook alone and gives
    // a different reason. The recorder's destructor puts the hook back.
    ThumbViewReach::installed().sendToPrint = nullptr;
    QMenu again;
    m_view->setupVItemMenu(again);
    EXPECT_FALSE(m_view->batchMenu()->menuAction()->isEnabled());
    EXPECT_EQ(m_view->batchMenu()->menuAction()->toolTip(), QStringLiteral("There is no batch queue to send to."));
    EXPECT_FALSE(m_view->printMenu()->menuAction()->isEnabled());
    EXPECT_EQ(m_view->printMenu()->menuAction()->toolTip(), QStringLiteral("Not available yet"));

    // The lists point to queues that live on this function's stack, so the saved ones must be back
    // before it returns.
    globals->getBatchList() = savedBatch;
    globals->getPrintList() = savedPrint;
}

} // namespace
