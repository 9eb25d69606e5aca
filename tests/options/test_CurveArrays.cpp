/*
 * Checks the two curve array types, int2Array and float2Array, in the forms they take outside
 * memory: comma-separated text, QDataStream bytes, and variants made from or stored in option
 * lists. Many checks compare toString output, since that text starts with the row and column
 * counts and so covers the shape along with the cells. Integer inputs are often built by parsing
 * text, so a fault in setString also shows up in tests about other things. The constructors,
 * resize, the text and the stream put rows first, while get and set take the column first.
 */
#include "BaseOptionList.h"
#include "CurveArrays.h"
#include "OptionTestTables.h"

#include <QBuffer>
#include <QDataStream>
#include <QIODevice>

#include <gtest/gtest.h>

using namespace optiontest;

namespace {

// Parses rows, columns, then the cells row by row: "2,2,1,2,3,4" puts 1 and 2 in row 0. A refused
// text fails the calling test without ending it, and the array is returned as it stands.
int2Array intArray(const char *text)
{
    int2Array a;
    bool ok = true;
    a.setString(QString::fromLatin1(text), ok);
    EXPECT_TRUE(ok) << text;
    return a;
}

// Four rows of twenty cells, each row being 0, 65535 and eighteen zeros. Each piece brings its own
// leading comma, so the rows can be joined straight onto the counts.
QString coordinatesText()
{
    QString row = QStringLiteral(",0,65535");
    for (int i = 0; i < 18; ++i)
        row += QStringLiteral(",0");
    return QStringLiteral("4,20") + row + row + row + row;
}

} // namespace

TEST(CurveArrays, TextFormRoundTrips)
{
    const int2Array points = intArray("4,1,2,2,2,2");
    EXPECT_EQ(points.rows(), 4);
    EXPECT_EQ(points.cols(), 1);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(points.get(0, row), 2);
    EXPECT_EQ(points.toString(), "4,1,2,2,2,2");

    const QString xy = coordinatesText();
    int2Array coordinates;
    // Starts false, so the check passes only if the parse itself raises it.
    bool ok = false;
    coordinates.setString(xy, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(coordinates.toString(), xy);
    // Column 1 of the last row, which is cell 3 * 20 + 1 = 61 of the list.
    EXPECT_EQ(coordinates.get(1, 3), 65535);

    float2Array gamma;
    ok = true;
    gamma.setString(QStringLiteral("4,1,1,0.5,1234567,-2.25"), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(gamma.get(0, 1), 0.5);
    // Six significant digits in the text form.
    EXPECT_EQ(gamma.toString(), "4,1,1,0.5,1.23457e+06,-2.25");

    EXPECT_EQ(int2Array().toString(), "0,0");
    EXPECT_EQ(float2Array().toString(), "0,0");
}

TEST(CurveArrays, ParsingTheTextForm)
{
    // Every case starts from a 1 x 1 array holding 7, so "unchanged" shows.
    const struct {
        const char *text;
        bool intOk;       // ok reported by int2Array (float2Array keeps ok true unless refused)
        bool refused;     // both report ok false and leave the array unchanged
        // Null skips the text comparison; used for 256,256, whose shape is checked after the loop
        // instead.
        const char *intResult;
        const char *floatResult;
    } cases[] = {
        {"4,1,2,2,2,2", true, false, "4,1,2,2,2,2", "4,1,2,2,2,2"},
        {"2,2,1,2,3,4,5", true, false, "2,2,1,2,3,4", "2,2,1,2,3,4"},       // extra field ignored
        {"2,2,1", true, false, "2,2,1,0,0,0", "2,2,1,0,0,0"},               // missing cells are 0
        {"1,4,-1,70000,abc,", true, false, "1,4,65535,4464,0,0", "1,4,-1,70000,0,0"},
        {"x,3,1,2,3", false, false, "0,3", "0,3"},                          // no readable cell
        {"-1,0", true, false, "65535,0", "65535,0"},                        // counts cut to 16 bits
        {"256,256", true, false, nullptr, nullptr},                         // the largest shape
        {"", false, true, "1,1,7", "1,1,7"},
        {"5", false, true, "1,1,7", "1,1,7"},                               // no column count
        {"65535,65535,1", false, true, "1,1,7", "1,1,7"},                   // oversized
        {"257,256", false, true, "1,1,7", "1,1,7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int2Array i = intArray("1,1,7");
        bool ok = true;
        // Integer cells keep their low 16 bits: -1 becomes 65535 and 70000 - 65536 gives 4464.
        // Fields that are no number, or are empty, become 0.
        i.setString(QString::fromLatin1(c.text), ok);
        EXPECT_EQ(ok, c.intOk && !c.refused);
        if (c.intResult) {
            EXPECT_EQ(i.toString(), c.intResult);
        }

        float2Array f;
        ok = true;
        f.setString(QStringLiteral("1,1,7"), ok);
        f.setString(QString::fromLatin1(c.text), ok);
        EXPECT_EQ(ok, !c.refused);
        if (c.floatResult) {
            EXPECT_EQ(f.toString(), c.floatResult);
        }
    }

    int2Array big;
    bool ok = false;
    big.setString(QStringLiteral("256,256"), ok);
    EXPECT_EQ(big.rows(), 256);
    EXPECT_EQ(big.get(255, 255), 0);
}

TEST(CurveArrays, CellsOutsideTheArrayReadAsSentinelAndAreNotWritten)
{
    EXPECT_EQ(int2Array().get(0, 0), 0xffff);
    EXPECT_EQ(float2Array().get(0, 0), -1.0);

    const double cells[] = {1, 2, 3, 4};
    // Stored row by row as 1, 2 and 3, 4. With flat indexing alone get(3, 0) would land on cell 3
    // and read 4, so columns need a bound of their own.
    float2Array f(2, 2, cells);
    EXPECT_EQ(f.get(1, 1), 4.0);
    // A column past the last one does not reach into the next row.
    EXPECT_EQ(f.get(3, 0), -1.0);
    EXPECT_EQ(f.get(0, 2), -1.0);
    EXPECT_EQ(f.get(-1, 1), -1.0);

    // A point count from stored settings beyond the coordinates is a bad value, not a crash.
    int2Array i = intArray("2,2,1,2,3,4");
    EXPECT_EQ(i.get(2, 0), 0xffff);
    EXPECT_EQ(i.get(0, -1), 0xffff);
    i.set(2, 0, 9);
    i.set(0, 5, 9);
    i.set(-1, 0, 9);
    EXPECT_EQ(i.toString(), "2,2,1,2,3,4");
    i.set(1, 0, 9);
    EXPECT_EQ(i.toString(), "2,2,1,9,3,4");

    i.clear();
    EXPECT_EQ(i.toString(), "0,0");
    EXPECT_EQ(i.get(0, 0), 0xffff);
}

TEST(CurveArrays, ConstructionCopyAndResize)
{
    const unsigned short cells[] = {10, 20, 30, 40, 50, 60};
    int2Array a(2, 3, cells);
    EXPECT_EQ(a.toString(), "2,3,10,20,30,40,50,60");
    int2Array copy(a);
    a.set(0, 0, 1);
    EXPECT_EQ(copy.get(0, 0), 10);
    copy = a;
    EXPECT_EQ(copy, a);

    EXPECT_EQ(float2Array(2, 1, nullptr).toString(), "2,1,0,0");
    // Shapes above the bound are refused rather than allocated.
    EXPECT_EQ(float2Array(1000, 1000, nullptr).toString(), "0,0");
    // 300 * 300 = 90000 cells exceeds the 256 * 256 = 65536 accepted above. A refused resize
    // empties the array, whereas a refused setString keeps the old contents.
    EXPECT_FALSE(a.resize(300, 300));
    EXPECT_EQ(a.toString(), "0,0");
    EXPECT_TRUE(a.resize(1, 2));
    EXPECT_EQ(a.toString(), "1,2,0,0");
}

TEST(CurveArrays, StreamFormRoundTripsAndRefusesBadCounts)
{
    int2Array xy;
    bool ok;
    xy.setString(coordinatesText(), ok);
    float2Array f(1, 2, nullptr);
    f.set(0, 0, 0.1);
    f.set(1, 0, 1.0);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << xy << f;
    }
    // 2 + 2 + 80 * 2 bytes, then 2 + 2 + 2 * 8 (floats go out as doubles by default).
    EXPECT_EQ(bytes.size(), 164 + 20);
    {
        QDataStream in(bytes);
        int2Array xyBack;
        float2Array fBack;
        in >> xyBack >> fBack;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_EQ(xyBack, xy);
        // Single precision survives, not double.
        EXPECT_EQ(fBack.get(0, 0), double(0.1f));
        EXPECT_EQ(fBack.get(1, 0), 1.0);
    }

    const int2Array before = intArray("1,1,7");
    // The target must come back as 1,1,7 even when the data ends after three of four cells, so a
    // partly read array must not show.
    auto readInto = [&](const QByteArray &data, QDataStream::Status expected) {
        int2Array target = before;
        QDataStream in(data);
        in >> target;
        EXPECT_EQ(in.status(), expected);
        EXPECT_EQ(target, before);
    };
    // Counts and cells are given separately, so the header can promise more cells than follow.
    auto stream = [](quint16 rows, quint16 cols, int cells) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out << rows << cols;
        for (int i = 0; i < cells; ++i)
            out << quint16(i);
        return data;
    };
    readInto(stream(0, 5, 0), QDataStream::Ok);                     // zero rows: unchanged
    readInto(stream(2, 2, 3), QDataStream::ReadPastEnd);            // cut short
    readInto(stream(65535, 65535, 4), QDataStream::ReadCorruptData); // oversized
}

TEST(CurveArrays, SeparatedTextsAndRationals)
{
    // The text runs down the columns: with 4 rows and 2 columns, column 0 holds 1 to 4 and column
    // 1 holds 5 to 8. The separator joins cells of one column, and ", " joins columns.
    EXPECT_EQ(BaseOptionList::makeIntArrayString(intArray("4,1,2,2,0,0"), "."), "2.2.0.0");
    EXPECT_EQ(BaseOptionList::makeIntArrayString(intArray("4,2,1,5,2,6,3,7,4,8"), "."), "1.2.3.4, 5.6.7.8");
    EXPECT_EQ(BaseOptionList::makeIntArrayString(int2Array(), "."), "");

    // One row per field. A field without a slash and a zero denominator both give 0.0 here.
    const float2Array rationals =
        BaseOptionList::makeFloatArrayFromString(QStringLiteral("1/2,3/4,5,1/3,2/0"), ",").value<float2Array>();
    EXPECT_EQ(rationals.rows(), 5);
    EXPECT_EQ(rationals.cols(), 1);
    EXPECT_EQ(rationals.get(0, 0), 0.5);
    EXPECT_EQ(rationals.get(0, 1), 0.75);
    EXPECT_EQ(rationals.get(0, 2), 0.0);
    EXPECT_EQ(rationals.get(0, 3), double(1.0f / 3.0f));
    EXPECT_EQ(rationals.get(0, 4), 0.0);
    EXPECT_EQ(BaseOptionList::makeFloatArrayFromString(QStringLiteral("10/4 3/2"), " ").value<float2Array>().get(0, 1), 1.5);

    InstalledTables tables;
    OptionList list;
    EXPECT_FALSE(list.convertStringToFloatArray("title", "curve")); // no source value
    EXPECT_FALSE(list.contains(QStringLiteral("curve"), 0));
    list.setString(QStringLiteral("title"), 0, QStringLiteral("1/2,3/4,5,3/0,1/2/3,1/3"));
    // Here "5", "3/0" and "1/2/3" each give 1.0, unlike makeFloatArrayFromString above, so the two
    // conversions cannot stand in for each other.
    ASSERT_TRUE(list.convertStringToFloatArray("title", "curve"));
    bool found;
    const float2Array converted = list.getVariant(QStringLiteral("curve"), 0, found).value<float2Array>();
    EXPECT_TRUE(found);
    ASSERT_EQ(converted.rows(), 6);
    // Fields that are no usable rational read as 1.0; the quotient is in double precision, up
    // to the single precision the stored variant keeps.
    const double expected[] = {0.5, 0.75, 1.0, 1.0, 1.0, double(float(1.0 / 3.0))};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(converted.get(0, i), expected[i]) << i;
}
