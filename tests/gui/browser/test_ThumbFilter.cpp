#include "CatalogTestSupport.h"

#include "AssetHub.h"
#include "DbManager.h"
#include "HeldQueries.h"
#include "MemoryManager.h"
#include "NContainerAsset.h"
#include "ResourceManager.h"
#include "FactoryTables.h"
#include "OptionList.h"
#include "Settings.h"
#include "MSqlQuery.h"
#include "SelectionList.h"
#include "SortFields.h"
#include "TestSupport.h"
#include "ThumbFilter.h"
#include "FilterWidget.h"
#include "ui_FilterWidget.h"
#include "SpawnedTool.h"

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolButton>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace lumoratest;

namespace {

// Adds the entry to the selection in a change of its own, as the view adds a clicked one (from
// folder 10).
void addToSelection(SelectionList &selection, const HID &hid)
{
    selection.beginChange();
    selection.addItem(SelectionRecord(hid, DbID(hid.database(), 10), DbID()));
    selection.endChange();
}

// One catalog of the fixture. Folder 10 sits in folder 5; folder 11 is nobody's child. Stack 20
// (open) and stack 21 (closed) sit in folder 10. Versions 100 and up; user orders are unique
// within the fixture so that the order is fully decided.
struct CatalogRows {
    int versions;      // versions 100 .. 100 + versions - 1
    int stack20Count;  // the last ones of which: members of stack 20
    int stack21Count;  // before those: members of stack 21
    int topCount;      // the first ones: in folder 11
    int orderBase;     // user orders start here
    bool focalLength;  // whether the catalog has the Focal Length node
};

const char *const kNames[] = {"IMG_0010", "img_0002", "0042", "Banana", "apple", "O'Brien", "say \"cheese\"",
                              "123", "Zebra", "zeta", "IMG_0001", "7", "Élan", "b52", "B51"};

QString sqlText(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Base and meta statements for one catalog of the fixture.
QPair<QString, QString> fixtureSql(const CatalogRows &rows, int catalogSeed)
{
    QString base = QStringLiteral(
        "INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, reference, viewed) "
        "VALUES (5, 1, 0, 0, 0, 0, '', 0, 0), (10, 2, 0, 0, 5, 0, '', 0, 0), (11, 3, 0, 0, 0, 0, '', 0, 0), "
        "(20, 0, 1, 0, 10, 0, NULL, 0, 0), (21, 0, 0, 0, 10, 0, NULL, 0, 0);\n"
        "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) VALUES "
        "(1, 5, 10, 0, 'f', 4, 0, 0, 0), (2, 10, 20, %1, 's', 4, 0, 1, 0), (3, 10, 21, %2, 't', 4, 0, 1, 0);\n")
                       .arg(rows.orderBase + 7)
                       .arg(rows.orderBase + 1);
    QString meta = QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                                  "(1, 0, 'Root of All Meta;EXIF;ISO', '', '', 0, 0), "
                                  "(3, 0, 'Root of All Meta;EXIF;Shutter Speed', '', '', 0, 0)%1;\n")
                       .arg(rows.focalLength ? QStringLiteral(", (2, 0, 'Root of All Meta;EXIF;Focal Length', '', "
                                                              "'', 0, 0)")
                                             : QString());
    const int stack21First = rows.versions - rows.stack20Count - rows.stack21Count;
    const int stack20First = rows.versions - rows.stack20Count;
    for (int i = 0; i < rows.versions; ++i) {
        const int id = 100 + i;
        const int seed = i * 7 + catalogSeed * 3;
        const QString name = QString::fromUtf8(kNames[(i + catalogSeed * 5) % 15]) + (i >= 15 ? QStringLiteral("x") : QString());
        base += QStringLiteral("INSERT INTO Version (id, masterID, name, rating, label, tag, sortdate, remove) VALUES "
                               "(%1, 1, %2, %3, %4, %5, '2024-%6-%7 10:00:00', 0);\n")
                    .arg(id)
                    .arg(sqlText(name))
                    .arg(seed % 6)
                    .arg((seed / 2) % 6)
                    .arg((seed / 3) % 3)
                    .arg(1 + (seed % 12), 2, 10, QLatin1Char('0'))
                    .arg(1 + catalogSeed * 10 + i % 10 + (i / 10), 2, 10, QLatin1Char('0'));
        const int parent = i < rows.topCount ? 11 : i >= stack20First ? 20 : i >= stack21First ? 21 : 10;
        // Interleaved user orders, unique in the fixture.
        const int order = rows.orderBase + ((i * 11) % rows.versions) * 2 + 2;
        base += QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, "
                               "remove) VALUES (%1, %2, %3, %4, '', 2, 0, 0, 0);\n")
                    .arg(10 + i)
                    .arg(parent)
                    .arg(id)
                    .arg(order);
        if (i % 4 != 3)
            meta += QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                                   "(1, %1, '%2', 0, 0, 0, 0);\n")
                        .arg(id)
                        .arg(100 * (1 + seed % 5));
        if (rows.focalLength && i % 3 != 0)
            meta += QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                                   "(2, %1, '%2', 0, 0, 0, 0);\n")
                        .arg(id)
                        .arg(QString::number(12.5 + (seed % 9) * 10));
        meta += QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                               "(3, %1, '1/%2', 0, 0, 0, 0);\n")
                    .arg(id)
                    .arg(60 * (1 + seed % 4));
    }
    return {base, meta};
}

class FilterCatalog
{
public:
    explicit FilterCatalog(const CatalogRows &rows, int seed) : m_rows(rows)
    {
        m_index = DbManagerTestAccess::createCatalog(m_dir.path());
        if (m_index == 0)
            return;
        const auto [base, meta] = fixtureSql(rows, seed);
        cli(QDir(m_dir.path()).filePath(QStringLiteral("base")), base);
        cli(QDir(m_dir.path()).filePath(QStringLiteral("meta")), meta);
    }
    DbIndex index() const { return m_index; }
    QString folder() const { return m_dir.path(); }
    QList<QPair<HID, DbID>> entries() const
    {
        QList<QPair<HID, DbID>> list;
        for (int i = 0; i < m_rows.versions; ++i)
            list.append({HID(m_index, 10 + i), DbID(m_index, 100 + i)});
        return list;
    }

private:
    QTemporaryDir m_dir;
    CatalogRows m_rows;
    DbIndex m_index = 0;
};

// The selection as the view wires it: the filter marks and hears of every change.
void wireSelection(ThumbFilter &filter, SelectionList &selection)
{
    filter.setSelectionList(&selection);
    QObject::connect(&selection,
                     qOverload<QList<SelectionRecord> &, QList<SelectionRecord> &, QList<SelectionRecord> &>(
                         &SelectionList::selectionChanged),
                     &filter, &ThumbFilter::updateSelection);
}

QStringList outputOf(const ThumbFilter &filter)
{
    QStringList order;
    for (int i = 0; i < filter.visibleCount(); ++i)
        order.append(QStringLiteral("%1:%2").arg(filter[i].hid().database()).arg(filter[i].hid().id()));
    return order;
}

// Turns the event loop until an output rebuilt in slices and sorted on the filter's worker is
// swapped in (its answer comes back through the loop, when the worker is done) and no rebuild
// follows for a few turns (one a fill or a waiting pass starts once it ends).
bool waitForRebuild(ThumbFilter &filter)
{
    const QDeadlineTimer deadline(120000);
    int quiet = 0;
    while (quiet < 5 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        quiet = filter.rebuildDue() ? 0 : quiet + 1;
    }
    return !filter.rebuildDue();
}

// Until the table is filled: the fill's slices take turns of the loop, and a worker's fill its own
// time (its end is a queued call, which wakes the loop).
bool waitForFill(ThumbFilter &filter)
{
    const QDeadlineTimer deadline(60000);
    while (filter.tableFillDue() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return !filter.tableFillDue();
}

// The same after the fill's slices that a change started (a sort field or a user order computes
// every key again in them): the table whole, then the output rebuilt from it.
bool settle(ThumbFilter &filter)
{
    return waitForFill(filter) && waitForRebuild(filter);
}

class ThumbFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        // The table of an output the update timer read is filled from a timer of no delay, as a
        // straight call's is; the tests of a fill that waits for its reader set a delay.
        ThumbFilter::setIdleFillDelay(0);
        m_first = std::make_unique<FilterCatalog>(CatalogRows{20, 4, 3, 3, 0, true}, 1);
        m_second = std::make_unique<FilterCatalog>(CatalogRows{10, 3, 0, 2, 1000, false}, 2);
        ASSERT_NE(m_first->index(), 0u);
        ASSERT_NE(m_second->index(), 0u);
    }

    // A version of the first catalog's folder 10 that belowFourStars shows, its rating as the
    // catalog holds it, and an entry of a version it hides (rating 4 or 5), read by sqlite3.
    struct ShownAndHidden {
        HID shown;
        DbID shownVersion;
        QString oldRating;
        HID hidden;
    };
    ShownAndHidden shownAndHidden(const QString &base)
    {
        const QString shownRow = cli(base, QStringLiteral("select C.hid, C.childID from Container C join Version V on "
                                                          "V.id = C.childID where C.id = 10 and V.rating < 4 limit 1;"));
        const QString hiddenRow = cli(base, QStringLiteral("select C.hid from Container C join Version V on V.id = "
                                                           "C.childID where C.id = 10 and V.rating >= 4 limit 1;"));
        EXPECT_FALSE(shownRow.isEmpty());
        EXPECT_FALSE(hiddenRow.isEmpty());
        ShownAndHidden rows;
        rows.shown = HID(m_first->index(), shownRow.section(u'|', 0, 0).toULongLong());
        rows.shownVersion = DbID(m_first->index(), shownRow.section(u'|', 1).toULongLong());
        rows.hidden = HID(m_first->index(), hiddenRow.toULongLong());
        rows.oldRating = cli(base, QStringLiteral("select rating from Version where id = %1;").arg(rows.shownVersion.id()));
        return rows;
    }

    // Fills the filter with every version entry of both catalogs.
    void fill(ThumbFilter &filter)
    {
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_first->entries());
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
        filter.postUpdate();
    }

    struct ModelCase {
        int sort1;
        int order;
        FilterSpec spec;
        QList<HID> selected;
        // The entries shown; empty for all of both catalogs.
        QList<HID> present = {};
    };

    // The model's orders for the cases, from one run of Python.
    QList<QStringList> model(const QList<ModelCase> &cases)
    {
        QJsonArray catalogs{QJsonArray{qint64(m_first->index()), m_first->folder()},
                            QJsonArray{qint64(m_second->index()), m_second->folder()}};
        QJsonArray list;
        for (const ModelCase &c : cases) {
            const auto hids = [](const QList<HID> &list) {
                QJsonArray array;
                for (const HID &hid : list)
                    array.append(QJsonArray{qint64(hid.database()), qint64(hid.id())});
                return array;
            };
            QJsonObject object{{"sort1", c.sort1},
                               {"sort2", 1},
                               {"order", c.order},
                               {"mask", qint64(c.spec.mask())},
                               {"or", c.spec.isOr()},
                               {"showSelected", c.spec.isShowingSelected()},
                               {"selected", hids(c.selected)}};
            if (!c.present.isEmpty())
                object.insert(QStringLiteral("present"), hids(c.present));
            list.append(object);
        }
        const QJsonObject arguments{{"catalogs", catalogs}, {"cases", list}};
        const lumoratest::ToolResult python = lumoratest::spawnTool(
            QStringLiteral("python3"),
            {QStringLiteral(LUMORA_BROWSER_TEST_DIR "/thumb_filter_model.py"),
             QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))},
            {}, 120000);
        EXPECT_TRUE(python.finished);
        EXPECT_EQ(python.exitCode, 0) << python.err.toStdString();
        QList<QStringList> answers{{}};
        for (const QString &line : QString::fromUtf8(python.out).split(u'\n', Qt::SkipEmptyParts)) {
            if (line == QLatin1String("--"))
                answers.append(QStringList());
            else
                answers.last().append(line);
        }
        answers.removeLast();
        EXPECT_EQ(answers.size(), cases.size());
        while (answers.size() < cases.size())
            answers.append(QStringList());
        return answers;
    }

    void TearDown() override { ThumbFilter::setIdleFillDelay(ThumbFilter::kIdleFillMs); }

    QStringList model(int sort1, int order, const FilterSpec &spec, const QList<HID> &selected = {})
    {
        return model(QList<ModelCase>{{sort1, order, spec, selected}}).first();
    }

    std::unique_ptr<FilterCatalog> m_first;
    std::unique_ptr<FilterCatalog> m_second;
};

// The table, its columns as stored (with the storage classes of those a value of another type
// may reach), in the order of the rows' ids.
// A filter of ratings nought to three.
FilterSpec belowFourStars()
{
    FilterSpec spec;
    for (int rating = 0; rating < 4; ++rating)
        spec.set(FilterSpec::Filters(FilterSpec::Rating0 + rating));
    return spec;
}

// Another filter than belowFourStars: no label or a red one.
FilterSpec noOrRedLabel()
{
    FilterSpec spec;
    spec.set(FilterSpec::LabelNone);
    spec.set(FilterSpec::LabelRed);
    return spec;
}

QStringList tableRows(ThumbFilter &filter)
{
    MSqlQuery query(filter.connectionAsItIs(), false);
    EXPECT_TRUE(query.exec(QStringLiteral("select hiddb, hidid, idid, parentid, type, parentIsStack, s1, os1, s2, os2, "
                                          "userOrder, rating, label, tag, selected, typeof(s1) || typeof(s2) || "
                                          "typeof(userOrder) || typeof(rating) || typeof(label) || typeof(tag) || "
                                          "typeof(parentIsStack) from main.%1 order by hiddb, hidid")
                               .arg(filter.tableName())));
    QStringList rows;
    while (query.next()) {
        QStringList row;
        for (int column = 0; column < 16; ++column)
            row << query.value(column).toString();
        rows << row.join(u'|');
    }
    return rows;
}

} // namespace

TEST_F(ThumbFilterTest, OrdersForEverySortFieldAndDirectionAsTheModel)
{
    ThumbFilter filter;
    fill(filter);
    EXPECT_EQ(filter.totalCount(), 30);
    EXPECT_EQ(filter.visibleCount(), 30);
    QList<ModelCase> cases;
    QList<QStringList> orders;
    for (int field = 0; field < 13; ++field) {
        for (int order : {0, 1}) {
            filter.setSort1(field);
            filter.setOrders(order);
            cases.append({field, order, FilterSpec(), {}});
            orders.append(outputOf(filter));
        }
    }
    const QList<QStringList> expected = model(cases);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "field " << cases[i].sort1 << " order " << cases[i].order);
        EXPECT_EQ(orders[i], expected[i]);
    }
}

TEST_F(ThumbFilterTest, FiltersAndStacksAsTheModel)
{
    ThumbFilter filter;
    fill(filter);
    // A few filters across the groups, with AND and OR; name and custom orders.
    const quint32 masks[] = {1u << 4, (1u << 2) | (1u << 6) | (1u << 9), (1u << 14) | (1u << 8), 0x7e, 1u << 13};
    QList<ModelCase> cases;
    QList<QStringList> orders;
    for (int field : {0, SortFields::kCustom}) {
        filter.setSort1(field);
        for (quint32 mask : masks) {
            for (bool useOr : {false, true}) {
                FilterSpec spec;
                for (int bit = 0; bit < 16; ++bit) {
                    if (mask & (1u << bit))
                        spec.set(FilterSpec::Filters(bit));
                }
                spec.setOr(useOr);
                filter.setFilterSpec(spec);
                EXPECT_EQ(filter.totalCount(), 30);
                cases.append({field, 0, spec, {}});
                orders.append(outputOf(filter));
            }
        }
    }
    const QList<QStringList> expected = model(cases);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "field " << cases[i].sort1 << " mask " << cases[i].spec.mask() << " or "
                                        << cases[i].spec.isOr());
        EXPECT_EQ(orders[i], expected[i]);
    }
}

// The filter panel's own specs, as the user makes them, filter as the model's sqlite3 query of
// the rule says.
TEST_F(ThumbFilterTest, TheFilterPanelsSpecsFilterAsTheModel)
{
    ThumbFilter filter;
    fill(filter);
    filter.setSort1(0);
    FilterWidget panel;
    FilterSpec made;
    QObject::connect(&panel, &FilterWidget::customFilterChanged, [&made](FilterSpec spec) { made = spec; });
    const auto press = [&panel](const char *name) { panel.findChild<QToolButton *>(QLatin1String(name))->click(); };
    const struct
    {
        const char *what;
        std::function<void()> choose;
    } steps[] = {
            {"nothing chosen", [&] { panel.generateFilter(); }},
            {"two stars or more", [&] { press("stars2"); }},
            {"and red", [&] { press("label1"); }},
            {"or red", [&] { panel.form()->allOn->setChecked(false); }},
            {"picked, any", [&] { press("tag1"); }},
            {"exactly one star, all", [&] {
                 panel.form()->allOn->setChecked(true);
                 panel.form()->ratingCombo->setCurrentIndex(0);
                 press("stars1");
             }},
            {"not red", [&] {
                 panel.form()->labelCombo->setCurrentIndex(1);
                 emit panel.form()->labelCombo->activated(1);
             }},
    };
    QList<ModelCase> cases;
    QList<QStringList> outputs;
    for (const auto &step : steps) {
        step.choose();
        filter.setFilterSpec(made);
        cases.append({0, 0, made, {}});
        outputs.append(outputOf(filter));
    }
    const QList<QStringList> expected = model(cases);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << steps[i].what << ": mask " << std::hex << cases[i].spec.mask());
        EXPECT_EQ(outputs[i], expected[i]);
    }
    EXPECT_NE(outputs.at(1), outputs.at(0)) << "two stars hide the unrated";
}

TEST_F(ThumbFilterTest, HidingTheRepresentativeMovesTheStack)
{
    ThumbFilter filter;
    fill(filter);
    filter.setSort1(0);
    // The representative of stack 20 in the first catalog: its member of lowest user order.
    const QString rows = cli(QDir(m_first->folder()).filePath(QStringLiteral("base")),
                             QStringLiteral("select C.hid, V.rating from Container C join Version V on V.id = "
                                            "C.childID where C.id = 20 order by C.userOrder, C.hid;"));
    const QStringList members = rows.split(u'\n');
    ASSERT_GE(members.size(), 2);
    const int rating = members[0].section(u'|', 1).toInt();
    FilterSpec spec;
    for (int value = 0; value < 6; ++value) {
        if (value != rating)
            spec.set(FilterSpec::Filters(FilterSpec::Rating0 + value));
    }
    const QStringList before = outputOf(filter);
    filter.setFilterSpec(spec);
    const QStringList after = outputOf(filter);
    EXPECT_EQ(after, model(0, 0, spec));
    EXPECT_NE(before, after);
    EXPECT_TRUE(filter.isAStack(DbID(m_first->index(), 20)));
    EXPECT_TRUE(filter.stackIsOpen(DbID(m_first->index(), 20)));
    EXPECT_FALSE(filter.stackIsOpen(DbID(m_first->index(), 21)));
    EXPECT_EQ(filter.stackCount(DbID(m_first->index(), 20)), 4u);
    EXPECT_EQ(filter.stackCount(DbID(m_second->index(), 20)), 3u);
    EXPECT_FALSE(filter.isAStack(DbID(m_first->index(), 10)));
    EXPECT_EQ(filter.stackCount(DbID(m_first->index(), 99)), 0u);
}

TEST(ThumbFilterCondition, TheConditionTexts)
{
    struct Case {
        QList<int> bits;
        bool useOr;
        bool showSelected;
        const char *expected;
    };
    const Case cases[] = {
        {{}, false, true, "1"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, false, true, "1"},
        {{}, true, true, "1"},
        {{1, 2, 3, 4, 5, 6}, false, false, "1"},
        {{4, 5, 8}, false, true, "((rating = '3' or rating = '4') and (label = '1') or selected = '1')"},
        {{6, 9}, true, true, "((rating = '5') or  (label = '2') or selected = '1')"},
        {{14}, false, false, "((tag = '1'))"},
        {{1}, false, false, "((rating = '0'))"},
        {{12}, false, false, "((label = '5'))"},
        {{15, 13}, false, true, "((tag = '0' or tag = '2') or selected = '1')"},
        {{2, 7, 8, 9, 10, 11, 12, 13}, true, false, "((rating = '1') or  (tag = '0'))"},
    };
    for (const Case &c : cases) {
        FilterSpec spec;
        for (int bit : c.bits)
            spec.set(FilterSpec::Filters(bit));
        spec.setOr(c.useOr);
        spec.setShowingSelected(c.showSelected);
        EXPECT_EQ(ThumbFilter::createFilterString(spec), QString::fromLatin1(c.expected));
    }
}

TEST_F(ThumbFilterTest, CountsAndAVersionQueuedTwiceShownOnce)
{
    ThumbFilter filter;
    EXPECT_EQ(filter.totalCount(), 0);
    EXPECT_EQ(filter.visibleCount(), 0);
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries().mid(0, 2));
    filter.postUpdate();
    EXPECT_EQ(filter.totalCount(), 10);
    EXPECT_EQ(filter.visibleCount(), 10);
    FilterSpec nothing;
    nothing.set(FilterSpec::Rating0);
    nothing.set(FilterSpec::LabelPurple);
    nothing.setShowingSelected(false);
    filter.setFilterSpec(nothing);
    EXPECT_EQ(filter.totalCount(), 10);
    const QString passing = cli(QDir(m_second->folder()).filePath(QStringLiteral("base")),
                                QStringLiteral("select count(*) from Version where rating = 0 and label = 5;"));
    EXPECT_EQ(filter.visibleCount(), passing.toInt());
    EXPECT_LT(filter.visibleCount(), 10);
}

// A first fill reads the entries it is told as runs of consecutive ids: told in any order, with
// gaps between them and some told twice, each is read once and the output is the model's.
TEST_F(ThumbFilterTest, EntriesToldOutOfOrderWithGapsAndRepeatsListAsTheModel)
{
    const QList<QPair<HID, DbID>> entries = m_first->entries();
    struct Case {
        const char *name;
        QList<int> told;
    };
    const QList<Case> cases = {
        {"every other one, backwards", {18, 16, 14, 12, 10, 8, 6, 4, 2, 0}},
        {"two runs and a single one, repeated", {3, 4, 5, 6, 12, 13, 14, 19, 5, 13, 19}},
        {"one entry twice", {7, 7}},
    };
    for (const Case &c : cases) {
        ThumbFilter filter;
        QList<QPair<HID, DbID>> told;
        QList<HID> present;
        for (int i : c.told) {
            told.append(entries[i]);
            if (!present.contains(entries[i].first))
                present.append(entries[i].first);
        }
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), told);
        filter.postUpdate();
        EXPECT_EQ(filter.totalCount(), present.size()) << c.name;
        EXPECT_EQ(outputOf(filter), model({ModelCase{0, 0, FilterSpec(), {}, present}}).first()) << c.name;
    }
}

// The first output of an empty table is shown before the table takes its rows, which it does from
// the filter's timer. Every later pass that comes before that timer (told at once after the
// output) finds the table whole: its output is the model's, and the table holds one row for each
// entry shown, never a row twice.
TEST_F(ThumbFilterTest, APassToldAtOnceAfterTheFirstOutputSeesTheWholeTable)
{
    FilterSpec spec = belowFourStars();
    const QString base = QDir(m_first->folder()).filePath(QStringLiteral("base"));
    const auto [shown, shownVersion, oldRating, hidden] = shownAndHidden(base);
    ASSERT_FALSE(HasFailure());
    const FilterSpec other = noOrRedLabel();

    QList<HID> all;
    for (const auto &entry : m_first->entries() + m_second->entries())
        all.append(entry.first);
    QList<HID> firstOnly;
    for (const auto &entry : m_first->entries())
        firstOnly.append(entry.first);
    QList<HID> allButShown = all;
    allButShown.removeAll(shown);
    struct Case {
        const char *what;
        // The first output shows the first catalog alone.
        bool firstAlone;
        std::function<void(ThumbFilter &, SelectionList &)> pass;
        ModelCase expected;
    };
    const QList<Case> cases = {
        {"nothing: the timer fills the table", false, [](ThumbFilter &filter, SelectionList &) {
             waitForFill(filter);
         }, {0, 0, spec, {}, all}},
        {"a rating the catalog tells", false, [&](ThumbFilter &filter, SelectionList &) {
             cli(base, QStringLiteral("update Version set rating = 5 where id = %1;").arg(shownVersion.id()));
             filter.snoopedSettingsChanged(QList<DbID>{shownVersion}, nullptr);
             filter.postUpdate();
         }, {0, 0, spec, {}, all}},
        {"the rest of the folder arrives", true, [&](ThumbFilter &filter, SelectionList &) {
             filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
             filter.postUpdate();
         }, {0, 0, spec, {}, all}},
        {"an entry leaves", false, [&](ThumbFilter &filter, SelectionList &) {
             filter.containerChildrenRemoved(AssetPtr<NContainerAsset>(), {{shown, shownVersion}});
             filter.postUpdate();
         }, {0, 0, spec, {}, allButShown}},
        {"the sort field changes", false, [](ThumbFilter &filter, SelectionList &) { filter.setSort1(2); },
         {2, 0, spec, {}, all}},
        {"the direction changes", false, [](ThumbFilter &filter, SelectionList &) { filter.setOrders(1); },
         {0, 1, spec, {}, all}},
        {"the filter changes", false, [&](ThumbFilter &filter, SelectionList &) { filter.setFilterSpec(other); },
         {0, 0, other, {}, all}},
        {"a hidden entry is selected", false, [&](ThumbFilter &, SelectionList &selection) {
             selection.beginChange();
             selection.addItem(SelectionRecord(hidden, DbID(m_first->index(), 10), DbID()));
             selection.endChange();
         }, {0, 0, spec, {hidden}, all}},
        {"the user order is told changed", false, [&](ThumbFilter &filter, SelectionList &) {
             filter.snoopedContainerUserOrderChanged(DbID(m_first->index(), 10));
         }, {0, 0, spec, {}, all}},
    };
    // The pass at once after the first output, and after the first slice of the table's fill.
    ThumbFilter::setFillSliceForTests(3);
    const auto wholeSlices = qScopeGuard([] { ThumbFilter::setFillSliceForTests(0); });
    for (const int slicesBefore : {0, 1}) {
        SCOPED_TRACE(slicesBefore == 0 ? "at once" : "after a slice of the fill");
        QList<ModelCase> expected;
        QList<QStringList> firsts, outputs;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            ThumbFilter filter;
            SelectionList selection;
            wireSelection(filter, selection);
            filter.setFilterSpec(spec);
            filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_first->entries());
            if (!c.firstAlone)
                filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
            filter.postUpdate();
            // Shown, the table not filled yet.
            EXPECT_TRUE(filter.tableFillDue());
            firsts.append(outputOf(filter));
            // A slice of the timer's fill first: the table holds some rows, the output is the
            // first one still.
            for (int slice = 0; slice < slicesBefore; ++slice)
                QCoreApplication::processEvents();
            if (slicesBefore > 0) {
                EXPECT_TRUE(filter.tableFillDue()) << "the slice took part of the rows";
                EXPECT_EQ(outputOf(filter), firsts.last());
            }
            expected.append({0, 0, spec, {}, c.firstAlone ? firstOnly : all});
            c.pass(filter, selection);
            EXPECT_FALSE(filter.tableFillDue());
            outputs.append(outputOf(filter));
            MSqlQuery rows(filter.connection(), false);
            ASSERT_TRUE(rows.exec(QStringLiteral("select count(*), count(distinct hiddb || ':' || hidid) from main.%1")
                                      .arg(filter.tableName())));
            ASSERT_TRUE(rows.next());
            EXPECT_EQ(rows.value(0).toInt(), filter.totalCount());
            EXPECT_EQ(rows.value(1).toInt(), filter.totalCount());
            rows.finish();
            QCoreApplication::processEvents();
            EXPECT_EQ(outputOf(filter), outputs.last()) << "the timer changed nothing more";
            expected.append(c.expected);
            cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(oldRating).arg(shownVersion.id()));
        }
        // The model reads the catalogs as they are: the rating told is put back for all but its case.
        QList<ModelCase> before, after;
        for (qsizetype i = 0; i < expected.size(); ++i)
            (i == 3 ? after : before).append(expected[i]);
        const QList<QStringList> beforeAnswers = model(before);
        cli(base, QStringLiteral("update Version set rating = 5 where id = %1;").arg(shownVersion.id()));
        const QList<QStringList> afterAnswers = model(after);
        cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(oldRating).arg(shownVersion.id()));
        for (qsizetype i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            const auto answer = [&](qsizetype k) { return k == 3 ? afterAnswers.first() : beforeAnswers[k > 3 ? k - 1 : k]; };
            EXPECT_EQ(firsts[i], answer(2 * i));
            EXPECT_EQ(outputs[i], answer(2 * i + 1));
        }
        EXPECT_FALSE(outputs[1].contains(QStringLiteral("%1:%2").arg(shown.database()).arg(shown.id())))
            << "the rating told at once hides the entry";
        EXPECT_TRUE(outputs[7].contains(QStringLiteral("%1:%2").arg(hidden.database()).arg(hidden.id())))
            << "the entry selected at once shows";
    }
}

// The table takes a first output's rows from the filter's timer in slices, the event loop turning
// between them: at every slice the output is the first output, the table holds each entry taken
// so far once, a few more at each slice, and the whole fill leaves the table as a fill in one go
// does (the keys, the stack keys and the selected marks), the model's output after a pass.
TEST_F(ThumbFilterTest, TheTimerFillsTheTableInSlicesWithTheOutputAsItWas)
{
    const HID selectedEntry = m_first->entries().value(5).first;
    const auto started = [&](ThumbFilter &filter, SelectionList &selection) {
        wireSelection(filter, selection);
        selection.beginChange();
        selection.addItem(SelectionRecord(selectedEntry, DbID(m_first->index(), 10), DbID()));
        selection.endChange();
        fill(filter);
        EXPECT_TRUE(filter.tableFillDue());
    };
    ThumbFilter whole;
    SelectionList wholeSelection;
    started(whole, wholeSelection);
    ASSERT_TRUE(whole.fillTable());
    const QStringList wholeTable = tableRows(whole);
    ASSERT_EQ(wholeTable.size(), whole.totalCount());

    ThumbFilter::setFillSliceForTests(4);
    const auto wholeSlices = qScopeGuard([] { ThumbFilter::setFillSliceForTests(0); });
    ThumbFilter sliced;
    SelectionList selection;
    started(sliced, selection);
    const QStringList first = outputOf(sliced);
    qsizetype taken = 0;
    int slices = 0;
    while (sliced.tableFillDue() && slices < 100) {
        QCoreApplication::processEvents();
        ++slices;
        SCOPED_TRACE(slices);
        EXPECT_EQ(outputOf(sliced), first);
        const QStringList rows = tableRows(sliced);
        EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()).size(), rows.size()) << "no row twice";
        EXPECT_GE(rows.size(), taken);
        EXPECT_LE(rows.size(), taken + 4);
        taken = rows.size();
    }
    EXPECT_FALSE(sliced.tableFillDue());
    // Thirty entries four at a time, and a slice of its own for the marks and the stack keys.
    EXPECT_EQ(slices, (whole.totalCount() + 3) / 4 + 1);
    EXPECT_EQ(tableRows(sliced), wholeTable);
    sliced.setOrders(1);
    EXPECT_EQ(outputOf(sliced), model(0, 1, FilterSpec(), {selectedEntry}));
}

// The first output as the program makes it, from the update timer's slices; true once shown.
bool showFromTimer(ThumbFilter &filter, const QList<QList<QPair<HID, DbID>>> &told)
{
    QSignalSpy changed(&filter, &ThumbFilter::containerChanged);
    for (const auto &entries : told)
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries);
    for (int turn = 0; changed.isEmpty() && turn < 200; ++turn)
        QCoreApplication::processEvents();
    return changed.count() == 1 && !filter.firstOutputDue();
}

// A first output of the update timer leaves its table to the first change that reads it: nothing
// fills it meanwhile. Each change told at once after the output gets the model's answer: one that
// reads the table waits for its fill in slices (the event loop turning, the output shown the first
// one until then), one that does not (a direction, a selection no filter of the selected reads, a
// stack opened) goes without it. Either way the table, once filled, is what a rebuild over the
// catalog leaves (its keys, stack keys and selected marks).
TEST_F(ThumbFilterTest, AChangeBeforeTheWaitingFillGetsTheWholeTable)
{
    // The fill in slices, a catalog with a rollback journal's (one in WAL mode is filled on a worker).
    ThumbFilter::setWorkerFillsForTests(false);
    const auto workerFills = qScopeGuard([] { ThumbFilter::setWorkerFillsForTests(true); });
    ThumbFilter::setIdleFillDelay(3600 * 1000);
    ThumbFilter::setFillSliceForTests(4);
    const auto wholeSlices = qScopeGuard([] { ThumbFilter::setFillSliceForTests(0); });
    const QString base = QDir(m_first->folder()).filePath(QStringLiteral("base"));
    FilterSpec plain = belowFourStars();
    plain.setShowingSelected(false);
    FilterSpec selectedShown = plain;
    selectedShown.setShowingSelected(true);
    const FilterSpec other = noOrRedLabel();
    const auto [shown, shownVersion, oldRating, hidden] = shownAndHidden(base);
    ASSERT_FALSE(HasFailure());
    QList<HID> all, firstOnly;
    for (const auto &entry : m_first->entries() + m_second->entries())
        all.append(entry.first);
    for (const auto &entry : m_first->entries())
        firstOnly.append(entry.first);
    QList<HID> allButShown = all;
    allButShown.removeAll(shown);
    struct Case {
        const char *what;
        FilterSpec start;
        bool firstAlone;
        // Whether the change reads the table (it waits for the fill).
        bool fills;
        std::function<void(ThumbFilter &, SelectionList &)> change;
        ModelCase expected;
    };
    const QList<Case> cases = {
        {"a rating the catalog tells", selectedShown, false, true, [&](ThumbFilter &filter, SelectionList &) {
             cli(base, QStringLiteral("update Version set rating = 5 where id = %1;").arg(shownVersion.id()));
             filter.snoopedSettingsChanged(QList<DbID>{shownVersion}, nullptr);
         }, {0, 0, selectedShown, {}, all}},
        {"the rest of the folder arrives", selectedShown, true, true, [&](ThumbFilter &filter, SelectionList &) {
             filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
         }, {0, 0, selectedShown, {}, all}},
        {"an entry leaves", selectedShown, false, true, [&](ThumbFilter &filter, SelectionList &) {
             filter.containerChildrenRemoved(AssetPtr<NContainerAsset>(), {{shown, shownVersion}});
         }, {0, 0, selectedShown, {}, allButShown}},
        {"the sort field changes", selectedShown, false, true,
         [](ThumbFilter &filter, SelectionList &) { filter.setSort1(2); }, {2, 0, selectedShown, {}, all}},
        {"the user order is told changed", selectedShown, false, true, [&](ThumbFilter &filter, SelectionList &) {
             filter.snoopedContainerUserOrderChanged(DbID(m_first->index(), 10));
         }, {0, 0, selectedShown, {}, all}},
        {"the filter changes", selectedShown, false, true,
         [&](ThumbFilter &filter, SelectionList &) { filter.setFilterSpec(other); }, {0, 0, other, {}, all}},
        {"a hidden entry is selected, the selected shown", selectedShown, false, true,
         [&](ThumbFilter &, SelectionList &selection) { addToSelection(selection, hidden); },
         {0, 0, selectedShown, {hidden}, all}},
        {"the direction changes", selectedShown, false, false,
         [](ThumbFilter &filter, SelectionList &) { filter.setOrders(1); }, {0, 1, selectedShown, {}, all}},
        {"a hidden entry is selected, the selected not shown", plain, false, false,
         [&](ThumbFilter &, SelectionList &selection) { addToSelection(selection, hidden); }, {0, 0, plain, {hidden}, all}},
        {"a shown entry is selected, unfiltered", FilterSpec(), false, false,
         [&](ThumbFilter &, SelectionList &selection) { addToSelection(selection, shown); }, {0, 0, FilterSpec(), {shown}, all}},
        {"a stack is opened", selectedShown, false, false, [&](ThumbFilter &filter, SelectionList &) {
             cli(base, QStringLiteral("update ContainerInfo set open = 1 where id = 21;"));
             filter.snoopedStackStateChanged(DbID(m_first->index(), 21), true);
         }, {0, 0, selectedShown, {}, all}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ThumbFilter filter;
        SelectionList selection;
        wireSelection(filter, selection);
        filter.setFilterSpec(c.start);
        QList<QList<QPair<HID, DbID>>> told{m_first->entries()};
        if (!c.firstAlone)
            told.append(m_second->entries());
        ASSERT_TRUE(showFromTimer(filter, told));
        const QStringList first = outputOf(filter);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_TRUE(filter.tableFillDue()) << "no reader, no fill";
        EXPECT_TRUE(tableRows(filter).isEmpty());
        EXPECT_FALSE(filter.stackIsOpen(DbID(m_first->index(), 21)));

        c.change(filter, selection);
        int fillTurns = 0;
        if (c.fills) {
            for (; filter.tableFillDue() && fillTurns < 300; ++fillTurns) {
                QCoreApplication::processEvents();
                if (filter.tableFillDue()) {
                    EXPECT_EQ(outputOf(filter), first) << "the output waits for the fill";
                }
            }
            EXPECT_FALSE(filter.tableFillDue());
            // Thirty or twenty entries four at a time, never at once.
            EXPECT_GE(fillTurns, 20 / 4);
        }
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        ASSERT_TRUE(waitForRebuild(filter));
        if (!c.fills) {
            EXPECT_TRUE(filter.tableFillDue()) << "went without the table";
        }
        const QStringList output = outputOf(filter);
        EXPECT_EQ(output, model(QList<ModelCase>{c.expected}).first());
        if (QString::fromLatin1(c.what).contains(QLatin1String("stack"))) {
            EXPECT_TRUE(filter.stackIsOpen(DbID(m_first->index(), 21)));
        }
        if (QString::fromLatin1(c.what).contains(QLatin1String("not shown"))) {
            ASSERT_EQ(selection.selected().size(), 1);
            EXPECT_FALSE(selection.selected().first().isVisible()) << "a rebuild tells the hidden one not visible";
        }

        ASSERT_TRUE(filter.fillTable());
        const QStringList table = tableRows(filter);
        EXPECT_EQ(table.size(), filter.totalCount());
        const int sort1 = filter.sort1();
        filter.setSort1(sort1 == 1 ? 0 : 1);
        filter.setSort1(sort1);
        // Every key computed again, in the fill's slices, and the output after them.
        ASSERT_TRUE(settle(filter));
        EXPECT_EQ(tableRows(filter), table) << "as a rebuild over the catalog fills it";
        EXPECT_EQ(outputOf(filter), output);
        cli(base, QStringLiteral("update Version set rating = %1 where id = %2; update ContainerInfo set open = 0 where "
                                 "id = 21;")
                      .arg(oldRating)
                      .arg(shownVersion.id()));
    }
}

// A waiting fill that fails keeps the output shown, the change that waited for it and the rows
// due; the next change starts the slices again and gets the whole answer.
TEST_F(ThumbFilterTest, AFailedWaitingFillKeepsTheOutputAndTheChange)
{
    // The fill in slices, a catalog with a rollback journal's (one in WAL mode is filled on a worker).
    ThumbFilter::setWorkerFillsForTests(false);
    const auto workerFills = qScopeGuard([] { ThumbFilter::setWorkerFillsForTests(true); });
    ThumbFilter::setIdleFillDelay(3600 * 1000);
    ThumbFilter::setFillSliceForTests(4);
    const auto wholeSlices = qScopeGuard([] { ThumbFilter::setFillSliceForTests(0); });
    const FilterSpec other = noOrRedLabel();
    ThumbFilter filter;
    ASSERT_TRUE(showFromTimer(filter, {m_first->entries(), m_second->entries()}));
    const QStringList first = outputOf(filter);
    filter.connectionAsItIs().setFailingStatement(QStringLiteral("insert into main.%1 (").arg(filter.tableName()));
    filter.setFilterSpec(other);
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(filter.tableFillDue());
    EXPECT_TRUE(tableRows(filter).isEmpty()) << "empty rather than half filled";
    EXPECT_EQ(outputOf(filter), first);
    filter.connectionAsItIs().setFailingStatement(QString());
    filter.setOrders(1);
    waitForFill(filter);
    EXPECT_FALSE(filter.tableFillDue());
    // The output is built after the fill's last slice, in slices of its own.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(waitForRebuild(filter));
    EXPECT_EQ(outputOf(filter), model(0, 1, other));
    EXPECT_EQ(tableRows(filter).size(), 30);
}

// With no reader the table is filled anyway once the output has been shown a while, in slices,
// the output as it was.
TEST_F(ThumbFilterTest, AWaitingFillStartsByItselfAfterItsDelay)
{
    // The fill in slices, a catalog with a rollback journal's (one in WAL mode is filled on a worker).
    ThumbFilter::setWorkerFillsForTests(false);
    const auto workerFills = qScopeGuard([] { ThumbFilter::setWorkerFillsForTests(true); });
    ThumbFilter::setIdleFillDelay(30);
    ThumbFilter::setFillSliceForTests(4);
    const auto wholeSlices = qScopeGuard([] { ThumbFilter::setFillSliceForTests(0); });
    ThumbFilter filter;
    ASSERT_TRUE(showFromTimer(filter, {m_first->entries(), m_second->entries()}));
    const QStringList first = outputOf(filter);
    const QDeadlineTimer deadline(60000);
    while (filter.tableFillDue() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_FALSE(filter.tableFillDue());
    EXPECT_EQ(tableRows(filter).size(), 30);
    EXPECT_EQ(outputOf(filter), first);
}

namespace {

// The output as a list model for views: its rows are copied from the filter at each
// containerChanged, inside a reset, so what a view lists is what the filter showed when it told.
class FilterListModel : public QAbstractListModel
{
public:
    explicit FilterListModel(ThumbFilter &filter) : m_filter(filter), m_rows(outputOf(filter))
    {
        QObject::connect(&filter, &ThumbFilter::containerChanged, this, [this] {
            beginResetModel();
            m_rows = outputOf(m_filter);
            endResetModel();
        });
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
            || role != Qt::DisplayRole)
            return QVariant();
        return m_rows[index.row()];
    }
    const QStringList &rows() const { return m_rows; }

private:
    ThumbFilter &m_filter;
    QStringList m_rows;
};

// The model tester's complaints (it reports them as warnings of its category).
std::atomic<int> s_modelFailures{0};
QtMessageHandler s_previousHandler = nullptr;

void countModelFailures(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "qt.modeltest") == 0 && type >= QtWarningMsg)
        ++s_modelFailures;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

} // namespace

// Holds every worker fill before it reads a catalog until open is set; the guard given back lets
// them go and waits for them to end.
auto holdWorkerFills(const std::shared_ptr<std::atomic<bool>> &open)
{
    ThumbFilter::setWorkerFillGateForTests([open] {
        while (!open->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    return qScopeGuard([open] {
        open->store(true);
        ThumbFilter::waitForWorkerFillsForTests();
        ThumbFilter::setWorkerFillGateForTests({});
    });
}

// A change told while an output is rebuilt in slices (part way through its read, or while the
// worker sorts it): one that builds the output whole supersedes the rebuild, which then tells
// nothing; a pass of the update timer (a rating the catalog changed, an entry that left) waits
// for the rebuild and is applied to its output after. Either way the output that ends is what
// the catalog gives from scratch (the model), the selection is kept with its visibility, and a
// view over the output (a list model under QAbstractItemModelTester) sees it change only with
// the filter's signal: at every turn of the loop the filter shows what it last told.
// Over catalogs in WAL mode the program's filter makes its table on a worker beside the first
// output. Held before it reads a catalog, the output is shown all the same; a change told meanwhile
// (a rating the catalog is written with first, a filter, a sort field, which lets the worker go for
// one under the new keys, a hidden entry selected under a filter that shows the selected, an entry
// that leaves) waits for the worker's table and then gets the model's output, and the table is the
// one a filter given the same state fills over the catalog in one go (its keys, stack keys and
// marks). A worker that fails leaves the fill to the slices; a filter may go while its worker is
// held.
TEST_F(ThumbFilterTest, TheWorkerFillsTheTableBesideTheFirstOutputAndChangesWaitForIt)
{
    const auto open = std::make_shared<std::atomic<bool>>(false);
    const auto ungated = holdWorkerFills(open);
    const QString base = QDir(m_first->folder()).filePath(QStringLiteral("base"));
    FilterSpec selectedShown = belowFourStars();
    selectedShown.setShowingSelected(true);
    const FilterSpec other = noOrRedLabel();
    const auto [shown, shownVersion, oldRating, hidden] = shownAndHidden(base);
    ASSERT_FALSE(HasFailure());
    const QList<QPair<HID, DbID>> everything = m_first->entries() + m_second->entries();
    QList<QPair<HID, DbID>> allButShown = everything;
    allButShown.removeIf([&](const QPair<HID, DbID> &entry) { return entry.first == shown; });
    const auto hids = [](const QList<QPair<HID, DbID>> &entries) {
        QList<HID> list;
        for (const auto &entry : entries)
            list.append(entry.first);
        return list;
    };
    struct Case {
        const char *what;
        FilterSpec start;
        std::function<void(ThumbFilter &, SelectionList &)> change;
        // The state at the end: sort field, filter, selection, entries.
        int sort1;
        FilterSpec spec;
        QList<HID> selected;
        QList<QPair<HID, DbID>> present;
        // A statement of the worker's alone made to fail.
        bool workerFails = false;
    };
    const QList<Case> cases = {
        {"nothing changes", FilterSpec(), {}, 0, FilterSpec(), {}, everything},
        {"a rating the catalog is written with", selectedShown, [&](ThumbFilter &filter, SelectionList &) {
             cli(base, QStringLiteral("update Version set rating = 5 where id = %1;").arg(shownVersion.id()));
             filter.snoopedSettingsChanged(QList<DbID>{shownVersion}, nullptr);
         }, 0, selectedShown, {}, everything},
        {"the filter changes", selectedShown,
         [&](ThumbFilter &filter, SelectionList &) { filter.setFilterSpec(other); }, 0, other, {}, everything},
        {"the sort field changes", selectedShown, [](ThumbFilter &filter, SelectionList &) { filter.setSort1(2); }, 2,
         selectedShown, {}, everything},
        {"a hidden entry is selected, the selected shown", selectedShown,
         [&](ThumbFilter &, SelectionList &selection) { addToSelection(selection, hidden); }, 0, selectedShown, {hidden},
         everything},
        {"an entry leaves", selectedShown, [&](ThumbFilter &filter, SelectionList &) {
             filter.containerChildrenRemoved(AssetPtr<NContainerAsset>(), {{shown, shownVersion}});
         }, 0, selectedShown, {}, allButShown},
        {"the worker fails", FilterSpec(), {}, 0, FilterSpec(), {}, everything, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open->store(false);
        ThumbFilter filter;
        SelectionList selection;
        wireSelection(filter, selection);
        filter.setFilterSpec(c.start);
        if (c.workerFails)
            filter.connectionAsItIs().setFailingStatement(QLatin1String(WorkerFill::kParentIsStack));
        ASSERT_TRUE(showFromTimer(filter, {m_first->entries(), m_second->entries()}));
        EXPECT_TRUE(filter.workerFillDue()) << "the output did not wait for the worker";
        EXPECT_TRUE(tableRows(filter).isEmpty());
        const QStringList first = outputOf(filter);
        if (c.change)
            c.change(filter, selection);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_TRUE(filter.tableFillDue());
        if (c.change) {
            EXPECT_EQ(outputOf(filter), first) << "the change waits for the table";
        }
        open->store(true);
        ASSERT_TRUE(waitForFill(filter));
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        ASSERT_TRUE(waitForRebuild(filter));
        EXPECT_EQ(outputOf(filter), model(QList<ModelCase>{{c.sort1, 0, c.spec, c.selected, hids(c.present)}}).first());

        // The same state filled over the catalog in one go, on this thread.
        ThumbFilter whole;
        SelectionList wholeSelection;
        wireSelection(whole, wholeSelection);
        for (const HID &hid : c.selected)
            addToSelection(wholeSelection, hid);
        whole.setSort1(c.sort1);
        whole.setFilterSpec(c.spec);
        whole.containerChildrenAdded(AssetPtr<NContainerAsset>(), c.present);
        whole.postUpdate();
        ASSERT_TRUE(whole.fillTable());
        EXPECT_EQ(tableRows(filter), tableRows(whole));
        cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(oldRating).arg(shownVersion.id()));
    }
    {
        SCOPED_TRACE("the filter goes while its worker is held");
        open->store(false);
        auto filter = std::make_unique<ThumbFilter>();
        ASSERT_TRUE(showFromTimer(*filter, {m_first->entries()}));
        EXPECT_TRUE(filter->workerFillDue());
        filter.reset();
        open->store(true);
        ThumbFilter::waitForWorkerFillsForTests();
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
    }
}

// The worker gives each entry its parent's isStack from the parent's own row, read once a parent.
// A parent that has two rows by the time the worker reads the catalog (a stack also filed in
// another folder, there not as a stack; a folder filed twice) gives each of its entries two rows,
// as the catalog's join does: the worker's table is then the one a filter fills over the catalog
// in one go, stack keys and own keys included (failed with the parent's first row taken alone).
TEST_F(ThumbFilterTest, AParentWithTwoRowsWhenTheWorkerReadsGivesItsEntriesTwoRows)
{
    const auto open = std::make_shared<std::atomic<bool>>(false);
    const auto ungated = holdWorkerFills(open);
    const QString base = QDir(m_first->folder()).filePath(QStringLiteral("base"));
    // Stack 20 (four members) filed again in folder 11, not as a stack there; folder 10 (the
    // stacks' and most entries' parent) filed again in folder 11.
    const struct {
        const char *what;
        const char *row;
    } cases[] = {
        {"a stack filed twice", "(90, 11, 20, 1, 's', 4, 0, 0, 0)"},
        {"a folder filed twice", "(90, 11, 10, 1, 'f', 4, 0, 0, 0)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open->store(false);
        ThumbFilter filter;
        ASSERT_TRUE(showFromTimer(filter, {m_first->entries(), m_second->entries()}));
        ASSERT_TRUE(filter.workerFillDue());
        cli(base, QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, "
                                 "remove) VALUES %1;")
                      .arg(QLatin1String(c.row)));
        open->store(true);
        ASSERT_TRUE(waitForFill(filter));

        ThumbFilter whole;
        whole.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_first->entries() + m_second->entries());
        whole.postUpdate();
        ASSERT_TRUE(whole.fillTable());
        // An entry's two rows in either order.
        QStringList rows = tableRows(filter);
        QStringList wholeRows = tableRows(whole);
        rows.sort();
        wholeRows.sort();
        EXPECT_GT(rows.size(), m_first->entries().size() + m_second->entries().size()) << "no entry has two rows";
        EXPECT_EQ(rows, wholeRows);
        cli(base, QStringLiteral("DELETE FROM Container WHERE hid = 90;"));
    }
}

TEST_F(ThumbFilterTest, AChangeDuringARebuildSupersedesItOrWaitsAndTheEndIsARebuildFromScratch)
{
    ThumbFilter::setFillSliceForTests(4);
    const auto wholeSlices = qScopeGuard([] {
        ThumbFilter::setFillSliceForTests(0);
        ThumbFilter::setSortGateForTests({});
    });
    s_modelFailures = 0;
    s_previousHandler = qInstallMessageHandler(countModelFailures);
    const auto handler = qScopeGuard([] { qInstallMessageHandler(s_previousHandler); });
    const QString base = QDir(m_first->folder()).filePath(QStringLiteral("base"));
    FilterSpec selectedShown = belowFourStars();
    selectedShown.setShowingSelected(true);
    const FilterSpec other = noOrRedLabel();
    const QString shownRow = cli(base, QStringLiteral("select C.hid, C.childID from Container C join Version V on V.id "
                                                      "= C.childID where C.id = 10 and V.rating < 4 limit 1;"));
    const QString hiddenRow = cli(base, QStringLiteral("select C.hid, C.childID from Container C join Version V on "
                                                       "V.id = C.childID where C.id = 10 and V.rating >= 4 limit 1;"));
    const QString ratedRow = cli(base, QStringLiteral("select C.hid, C.childID, V.rating from Container C join "
                                                      "Version V on V.id = C.childID where C.id = 10 and V.rating < 4 "
                                                      "limit 1 offset 2;"));
    ASSERT_FALSE(shownRow.isEmpty());
    ASSERT_FALSE(hiddenRow.isEmpty());
    ASSERT_FALSE(ratedRow.isEmpty());
    const auto hidOf = [&](const QString &row) { return HID(m_first->index(), row.section(u'|', 0, 0).toULongLong()); };
    const auto versionOf = [&](const QString &row) {
        return DbID(m_first->index(), row.section(u'|', 1, 1).toULongLong());
    };
    const HID shown = hidOf(shownRow), hidden = hidOf(hiddenRow);
    const DbID rated = versionOf(ratedRow), hiddenVersion = versionOf(hiddenRow);
    const QString oldRating = ratedRow.section(u'|', 2);
    QList<HID> all;
    for (const auto &entry : m_first->entries() + m_second->entries())
        all.append(entry.first);
    QList<HID> allButHidden = all;
    allButHidden.removeAll(hidden);
    enum class When { Reading, Sorting };
    struct Case {
        const char *what;
        When when;
        std::function<void(ThumbFilter &, SelectionList &)> change;
        // The signals after the first change: 1 when it was superseded, 2 when a pass waited.
        int signalCount;
        ModelCase expected;
    };
    const QList<Case> cases = {
        {"a sort field", When::Reading, [](ThumbFilter &filter, SelectionList &) { filter.setSort1(3); }, 1,
         {3, 1, selectedShown, {shown}, all}},
        {"a filter", When::Reading, [&](ThumbFilter &filter, SelectionList &) { filter.setFilterSpec(other); }, 1,
         {0, 1, other, {shown}, all}},
        {"the direction back", When::Reading, [](ThumbFilter &filter, SelectionList &) { filter.setOrders(0); }, 1,
         {0, 0, selectedShown, {shown}, all}},
        {"a hidden entry selected", When::Reading,
         [&](ThumbFilter &, SelectionList &selection) { addToSelection(selection, hidden); }, 1,
         {0, 1, selectedShown, {shown, hidden}, all}},
        {"a rating the catalog tells", When::Reading, [&](ThumbFilter &filter, SelectionList &) {
             cli(base, QStringLiteral("update Version set rating = 5 where id = %1;").arg(rated.id()));
             filter.snoopedSettingsChanged(QList<DbID>{rated}, nullptr);
         }, 2, {0, 1, selectedShown, {shown}, all}},
        {"an entry leaves", When::Reading, [&](ThumbFilter &filter, SelectionList &) {
             filter.containerChildrenRemoved(AssetPtr<NContainerAsset>(), {{hidden, hiddenVersion}});
         }, 2, {0, 1, selectedShown, {shown}, allButHidden}},
        {"a sort field while the worker sorts", When::Sorting,
         [](ThumbFilter &filter, SelectionList &) { filter.setSort1(3); }, 1, {3, 1, selectedShown, {shown}, all}},
        {"a filter while the worker sorts", When::Sorting,
         [&](ThumbFilter &filter, SelectionList &) { filter.setFilterSpec(other); }, 1, {0, 1, other, {shown}, all}},
        {"the direction back while the worker sorts", When::Sorting,
         [](ThumbFilter &filter, SelectionList &) { filter.setOrders(0); }, 1, {0, 0, selectedShown, {shown}, all}},
        {"a rating told while the worker sorts", When::Sorting, [&](ThumbFilter &filter, SelectionList &) {
             cli(base, QStringLiteral("update Version set rating = 5 where id = %1;").arg(rated.id()));
             filter.snoopedSettingsChanged(QList<DbID>{rated}, nullptr);
         }, 2, {0, 1, selectedShown, {shown}, all}},
    };
    QList<ModelCase> expectedCases;
    for (const Case &c : cases)
        expectedCases.append(c.expected);
    QList<QStringList> outputs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(oldRating).arg(rated.id()));
        ThumbFilter filter;
        SelectionList selection;
        wireSelection(filter, selection);
        filter.setFilterSpec(selectedShown);
        addToSelection(selection, shown);
        ASSERT_TRUE(showFromTimer(filter, {m_first->entries(), m_second->entries()}));
        waitForFill(filter);
        ASSERT_FALSE(filter.tableFillDue());
        FilterListModel view(filter);
        QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::Warning);
        int signalCount = 0;
        QObject::connect(&filter, &ThumbFilter::containerChanged, [&signalCount] { ++signalCount; });
        const QStringList first = outputOf(filter);
        const auto turnWatching = [&] {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            EXPECT_EQ(outputOf(filter), view.rows()) << "the output changed without the signal";
        };

        // A gate left by a failed assertion would hold the next test's rebuilds.
        const auto noGates = qScopeGuard([] {
            ThumbFilter::setRebuildSliceGateForTests({});
            ThumbFilter::setSortGateForTests({});
        });
        // A sort held on the worker until the change is told.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> held{false};
        if (c.when == When::Sorting) {
            ThumbFilter::setSortGateForTests([released, &held] {
                held = true;
                released.wait();
            });
        }
        // The first change: a direction, which rebuilds the output and nothing else.
        filter.setOrders(1);
        if (c.when == When::Reading) {
            // Two slices of four rows read, the third held: the change comes part way through.
            int slices = 0;
            ThumbFilter::setRebuildSliceGateForTests([&slices] { return ++slices <= 2; });
            const QDeadlineTimer deadline(60000);
            while (slices <= 2 && !deadline.hasExpired())
                turnWatching();
            ASSERT_GT(slices, 2);
            ASSERT_TRUE(filter.rebuildDue()) << "thirty rows, four a slice";
        } else {
            const QDeadlineTimer deadline(60000);
            while (!held && !deadline.hasExpired())
                turnWatching();
            ASSERT_TRUE(held);
        }
        EXPECT_EQ(outputOf(filter), first) << "the last output stays until the new one is whole";
        EXPECT_EQ(signalCount, 0);
        c.change(filter, selection);
        ThumbFilter::setRebuildSliceGateForTests({});
        release.set_value();
        const QDeadlineTimer deadline(120000);
        int quiet = 0;
        // Settled: no rebuild for a few turns running (a pass that waited runs after the swap).
        while (quiet < 5 && !deadline.hasExpired()) {
            turnWatching();
            quiet = filter.rebuildDue() ? 0 : quiet + 1;
        }
        ThumbFilter::setSortGateForTests({});
        EXPECT_FALSE(filter.rebuildDue());
        EXPECT_EQ(signalCount, c.signalCount);
        outputs.append(outputOf(filter));
        for (const SelectionRecord &record : selection.selected()) {
            EXPECT_TRUE(c.expected.selected.contains(record.hid()));
            EXPECT_EQ(record.isVisible(), outputs.last().contains(
                                              QStringLiteral("%1:%2").arg(record.hid().database()).arg(record.hid().id())));
        }
        EXPECT_EQ(selection.selected().size(), c.expected.selected.size()) << "the selection is kept";
    }
    cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(oldRating).arg(rated.id()));
    // The model reads the catalog as each case left it: the rated version's new rating.
    cli(base, QStringLiteral("update Version set rating = 5 where id = %1;").arg(rated.id()));
    QList<ModelCase> rerated, plain;
    QList<qsizetype> reratedAt, plainAt;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const bool rates = QString::fromLatin1(cases[i].what).contains(QLatin1String("rating"));
        (rates ? rerated : plain).append(expectedCases[i]);
        (rates ? reratedAt : plainAt).append(i);
    }
    const QList<QStringList> reratedModel = model(rerated);
    cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(oldRating).arg(rated.id()));
    const QList<QStringList> plainModel = model(plain);
    for (qsizetype k = 0; k < reratedAt.size(); ++k) {
        SCOPED_TRACE(cases[reratedAt[k]].what);
        EXPECT_EQ(outputs[reratedAt[k]], reratedModel[k]);
    }
    for (qsizetype k = 0; k < plainAt.size(); ++k) {
        SCOPED_TRACE(cases[plainAt[k]].what);
        EXPECT_EQ(outputs[plainAt[k]], plainModel[k]);
    }
    EXPECT_EQ(s_modelFailures.load(), 0);
}

// A filter that goes while its worker sorts waits for the sort: the answer the worker posts
// reaches no filter, and the next filter's first output and rebuild are whole.
TEST_F(ThumbFilterTest, AFilterGoesWhileItsWorkerSorts)
{
    ThumbFilter::setFillSliceForTests(4);
    const auto reset = qScopeGuard([] {
        ThumbFilter::setFillSliceForTests(0);
        ThumbFilter::setSortGateForTests({});
    });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    ThumbFilter::setSortGateForTests([released, &held] {
        held = true;
        released.wait();
    });
    auto filter = std::make_unique<ThumbFilter>();
    ASSERT_TRUE(showFromTimer(*filter, {m_first->entries(), m_second->entries()}));
    waitForFill(*filter);
    filter->setSort1(2);
    const QDeadlineTimer deadline(60000);
    while (!held && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_TRUE(held);
    // Let go of from another thread once the destructor may be waiting for it.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.set_value();
    });
    filter.reset();
    releaser.join();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    ThumbFilter::setSortGateForTests({});
    ThumbFilter next;
    ASSERT_TRUE(showFromTimer(next, {m_first->entries(), m_second->entries()}));
    next.setSort1(2);
    ASSERT_TRUE(settle(next));
    EXPECT_EQ(outputOf(next), model(2, 0, FilterSpec()));
}

// A rebuild in slices that finds a version under two rows (an entry of a shown version arrives)
// leaves that table to SQLite's grouping: the output is the one a filter built at once gives.
TEST_F(ThumbFilterTest, ARebuildInSlicesOfAVersionUnderTwoRowsIsListedGrouped)
{
    ThumbFilter::setFillSliceForTests(4);
    const auto wholeSlices = qScopeGuard([] { ThumbFilter::setFillSliceForTests(0); });
    ThumbFilter filter;
    ASSERT_TRUE(showFromTimer(filter, {m_first->entries(), m_second->entries()}));
    waitForFill(filter);
    cli(QDir(m_second->folder()).filePath(QStringLiteral("base")),
        QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
                       "VALUES (90, 10, 100, 5000, '', 2, 0, 0, 0);"));
    const QList<QPair<HID, DbID>> twice{{HID(m_second->index(), 90), DbID(m_second->index(), 100)}};
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), twice);
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    filter.setSort1(2);
    ASSERT_TRUE(waitForRebuild(filter));
    ThumbFilter direct;
    fill(direct);
    direct.containerChildrenAdded(AssetPtr<NContainerAsset>(), twice);
    direct.postUpdate();
    direct.setSort1(2);
    EXPECT_EQ(filter.totalCount(), direct.totalCount());
    EXPECT_EQ(filter.totalCount(), 30) << "one entry a version";
    EXPECT_EQ(outputOf(filter), outputOf(direct));
}

// From the update timer, as the program runs it, the first output is read in slices too: after
// each slice the event loop turns with nothing shown yet, and the output, once there, is the
// model's (SQLite's ORDER BY); the table the slices then fill holds what a rebuild over the
// catalog puts there (a sort change and back), and the output built from it is the first one, odd
// values of the columns too: a text and a real where integers are, NULL, a blob, a user order
// that is text, a name that is a number.
TEST_F(ThumbFilterTest, TheTimerReadsTheFirstOutputInSlicesAndTheTableTakesItsRows)
{
    FilterSpec some;
    for (int bit : {1, 2, 3, 8, 9})
        some.set(FilterSpec::Filters(bit));
    FilterSpec selectedToo = some;
    selectedToo.setShowingSelected(true);
    const HID selectedEntry = m_first->entries().value(5).first;
    // Every stack member of both catalogs: under a filter that shows the selected, each passes by
    // its mark alone, and each stack takes the keys of its member of lowest user order, whatever
    // the filter says of that member.
    QList<HID> stackMembers;
    for (int i = 13; i < 20; ++i)
        stackMembers.append(m_first->entries().value(i).first);
    for (int i = 7; i < 10; ++i)
        stackMembers.append(m_second->entries().value(i).first);
    struct Case {
        const char *what;
        int sort1;
        FilterSpec spec;
        // Odd values written into the catalog first (the model is left out then).
        bool odd;
        QList<HID> selected = {};
    };
    const QList<Case> cases = {
        {"name, unfiltered", 0, FilterSpec(), false},
        {"name, filtered, the selected shown", 0, selectedToo, false},
        {"name, filtered, every stack member selected and the selected shown", 0, selectedToo, false, stackMembers},
        {"user order, filtered", SortFields::kCustom, some, false},
        {"focal length (numbers, one catalog without the node)", 6, FilterSpec(), false},
        {"shutter speed (texts), filtered", 7, some, false},
        {"odd values", 0, FilterSpec(), true},
    };
    ThumbFilter::setFillSliceForTests(4);
    const auto wholeSlices = qScopeGuard([] { ThumbFilter::setFillSliceForTests(0); });
    QList<ModelCase> modelled;
    QList<QStringList> outputs;
    QList<QStringList> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.odd) {
            // The model reads the catalogs as they were.
            expected = model(modelled);
            cli(QDir(m_first->folder()).filePath(QStringLiteral("base")),
                QStringLiteral("update Version set rating = 'x' where id = 101; update Version set label = 2.5 where "
                               "id = 102; update Version set tag = NULL where id = 103; update Version set rating = "
                               "x'00ff' where id = 104; update Version set name = 7.5 where id = 105; update "
                               "Container set userOrder = 'late' where hid = 16; update Version set label = '4' "
                               "where id = 107;"));
        }
        ThumbFilter filter;
        SelectionList selection;
        wireSelection(filter, selection);
        const QList<HID> selected = c.selected.isEmpty() ? QList<HID>{selectedEntry} : c.selected;
        selection.beginChange();
        for (const HID &hid : selected)
            selection.addItem(SelectionRecord(hid, DbID(hid.database(), 10), DbID()));
        selection.endChange();
        filter.setSort1(c.sort1);
        filter.setFilterSpec(c.spec);
        QSignalSpy changed(&filter, &ThumbFilter::containerChanged);
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_first->entries());
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
        int readTurns = 0;
        for (int turn = 0; changed.isEmpty() && turn < 100; ++turn) {
            QCoreApplication::processEvents();
            if (changed.isEmpty()) {
                ++readTurns;
                EXPECT_TRUE(filter.firstOutputDue());
                EXPECT_EQ(filter.totalCount(), 0) << "nothing shown before the last slice";
            }
        }
        ASSERT_EQ(changed.count(), 1);
        EXPECT_FALSE(filter.firstOutputDue());
        // The pass that began the read, then 20 and 10 entries four at a time, each catalog's last
        // slice on its own.
        EXPECT_GE(readTurns, 1 + 5 + 2);
        EXPECT_EQ(filter.totalCount(), 30);
        const QStringList first = outputOf(filter);
        if (!c.odd) {
            modelled.append({c.sort1, 0, c.spec, selected});
            outputs.append(first);
        }
        waitForFill(filter);
        EXPECT_FALSE(filter.tableFillDue());
        EXPECT_EQ(outputOf(filter), first) << "the fill changes no output";
        const QStringList slicedTable = tableRows(filter);
        EXPECT_EQ(slicedTable.size(), 30);
        filter.setSort1(c.sort1 == 1 ? 0 : 1);
        filter.setSort1(c.sort1);
        ASSERT_TRUE(settle(filter));
        EXPECT_EQ(tableRows(filter), slicedTable) << "as the catalog's insert-select fills it";
        EXPECT_EQ(outputOf(filter), first) << "the output built from that table";
    }
    ASSERT_EQ(expected.size(), outputs.size());
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(outputs[i], expected[i]);
    }
}

// The first output sorts and filters the values the table stores (its columns have integer
// affinity): texts that SQLite takes for numbers sort as numbers there, the rest as texts. The
// first output, the output built from the table and one merged into it order the names as the
// sqlite3 program orders them in a column of integer affinity.
TEST(ThumbFilterFirstOutput, NamesThatReadAsNumbersSortAsTheTableStoresThem)
{
    if (!haveSqlite3())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    const QStringList names = {QStringLiteral("12"), QStringLiteral(" 12"), QStringLiteral("12 "),
                               QStringLiteral("+12"), QStringLiteral("-3"), QStringLiteral("1e3"),
                               QStringLiteral("1000"), QStringLiteral("3.0"), QStringLiteral("2.5"),
                               QStringLiteral("12abc"), QStringLiteral(".5"), QStringLiteral("1."),
                               QStringLiteral("9223372036854775807"), QStringLiteral("9223372036854775808"),
                               QStringLiteral("-9223372036854775808"), QStringLiteral("1e400"),
                               QStringLiteral("0x10"), QStringLiteral("1 2"), QStringLiteral("Abc"),
                               QStringLiteral("abc"), QString(), QStringLiteral("e5"), QStringLiteral("5e"),
                               QStringLiteral("1e+2"), QStringLiteral("\t7"), QStringLiteral("2024-01-01"),
                               QStringLiteral("00042"), QStringLiteral("4.2e1")};
    const int count = int(names.size());
    FilterCatalog catalog(CatalogRows{count, 0, 0, 0, 0, false}, 0);
    ASSERT_NE(catalog.index(), 0u);
    const QString base = QDir(catalog.folder()).filePath(QStringLiteral("base"));
    QString updates;
    for (int i = 0; i < count; ++i) {
        updates += QStringLiteral("update Version set name = %1, sortdate = '2024-01-01' where id = %2;\n")
                       .arg(sqlText(names[i]))
                       .arg(100 + i);
    }
    // Numbers written into the text column, which keeps them as texts.
    updates += QStringLiteral("update Version set name = 7.0 where id = %1;\nupdate Version set name = 7.25 where id = "
                              "%2;\n")
                   .arg(100 + count - 2)
                   .arg(100 + count - 1);
    cli(base, updates);
    QStringList expected;
    for (const QString &hid : cli(base, QStringLiteral("create temp table t (s integer collate nocase, u integer, h "
                                                       "integer); insert into t select V.name, C.userOrder, C.hid "
                                                       "from Container C join Version V on V.id = C.childID where "
                                                       "C.type = 2; select h from t order by s, u;"))
                                  .split(u'\n'))
        expected.append(QStringLiteral("%1:%2").arg(catalog.index()).arg(hid));
    ASSERT_EQ(expected.size(), count);

    ThumbFilter first;
    first.containerChildrenAdded(AssetPtr<NContainerAsset>(), catalog.entries());
    first.postUpdate();
    EXPECT_TRUE(first.tableFillDue());
    EXPECT_EQ(outputOf(first), expected) << "the first output";
    first.setOrders(1);
    first.setOrders(0);
    EXPECT_EQ(outputOf(first), expected) << "built from the table";

    ThumbFilter merged;
    merged.containerChildrenAdded(AssetPtr<NContainerAsset>(), catalog.entries().mid(0, count / 2));
    merged.postUpdate();
    merged.containerChildrenAdded(AssetPtr<NContainerAsset>(), catalog.entries().mid(count / 2));
    merged.postUpdate();
    EXPECT_EQ(outputOf(merged), expected) << "merged into the first output";
}

TEST_F(ThumbFilterTest, ABurstIsOnePassAndStackChangesRereadRecordsOnly)
{
    ThumbFilter filter;
    QSignalSpy changed(&filter, &ThumbFilter::containerChanged);
    const auto entries = m_first->entries();
    for (const auto &entry : entries)
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), {entry});
    EXPECT_EQ(changed.count(), 0);
    // The timer's pass reads the first output in slices.
    for (int turn = 0; (turn == 0 || filter.firstOutputDue()) && turn < 1000; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(filter.totalCount(), 20);

    // A stack opened elsewhere: the records are read again and no rebuild runs.
    MSqlQuery probe(filter.connection(), false);
    StatementTrace trace(probe);
    cli(QDir(m_first->folder()).filePath(QStringLiteral("base")),
        QStringLiteral("update ContainerInfo set open = 0 where id = 20;"));
    filter.snoopedStackStateChanged(DbID(m_first->index(), 20), false);
    filter.snoopedStackStateChanged(DbID(m_first->index(), 21), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(filter.stackIsOpen(DbID(m_first->index(), 20)));
    for (const QString &statement : trace.statements())
        EXPECT_FALSE(statement.contains(QStringLiteral("order by s1"))) << statement.toStdString();

    // The user order changed anywhere: the table is rebuilt with every key computed again.
    trace.statements();
    filter.snoopedContainerUserOrderChanged(DbID(m_first->index(), 77));
    ASSERT_TRUE(settle(filter));
    EXPECT_EQ(changed.count(), 3);
    const QStringList statements = trace.statements();
    EXPECT_TRUE(std::any_of(statements.begin(), statements.end(), [](const QString &s) {
        return s.startsWith(QStringLiteral("insert into")) && s.contains(QStringLiteral("Container C"));
    }));
}

// A first output read in slices whose rows need SQLite's grouping (a version under two entries)
// gives its entries back to a pass that fills the table: the output is the one a pass straight
// over the table gives, every entry there.
TEST_F(ThumbFilterTest, ASlicedFirstOutputOfAVersionUnderTwoEntriesIsBuiltFromTheTable)
{
    cli(QDir(m_second->folder()).filePath(QStringLiteral("base")),
        QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
                       "VALUES (90, 10, 100, 5000, '', 2, 0, 0, 0);"));
    auto entries = m_second->entries();
    entries.append({HID(m_second->index(), 90), DbID(m_second->index(), 100)});
    ThumbFilter direct;
    direct.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries);
    direct.postUpdate();
    ASSERT_FALSE(direct.tableFillDue()) << "built from the table at once";
    ThumbFilter::setFillSliceForTests(4);
    const auto wholeSlices = qScopeGuard([] { ThumbFilter::setFillSliceForTests(0); });
    ThumbFilter timed;
    timed.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries);
    for (int turn = 0; (turn == 0 || timed.tableFillDue() || timed.totalCount() == 0) && turn < 100; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(timed.tableFillDue());
    EXPECT_EQ(timed.totalCount(), direct.totalCount());
    EXPECT_EQ(outputOf(timed), outputOf(direct));
}

TEST_F(ThumbFilterTest, BulkSettingsChangeRefreshesEveryRowOfTheVersion)
{
    ThumbFilter filter;
    // The version 100 shown under two entries.
    cli(QDir(m_second->folder()).filePath(QStringLiteral("base")),
        QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
                       "VALUES (90, 10, 100, 5000, '', 2, 0, 0, 0);"));
    auto entries = m_second->entries();
    entries.append({HID(m_second->index(), 90), DbID(m_second->index(), 100)});
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries);
    filter.postUpdate();
    MSqlQuery probe(filter.connection(), false);
    StatementTrace trace(probe);
    filter.snoopedSettingsChanged(QList<DbID>{DbID(m_second->index(), 100)}, nullptr);
    QCoreApplication::processEvents();
    const QStringList statements = trace.statements();
    const auto deletion = std::find_if(statements.begin(), statements.end(),
                                       [](const QString &s) { return s.startsWith(QStringLiteral("delete from")); });
    ASSERT_NE(deletion, statements.end());
    EXPECT_TRUE(deletion->endsWith(QStringLiteral("in (10,90)")) || deletion->endsWith(QStringLiteral("in (90,10)")))
        << deletion->toStdString();
}

TEST_F(ThumbFilterTest, SelectingAFilteredOutEntryRebuildsAPassingOneNot)
{
    ThumbFilter filter;
    SelectionList selection;
    wireSelection(filter, selection);
    fill(filter);
    FilterSpec spec;
    spec.set(FilterSpec::Rating0);
    filter.setFilterSpec(spec);
    const QStringList shown = outputOf(filter);
    QSignalSpy changed(&filter, &ThumbFilter::containerChanged);

    const HID passing = filter[0].hid();
    selection.beginChange();
    selection.addItem(SelectionRecord(passing, filter[0].parentId(), filter[0].dbid()));
    selection.endChange();
    // It passes on its own merits: the output cannot change and is not rebuilt.
    EXPECT_EQ(changed.count(), 0);

    // An entry with rating 1 does not pass; selected, it passes through the show-selected term.
    const QString hidden = cli(QDir(m_first->folder()).filePath(QStringLiteral("base")),
                               QStringLiteral("select C.hid from Container C join Version V on V.id = C.childID "
                                              "where V.rating = 1 and C.id = 10 limit 1;"));
    ASSERT_FALSE(hidden.isEmpty());
    const HID other(m_first->index(), hidden.toULongLong());
    EXPECT_FALSE(shown.contains(QStringLiteral("%1:%2").arg(other.database()).arg(other.id())));
    selection.beginChange();
    selection.addItem(SelectionRecord(other, DbID(m_first->index(), 10), DbID()));
    selection.endChange();
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(outputOf(filter).contains(QStringLiteral("%1:%2").arg(other.database()).arg(other.id())));
    EXPECT_EQ(outputOf(filter), model(0, 0, spec, {passing, other}));
}

// Entries that arrive in bursts after the sort field was chosen (a browse import's batches) take
// their keys and their selected mark as they come: the output is the model's for every field.
TEST_F(ThumbFilterTest, EntriesArrivingInBurstsUnderEverySortFieldAsTheModel)
{
    const QString hidden = cli(QDir(m_first->folder()).filePath(QStringLiteral("base")),
                               QStringLiteral("select C.hid from Container C join Version V on V.id = C.childID "
                                              "where V.rating = 1 and C.id = 10 and C.hid >= 20 limit 1;"));
    ASSERT_FALSE(hidden.isEmpty());
    const HID selectedLate(m_first->index(), hidden.toULongLong());
    FilterSpec spec;
    spec.set(FilterSpec::Rating0);
    const QList<QPair<HID, DbID>> first = m_first->entries();
    QList<ModelCase> cases;
    QList<QStringList> orders;
    for (int field = 0; field < 13; ++field) {
        ThumbFilter filter;
        SelectionList selection;
        filter.setSelectionList(&selection);
        filter.setSort1(field);
        filter.setOrders(field % 2);
        filter.setFilterSpec(spec);
        selection.beginChange();
        selection.addItem(SelectionRecord(selectedLate, DbID(m_first->index(), 10), DbID()));
        selection.endChange();
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), first.mid(0, 10));
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
        filter.postUpdate();
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), first.mid(10));
        filter.postUpdate();
        cases.append({field, field % 2, spec, {selectedLate}});
        orders.append(outputOf(filter));
    }
    const QList<QStringList> expected = model(cases);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "field " << cases[i].sort1);
        EXPECT_EQ(orders[i], expected[i]);
        EXPECT_TRUE(orders[i].contains(QStringLiteral("%1:%2").arg(selectedLate.database()).arg(selectedLate.id())));
    }
}

// A folder told in batches, as a browse import tells it, with the selection wired as the view
// wires it: after every batch, and after a rating change that changes a stack's representative,
// the output is the model's and that of a filter filled whole with the same entries, under every
// sort field in both directions. Each batch holds entries of both catalogs, the stacks' members
// arrive in different batches, the filter hides two ratings, one hidden entry is selected before
// it arrives (it shows through the show-selected term) and a shown one is selected on the way.
TEST_F(ThumbFilterTest, BatchesMergeAsTheModelAndAsAWholeFill)
{
    const QList<QPair<HID, DbID>> all = m_first->entries() + m_second->entries();
    QList<QPair<HID, DbID>> told;
    for (qsizetype i = 0; i < all.size(); ++i)
        told.append(all[(i * 7) % all.size()]);
    constexpr int kBatch = 6;
    // Five batches, then the rating change: six steps a run.
    ASSERT_EQ(told.size(), 5 * kBatch);
    FilterSpec spec = belowFourStars();
    const QString base = QDir(m_first->folder()).filePath(QStringLiteral("base"));
    QMap<quint64, int> ratings;
    for (const QString &row : cli(base, QStringLiteral("select C.hid, V.rating from Container C join Version V on V.id = "
                                                       "C.childID where C.type = 2;"))
                                  .split(u'\n')) {
        ratings.insert(row.section(u'|', 0, 0).toULongLong(), row.section(u'|', 1).toInt());
    }
    HID lateHidden;
    for (const auto &[hid, version] : told) {
        if (hid.database() == m_first->index() && ratings.value(hid.id()) >= 4)
            lateHidden = hid;
    }
    ASSERT_TRUE(lateHidden.isValid());
    ASSERT_GE(told.indexOf({lateHidden, DbID(m_first->index(), lateHidden.id() + 90)}), 2 * kBatch);
    // Stack 20's member of lowest user order: a rating change makes it pass or fail.
    const QString lowest = cli(base, QStringLiteral("select C.childID, V.rating from Container C join Version V on V.id "
                                                    "= C.childID where C.id = 20 order by C.userOrder limit 1;"));
    const DbID changedVersion(m_first->index(), lowest.section(u'|', 0, 0).toULongLong());
    const int oldRating = lowest.section(u'|', 1).toInt();
    const int newRating = oldRating >= 4 ? 0 : 5;

    QList<ModelCase> cases;
    QList<QStringList> orders;
    QList<QStringList> wholeOrders;
    const auto wholeFill = [&](int field, int order, const QList<HID> &selected, const QList<QPair<HID, DbID>> &shown) {
        ThumbFilter whole;
        SelectionList selection;
        whole.setSelectionList(&selection);
        whole.setSort1(field);
        whole.setOrders(order);
        whole.setFilterSpec(spec);
        selection.beginChange();
        for (const HID &hid : selected)
            selection.addItem(SelectionRecord(hid, DbID(), DbID()));
        selection.endChange();
        whole.containerChildrenAdded(AssetPtr<NContainerAsset>(), shown);
        whole.postUpdate();
        return QPair<QStringList, int>(outputOf(whole), whole.totalCount());
    };
    for (int field = 0; field < 13; ++field) {
        for (int order : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "field " << field << " order " << order);
            ThumbFilter filter;
            SelectionList selection;
            wireSelection(filter, selection);
            filter.setSort1(field);
            filter.setOrders(order);
            filter.setFilterSpec(spec);
            QList<HID> selected{lateHidden};
            selection.beginChange();
            selection.addItem(SelectionRecord(lateHidden, DbID(), DbID()));
            selection.endChange();
            QList<QPair<HID, DbID>> shown;
            const auto record = [&] {
                QList<HID> present;
                for (const auto &entry : shown)
                    present.append(entry.first);
                cases.append({field, order, spec, selected, present});
                orders.append(outputOf(filter));
                const auto [wholeOrder, wholeTotal] = wholeFill(field, order, selected, shown);
                wholeOrders.append(wholeOrder);
                EXPECT_EQ(filter.totalCount(), wholeTotal);
                for (const SelectionRecord &chosen : selection.selected())
                    EXPECT_EQ(chosen.isVisible(), orders.last().contains(QStringLiteral("%1:%2")
                                                                               .arg(chosen.hid().database())
                                                                               .arg(chosen.hid().id())));
            };
            for (qsizetype first = 0; first < told.size(); first += kBatch) {
                const QList<QPair<HID, DbID>> batch = told.mid(first, kBatch);
                filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), batch);
                filter.postUpdate();
                shown += batch;
                if (first == kBatch) {
                    const FilterEntry &entry = filter[filter.visibleCount() / 2];
                    selected.append(entry.hid());
                    // Picked where the view shows it: visible from the start, as the view adds it.
                    SelectionRecord picked(entry.hid(), entry.parentId(), entry.dbid());
                    picked.setFlag(SelectionRecord::Visible, true);
                    selection.beginChange();
                    selection.addItem(picked);
                    selection.endChange();
                }
                record();
            }
            cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(newRating).arg(changedVersion.id()));
            filter.snoopedSettingsChanged(QList<DbID>{changedVersion}, nullptr);
            filter.postUpdate();
            record();
            cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(oldRating).arg(changedVersion.id()));
        }
    }
    // The model reads the catalogs as they are: the batches' steps under the old rating, each run's
    // last step under the new one.
    constexpr int kSteps = 6;
    QList<ModelCase> batchCases, changeCases;
    for (qsizetype i = 0; i < cases.size(); ++i)
        (i % kSteps == kSteps - 1 ? changeCases : batchCases).append(cases[i]);
    const QList<QStringList> batchExpected = model(batchCases);
    cli(base, QStringLiteral("update Version set rating = %1 where id = %2;").arg(newRating).arg(changedVersion.id()));
    const QList<QStringList> changeExpected = model(changeCases);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "field " << cases[i].sort1 << " order " << cases[i].order << " step "
                                        << i % kSteps);
        const bool change = i % kSteps == kSteps - 1;
        const qsizetype run = i / kSteps;
        EXPECT_EQ(orders[i], change ? changeExpected[run] : batchExpected[run * (kSteps - 1) + i % kSteps]);
        EXPECT_EQ(orders[i], wholeOrders[i]);
    }
}

// A batch's pass works on the batch: it sorts only the new rows (the whole output's grouped select
// does not run), attaches nothing while its catalog stays attached, and computes stack keys only
// for the stacks that the batch's rows join, none when no row of it is in a stack.
TEST_F(ThumbFilterTest, ABatchSortsOnlyItsOwnRows)
{
    ThumbFilter filter;
    filter.setSort1(0);
    const QList<QPair<HID, DbID>> entries = m_first->entries();
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(0, 5));
    filter.postUpdate();
    MSqlQuery probe(filter.connection(), false);
    const auto contains = [](const QStringList &statements, const char *text) {
        return std::count_if(statements.begin(), statements.end(),
                             [text](const QString &s) { return s.contains(QLatin1String(text)); });
    };
    {
        StatementTrace trace(probe);
        // Entries 5 to 12 sit in folder 10, outside the stacks.
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(5, 8));
        filter.postUpdate();
        const QStringList statements = trace.statements();
        EXPECT_EQ(contains(statements, "group by hiddb, idid"), 0) << statements.join(u'\n').toStdString();
        EXPECT_EQ(contains(statements, "attach database"), 0);
        EXPECT_EQ(contains(statements, "select hiddb, hidid, parentid, os1, os2"), 0);
        EXPECT_EQ(contains(statements, "select hiddb, hidid, idid, parentid, type, s1, s2, userOrder"), 1);
    }
    {
        StatementTrace trace(probe);
        // The members of stacks 21 and 20.
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(13));
        filter.postUpdate();
        const QStringList statements = trace.statements();
        EXPECT_EQ(contains(statements, "group by hiddb, idid"), 0);
        EXPECT_EQ(contains(statements, "parentIsStack = 1 and ((1) and (hiddb = "), 0);
        const auto stackPass = std::find_if(statements.begin(), statements.end(), [](const QString &s) {
            return s.contains(QLatin1String("select hiddb, hidid, parentid, os1, os2"));
        });
        ASSERT_NE(stackPass, statements.end());
        EXPECT_TRUE(stackPass->contains(QStringLiteral("parentid in (20,21)"))) << stackPass->toStdString();
    }
    EXPECT_EQ(filter.totalCount(), 20);
    EXPECT_TRUE(filter.isAStack(DbID(m_first->index(), 20)));
    EXPECT_EQ(filter.stackCount(DbID(m_first->index(), 21)), 3u);
    QList<HID> present;
    for (const auto &entry : entries)
        present.append(entry.first);
    EXPECT_EQ(outputOf(filter), model({ModelCase{0, 0, FilterSpec(), {}, present}}).first());
}

// An entry told again while it is shown (the change hub re-announces shown entries) is read
// again in place of its row: it keeps one row, and later batches still merge.
TEST_F(ThumbFilterTest, AnEntryToldAgainKeepsOneRowAndTheMerge)
{
    ThumbFilter filter;
    const QList<QPair<HID, DbID>> entries = m_first->entries();
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(0, 10));
    filter.postUpdate();
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), {entries[4], entries[5]});
    filter.postUpdate();
    MSqlQuery rows(filter.connection(), false);
    ASSERT_TRUE(rows.exec(QStringLiteral("select count(*) from main.%1 where hidid in (%2, %3)")
                              .arg(filter.tableName())
                              .arg(entries[4].first.id())
                              .arg(entries[5].first.id())));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 2);
    rows.finish();
    EXPECT_EQ(filter.totalCount(), 10);
    EXPECT_EQ(filter.visibleCount(), 10);
    MSqlQuery probe(filter.connection(), false);
    StatementTrace trace(probe);
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(10));
    filter.postUpdate();
    for (const QString &statement : trace.statements())
        EXPECT_FALSE(statement.contains(QStringLiteral("group by hiddb, idid"))) << statement.toStdString();
    QList<HID> present;
    for (const auto &entry : entries)
        present.append(entry.first);
    EXPECT_EQ(outputOf(filter), model({ModelCase{0, 0, FilterSpec(), {}, present}}).first());
}

// An import tells a batch every few milliseconds: additions told soon after a merge wait for the
// merges' spacing and go in together, while a removal (the user's own work) goes at the next turn
// and takes the waiting additions with it. Without the spacing an addition goes at the next turn.
TEST_F(ThumbFilterTest, AdditionsSoonAfterAMergeWaitAndARemovalTakesThemAtOnce)
{
    const auto spacing = qScopeGuard([] { ThumbFilter::setMergeSpacingForTests(); });
    ThumbFilter filter;
    const QList<QPair<HID, DbID>> entries = m_first->entries();
    ASSERT_GE(entries.size(), 16);
    const auto turns = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const auto expected = [&](qsizetype from, qsizetype to) {
        QList<HID> present;
        for (qsizetype i = from; i < to; ++i)
            present.append(entries[i].first);
        return model({ModelCase{0, 0, FilterSpec(), {}, present}}).first();
    };
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(0, 10));
    filter.postUpdate();
    ASSERT_TRUE(settle(filter));
    // A batch merged: the next additions are soon after it.
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(10, 2));
    filter.postUpdate();
    ASSERT_EQ(outputOf(filter), expected(0, 12));
    ThumbFilter::setMergeSpacingForTests(600000);
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(12, 2));
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(14, 1));
    turns();
    EXPECT_EQ(outputOf(filter), expected(0, 12)) << "the additions wait for the spacing";
    filter.containerChildrenRemoved(AssetPtr<NContainerAsset>(), {entries[0]});
    turns();
    EXPECT_EQ(outputOf(filter), expected(1, 15)) << "the removal went at once, the additions with it";
    ThumbFilter::setMergeSpacingForTests(0);
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), entries.mid(15));
    turns();
    EXPECT_EQ(outputOf(filter), expected(1, entries.size()));
}

// The table keeps no index of versions: a batch that brings a second entry of a version, shown
// already or coming in the same batch, finds the version's other row through the catalog's entries
// of it, and the output is listed whole, one entry a version, as a filter told everything at once
// lists it. After a first output of a straight call (the table filled by its statements) and of
// the update timer (the worker's table).
TEST_F(ThumbFilterTest, ABatchWithASecondEntryOfAVersionListsTheVersionOnce)
{
    const DbIndex catalog = m_second->index();
    // Entry 90 is a second one of version 100, which the first batch shows; 91 a second one of
    // version 109, whose own entry 19 comes with it.
    cli(QDir(m_second->folder()).filePath(QStringLiteral("base")),
        QStringLiteral("INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
                       "VALUES (90, 10, 100, 5000, '', 2, 0, 0, 0), (91, 10, 109, 5001, '', 2, 0, 0, 0);"));
    const QList<QPair<HID, DbID>> entries = m_second->entries();
    ASSERT_EQ(entries.size(), 10);
    const QList<QPair<HID, DbID>> first = entries.mid(0, 9);
    struct Case {
        const char *name;
        QList<QPair<HID, DbID>> later;
    };
    const QList<Case> cases = {
        {"a second entry of a shown version", {{HID(catalog, 90), DbID(catalog, 100)}}},
        {"two entries of a new version in one batch", {entries[9], {HID(catalog, 91), DbID(catalog, 109)}}},
        {"a new version and a second entry of a shown one", {entries[9], {HID(catalog, 90), DbID(catalog, 100)}}},
    };
    for (const bool timer : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (timer ? ", from the timer" : ", a straight call"));
            ThumbFilter filter;
            if (timer) {
                ASSERT_TRUE(showFromTimer(filter, {first}));
                ASSERT_TRUE(waitForFill(filter));
            } else {
                filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), first);
                filter.postUpdate();
            }
            ASSERT_EQ(filter.totalCount(), 9);
            filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), c.later);
            filter.postUpdate();
            ASSERT_TRUE(waitForRebuild(filter));
            const QList<QPair<HID, DbID>> told = first + c.later;
            QSet<DbID> versions;
            for (const auto &entry : told)
                versions.insert(entry.second);
            ThumbFilter direct;
            direct.containerChildrenAdded(AssetPtr<NContainerAsset>(), told);
            direct.postUpdate();
            EXPECT_EQ(filter.totalCount(), versions.size());
            EXPECT_EQ(filter.visibleCount(), versions.size());
            EXPECT_EQ(outputOf(filter), outputOf(direct));
        }
    }
}

// The selection's listeners (the viewer waits there for the versions it is given) hear of the
// visibility the filter gives the selected entries only after the filter's queries have ended:
// a thread that holds a query must not wait for an asset.
TEST_F(ThumbFilterTest, TheSelectionHearsOfVisibilityWithNoQueryHeld)
{
    ThumbFilter filter;
    SelectionList selection;
    filter.setSelectionList(&selection);
    // Selected before the entries are shown, as after a re-browse of the folder.
    const QList<QPair<HID, DbID>> entries = m_first->entries();
    selection.beginChange();
    for (int i = 0; i < 3; ++i)
        selection.addItem(SelectionRecord(entries[i].first, DbID(), entries[i].second));
    selection.endChange();
    QList<int> heldAtNotice;
    QObject::connect(&selection, qOverload<>(&SelectionList::selectionChanged), &filter,
                     [&heldAtNotice] { heldAtNotice << HeldQueries::count(); });

    fill(filter);
    ASSERT_FALSE(heldAtNotice.isEmpty());
    EXPECT_EQ(heldAtNotice, QList<int>(heldAtNotice.size(), 0));
    for (const SelectionRecord &record : selection.selected())
        EXPECT_TRUE(record.isVisible());

    // The other way: entries that a filter hides are announced as hidden with no query held.
    heldAtNotice.clear();
    FilterSpec spec;
    spec.set(FilterSpec::Rating5);
    filter.setFilterSpec(spec);
    EXPECT_EQ(heldAtNotice, QList<int>(heldAtNotice.size(), 0));
}

TEST_F(ThumbFilterTest, AFailedStatementKeepsTheLastOutput)
{
    ThumbFilter filter;
    fill(filter);
    const QStringList before = outputOf(filter);
    filter.connection().setFailingStatement(QStringLiteral("insert into"));
    filter.setSort1(SortFields::kCustom);
    EXPECT_EQ(outputOf(filter), before);
    // The failed pass let its catalogs go.
    EXPECT_TRUE(filter.connection().attached().isEmpty());
    filter.connection().setFailingStatement(QString());
    // The table came back whole: the next pass works from it.
    filter.setSort1(3);
    EXPECT_EQ(outputOf(filter), model(3, 0, FilterSpec()));
    EXPECT_LE(filter.connection().attached().size(), 1);
}

// A fill of the table after a first output that fails leaves the table empty and the rows due: the
// pass that asked for it keeps the output, and the next one fills the table and runs.
TEST_F(ThumbFilterTest, AFailedFillAfterTheFirstOutputKeepsItsRowsDue)
{
    ThumbFilter failing;
    // Set before the first output: the first output inserts nothing into the table, its fill does.
    failing.connection().setFailingStatement(QStringLiteral("insert into main.%1 (").arg(failing.tableName()));
    fill(failing);
    ASSERT_TRUE(failing.tableFillDue());
    const QStringList before = outputOf(failing);
    EXPECT_EQ(before, model(0, 0, FilterSpec()));
    failing.setOrders(1);
    EXPECT_TRUE(failing.tableFillDue());
    EXPECT_EQ(outputOf(failing), before) << "the failed pass keeps the output";
    failing.connection().setFailingStatement(QString());
    failing.setOrders(0);
    failing.setOrders(1);
    EXPECT_FALSE(failing.tableFillDue());
    EXPECT_EQ(outputOf(failing), model(0, 1, FilterSpec()));
    MSqlQuery rows(failing.connection(), false);
    ASSERT_TRUE(rows.exec(QStringLiteral("select count(*) from main.%1").arg(failing.tableName())));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 30);
}

// A fill of the timer's that failed stops its slices and stays due: the update timer's next pass
// does not wait for slices that no longer run, it fills the table first and applies what it was
// told.
TEST_F(ThumbFilterTest, AFailedFillOfTheTimerDoesNotHoldUpItsPasses)
{
    ThumbFilter filter;
    filter.connection().setFailingStatement(QStringLiteral("insert into main.%1 (").arg(filter.tableName()));
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_first->entries());
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(filter.totalCount(), 20) << "the first output is shown";
    EXPECT_TRUE(filter.tableFillDue()) << "its fill failed";
    filter.connection().setFailingStatement(QString());
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
    for (int turn = 0; (filter.tableFillDue() || filter.totalCount() < 30) && turn < 100; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(filter.tableFillDue());
    EXPECT_EQ(outputOf(filter), model(0, 0, FilterSpec()));
}

// The next filter made on the GUI thread takes over the connection of the last one, its catalog
// attached: its output is the model's, the catalog's rows as they are now (sqlite3 renamed the
// versions meanwhile). A connection left with a temporary table of its own is not taken over,
// and a catalog the manager unmounts is let go of.
TEST_F(ThumbFilterTest, TheNextFilterTakesOverTheLastOnesConnection)
{
    {
        ThumbFilter last;
        fill(last);
        ASSERT_EQ(outputOf(last), model(0, 0, FilterSpec()));
        ASSERT_TRUE(last.connection().attached().contains(m_second->index()));
    }
    cli(QDir(m_second->folder()).filePath(QStringLiteral("base")),
        QStringLiteral("UPDATE Version SET name = 'renamed ' || (1000 - id);"));
    {
        ThumbFilter next;
        EXPECT_EQ(next.connection().attached(), QSet<DbIndex>({m_second->index()}));
        fill(next);
        EXPECT_EQ(outputOf(next), model(0, 0, FilterSpec()));
    }
    {
        ThumbFilterDbConnection own;
        EXPECT_FALSE(own.attached().isEmpty());
        MSqlQuery query(own, true);
        ASSERT_TRUE(query.exec(QStringLiteral("create temporary table kept (x integer)")));
    }
    {
        ThumbFilter fresh;
        EXPECT_TRUE(fresh.connection().attached().isEmpty());
        fill(fresh);
    }
    // Mounted as the program mounts an open catalog, then unmounted by the manager.
    ASSERT_TRUE(DbManagerTestAccess::mount(m_second->index()));
    DbManager::instance()->unmount(m_second->index());
    ThumbFilter after;
    EXPECT_TRUE(after.connection().attached().isEmpty());
}

TEST_F(ThumbFilterTest, AMissingCatalogFileLogsAndCreatesNothing)
{
    ThumbFilter filter;
    fill(filter);
    const QString meta = QDir(m_second->folder()).filePath(QStringLiteral("meta"));
    const QString moved = meta + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(meta, moved));
    const QStringList before = outputOf(filter);
    filter.setSort1(2);
    EXPECT_FALSE(QFile::exists(meta));
    EXPECT_EQ(outputOf(filter), before);
    EXPECT_TRUE(filter.connection().attached().isEmpty());
    ASSERT_TRUE(QFile::rename(moved, meta));
}

TEST_F(ThumbFilterTest, ASessionLeavesTheCatalogFilesAsTheyWere)
{
    const auto digests = [this] {
        QStringList sums;
        for (const FilterCatalog *catalog : {m_first.get(), m_second.get()}) {
            for (const char *name : {"base", "base-wal", "meta", "meta-wal"}) {
                QFile file(QDir(catalog->folder()).filePath(QString::fromLatin1(name)));
                sums.append(file.open(QIODevice::ReadOnly)
                                ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex())
                                : QStringLiteral("missing"));
            }
        }
        return sums;
    };
    const QStringList before = digests();
    {
        ThumbFilter filter;
        fill(filter);
        for (int field : {0, 5, 6, 9})
            filter.setSort1(field);
        FilterSpec spec;
        spec.set(FilterSpec::FlagPick);
        filter.setFilterSpec(spec);
    }
    EXPECT_EQ(digests(), before);
}

TEST(ThumbFilterStacks, SixCatalogsWithStacksSortByTheirOwnPlace)
{
    if (!haveSqlite3())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    std::vector<std::unique_ptr<FilterCatalog>> catalogs;
    ThumbFilter filter;
    for (int i = 0; i < 6; ++i) {
        catalogs.push_back(std::make_unique<FilterCatalog>(CatalogRows{5, 2, 0, 0, i * 100, false}, i));
        ASSERT_NE(catalogs.back()->index(), 0u);
        filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), catalogs.back()->entries());
    }
    filter.postUpdate();
    filter.setSort1(SortFields::kCustom);
    ASSERT_EQ(filter.visibleCount(), 30);
    // Each stack's two members follow one another, placed at the stack's own user order
    // (orderBase + 7): after its catalog's entries of smaller user order.
    for (int i = 0; i < filter.visibleCount(); ++i) {
        const FilterEntry &entry = filter[i];
        if (entry.parentId().id() == 20) {
            ASSERT_LT(i + 1, filter.visibleCount());
            EXPECT_EQ(filter[i + 1].parentId(), entry.parentId());
            ++i;
        }
    }
    for (const auto &catalog : catalogs)
        EXPECT_TRUE(filter.isAStack(DbID(catalog->index(), 20)));
    // One catalog at a time: six at once would take twelve attachments, and SQLite allows ten.
    EXPECT_LE(filter.connection().attached().size(), 1);
}

TEST(ThumbFilterSettings, OnlyBrowsableChangesReachTheTable)
{
    FactoryTables tables;
    const auto change = [](const char *option, bool asDouble) {
        auto settings = std::make_unique<Settings>(false);
        auto *layer = new SettingsLayer;
        layer->setLayerID(0);
        layer->setLayerPos(-1);
        layer->setOptions(new OptionList(true));
        if (asDouble)
            layer->options()->setDouble(QString::fromLatin1(option), 0, 0.5);
        else
            layer->options()->setInt(QString::fromLatin1(option), 0, 3);
        settings->addLayer(layer);
        return settings;
    };
    EXPECT_TRUE(ThumbFilter::changeReachesTable(change("rating", false).get()));
    EXPECT_TRUE(ThumbFilter::changeReachesTable(change("label", false).get()));
    EXPECT_TRUE(ThumbFilter::changeReachesTable(change("tag", false).get()));
    EXPECT_FALSE(ThumbFilter::changeReachesTable(change("exposureval", true).get()));
    // Nothing to examine: handled.
    EXPECT_TRUE(ThumbFilter::changeReachesTable(nullptr));
    Settings empty(false);
    EXPECT_TRUE(ThumbFilter::changeReachesTable(&empty));
}

TEST_F(ThumbFilterTest, AWritersOpenTransactionNeverStallsAPass)
{
    ThumbFilter filter;
    fill(filter);
    std::mutex mutex;
    std::condition_variable wake;
    bool writing = false, passDone = false, writerGaveUp = false;
    const DbIndex catalog = m_first->index();
    std::thread writer([&] {
        MSqlTransaction transaction(catalog, true);
        transaction.transaction();
        transaction.query()->exec(QStringLiteral("update Version set name = 'written' where id = 100"));
        std::unique_lock<std::mutex> lock(mutex);
        writing = true;
        wake.notify_all();
        // Held as an import's transaction would be; a pass that waited for it would let this
        // run out first.
        writerGaveUp = !wake.wait_for(lock, std::chrono::seconds(5), [&] { return passDone; });
        lock.unlock();
        transaction.rollback();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return writing; });
    }
    filter.setSort1(0);
    const QStringList during = outputOf(filter);
    {
        std::lock_guard<std::mutex> lock(mutex);
        passDone = true;
    }
    wake.notify_all();
    writer.join();
    EXPECT_FALSE(writerGaveUp);
    // The pass saw the committed state, not the open transaction's name.
    EXPECT_EQ(during, model(0, 0, FilterSpec()));
}

TEST_F(ThumbFilterTest, ABoundContainerFillsTheFilterOnceComputed)
{
    if (!ResourceManager::io())
        keepForProcess(new ResourceManager(2, 2));
    MemoryManager::instance();
    AssetHub::instance();
    AssetPtr<NContainerAsset> container(new NContainerAsset);
    // Folder 10 of the first catalog: its own versions and, as the container takes its stacks,
    // their members.
    container->initialize(RefinementStrings(), QList<DbID>{DbID(m_first->index(), 10)}, false);
    ThumbFilter filter;
    QSignalSpy changed(&filter, &ThumbFilter::containerChanged);
    filter.setContainer(container);
    const QDeadlineTimer deadline(30000);
    while (filter.totalCount() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QStringList members = cli(QDir(m_first->folder()).filePath(QStringLiteral("base")),
                                    QStringLiteral("select count(*) from Container where id in (10, 20, 21) and type = 2;"))
                                    .split(u'\n');
    EXPECT_EQ(filter.totalCount(), members.first().toInt());
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(filter.isSingleSource());
    EXPECT_EQ(filter.singleSourceContainerId(), DbID(m_first->index(), 10));
}

// A shown entry moved into a container this view does not show is announced as removed here and
// added there: it leaves the output. An entry announced again without leaving stays.
TEST_F(ThumbFilterTest, AnEntryMovedElsewhereLeavesTheOutput)
{
    ThumbFilter filter;
    filter.containerChildrenAdded(AssetPtr<NContainerAsset>(), m_second->entries());
    filter.postUpdate();
    ASSERT_EQ(filter.visibleCount(), 10);
    const auto [movedHid, movedVersion] = m_second->entries().at(3);
    const auto [stayingHid, stayingVersion] = m_second->entries().at(5);
    ContainerChildItem moved;
    moved.setHid(movedHid);
    moved.setID(movedVersion);
    moved.setType(2);
    ContainerChildItem staying;
    staying.setHid(stayingHid);
    staying.setID(stayingVersion);
    staying.setType(2);
    filter.snoopedContainerChildrenRemoved(AssetPtr<ContainerAsset>(), {moved});
    filter.snoopedContainerChildrenAdded(AssetPtr<ContainerAsset>(), {moved, staying});
    filter.postUpdate();
    EXPECT_EQ(filter.visibleCount(), 9);
    const QStringList shown = outputOf(filter);
    EXPECT_FALSE(shown.contains(QStringLiteral("%1:%2").arg(movedHid.database()).arg(movedHid.id())));
    EXPECT_TRUE(shown.contains(QStringLiteral("%1:%2").arg(stayingHid.database()).arg(stayingHid.id())));
}
