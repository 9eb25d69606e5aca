#pragma once

// Small option tables for the option model's tests: a few options of each type in two groups,
// plus one option reached through the sparse id path and one in a large group number. The
// zero table has the same rows with neutral values, as the factory builds it.

#include "MessageCapture.h"
#include "OptionList.h"
#include "OptionTable.h"

#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QVariant>
#include <QtMessageHandler>

#include <memory>

// A stand-in for the curve arrays: a small streamable value type held by variant options.
struct TestCurve
{
    quint16 rows = 0;
    quint16 cols = 0;
    QList<quint16> cells;
    bool operator==(const TestCurve &o) const { return rows == o.rows && cols == o.cols && cells == o.cells; }
};
Q_DECLARE_METATYPE(TestCurve)

inline QDataStream &operator<<(QDataStream &s, const TestCurve &c)
{
    return s << c.rows << c.cols << c.cells;
}
inline QDataStream &operator>>(QDataStream &s, TestCurve &c)
{
    return s >> c.rows >> c.cols >> c.cells;
}

namespace optiontest {

// Indexes of the rows in registration order.
enum Row {
    kSharpenOn,    // bool 72/0
    kAmount,       // int 341/0
    kExposure,     // double 4/0
    kKeywords,     // string 170/0, comma list
    kCurve,        // variant 160/0
    kMetaDirty,    // bool 5/0, transient
    kTitle,        // string 128/0
    kRating,       // int 171/0
    kStrength,     // double 4/7
    kPlugTitle,    // string 9/7, same name as kTitle in another group
    kFar,          // int 20000/0, beyond the dense ids
    kBig,          // bool 1/100, beyond the dense groups
    kRowCount
};

constexpr int kPlugGroup = 7;

inline TestCurve defaultCurve()
{
    TestCurve c;
    c.rows = 2;
    c.cols = 2;
    c.cells = {0, 65535, 1, 2};
    return c;
}

inline void fillTable(OptionTable &t, bool zero)
{
    qRegisterMetaType<TestCurve>("TestCurve");
    t.addBool(72, 0, "sharpenon", "Sharpen", "Sharpening", "Enable sharpening", "Sharpen", !zero, 0, 0x1080);
    t.addInt(341, 0, "amount", "Amount", "Sharpening", "Sharpening amount", "Sharpen", zero ? 0 : 50, 0, 0x1080);
    t.addDouble(4, 0, "exposureval", "Exposure", "Exposure", "Exposure in EV", "Exposure", zero ? 0.0 : 1.5, 0, 0x81800);
    t.addString(170, 0, "keywordlist", "Keyword List", "Metadata", "Keywords", "", "", 0, 0x72804);
    t.addVariant(160, 0, "curve", "Curve", "Curves", "Curve points", "Curves", QVariant::fromValue(defaultCurve()), 0, 0x1000);
    t.addBool(5, 0, "metaDirty", "metaDirty", "nogroup", "", "", false, 0, 0x8);
    t.addString(128, 0, "title", "Title", "IPTC", "dc:title", "", zero ? "" : "Untitled", 5, 0x12804);
    t.addInt(171, 0, "rating", "Rating", "Metadata", "xap:Rating", "", 0, 0, 0x52804);
    t.addDouble(4, kPlugGroup, "strength", "Strength", "Plug", "Plug-in strength", "PlugFilter", zero ? 0.0 : 0.25, 0, 0x1000);
    t.addString(9, kPlugGroup, "title", "Plug Title", "Plug", "Plug-in title", "PlugFilter", zero ? "" : "plug", 0, 0);
    t.addInt(20000, 0, "far", "Far", "nogroup", "", "", zero ? 0 : 7, 0, 0x4000);
    t.addBool(1, 100, "big", "Big", "nogroup", "", "", !zero, 0, 0);
}

inline std::unique_ptr<OptionTable> makeTable(bool zero = false)
{
    auto t = std::make_unique<OptionTable>();
    fillTable(*t, zero);
    t->finalize();
    return t;
}

// Installs the test tables as the program's default and zero tables for one test and puts
// the previous ones back afterwards.
class InstalledTables
{
public:
    InstalledTables() : m_defaults(makeTable(false)), m_zero(makeTable(true))
    {
        m_oldDefaults = OptionList::s_table;
        m_oldZero = OptionList::s_ZeroTable;
        OptionList::s_table = m_defaults.get();
        OptionList::s_ZeroTable = m_zero.get();
    }
    ~InstalledTables()
    {
        OptionList::s_table = m_oldDefaults;
        OptionList::s_ZeroTable = m_oldZero;
    }
    OptionTable *defaults() const { return m_defaults.get(); }
    OptionTable *zero() const { return m_zero.get(); }

private:
    std::unique_ptr<OptionTable> m_defaults;
    std::unique_ptr<OptionTable> m_zero;
    OptionTable *m_oldDefaults = nullptr;
    OptionTable *m_oldZero = nullptr;
};

using MessageCapture = lumoratest::MessageCapture;

} // namespace optiontest
