// The filter condition, the sort and filter slots and the ordered output list.
#include "ThumbFilter.h"

#include "MAssert.h"
#include "MSqlQuery.h"

#include <QDebug>

namespace {

// "(column = 'a' or column = 'b')" of the group's set bits; empty when the group places no
// condition (none or all of its bits set).
QString groupCondition(const FilterSpec &spec, FilterSpec::Group group, const char *column)
{
    if (!spec.restricts(group))
        return QString();
    QStringList alternatives;
    for (int value = 0; value < group.count; ++value) {
        if (spec.isSet(FilterSpec::Filters(group.firstBit + value)))
            alternatives.append(QStringLiteral("%1 = '%2'").arg(QLatin1String(column)).arg(value));
    }
    return u'(' + alternatives.join(QStringLiteral(" or ")) + u')';
}

} // namespace

QString ThumbFilter::createFilterString(const FilterSpec &spec)
{
    QStringList groups;
    for (const QString &group : {groupCondition(spec, FilterSpec::kRatingGroup, "rating"),
                                 groupCondition(spec, FilterSpec::kLabelGroup, "label"),
                                 groupCondition(spec, FilterSpec::kFlagGroup, "tag")}) {
        if (!group.isEmpty())
            groups.append(group);
    }
    if (groups.isEmpty())
        return QStringLiteral("1");
    // The OR joiner keeps its second blank: both joiners are five characters, as the summaries
    // that quote the condition expect.
    const QString joiner = spec.isOr() ? QStringLiteral(" or  ") : QStringLiteral(" and ");
    const QString selected = spec.isShowingSelected() ? QStringLiteral(" or selected = '1'") : QString();
    return u'(' + groups.join(joiner) + selected + u')';
}

const FilterEntry &ThumbFilter::operator[](int index) const
{
    M_ASSERT(m_outputList && index >= 0 && index < int(m_outputList->size()), "Index out of range");
    return (*m_outputList)[size_t(index)];
}

void ThumbFilter::setSort1(int field)
{
    if (field == m_sort1)
        return;
    m_sort1 = field;
    repopulateTable();
}

void ThumbFilter::setSort2(int field)
{
    if (field == m_sort2)
        return;
    m_sort2 = field;
    repopulateTable();
}

void ThumbFilter::setOrder1(ThumbFilter::SortOrder order)
{
    if (order == m_order1)
        return;
    m_order1 = order;
    rebuildOutputList();
}

void ThumbFilter::setOrder2(ThumbFilter::SortOrder order)
{
    if (order == m_order2)
        return;
    m_order2 = order;
    rebuildOutputList();
}

void ThumbFilter::setOrders(ThumbFilter::SortOrder order)
{
    if (order == m_order1 && order == m_order2)
        return;
    m_order1 = order;
    m_order2 = order;
    rebuildOutputList();
}

void ThumbFilter::reloadUserOrder()
{
    m_reloadUserOrder = true;
    repopulateTable();
}

void ThumbFilter::setFilterSpec(FilterSpec spec)
{
    m_filterSpec = spec;
    try {
        doStackLovin();
    } catch (const PassFailed &failure) {
        dropPass(failure, "the stack keys");
    }
    rebuildOutputList();
}

void ThumbFilter::rebuildOutputList()
{
    try {
        rebuildOutputListInner();
    } catch (const PassFailed &failure) {
        dropPass(failure, "the output list");
    }
}

void ThumbFilter::rebuildOutputListInner()
{
    size_t count = 0;
    {
        MSqlQuery query(m_connection, false);
        run(query, QStringLiteral("select count(*) from (select distinct hiddb, idid from temp.%1)").arg(m_tableName),
            "dead");
        if (query.next())
            count = size_t(query.value(0).toLongLong());
    }
    auto output = std::make_unique<std::vector<FilterEntry>>(count);
    QSet<HID> visible;
    // The query ends before the selection list hears of the change: its listeners may wait for
    // assets, which a thread holding a catalog query must not.
    {
        MSqlQuery query(m_connection, false);
        run(query,
            QStringLiteral("select hiddb, hidid, idid, parentid, type, parentIsStack from temp.%1 where %4 group by "
                           "hiddb, idid order by s1 %2, s2 %3, parentid asc, userOrder asc")
                .arg(m_tableName)
                .arg(m_order1 == 0 ? QLatin1String("asc") : QLatin1String("desc"))
                .arg(m_order2 == 0 ? QLatin1String("asc") : QLatin1String("desc"))
                .arg(createFilterString(m_filterSpec)),
            "the output list");
        size_t index = 0;
        while (query.next() && index < count) {
            const DbIndex catalog = query.value(0).toULongLong();
            const HID hid(catalog, query.value(1).toULongLong());
            (*output)[index++] = FilterEntry(query.value(4).toInt() == 2 ? FilterEntry::Version : FilterEntry::Other, hid,
                                             DbID(catalog, query.value(2).toULongLong()),
                                             DbID(catalog, query.value(3).toULongLong()));
            visible.insert(hid);
        }
    }
    m_outputList = std::move(output);
    m_visible = std::move(visible);
    updateSelectionListVisible();
    emit containerChanged();
}
