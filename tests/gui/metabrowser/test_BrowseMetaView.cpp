// The metadata browser's tree view: its refinement, compiled in a query container over two
// catalogs written with the sqlite3 program, selects the versions sqlite3 selects; its selection
// model reports exactly the requests that change the selection; its size hint.

#include "MetaBrowserTestSupport.h"
#include "MetaTreeTestSupport.h"

#include "BrowseMetaView.h"
#include "NContainerAsset.h"
#include "Screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace metabrowsertest;

// Values that SQL or LIKE would read as more than themselves, each with a decoy beside it.
const QStringList &specialValues()
{
    // Checks a BrowseMetaView from two sides: what its selection finds in catalogs and what it
    // reports while it is being used. The first fixture fills two catalogs, selects paths in the
    // view, runs the resulting refinement in a NContainerAsset and compares the versions found,
    // per catalog, with those of a query written separately for sqlite3. The second sends clicks
    // and keys to a shown view and compares the controller's log, the selection and, for the arrow
    // keys, the current and expanded nodes. Both use a scripted model, which has to be set on the
    // view before the MetaSelectionModel.
    static const QStringList s_values = {QStringLiteral("O'Neil"), QStringLiteral("O'Neil2"), QStringLiteral("50%"),
                                         QStringLiteral("50x"),    QStringLiteral("a_b"),     QStringLiteral("aXb"),
                                         QStringLiteral("x') OR 1=1 --")};
    return s_values;
}

class BrowseMetaViewRefinementTest : public metatest::TwoCatalogs
{
protected:
    void SetUp() override
    {
        TwoCatalogs::SetUp();
        // A skip or a fatal failure in the base class only leaves the base's SetUp(), so it has to
        // be asked for here. Otherwise the code below would go on without usable catalogs.
        if (IsSkipped() || HasFatalFailure())
            return;
        fileVersions(db(), 1, 40, 21);
        fileVersions(second(), 1, 30, 22);
        // Only the first catalog gets this node. The refinement must then cope with a path that
        // the second catalog cannot resolve.
        addNode(db(), QStringLiteral(";Keywords;OnlyFirst"), QStringLiteral("KW"));
        QString rows = QStringLiteral("BEGIN;");
        // The value is quoted because "O'Neil" would otherwise end its literal early. It is also
        // filled in last, so no later arg() can take the percent sign in a value for a place
        // marker.
        const auto row = [&](const char *key, int version, const QString &value) {
            rows += QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                   "VALUES (%1, %2, %3, 0, 0, 0, 0);")
                        .arg(metatest::nodeOf(QString::fromLatin1(key)))
                        .arg(version)
                        .arg(metatest::quoted(value));
        };
        // The seven values go to versions 41 to 47, one each: "50%" to 43 and its decoy "50x" to
        // 44. A match that is too wide therefore shows up as an additional version.
        for (qsizetype i = 0; i < specialValues().size(); ++i)
            row(";Keywords;Animals", 41 + int(i), specialValues().at(i));
        for (int version = 1; version <= 12; ++version)
            row(";Keywords;OnlyFirst", version, QStringLiteral("v"));
        sql(db(), rows + QStringLiteral("COMMIT;"));
        // Runs to 47 so that the versions with the special values have entries as well; the
        // container and the query for sqlite3 both start from entries. Version 3 gets two of them.
        fileEntries(baseFile(db()), 47);
        fileEntries(baseFile(second()), 30);

        MetaCountingAsset::Results results = table({{";Rating", kTop, true, "RATING"},
                                                    {";Rating;3", 1},
                                                    {";Rating;5", 1},
                                                    {";Keywords", kTop, true, "KW"},
                                                    {";Keywords;Places", 1, true, "KW"},
                                                    {";Keywords;Places;Paris", 1},
                                                    {";Keywords;OnlyFirst", 1, true, "KW"},
                                                    {";Keywords;OnlyFirst;v", 1},
                                                    {";Keywords;Animals", 1, true, "KW"}});
        // These leaves are added by hand since table() takes only literal keys. None of the values
        // contains a semicolon, which separates the levels of a path.
        for (const QString &value : specialValues())
            results.counts.insert(QStringLiteral(";Keywords;Animals;") + value, 1);
        model.updateTree(results);
        view.setModel(&model);
        // Has to follow setModel(), because Qt's item views install a plain selection model of
        // their own whenever they are given a model.
        view.setSelectionModel(new MetaSelectionModel(&model, &view));
    }

    // The versions, per catalog, that the query container over every mounted catalog finds with
    // the view's refinement.
    QMap<DbIndex, QList<quint64>> members(const RefinementStrings &refinement)
    {
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(refinement, QList<quint64>());
        EXPECT_EQ(waitFor(container), 0);
        // An empty error shows that the condition was accepted, so a container without entries is
        // a real result and not a failed query.
        EXPECT_EQ(container->conditionError(), QString());
        QMap<DbIndex, QList<quint64>> found;
        for (const DbID &version : container->entries()) {
            QList<quint64> &ids = found[version.database()];
            // The container lists entries, not versions, and version 3 has one in folder 900 and
            // another in 901. Its id is kept once, as DISTINCT does on the sqlite3 side.
            if (!ids.contains(version.id()))
                ids << version.id();
        }
        // The lists are compared element by element, and the expected ones come ordered by id.
        for (QList<quint64> &ids : found)
            std::sort(ids.begin(), ids.end());
        return found;
    }
    // What sqlite3 selects: the versions with an entry and live Browse rows meeting every group
    // (values of one node, any of them; under the root "", fields: a row anywhere in one of their
    // branches).
    QMap<DbIndex, QList<quint64>> oracle(const QList<std::pair<QString, QStringList>> &groups)
    {
        QMap<DbIndex, QList<quint64>> found;
        for (const DbIndex catalog : catalogs()) {
            QString where = QStringLiteral("C.remove = 0");
            // Every group adds one more AND, while the values within a group are alternatives.
            // Ratings 3 and 5 together with Paris thus mean a version rated 3 or 5 that also has
            // Paris.
            for (const auto &[key, values] : groups) {
                if (key.isEmpty()) {
                    QStringList branches;
                    for (const QString &field : values) {
                        const QString path = MetaDataPathCache::pathOf(u';' + field);
                        // Takes the node itself or anything below it. The semicolon before the
                        // percent sign keeps out a sibling whose name merely begins with the same
                        // letters.
                        branches << QStringLiteral("path = %1 OR path LIKE %2")
                                        .arg(metatest::quoted(path), metatest::quoted(path + QStringLiteral(";%")));
                    }
                    where += QStringLiteral(" AND C.childID IN (SELECT childID FROM m.Browse WHERE remove = 0 AND id IN "
                                            "(SELECT id FROM m.MetaData WHERE %1))")
                                 .arg(branches.join(QStringLiteral(" OR ")));
                    continue;
                }
                QStringList quotedValues;
                for (const QString &value : values)
                    quotedValues << metatest::quoted(value);
                where += QStringLiteral(" AND C.childID IN (SELECT childID FROM m.Browse WHERE remove = 0 AND value IN "
                                        "(%1) AND id = (SELECT id FROM m.MetaData WHERE path = %2))")
                             .arg(quotedValues.join(u','), metatest::quoted(MetaDataPathCache::pathOf(key)));
            }
            // Entries are read from the base file and the metadata from the file attached as m.
            // Both texts are filled in by one arg() call, so the percent signs of the LIKE
            // patterns inside the condition are not read as place markers.
            const QStringList lines = lumoratest::cliLines(
                baseFile(catalog), QStringLiteral("ATTACH %1 AS m; SELECT DISTINCT C.childID FROM Container C WHERE %2 "
                                                  "ORDER BY C.childID;")
                                       .arg(metatest::quoted(metaFile(catalog)), where));
            for (const QString &line : lines)
                found[catalog] << line.toULongLong();
        }
        return found;
    }
    void select(const QStringList &paths)
    {
        // ClearAndSelect drops the previous case's selection, so the cases do not build on each
        // other.
        view.selectionModel()->select(view.selectionOfPaths(paths), QItemSelectionModel::ClearAndSelect);
    }

    MetaDataModel model{nullptr, MetaDataModel::Counting::Scripted};
    BrowseMetaView view;
};

TEST_F(BrowseMetaViewRefinementTest, SelectsTheVersionsSqliteSelects)
{
    struct Case {
        const char *name;
        QStringList selected;
        // The meaning of the selection, written out by hand for oracle() instead of being taken
        // from the view, so that a wrong grouping in the view cannot hide in both results.
        QList<std::pair<QString, QStringList>> groups;
    };
    const QList<Case> cases = {
        {"two values under one parent", {";Rating;3", ";Rating;5"}, {{";Rating", {"3", "5"}}}},
        {"another parent's value with them",
         {";Rating;3", ";Keywords;Places;Paris", ";Rating;5"},
         {{";Rating", {"3", "5"}}, {";Keywords;Places", {"Paris"}}}},
        // A top-level item is its field: every version with a live row in its branch.
        {"a field", {";Rating"}, {{"", {"Rating"}}}},
        {"a field whose rows lie deeper", {";Keywords"}, {{"", {"Keywords"}}}},
        {"two fields", {";Rating", ";Keywords"}, {{"", {"Rating", "Keywords"}}}},
        {"a field and a value of another", {";Rating", ";Keywords;Places;Paris"},
         {{"", {"Rating"}}, {";Keywords;Places", {"Paris"}}}},
        {"a parent the second catalog lacks",
         {";Keywords;OnlyFirst;v", ";Rating;3"},
         {{";Keywords;OnlyFirst", {"v"}}, {";Rating", {"3"}}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        select(test.selected);
        const RefinementStrings refinement = view.refinementString();
        // Both catalogs must have a condition, even when one of them lacks a selected parent.
        EXPECT_EQ(refinement.conditions().keys(), (QList<quint64>{db(), second()}));
        const QMap<DbIndex, QList<quint64>> expected = oracle(test.groups);
        // Without this check two empty results would compare equal and the case would prove
        // nothing.
        EXPECT_FALSE(expected.value(db()).isEmpty()) << "the fixture selects something";
        EXPECT_EQ(members(refinement), expected);
    }
    // The group of the missing parent matches nothing in that catalog.
    EXPECT_TRUE(view.refinementString().condition(second()).startsWith(QLatin1String(" 0  and C.childID in")));
    // The last case of the table is still selected, and both this check and the one on the
    // condition above depend on it. A case appended to the table would change what they see.
    EXPECT_EQ(view.pathString(), (QList<QString>{";Keywords;OnlyFirst;v", ";Rating;3"}));

    // Nothing selected: no refinement at all.
    view.selectionModel()->clearSelection();
    EXPECT_TRUE(view.refinementString().isEmpty());
    EXPECT_TRUE(view.refinementString().conditions().isEmpty());
    EXPECT_TRUE(view.pathString().isEmpty());
    EXPECT_TRUE(view.refinementDisplayStringList().isEmpty());
}

TEST_F(BrowseMetaViewRefinementTest, AValueMatchesOnlyItself)
{
    for (const QString &value : specialValues()) {
        SCOPED_TRACE(value.toStdString());
        select({QStringLiteral(";Keywords;Animals;") + value});
        const QMap<DbIndex, QList<quint64>> expected = oracle({{QStringLiteral(";Keywords;Animals"), {value}}});
        // Guards the fixture: exactly one version of the first catalog has the value. For "a_b"
        // that is version 45; reading the underscore as a wildcard would add 46, which has "aXb".
        EXPECT_EQ(expected.value(db()).size(), 1);
        EXPECT_EQ(members(view.refinementString()), expected);
    }
    // The last of the special values is still selected, and its quote and comment signs must
    // appear in the display text unchanged.
    EXPECT_EQ(view.refinementDisplayStringList(), (QStringList{"Keywords: Animals; x') OR 1=1 --"}));
}

// --- Reports ------------------------------------------------------------------------------------

class BrowseMetaViewReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.updateTree(table({{";Rating", kTop, true, "RATING"},
                                {";Rating;3", 1},
                                {";Rating;4", 1},
                                {";Rating;5", 1},
                                {";Tag", kTop, true, "TAG"},
                                {";Keywords", kTop, true, "KW"}}));
        view.setModel(&model);
        view.setSelectionModel(new MetaSelectionModel(&model, &view));
        view.setSelectionController(&controller);
        view.resize(300, 300);
        view.show();
        // Clicks need real row positions, so the view is sized, shown and fully expanded before a
        // test starts.
        view.expandAll();
    }
    void click(const char *path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The row has to be visible: a value under a closed field has no rectangle of its own, and
        // the click would not land on it.
        const QModelIndex index = model.index(QString::fromLatin1(path));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(index).center());
    }
    QList<QString> selected() const
    {
        // The cast relies on the selection model installed in SetUp(). Sorting makes the result
        // independent of the order of selecting, so the expected lists must be sorted too, with
        // ";Rating;4" before ";Tag".
        QList<QString> paths = static_cast<MetaSelectionModel *>(view.selectionModel())->selectedPaths();
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    MetaDataModel model{nullptr, MetaDataModel::Counting::Scripted};
    BrowseMetaView view;
    ControllerLog controller;
};

TEST_F(BrowseMetaViewReportTest, ReportsTheRequestsThatChangeTheSelection)
{
    const QStringList once = {"about BrowseMetaView", "changed BrowseMetaView"};
    const QStringList adding = {"about BrowseMetaView", "changed BrowseMetaView adding"};
    struct Step {
        const char *name;
        std::function<void()> act;
        QStringList reports;
        QList<QString> after;
    };
    // The steps share one view, and each starts from the selection the one before it left, so they
    // cannot be reordered. With 5 as the fixed end, Control, Shift and a click on 3 gives 3 to 5,
    // and Shift and Down then moves the other end to 4. ";Nowhere" is not in the model and drops
    // out of the forced selection.
    const QList<Step> steps = {
        {"a click", [&] { click(";Rating;3"); }, once, {";Rating;3"}},
        {"a click on the only selected value", [&] { click(";Rating;3"); }, {}, {";Rating;3"}},
        {"Control and a click adds", [&] { click(";Rating;5", Qt::ControlModifier); }, adding, {";Rating;3", ";Rating;5"}},
        {"a click on one of two selected values keeps it alone", [&] { click(";Rating;5"); }, once, {";Rating;5"}},
        {"Control, Shift and a click is no adding change",
         [&] { click(";Rating;3", Qt::ControlModifier | Qt::ShiftModifier); },
         once,
         {";Rating;3", ";Rating;4", ";Rating;5"}},
        {"Shift and an arrow shrinks the range", [&] { QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier); }, once,
         {";Rating;4", ";Rating;5"}},
        {"forcing the same selection", [&] { view.forceSelection(view.selectionModel()->selection()); }, {},
         {";Rating;4", ";Rating;5"}},
        {"clearing", [&] { view.selectionModel()->clearSelection(); }, once, {}},
        {"clearing nothing", [&] { view.selectionModel()->clearSelection(); }, {}, {}},
        {"forcing a selection of paths",
         [&] { view.forceSelection(view.selectionOfPaths({";Tag", ";Rating;4", ";Nowhere"})); },
         once,
         {";Rating;4", ";Tag"}},
        {"held reports",
         [&] {
             // The selection does become empty while reports are held, but nothing is logged, not
             // even afterwards when they are let through again.
             view.holdReports(true);
             view.selectionModel()->clearSelection();
             view.holdReports(false);
         },
         {},
         {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        controller.log.clear();
        step.act();
        EXPECT_EQ(controller.log, step.reports);
        EXPECT_EQ(selected(), step.after);
    }
    // The flag is not reset between the steps, so this one check covers them all: no change was
    // opened inside another or closed without having been opened.
    EXPECT_FALSE(controller.nested);
    // The forced selection made its first value current.
    view.forceSelection(view.selectionOfPaths({";Rating;5"}));
    EXPECT_EQ(view.currentIndex(), model.index(QStringLiteral(";Rating;5")));
}

TEST_F(BrowseMetaViewReportTest, RightOpensTheCurrentNodeOrEntersItAndNeverSelectsASibling)
{
    // Keywords has children still to be counted, as every field has before it was first opened.
    view.collapseAll();
    const QStringList once = {"about BrowseMetaView", "changed BrowseMetaView"};
    struct Step {
        const char *name;
        std::function<void()> act;
        QStringList reports;
        QList<QString> after;
        const char *current;
        QStringList expanded;
    };
    // The key is captured by value because the parameter is gone by the time the step runs.
    const auto key = [&](Qt::Key pressed) { return [&, pressed] { QTest::keyClick(&view, pressed); }; };
    // Here too each step continues from the one before. Opening or closing a field leaves the
    // selection alone and so expects no report; moving to another node selects it and expects one
    // pair.
    const QList<Step> steps = {
        {"a click on a closed field", [&] { click(";Rating"); }, once, {";Rating"}, ";Rating", {}},
        {"Right opens it and keeps it alone", key(Qt::Key_Right), {}, {";Rating"}, ";Rating", {";Rating"}},
        {"Right again enters its first value", key(Qt::Key_Right), once, {";Rating;3"}, ";Rating;3", {";Rating"}},
        {"Right on a value does nothing", key(Qt::Key_Right), {}, {";Rating;3"}, ";Rating;3", {";Rating"}},
        {"Left goes back to the field", key(Qt::Key_Left), once, {";Rating"}, ";Rating", {";Rating"}},
        {"Left closes it", key(Qt::Key_Left), {}, {";Rating"}, ";Rating", {}},
        {"a field whose values are not yet counted", [&] { click(";Keywords"); }, once, {";Keywords"}, ";Keywords", {}},
        {"Right opens it", key(Qt::Key_Right), {}, {";Keywords"}, ";Keywords", {";Keywords"}},
        {"Right with no value in it yet stays", key(Qt::Key_Right), {}, {";Keywords"}, ";Keywords", {";Keywords"}},
        {"its values counted, Right enters the first",
         [&] {
             // Hands over the whole table again, now with values for Keywords. The field must stay
             // current and open through the update, or the key could not enter it. Cat is expected
             // as the first value although Dog is listed earlier and has the higher count.
             model.updateTree(table({{";Rating", kTop, true, "RATING"},
                                     {";Rating;3", 1},
                                     {";Rating;4", 1},
                                     {";Rating;5", 1},
                                     {";Tag", kTop, true, "TAG"},
                                     {";Keywords", kTop, true, "KW"},
                                     {";Keywords;Dog", 2},
                                     {";Keywords;Cat", 1}}));
             QTest::keyClick(&view, Qt::Key_Right);
         },
         once,
         {";Keywords;Cat"},
         ";Keywords;Cat",
         {";Keywords"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        controller.log.clear();
        step.act();
        EXPECT_EQ(controller.log, step.reports);
        EXPECT_EQ(selected(), step.after);
        // Checked apart from the selection, since the arrow keys start from the current node and
        // the two could drift apart.
        EXPECT_EQ(view.currentIndex(), model.index(QString::fromLatin1(step.current)));
        QStringList expanded;
        // The expected lists have to name the open fields in this order.
        for (const char *field : {";Keywords", ";Rating", ";Tag"}) {
            if (view.isExpanded(model.index(QString::fromLatin1(field))))
                expanded << QString::fromLatin1(field);
        }
        EXPECT_EQ(expanded, step.expanded);
    }
    EXPECT_FALSE(controller.nested);
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&view, QStringLiteral("metabrowser-keys")).isEmpty());
}

TEST_F(BrowseMetaViewReportTest, AsksForTheHeightOfItsRowsAndThreeMore)
{
    // Rating with its three values, Tag and Keywords.
    const int rowHeight = view.visualRect(model.index(QStringLiteral(";Rating"))).height();
    ASSERT_GT(rowHeight, 0);
    // Six rows are open after SetUp(), and three more make nine.
    EXPECT_EQ(view.sizeHint().height(), 9 * rowHeight);
    view.collapse(model.index(QStringLiteral(";Rating")));
    // Closing Rating hides its three values, which leaves three rows and the three additional
    // ones.
    EXPECT_EQ(view.sizeHint().height(), 6 * rowHeight);
    MetaDataModel empty(nullptr, MetaDataModel::Counting::Scripted);
    view.setModel(&empty);
    // With no rows at all the three additional ones are not asked for either.
    EXPECT_EQ(view.sizeHint().height(), 0);
    // The view belongs to the fixture and outlives the local model, so it gets its own model back
    // before that one is destroyed.
    view.setModel(&model);
}

} // namespace

