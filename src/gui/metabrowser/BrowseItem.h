#pragma once

#include <QCollatorSortKey>
#include <QModelIndex>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class MetaDataModel;

// The name of a browse item as the key of its siblings. Names that read as numbers
// (QString::toDouble; NaN reads as text) order by value, equal values by their text, so that 5 and
// 5.0 are two keys with 5 first; every number comes before every text; texts order by the locale's
// collation, equal ones by their code points. So 2 < 9 < 10 < 1a < b, and the order is a strict
// total one whatever the names (each name is one key, one row). The number and the collation key
// are worked out once, when the key is made.
class SQString : public QString
{
public:
    SQString() = default;
    explicit SQString(const QString &text);

    bool operator<(const SQString &other) const;
    bool isNumber() const { return m_isNumber; }

private:
    double m_number = 0;
    bool m_isNumber = false;
    // Texts only.
    std::optional<QCollatorSortKey> m_collationKey;
};

// One node of the metadata browse tree: a value (or a category) that versions of the mounted
// catalogs carry, under the node of its field. It is named by one component of its metadata
// browse key, its full path (";Rating;3" for the value 3 of the rating branch, "" for the root);
// below the field items of the IPTC branch a name may itself hold ";". Its type is the metadata
// type of its parent's node ("RATING" for the ratings, "EXIF" for the fields of the EXIF branch),
// set when the item is made; the top-level items have none.
//
// An item owns its children, kept in the order of their names (SQString): a child's row is its
// place in that order. The count and the children flag the tree shows are the model's, from the
// counting asset's last results; the item keeps its own copy only to notice changes. GUI thread
// only, as its model.
class BrowseItem
{
public:
    BrowseItem(const QString &name, BrowseItem *parent, MetaDataModel *model);
    ~BrowseItem();
    BrowseItem(const BrowseItem &) = delete;
    BrowseItem &operator=(const BrowseItem &) = delete;

    const QString &name() const { return m_name; }
    const QString &fullPath() const { return m_fullPath; }
    const QString &type() const { return m_type; }
    void setType(const QString &type) { m_type = type; }
    BrowseItem *parent() const { return m_parent; }
    MetaDataModel *model() const { return m_model; }

    int childCount() const { return int(m_children.size()); }
    // The child at the row, or null.
    BrowseItem *child(int row) const;
    // The child of exactly that name, or null.
    BrowseItem *childNamed(const QString &name) const;
    // The row of the child, or of the child of that name; -1 for one this item does not hold.
    int rowOf(const BrowseItem *child) const;
    int rowOf(const QString &name) const;
    // The row under the parent; 0 for the root.
    int row() const;
    QModelIndex childModelIndex(const BrowseItem *child) const;

    // The number of versions with this value and whether it has children, as the counting
    // asset's results the model follows say: 0 and false when they do not hold the full path.
    int count() const;
    bool countedChildren() const;
    // The name, with the count in brackets when it is above 0: "Smith (7)".
    QString displayName() const;
    // A name that reads on its own: "3 Stars", "Label: Green", "Keywords: Animals; Dogs",
    // "Date: May 12 2010 2 PM", "Aperture: f/2.8".
    QString FullDisplayName() const;

    // The name of the child on the way from this item to the path, which begins with the item's
    // full path and goes deeper.
    QString nextName(const QString &path) const;

    // Takes one key of the counting asset's table, with its count and children flag, into the
    // subtree: makes the items missing on the way (each announced as a one-row insertion at its
    // sorted place) and notes a changed count or flag of the item the key ends at with the model,
    // which reports the changes once the walk is done; returns that item. The key begins with this
    // item's full path.
    BrowseItem *updateItem(const QString &path, int count, bool hasChildren);
    // Removes, depth first, every descendant whose count is now 0.
    void clearOldItems();

private:
    QModelIndex ownIndex() const;
    // Where a child of that key is or would go.
    std::vector<std::unique_ptr<BrowseItem>>::const_iterator lowerBound(const SQString &key) const;

    QString m_name;
    SQString m_key;
    QString m_fullPath;
    QString m_type;
    BrowseItem *m_parent;
    MetaDataModel *m_model;
    int m_count = 0;
    bool m_hasChildren = false;
    // The model's update that last took the full path in; the count and flag stand for the
    // results only when it is the latest.
    int m_update = -1;
    // In key order.
    std::vector<std::unique_ptr<BrowseItem>> m_children;
};
