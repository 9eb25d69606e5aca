#pragma once

#include <QMetaType>
#include <QtGlobal>

// Which versions the thumbnail browser shows, by rating, colour label and pick flag: a set of
// conditions in three groups, combined with AND or OR, with selected versions shown whatever the
// conditions say when showingSelected is on. The filter panel makes it, the top tool bar relays
// and summarises it, the thumbnail filter turns it into an SQL condition. A plain value, also
// passed through queued signals.
//
// Reading rule: the set bits of one group are alternatives; a group with no bit or every bit set
// places no condition; the groups that do are joined with AND, or OR when isOr().
class FilterSpec
{
public:
    enum Filters {
        // Set by the filter panel beside bits 1 to 6 when rating is not filtered; read by nothing.
        RatingAny = 0,
        Rating0 = 1,
        Rating1 = 2,
        Rating2 = 3,
        Rating3 = 4,
        Rating4 = 5,
        Rating5 = 6,
        LabelNone = 7,
        LabelRed = 8,
        LabelYellow = 9,
        LabelGreen = 10,
        LabelBlue = 11,
        LabelPurple = 12,
        FlagNone = 13,
        FlagPick = 14,
        FlagReject = 15,
    };

    // One group of bits: the first and the number of its values.
    struct Group {
        int firstBit;
        int count;
    };
    static constexpr Group kRatingGroup{Rating0, 6};
    static constexpr Group kLabelGroup{LabelNone, 6};
    static constexpr Group kFlagGroup{FlagNone, 3};

    FilterSpec() = default;

    // Sets the bit, or with off removes it.
    void set(Filters filter, bool off = false);
    void clear(Filters filter);
    bool isSet(Filters filter) const { return m_mask & (1u << filter); }
    quint32 mask() const { return m_mask; }

    void setOr(bool on) { m_or = on; }
    bool isOr() const { return m_or; }
    void setShowingSelected(bool on) { m_showingSelected = on; }
    bool isShowingSelected() const { return m_showingSelected; }

    // Whether the group places a condition: some but not all of its bits are set.
    bool restricts(Group group) const;
    // True exactly when no group places a condition, so that every version passes.
    bool isUnfiltered() const;

    bool operator==(const FilterSpec &other) const
    {
        return m_mask == other.m_mask && m_or == other.m_or && m_showingSelected == other.m_showingSelected;
    }
    bool operator!=(const FilterSpec &other) const { return !(*this == other); }

private:
    quint32 m_mask = 0;
    bool m_or = false;
    bool m_showingSelected = true;
};

Q_DECLARE_METATYPE(FilterSpec)
