/*
 * Keeps the browse tree in step with the model's numbered updates. updateItem takes one key down
 * the tree, inserting missing items on its way, and stamps the item it ends at with the update's
 * number. The stored figures hold only while that stamp is the latest; clearOldItems then drops
 * what counts 0, so it must run after the update's last key. Children stay in key order, which
 * lets the lookups and the insertion share one binary search.
 */
#include "BrowseItem.h"

#include "MAssert.h"
#include "MetaDataModel.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

namespace {

// One collator for every key: its sort keys are only comparable with each other.
const QCollator &collator()
{
    static const QCollator s_collator;
    return s_collator;
}

} // namespace

SQString::SQString(const QString &text) : QString(text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // NaN compares false with every number, so as a number key it would break the order the binary
    // search relies on.
    m_isNumber = ok && !std::isnan(value);
    if (m_isNumber)
        m_number = value;
    else
        m_collationKey.emplace(collator().sortKey(text));
}

bool SQString::operator<(const SQString &other) const
{
    // True exactly when this key is the number. Past this test both keys are of one kind, so keys
    // made from texts each have a collation key to compare.
    if (m_isNumber != other.m_isNumber)
        return m_isNumber;
    if (m_isNumber) {
        if (m_number != other.m_number)
            return m_number < other.m_number;
    } else if (const int order = m_collationKey->compare(*other.m_collationKey)) {
        return order < 0;
    }
    // Without this tie-break 5 and 5.0 would share one place, and rowOf, which looks only at the
    // item found there, could miss the second.
    return QString::compare(*this, other, Qt::CaseSensitive) < 0;
}

BrowseItem::BrowseItem(const QString &name, BrowseItem *parent, MetaDataModel *model)
    : m_name(name), m_key(name), m_fullPath(parent ? parent->fullPath() + u';' + name : name), m_parent(parent),
      m_model(model)
{
}

BrowseItem::~BrowseItem() = default;

BrowseItem *BrowseItem::child(int row) const
{
    return row >= 0 && row < childCount() ? m_children[size_t(row)].get() : nullptr;
}

// Gives the first child whose key is not below the wanted one. That may be another item or the
// end, so callers must still check what they got.
std::vector<std::unique_ptr<BrowseItem>>::const_iterator BrowseItem::lowerBound(const SQString &key) const
{
    return std::lower_bound(m_children.begin(), m_children.end(), key,
                            [](const std::unique_ptr<BrowseItem> &item, const SQString &wanted) {
                                return item->m_key < wanted;
                            });
}

BrowseItem *BrowseItem::childNamed(const QString &name) const
{
    const int row = rowOf(name);
    return row < 0 ? nullptr : m_children[size_t(row)].get();
}

int BrowseItem::rowOf(const QString &name) const
{
    const auto found = lowerBound(SQString(name));
    if (found == m_children.end() || (*found)->m_name != name)
        return -1;
    return int(found - m_children.begin());
}

int BrowseItem::rowOf(const BrowseItem *child) const
{
    if (!child)
        return -1;
    const auto found = lowerBound(child->m_key);
    if (found == m_children.end() || found->get() != child)
        return -1;
    return int(found - m_children.begin());
}

// Searched for on each call instead of stored, so that inserting or removing a sibling leaves no
// stale row behind.
int BrowseItem::row() const
{
    return m_parent ? m_parent->rowOf(this) : 0;
}

QModelIndex BrowseItem::childModelIndex(const BrowseItem *child) const
{
    const int row = rowOf(child);
    M_ASSERT(row >= 0, "can't make an id for a child we don't know");
    return m_model->doCreateIndex(row, 0, const_cast<BrowseItem *>(child));
}

QModelIndex BrowseItem::ownIndex() const
{
    return m_parent ? m_parent->childModelIndex(this) : QModelIndex();
}

// With the model at update 8, an item stamped 7 counts 0 although m_count still holds its old
// number, which updateItem needs for its comparison.
int BrowseItem::count() const
{
    return m_model && m_update == m_model->update() ? m_count : 0;
}

bool BrowseItem::countedChildren() const
{
    return m_model && m_update == m_model->update() && m_hasChildren;
}

QString BrowseItem::displayName() const
{
    const int shown = count();
    return shown > 0 ? QStringLiteral("%1 (%2)").arg(m_name).arg(shown) : m_name;
}

// From ";Rating" to ";Rating;3" the rest is ";3" and the name "3". From ";IPTC;a;b" to
// ";IPTC;a;b;x;y" the name is "x;y", since three separators in the item's own path mark the level
// whose values stay whole.
QString BrowseItem::nextName(const QString &path) const
{
    const QString rest = path.mid(m_fullPath.size());
    // Below an IPTC field a value is one item, whatever ";" it holds.
    if (m_fullPath.startsWith(QLatin1String(";IPTC;")) && m_fullPath.count(u';') >= 3)
        return rest.startsWith(u';') ? rest.mid(1) : rest;
    return rest.startsWith(u';') ? rest.section(u';', 1, 1) : rest.section(u';', 0, 0);
}

BrowseItem *BrowseItem::updateItem(const QString &path, int count, bool hasChildren)
{
    M_ASSERT(path.startsWith(m_fullPath), "This path does not match ours");
    if (path == m_fullPath) {
        // A key the last update did not hold counted 0.
        if (m_update != m_model->update() - 1) {
            m_count = 0;
            m_hasChildren = false;
        }
        // At update 8 a stamp of 7 means the stored figures are the ones last shown; a stamp of 5
        // means update 7 missed the key, hence the reset to 0. The test needs the old stamp, so it
        // is renewed only here.
        m_update = m_model->update();
        if (count != m_count || hasChildren != m_hasChildren) {
            const bool layout = hasChildren != m_hasChildren;
            m_count = count;
            m_hasChildren = hasChildren;
            // The root has no index to report.
            if (m_parent)
                m_model->noteChanged(this, layout);
        }
        return this;
    }
    const QString name = nextName(path);
    const SQString key(name);
    auto place = lowerBound(key);
    if (place == m_children.end() || (*place)->m_name != name) {
        auto child = std::make_unique<BrowseItem>(name, this, m_model);
        // The type is set before the row is announced, so a view that reads the new item at once
        // finds it complete.
        child->setType(m_model->typeOf(m_fullPath));
        const int row = int(place - m_children.begin());
        // Qt wants the announcement before the children change and the end call after. The row is
        // worked out earlier because the insertion invalidates the iterator.
        m_model->doBeginInsertRows(ownIndex(), row, row);
        place = m_children.insert(place, std::move(child));
        m_model->doEndInsertRows();
    }
    return (*place)->updateItem(path, count, hasChildren);
}

void BrowseItem::clearOldItems()
{
    // The index moves on only past a kept child; after an erase the next one already stands at the
    // same place.
    for (size_t i = 0; i < m_children.size();) {
        BrowseItem *child = m_children[i].get();
        child->clearOldItems();
        // An item that counts 0 goes with whatever is still below it, so a value stays only if
        // every item above it is counted too.
        if (child->count() != 0) {
            ++i;
            continue;
        }
        m_model->doBeginRemoveRows(ownIndex(), int(i), int(i));
        // Held until the removal is announced as done, so that the item outlives the indexes that
        // point to it.
        std::unique_ptr<BrowseItem> gone = std::move(m_children[i]);
        m_children.erase(m_children.begin() + qsizetype(i));
        m_model->doEndRemoveRows();
    }
}
