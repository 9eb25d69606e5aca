// The metadata and keyword steps of the bulk settings command: the metadata browser's Browse rows
// and nodes, and the list rows of keywords and categories, kept in line with a change of settings
// rows by the apply and by the replay alike.
//
// The Browse rows of a value are the items bulkitems expands it into, one row per item and
// version. A change replaces the rows of a version's old value by those of its new one: every item
// the old value made that the new one does not make loses one row (the newest live one), every
// item only the new one makes gains one. A list element the change adds gains its items, one it
// removes loses them. So the rows follow the values exactly, and the undo takes away what the
// apply wrote. Implied items store no row (they are derived where they are read); their nodes are
// made all the same, and a row an older writer stored for one goes with its value.
//
// Every value, path and name is a bound value; only the program's own table and column names are
// written into statements. A node is looked up before it is made, so a failed insert fails the
// pass. The nodes made are reported through the pass; the path cache hears of them after the
// commit.

#include "BulkSettingsSteps.h"

#include "BulkMetadataItems.h"
#include "BrowseTable.h"
#include "IDTable.h"
#include "utils.h"
#include "CatalogTables.h"
#include "MSqlQuery.h"
#include "MetaChildItem.h"
#include "MetaDataTable.h"
#include "OptionList.h"

#include <QHash>
#include <QSet>
#include <QVariant>

#include <functional>
#include <tuple>

namespace {

// The texts of the list entries that add and remove the element in the column, in SQL
// (listAddition, listRemoval): the removal of "-" is ";--", as "--" empties the list.
QString additionSql(const QString &column)
{
    return QStringLiteral("CASE WHEN substr(%1, 1, 1) IN ('-', ';') THEN ';+' || %1 ELSE %1 END").arg(column);
}

QString removalSql(const QString &column)
{
    return QStringLiteral("CASE WHEN %1 = '-' THEN ';--' ELSE '-' || %1 END").arg(column);
}

using bulksettings::StepFailed;
using bulksettings::placeholders;
using bulksettings::variants;

const QLatin1String kKeywordList("keywordlist");
const QLatin1String kWholeListPrefix("-listValue-");
const char *const kListNames[] = {"keywordlist", "SupplementalCategory", "Category"};

bool isListName(const QString &name)
{
    for (const char *list : kListNames)
        if (name == QLatin1String(list))
            return true;
    return false;
}

void run(MSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    if (!query.run(statement, values))
        throw StepFailed();
}

bool anyRow(MSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    run(query, statement, values);
    return query.next();
}

// Runs the step; false when a statement of it failed.
bool guarded(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const StepFailed &) {
        return false;
    }
}

// The metadata nodes of one pass: looked up once each, made with their missing ancestors when a
// row needs them. A node flagged removed is still the node of its path (the path is unique).
class MetaNodes
{
public:
    struct Node
    {
        quint64 id = 0;
        int isPrivate = 0;
    };

    MetaNodes(MSqlQuery &query, quint64 db, QStringList &made) : m_query(query), m_db(db), m_made(made) {}

    // The node of the path; id 0 when the catalogue has none.
    Node find(const QString &path)
    {
        const auto known = m_known.constFind(path);
        if (known != m_known.cend())
            return *known;
        Node node;
        if (anyRow(m_query, QStringLiteral("SELECT id, private FROM MetaData WHERE path = ?"), {path})) {
            node.id = m_query.value(0).toULongLong();
            node.isPrivate = m_query.value(1).toInt();
        }
        if (node.id != 0)
            m_known.insert(path, node);
        return node;
    }

    // The node of the path, made with the type when missing, its missing ancestors first (the
    // tree's root has none); it takes its parent's private flag. Throws when one cannot be made.
    Node make(const QString &path, const QString &type)
    {
        Node node = find(path);
        if (node.id != 0)
            return node;
        const qsizetype cut = path.lastIndexOf(u';');
        const Node parent = cut > 0 ? make(path.left(cut), type) : Node();
        const QString value = path.mid(cut + 1);
        const DbID id = CatalogTables::instance().idTable()->addWithRow(
            IDTable::MetaDataType, m_db, [&](MSqlQuery &query, DbID made) {
                return query.run(QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) "
                                                "VALUES (?, ?, ?, ?, ?, ?, 0)"),
                                 {qint64(made.id()), qint64(parent.id), path, value, type, parent.isPrivate});
            });
        if (id.isNull())
            throw StepFailed();
        node = Node{id.id(), parent.isPrivate};
        m_known.insert(path, node);
        m_made << path;
        return node;
    }

private:
    MSqlQuery &m_query;
    quint64 m_db;
    QStringList &m_made;
    QHash<QString, Node> m_known;
};

// The versions a set of Browse rows is for: a statement selecting them as column "v", with its
// bound values.
struct VersionGroup
{
    QString select;
    QVariantList values;
};

// One row per version of the group for the item, under its node (made when missing).
void addItemRows(MSqlQuery &query, MetaNodes &nodes, const NewSettingsItem &item, const QString &nodeType,
                 const VersionGroup &group)
{
    // A rating of any value files the versions (their marks, BrowseTable::fileVersions), as its
    // row did when every rating had one.
    if (!item.implied() && item.metaPath() == QLatin1String(BrowseTable::kRatingPath))
        run(query, BrowseTable::fileSelectedSql(group.select, QStringLiteral("v")), group.values);
    // A rating, colour label or flag of 0 is no row: the filed version reads as holding 0 without
    // one.
    if (BrowseTable::isUnstoredZero(item.metaPath(), item.value(), item.implied()))
        return;
    const MetaNodes::Node node = nodes.make(item.metaPath(), nodeType);
    // An implied row is derived where it is read (BrowseTable::impliedRowsSql) from the rows below
    // its node, which it needs: the node is made, the row not stored.
    if (item.implied())
        return;
    // Each row at the first free hid after its version's (BrowseTable), a version listed twice
    // getting two: the selection is read out before the rows go in, and the placing trigger would
    // otherwise move every row once it is in. None past a full range's end.
    run(query,
        QStringLiteral("INSERT INTO Browse (hid, id, childID, value, master, private, implied, remove) SELECT %3, ?, "
                       "p.v, ?, 0, ?, ?, 0 FROM (SELECT %1 + row_number() OVER (PARTITION BY g.v) - 1 AS h, g.v AS v "
                       "FROM (%2) g) p")
            .arg(BrowseTable::nextHidSql(QStringLiteral("g.v")), group.select,
                 BrowseTable::hidInRangeSql(QStringLiteral("p.h"), QStringLiteral("p.v"))),
        QVariantList{qint64(node.id), item.value(), node.isPrivate, item.implied() ? 1 : 0} + group.values);
}

// Each version of the group loses its newest row of the item, a live one before a removed one.
// The lookup goes by the version's rows (the node's term an expression) rather than through every
// row of the node in the order of the node's index: a keyword tree's top node holds a row of
// every version.
void removeItemRows(MSqlQuery &query, MetaNodes &nodes, const NewSettingsItem &item, const VersionGroup &group)
{
    // A rating taken away leaves its versions unfiled, as its row did; a new rating, added after
    // the removals, files them again.
    if (!item.implied() && item.metaPath() == QLatin1String(BrowseTable::kRatingPath))
        run(query, QStringLiteral("DELETE FROM BrowseFiled WHERE id IN (SELECT g.v FROM (%1) g)").arg(group.select),
            group.values);
    const MetaNodes::Node node = nodes.find(item.metaPath());
    if (node.id == 0)
        return;
    run(query,
        QStringLiteral("DELETE FROM Browse WHERE hid IN (SELECT (SELECT b.hid FROM Browse b NOT INDEXED WHERE +b.id = ? AND %2 AND "
                       "b.value = ? AND b.implied = ? ORDER BY b.remove + 0, b.hid DESC LIMIT 1) FROM (%1) g)")
            .arg(group.select, BrowseTable::versionRowsSql(QStringLiteral("b"), QStringLiteral("g.v"))),
        QVariantList{qint64(node.id), item.value(), item.implied() ? 1 : 0} + group.values);
}

// The items of a as a multiset less those of b.
QList<NewSettingsItem> itemsLess(const QList<NewSettingsItem> &a, const QList<NewSettingsItem> &b)
{
    QList<NewSettingsItem> left = a;
    for (const NewSettingsItem &item : b) {
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (left[i].metaPath() == item.metaPath() && left[i].value() == item.value()
                && left[i].implied() == item.implied()) {
                left.removeAt(i);
                break;
            }
        }
    }
    return left;
}

// The single-valued options among the names that have a node in the metadata tree.
QMap<QString, MetaOption> metadataOptionsOf(const QStringList &names)
{
    QMap<QString, MetaOption> found;
    const OptionList options(true);
    for (const QString &name : names) {
        int id = 0;
        int group = 0;
        if (name.startsWith(u'-') || !options.persistedOption(name, id, group))
            continue;
        const int index = options.constTable()->lookUp(id, group);
        if (index < 0 || (options.constTable()->flags(index) & OptionTable::eListValue))
            continue;
        const MetaChildItem item = options.getMetaItem(id, group);
        if (!item.getName().isEmpty())
            found.insert(name, {item.getName().qstring(), item.getType().qstring()});
    }
    return found;
}

// The keyword tree's node path and type.
MetaOption keywordTree()
{
    const OptionList options(true);
    const MetaChildItem item = options.getMetaItem(options.idFromName(kKeywordList, 0), 0);
    return {item.getName().qstring(), item.getType().qstring()};
}

// The Browse rows of the single-valued options follow their values: the table holds the rows of
// one change per version (its option name, the value before and the value after, in the columns
// given).
void followValues(MSqlQuery &query, MetaNodes &nodes, const QMap<QString, MetaOption> &options,
                  const QString &table, const QString &versionColumn, const QString &oldColumn,
                  const QString &newColumn)
{
    for (auto option = options.cbegin(); option != options.cend(); ++option) {
        run(query, QStringLiteral("SELECT DISTINCT %1, %2 FROM %3 WHERE name = ?").arg(oldColumn, newColumn, table),
            {option.key()});
        QList<QPair<QVariant, QVariant>> changes;
        while (query.next())
            changes << qMakePair(query.value(0), query.value(1));
        for (const auto &[before, after] : std::as_const(changes)) {
            NewSettingsItem row;
            row.setName(option.key());
            row.setMetaPath(option->nodePath);
            row.setValue(before.toString());
            const QList<NewSettingsItem> old = bulkitems::expandMetadataRow(row);
            row.setValue(after.toString());
            const QList<NewSettingsItem> made = bulkitems::expandMetadataRow(row);
            const VersionGroup group{QStringLiteral("SELECT DISTINCT %1 AS v FROM %2 WHERE name = ? AND %3 IS ? AND %4 IS ?")
                                         .arg(versionColumn, table, oldColumn, newColumn),
                                     {option.key(), before, after}};
            for (const NewSettingsItem &item : itemsLess(old, made))
                removeItemRows(query, nodes, item, group);
            for (const NewSettingsItem &item : itemsLess(made, old))
                addItemRows(query, nodes, item, option->nodeType, group);
        }
    }
}

// The keyword tree's Browse rows of the list elements, removals first, each for the versions its
// group selects.
void keywordBrowseRows(MSqlQuery &query, MetaNodes &nodes, const QList<bulkitems::ListElement> &elements,
                       const std::function<VersionGroup(const bulkitems::ListElement &)> &groupOf)
{
    const MetaOption tree = keywordTree();
    for (const bool removals : {true, false}) {
        for (const bulkitems::ListElement &element : elements) {
            if (element.removal != removals)
                continue;
            NewSettingsItem row;
            row.setName(kKeywordList);
            row.setMetaPath(tree.nodePath);
            // The row's value is read as a list entry again: the path whatever it begins with.
            row.setValue(listAddition(element.path));
            const VersionGroup group = groupOf(element);
            for (const NewSettingsItem &item : bulkitems::expandKeywordRow(row)) {
                if (removals)
                    removeItemRows(query, nodes, item, group);
                else
                    addItemRows(query, nodes, item, tree.nodeType, group);
            }
        }
    }
}

// One list option of one version: its settings set, name and layer.
struct ListKey
{
    qint64 settingsID;
    QString name;
    int layer;
    bool operator<(const ListKey &other) const
    {
        return std::tie(settingsID, name, layer) < std::tie(other.settingsID, other.name, other.layer);
    }
};

// A list's text; an empty list is the empty text, as the settings rows write it, not NULL.
QVariant listText(const QStringList &elements)
{
    const QString text = elements.join(u',');
    return text.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// The History rows that give each changed list whole, before and after, beside its element
// rows: the settings history reads a list from them (its element rows alone would read as the
// list being the element, or "-" and the element).
void wholeListHistory(MSqlQuery &query, qint64 revision)
{
    QMap<ListKey, QStringList> lists;
    run(query, QStringLiteral("SELECT m.settingsID, m.name, m.layer, m.value FROM NewSettingsMulti m JOIN (SELECT DISTINCT "
                              "settingsID, name, layer FROM kwAdds) k ON k.settingsID = m.settingsID AND k.name = m.name "
                              "AND k.layer = m.layer ORDER BY m.rowid"));
    while (query.next())
        lists[{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toInt()}]
            << query.value(3).toString();
    QMap<ListKey, QStringList> after;
    run(query, QStringLiteral("SELECT settingsID, name, layer, pathLessValue, nuke FROM kwAdds ORDER BY rowid"));
    while (query.next()) {
        const ListKey key{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toInt()};
        if (!after.contains(key))
            after.insert(key, lists.value(key));
        QStringList &elements = after[key];
        const QString element = query.value(3).toString();
        if (query.value(4).toInt() == 1)
            elements.removeAll(element);
        else if (!elements.contains(element))
            elements << element;
    }
    if (!query.prepare(QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, remove) "
                                      "VALUES (?, ?, ?, ?, ?, ?, 0)")))
        throw StepFailed();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        query.addBindValue(it.key().settingsID);
        query.addBindValue(revision);
        query.addBindValue(kWholeListPrefix + it.key().name);
        query.addBindValue(listText(it.value()));
        query.addBindValue(listText(lists.value(it.key())));
        query.addBindValue(it.key().layer);
        if (!query.exec()) {
            query.logFailure();
            throw StepFailed();
        }
    }
}

// The list option of a keyword row: one in the main layer for a metadata option.
int listLayer(const NewSettingsItem &row)
{
    return row.isMeta() ? 0 : row.layer();
}

} // namespace

namespace bulksteps {

bool prepareKeywords(BulkApplyPass &pass)
{
    return guarded([&pass] {
        MSqlQuery &query = pass.query;
        // The change's elements per list option; an element both added and removed is added, as a
        // merge of lists has it.
        struct Element
        {
            QString name;
            int layer;
            QString path;
            bool removal;
        };
        QList<Element> elements;
        auto addElement = [&elements](const Element &element) {
            for (Element &known : elements) {
                if (known.name == element.name && known.layer == element.layer && known.path == element.path) {
                    known.removal = known.removal && element.removal;
                    return;
                }
            }
            elements << element;
        };
        for (const NewSettingsItem &row : pass.keywordRows)
            for (const bulkitems::ListElement &element : bulkitems::listElements(row.value()))
                addElement({row.name(), listLayer(row), element.path, element.removal});
        // Lists set whole, and those a metadata reload replaces with its own: what the version
        // holds beyond them goes.
        QStringList whole;
        for (auto it = pass.wholeLists.cbegin(); it != pass.wholeLists.cend(); ++it) {
            whole << it.key();
            for (const bulkitems::ListElement &element : bulkitems::listElements(it.value()))
                if (!element.removal)
                    addElement({it.key(), 0, element.path, false});
        }
        for (const QString &name : pass.purgeNames)
            if (isListName(name) && !whole.contains(name))
                whole << name;
        if (elements.isEmpty() && whole.isEmpty())
            return;

        if (!query.prepare(QStringLiteral("INSERT INTO kwValues (id, value, implied, private, nuke, pathLessValue, layer, "
                                          "name) VALUES (NULL, ?, 0, 0, ?, ?, ?, ?)")))
            throw StepFailed();
        for (const Element &element : std::as_const(elements)) {
            query.addBindValue(element.path);
            query.addBindValue(element.removal ? 1 : 0);
            query.addBindValue(element.path);
            query.addBindValue(element.layer);
            query.addBindValue(element.name);
            if (!query.exec()) {
                query.logFailure();
                throw StepFailed();
            }
        }
        const QString held = QStringLiteral("EXISTS (SELECT 1 FROM NewSettingsMulti m WHERE m.settingsID = t.settingsID AND "
                                            "m.name = v.name AND m.layer = v.layer AND m.value = v.pathLessValue)");
        const QString kwAdds = QStringLiteral("INSERT INTO kwAdds (settingsID, revision, id, child, value, implied, private, "
                                              "nuke, pathLessValue, layer, name) ");
        // An entry's text is never read as another instruction (listAddition, listRemoval), so
        // that the history gives the element back as the name it is.
        run(query, kwAdds + QStringLiteral("SELECT DISTINCT t.settingsID, t.revision, NULL, t.version, ")
                           + additionSql(QStringLiteral("v.pathLessValue"))
                           + QStringLiteral(", 0, 0, "
                                           "0, v.pathLessValue, v.layer, v.name FROM temp1 t CROSS JOIN kwValues v WHERE "
                                           "t.settingsID IS NOT NULL AND v.nuke = 0 AND NOT ")
                           + held);
        run(query, kwAdds + QStringLiteral("SELECT DISTINCT t.settingsID, t.revision, NULL, t.version, ")
                           + removalSql(QStringLiteral("v.pathLessValue"))
                           + QStringLiteral(", 0, 0, 1, v.pathLessValue, v.layer, v.name FROM temp1 t CROSS JOIN kwValues v "
                                           "WHERE t.settingsID IS NOT NULL AND v.nuke = 1 AND ")
                           + held);
        for (const QString &name : std::as_const(whole))
            run(query,
                kwAdds + QStringLiteral("SELECT DISTINCT t.settingsID, t.revision, NULL, t.version, ")
                    + removalSql(QStringLiteral("m.value"))
                    + QStringLiteral(", 0, 0, 1, m.value, m.layer, m.name FROM temp1 t JOIN NewSettingsMulti m ON m.settingsID = "
                                    "t.settingsID WHERE m.name = ? AND m.layer = 0 AND NOT EXISTS (SELECT 1 FROM kwValues v "
                                    "WHERE v.name = m.name AND v.layer = m.layer AND v.nuke = 0 AND v.pathLessValue = "
                                    "m.value) AND NOT EXISTS (SELECT 1 FROM kwAdds k WHERE k.child = t.version AND k.name "
                                    "= m.name AND k.layer = m.layer AND k.pathLessValue = m.value)"),
                {name});

        // A target counts as changed by a list option only when its elements change.
        run(query, QStringLiteral("DELETE FROM temp3 WHERE name IN (%1)").arg(bulksettings::keywordNamesSql()));
        run(query, QStringLiteral("INSERT OR IGNORE INTO temp3 (settingsID, revision, name, value, old, layer, version) "
                                  "SELECT DISTINCT settingsID, revision, name, '', NULL, layer, child FROM kwAdds"));
    });
}

bool applyMetadataValues(BulkApplyPass &pass)
{
    return guarded([&pass] {
        MSqlQuery &query = pass.query;
        run(query, QStringLiteral("SELECT DISTINCT name FROM temp3"));
        QStringList names;
        while (query.next())
            names << query.value(0).toString();
        const QMap<QString, MetaOption> options = metadataOptionsOf(names);
        if (options.isEmpty())
            return;
        // The changed values of the main layer, one row per version and option.
        const QStringList optionNames = options.keys();
        run(query,
            QStringLiteral("INSERT INTO metaAdds (child, name, oldValue, value) SELECT DISTINCT version, name, old, value FROM "
                           "temp3 WHERE CAST(layer AS INTEGER) = 0 AND name IN (%1)")
                .arg(placeholders(optionNames.size())),
            variants(optionNames));
        MetaNodes nodes(query, pass.db, pass.nodesMade);
        followValues(query, nodes, options, QStringLiteral("metaAdds"), QStringLiteral("child"), QStringLiteral("oldValue"),
                     QStringLiteral("value"));
    });
}

bool applyKeywords(BulkApplyPass &pass)
{
    return guarded([&pass] {
        MSqlQuery &query = pass.query;
        if (!anyRow(query, QStringLiteral("SELECT 1 FROM kwAdds LIMIT 1")))
            return;
        if (pass.newRevision) {
            wholeListHistory(query, pass.revision);
            // Each element is undone by its inverse: its removal for an addition, its addition for a
            // removal.
            run(query, QStringLiteral("INSERT INTO History (settingsID, revision, name, newValue, oldValue, layer, remove) "
                                      "SELECT settingsID, revision, name, value, CASE WHEN nuke = 0 THEN %1 ELSE %2 END, "
                                      "layer, 0 FROM kwAdds ORDER BY rowid")
                           .arg(removalSql(QStringLiteral("pathLessValue")), additionSql(QStringLiteral("pathLessValue"))));
        }
        run(query, QStringLiteral("INSERT OR IGNORE INTO NewSettingsMulti (settingsID, layer, name, value, remove) SELECT "
                                  "settingsID, layer, name, pathLessValue, 0 FROM kwAdds WHERE nuke = 0 ORDER BY rowid"));
        run(query, QStringLiteral("DELETE FROM NewSettingsMulti WHERE rowid IN (SELECT m.rowid FROM kwAdds k JOIN "
                                  "NewSettingsMulti m ON m.settingsID = k.settingsID AND m.name = k.name AND m.layer = k.layer "
                                  "AND m.value = k.pathLessValue WHERE k.nuke = 1)"));

        // Only keywords have Browse rows; the categories are list rows alone.
        run(query, QStringLiteral("SELECT DISTINCT pathLessValue, nuke FROM kwAdds WHERE name = ?"), {kKeywordList});
        QList<bulkitems::ListElement> elements;
        while (query.next())
            elements << bulkitems::ListElement{query.value(0).toString(), query.value(1).toInt() == 1};
        MetaNodes nodes(query, pass.db, pass.nodesMade);
        keywordBrowseRows(query, nodes, elements, [](const bulkitems::ListElement &element) {
            return VersionGroup{QStringLiteral("SELECT DISTINCT child AS v FROM kwAdds WHERE name = ? AND nuke = ? AND "
                                               "pathLessValue = ?"),
                                {kKeywordList, element.removal ? 1 : 0, element.path}};
        });
    });
}

bool replayMetadataNodes(BulkReplayPass &pass)
{
    return guarded([&pass] {
        pass.metadataOptions = metadataOptionsOf(pass.names);
        MetaNodes nodes(pass.query, pass.db, pass.nodesMade);
        for (auto it = pass.metadataOptions.cbegin(); it != pass.metadataOptions.cend(); ++it) {
            const MetaNodes::Node node = nodes.find(it->nodePath);
            if (node.id != 0)
                run(pass.query, QStringLiteral("UPDATE btemp1 SET pathID = ? WHERE name = ?"), {qint64(node.id), it.key()});
        }
    });
}

bool replayKeywordRows(BulkReplayPass &pass)
{
    return guarded([&pass] {
        MSqlQuery &query = pass.query;
        QStringList wholeNames;
        for (const char *list : kListNames)
            wholeNames << kWholeListPrefix + QLatin1String(list);
        // The whole lists are for the settings history; the elements say what changes.
        run(query, QStringLiteral("DELETE FROM btemp1 WHERE name IN (%1)").arg(placeholders(wholeNames.size())),
            variants(wholeNames));
        run(query, QStringLiteral("INSERT INTO btemp2 (settingsID, name, newValue, oldValue, layer, pathID, versionID) SELECT "
                                  "settingsID, name, newValue, oldValue, layer, pathID, versionID FROM btemp1 WHERE name IN "
                                  "(%1) AND newValue IS NOT NULL AND newValue NOT IN ('', '-', ';-', ';+')")
                       .arg(bulksettings::keywordNamesSql()));
        // A row holds one element. The apply never writes a clear as an element ("--" empties a
        // list): it removes each element. So "--" in a stored row is the removal of "-" written
        // before that had its own form, and is read as that, never as emptying the list.
        run(query, QStringLiteral("UPDATE btemp2 SET newValue = ';--' WHERE newValue = '--'"));
        // An addition is the entry, or ";+" and the entry; a removal "-" or ";-" and the entry
        // (listEntryKind).
        run(query, QStringLiteral("INSERT OR IGNORE INTO NewSettingsMulti (settingsID, layer, name, value, remove) SELECT "
                                  "settingsID, layer, name, CASE WHEN substr(newValue, 1, 2) = ';+' THEN substr(newValue, 3) "
                                  "ELSE newValue END, 0 FROM btemp2 WHERE substr(newValue, 1, 1) != '-' AND "
                                  "substr(newValue, 1, 2) != ';-' ORDER BY rowid"));
        run(query, QStringLiteral("DELETE FROM NewSettingsMulti WHERE rowid IN (SELECT m.rowid FROM btemp2 b JOIN "
                                  "NewSettingsMulti m ON m.settingsID = b.settingsID AND m.name = b.name AND m.layer = b.layer "
                                  "AND m.value = CASE WHEN substr(b.newValue, 1, 2) = ';-' THEN substr(b.newValue, 3) ELSE "
                                  "substr(b.newValue, 2) END WHERE substr(b.newValue, 1, 1) = '-' OR substr(b.newValue, 1, 2) = "
                                  "';-')"));
    });
}

bool replayMetadataBrowseRows(BulkReplayPass &pass)
{
    return guarded([&pass] {
        if (pass.metadataOptions.isEmpty())
            return;
        MetaNodes nodes(pass.query, pass.db, pass.nodesMade);
        followValues(pass.query, nodes, pass.metadataOptions, QStringLiteral("btemp1"), QStringLiteral("versionID"),
                     QStringLiteral("oldValue"), QStringLiteral("newValue"));
    });
}

bool replayBrowseValues(BulkReplayPass &pass)
{
    return guarded([&pass] {
        MSqlQuery &query = pass.query;
        run(query, QStringLiteral("SELECT DISTINCT newValue FROM btemp2 WHERE name = ?"), {kKeywordList});
        QList<bulkitems::ListElement> elements;
        while (query.next())
            elements += bulkitems::listElements(query.value(0).toString());
        if (!elements.isEmpty()) {
            MetaNodes nodes(query, pass.db, pass.nodesMade);
            keywordBrowseRows(query, nodes, elements, [](const bulkitems::ListElement &element) {
                return VersionGroup{QStringLiteral("SELECT DISTINCT versionID AS v FROM btemp2 WHERE name = ? AND newValue = ?"),
                                    {kKeywordList, element.removal ? listRemoval(element.path) : listAddition(element.path)}};
            });
        }
        run(query, QStringLiteral("DELETE FROM btemp2"));
    });
}

} // namespace bulksteps
