#include "FilterSpec.h"

namespace {

// Queued connections carry the specification by its registered name.
const int s_metaType = qRegisterMetaType<FilterSpec>("FilterSpec");

} // namespace

void FilterSpec::set(Filters filter, bool off)
{
    if (off)
        clear(filter);
    else
        m_mask |= 1u << filter;
}

void FilterSpec::clear(Filters filter)
{
    m_mask &= ~(1u << filter);
}

bool FilterSpec::restricts(Group group) const
{
    const quint32 bits = ((1u << group.count) - 1) << group.firstBit;
    const quint32 set = m_mask & bits;
    return set != 0 && set != bits;
}

bool FilterSpec::isUnfiltered() const
{
    // The reading rule, rather than comparing the mask with 0 and 0xffff: a panel that restricts
    // nothing without setting bit 0 (rating "at least 0 stars") filters nothing either, and must
    // neither light the filter icon nor stop the user from reordering.
    return !restricts(kRatingGroup) && !restricts(kLabelGroup) && !restricts(kFlagGroup);
}
