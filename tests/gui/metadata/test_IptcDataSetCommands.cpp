// The metadata-set commands, reached as the user reaches them: the manager's buttons, drops on the
// set model of fields dragged from the field list or of sets dragged in the set tree, renames in
// place; each with its undo. Both models are watched by QAbstractItemModelTester throughout.

#include "MetadataSetsTestSupport.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

// Drives metadata-set edits against the set model and the manager window, and compares the whole
// set tree, written out as one line of text, before and after each edit. SetUp puts a tester on
// both models and then has the base fixture build the fields. The helpers turn short names such as
// "Camera" or "Camera/1" into model indexes, and from those into drags, drops and selections. The
// tests then read the result through described() and the undo stack through Commander::the(). That
// stack is shared by a test's steps, so a test clears it wherever an earlier step would upset its
// counts.
class SetCommands : public metadatatest::SetsTest
{
public:
    void SetUp() override
    {
        SetsTest::SetUp();
        // A fatal failure in the base SetUp does not stop this one by itself. Going on could reach
        // for a window that was not made. TearDown copes with the early return, since resetting an
        // empty optional does nothing.
        if (HasFatalFailure())
            return;
        // Both testers are in place before buildFields, so the rows it adds are checked too. In
        // Fatal mode the first inconsistency in a model ends the whole run.
        m_fieldTester.emplace(window().iptcDataModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_setTester.emplace(window().setsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        buildFields();
    }
    void TearDown() override
    {
        // The testers are let go before the base class tears down, so that neither still refers to
        // a model while the fixture is taken apart.
        m_setTester.reset();
        m_fieldTester.reset();
        SetsTest::TearDown();
    }

    // Fields dragged from the field list.
    std::unique_ptr<QMimeData> fieldDrag(const QStringList &paths)
    {
        QModelIndexList indexes;
        for (const QString &path : paths)
            indexes << window().iptcDataModel()->createModelIndex(fields().findIptcData(path));
        // mimeData hands over a new object that the caller owns, hence the unique_ptr. It may be
        // null, which drop() allows for.
        return std::unique_ptr<QMimeData>(window().iptcDataModel()->mimeData(indexes));
    }
    // Sets (or entries "Set/row") dragged in the set tree.
    std::unique_ptr<QMimeData> setDrag(const QStringList &items)
    {
        return std::unique_ptr<QMimeData>(setModel().mimeData(indexesOf(items)));
    }
    // "Camera" gives the set's own index, and "Camera/1" splits at the slash into the set and its
    // second entry, as rows count from 0. An entry's set must exist, because it is dereferenced
    // here.
    QModelIndexList indexesOf(const QStringList &items)
    {
        QModelIndexList indexes;
        for (const QString &item : items) {
            CIptcDataSet *set = sets().findSet(item.section(u'/', 0, 0));
            indexes << (item.contains(u'/') ? setModel().createModelIndex(set, set->iptcData(item.section(u'/', 1).toInt()))
                                            : setModel().createModelIndex(set, nullptr));
        }
        return indexes;
    }
    QModelIndex setIndex(const char *name) { return setModel().createModelIndex(sets().findSet(QLatin1String(name)), nullptr); }
    // Row and parent follow Qt's convention: a row of 0 or more is a place between the parent's
    // children, and -1 means on the parent itself, or on the empty area when the parent is
    // invalid. A drag without data gives false, just as a refused drop does.
    bool drop(const std::unique_ptr<QMimeData> &data, Qt::DropAction action, int row, const QModelIndex &parent)
    {
        return data && setModel().dropMimeData(data.get(), action, row, 0, parent);
    }
    void select(const QStringList &items)
    {
        QItemSelectionModel *selection = window().setsTreeView()->selectionModel();
        selection->clearSelection();
        // The items are selected one by one in the order listed, which lets a case pick a lower
        // entry before a higher one.
        for (const QModelIndex &index : indexesOf(items))
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::optional<QAbstractItemModelTester> m_fieldTester;
    std::optional<QAbstractItemModelTester> m_setTester;
};

// The state in described()'s notation: each set's name, then its field paths in brackets, in row
// order. The cases are written against it, and their undo has to lead back to it.
const QString kStart = QStringLiteral("Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[;title,;description]");

TEST_F(SetCommands, EachGestureAndItsUndo)
{
    using Fixture = SetCommands;
    const struct
    {
        const char *gesture;
        std::function<bool(Fixture &)> act;
        // What act must return. The window's commands give no result, so their lambdas return
        // true.
        bool accepted;
        // Null marks a gesture that must change neither the sets nor the undo count; undoText is
        // then not read.
        const char *after;
        const char *undoText;
    } cases[] = {
            {"fields dropped between two entries go there in their order",
             [](Fixture &f) { return f.drop(f.fieldDrag({";TIFFTAG_ISO", ";City"}), Qt::CopyAction, 1, f.setIndex("Camera")); },
             true, "Camera[;TIFFTAG_MAKE,;TIFFTAG_ISO,;City,;TIFFTAG_MODEL] Caption[;title,;description]",
             "add IptcData to set"},
            {"fields dropped onto a set's row are appended",
             [](Fixture &f) { return f.drop(f.fieldDrag({";City"}), Qt::CopyAction, -1, f.setIndex("Caption")); },
             true, "Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[;title,;description,;City]", "add IptcData to set"},
            {"a field the set holds comes twice",
             [](Fixture &f) { return f.drop(f.fieldDrag({";title"}), Qt::CopyAction, 0, f.setIndex("Caption")); },
             true, "Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[;title,;title,;description]", "add IptcData to set"},
            {"fields dropped on the empty area are refused",
             [](Fixture &f) { return f.drop(f.fieldDrag({";City"}), Qt::CopyAction, -1, QModelIndex()); }, false, nullptr,
             nullptr},
            {"fields dropped onto an entry are refused",
             [](Fixture &f) {
                 return f.drop(f.fieldDrag({";City"}), Qt::CopyAction, -1, f.indexesOf({QStringLiteral("Camera/0")}).first());
             },
             false, nullptr, nullptr},
            {"fields are not moved",
             [](Fixture &f) { return f.drop(f.fieldDrag({";City"}), Qt::MoveAction, -1, f.setIndex("Camera")); }, false,
             nullptr, nullptr},
            {"another action is refused",
             [](Fixture &f) { return f.drop(f.fieldDrag({";City"}), Qt::LinkAction, -1, f.setIndex("Camera")); }, false,
             nullptr, nullptr},
            {"a set and an entry are not dragged together",
             [](Fixture &f) { return f.drop(f.setDrag({"Camera", "Caption/0"}), Qt::CopyAction, -1, QModelIndex()); }, false,
             nullptr, nullptr},
            {"sets copied beside themselves take free names, appended in reverse",
             [](Fixture &f) { return f.drop(f.setDrag({"Camera", "Caption"}), Qt::CopyAction, -1, QModelIndex()); }, true,
             "Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[;title,;description] Caption 2[;title,;description] "
             "Camera 2[;TIFFTAG_MAKE,;TIFFTAG_MODEL]",
             "add Iptc Data sets"},
            {"sets copied to row 0 keep their order",
             [](Fixture &f) { return f.drop(f.setDrag({"Camera", "Caption"}), Qt::CopyAction, 0, QModelIndex()); }, true,
             "Camera 2[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption 2[;title,;description] Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] "
             "Caption[;title,;description]",
             "add Iptc Data sets"},
            {"sets dropped onto a set are refused",
             [](Fixture &f) { return f.drop(f.setDrag({"Camera"}), Qt::CopyAction, -1, f.setIndex("Caption")); }, false,
             nullptr, nullptr},
            {"a set moved by name",
             [](Fixture &f) { return f.drop(f.setDrag({"Caption"}), Qt::MoveAction, 0, QModelIndex()); }, true,
             "Caption[;title,;description] Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL]", "move IptcData set"},
            {"the add button appends a new set",
             [](Fixture &f) {
                 f.window().addSet();
                 return true;
             },
             true, "Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[;title,;description] New Set[]", "add Iptc Data set"},
            {"a set removed with one of its entries goes whole",
             [](Fixture &f) {
                 // The entry lies inside a set that is going as well. The undo must still bring
                 // Camera back with exactly its two entries.
                 f.select({QStringLiteral("Camera"), QStringLiteral("Camera/1")});
                 f.window().removeSets();
                 return true;
             },
             true, "Caption[;title,;description]", "remove Iptc Data sets"},
            {"entries selected bottom first come back at their rows",
             [](Fixture &f) {
                 // Row 1 is selected before row 0, yet the undo must restore title before
                 // description.
                 f.select({QStringLiteral("Caption/1"), QStringLiteral("Caption/0")});
                 f.window().removeSets();
                 return true;
             },
             true, "Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[]", "remove Iptc Data sets"},
            {"a rename in place",
             [](Fixture &f) { return f.setModel().setData(f.setIndex("Camera"), QStringLiteral("Body"), Qt::EditRole); }, true,
             "Body[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Caption[;title,;description]", "rename set"},
            {"an entry's label is not edited",
             [](Fixture &f) {
                 return f.setModel().setData(f.indexesOf({QStringLiteral("Camera/0")}).first(), QStringLiteral("x"), Qt::EditRole);
             },
             false, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gesture);
        // The case before ended on an undo, so its command could still be redone. Clearing it
        // keeps the count below down to this case's own command.
        Commander::the()->clear();
        const int before = Commander::the()->count();
        EXPECT_EQ(c.act(*this), c.accepted);
        if (!c.after) {
            EXPECT_EQ(described(), kStart);
            EXPECT_EQ(Commander::the()->count(), before);
            continue;
        }
        EXPECT_EQ(described(), QLatin1String(c.after));
        // One gesture is one command, even when it copies two sets. The assertion ends the test
        // here because the undo below would otherwise act on something else.
        ASSERT_EQ(Commander::the()->count(), before + 1);
        EXPECT_EQ(Commander::the()->undoText(), QLatin1String(c.undoText));
        Commander::the()->undo();
        EXPECT_EQ(described(), kStart);
        // The redo must reach the same text again, including names chosen on the way such as
        // "Caption 2".
        Commander::the()->redo();
        EXPECT_EQ(described(), QLatin1String(c.after));
        // This second undo shows that a redone command can be undone again, and it leaves the
        // start state for the next case. The labels are compared this time, so restored entries
        // must carry their labels as well as their paths.
        Commander::the()->undo();
        EXPECT_EQ(metadatatest::describeLabels(sets()),
                  QStringLiteral("Camera[EXIF:Make,EXIF:Model] Caption[IPTC:Title,IPTC:Caption]"));
    }
}

TEST_F(SetCommands, NewSetsTakeTheNextFreeNameAndOpenForEditing)
{
    // The plain name is taken beforehand, at the end of the list, so the three additions must
    // become "New Set 2", "New Set 3" and "New Set 4".
    sets().doAddSet(new CIptcDataSet(QStringLiteral("New Set")), -1);
    window().show();
    for (int i = 0; i < 3; ++i)
        window().addSet();
    EXPECT_EQ(described(), kStart + QStringLiteral(" New Set[] New Set 2[] New Set 3[] New Set 4[]"));
    EXPECT_EQ(window().setsTreeView()->currentIndex(), setIndex("New Set 4"));
    // Its name is open in an editor.
    EXPECT_NE(window().setsTreeView()->viewport()->findChild<QLineEdit *>(), nullptr);
    window().hide();
}

TEST_F(SetCommands, RenamingToTheSameNamePushesNothing)
{
    sets().setName(sets().getSet(0), QStringLiteral("Camera"));
    // Nothing is cleared first, so this also relies on the fixture leaving the stack empty.
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(setModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Metadata Sets"));
    EXPECT_EQ(setModel().flags(setIndex("Camera")) & Qt::ItemIsEditable, Qt::ItemIsEditable);
}

TEST_F(SetCommands, CommandsFindTheirSetByNameAgain)
{
    ASSERT_TRUE(drop(fieldDrag({";City"}), Qt::CopyAction, -1, setIndex("Camera")));
    // The stack now holds the addition to Camera and, above it, the rename to Body. The first undo
    // takes back the rename.
    sets().setName(sets().findSet(QStringLiteral("Camera")), QStringLiteral("Body"));
    Commander::the()->undo();
    // Back under its name, the set is found for the undo of the addition.
    Commander::the()->undo();
    EXPECT_EQ(described(), kStart);
    EXPECT_EQ(Commander::the()->index(), 0);

    // A redo of a rename whose set is gone fails, and the stack keeps its place.
    Commander::the()->clear();
    sets().setName(sets().findSet(QStringLiteral("Camera")), QStringLiteral("Body"));
    Commander::the()->undo();
    // This changes the name without a command of its own, so the rename to Body stays redoable
    // while no set is called Camera any more.
    sets().setItemName(sets().findSet(QStringLiteral("Camera")), QStringLiteral("Elsewhere"));
    Commander::the()->redo();
    // An index of 0 means the failed redo does not count as done, and the null below shows that no
    // other set was renamed in its place.
    EXPECT_EQ(Commander::the()->index(), 0);
    EXPECT_EQ(sets().findSet(QStringLiteral("Body")), nullptr);
}

} // namespace
