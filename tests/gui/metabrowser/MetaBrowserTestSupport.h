#pragma once

// A scripted table of counts for the metadata browse model, written as the counting asset
// publishes it: per key its count, whether it has children and the type of its node.

#include "BrowseItem.h"
#include "CatalogTestSupport.h"
#include "MetaCountingAsset.h"
#include "MetaDataModel.h"

#include <QStringList>

#include <functional>
#include <initializer_list>

namespace metabrowsertest {

constexpr int kTop = MetaCountingAsset::kTopLevelMarker;

struct Key {
    const char *key;
    int count;
    bool hasChildren = false;
    const char *type = "";
};

inline MetaCountingAsset::Results table(std::initializer_list<Key> keys)
{
    MetaCountingAsset::Results results;
    for (const Key &key : keys) {
        const QString text = QString::fromUtf8(key.key);
        results.counts.insert(text, key.count);
        results.hasChildren.insert(text, key.hasChildren);
        if (*key.type)
            results.types.insert(text, QString::fromUtf8(key.type));
    }
    return results;
}

// The names of the item's children, in row order.
inline QStringList childNames(const BrowseItem *item)
{
    QStringList names;
    for (int row = 0; row < item->childCount(); ++row)
        names << item->child(row)->name();
    return names;
}

// Container entries of the versions 1..last in a catalog's base file: one each (folder 900), and
// a second one for version 3 (folder 901).
inline void fileEntries(const QString &baseFile, int last)
{
    lumoratest::cli(baseFile, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                             "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, "
                                             "isStack, remove) SELECT 5000 + i, 900, i, 0, '', 2, 0, 0, 0 FROM n;"
                                             "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, "
                                             "isStack, remove) VALUES (6003, 901, 3, 0, '', 2, 0, 0, 0);")
                                  .arg(last));
}

inline BrowseItem *itemAt(const MetaDataModel &model, const char *path)
{
    return model.itemOf(model.index(QString::fromUtf8(path)));
}

} // namespace metabrowsertest

#include "ContainerSelectionListener.h"

#include <QWidget>

namespace metabrowsertest {

// The container selection controller as the panel and the tree report to it: logs "about",
// "changed" or "changed adding" with the reporting widget's class, and notes a report that
// would have opened a second change while one is open.
class ControllerLog : public ContainerSelectionListener
{
public:
    void containerSelectionAboutToChange(QWidget *view) override
    {
        if (open)
            nested = true;
        open = true;
        log << QStringLiteral("about %1").arg(QString::fromLatin1(view->metaObject()->className()));
        if (onAbout)
            onAbout();
    }
    void containerSelectionChanged(QWidget *view, bool addSelection) override
    {
        if (!open)
            nested = true;
        open = false;
        log << QStringLiteral("changed %1%2")
                   .arg(QString::fromLatin1(view->metaObject()->className()), addSelection ? " adding" : "");
        if (onChanged)
            onChanged();
    }
    QStringList log;
    bool open = false;
    bool nested = false;
    std::function<void()> onAbout;
    std::function<void()> onChanged;
};

} // namespace metabrowsertest
