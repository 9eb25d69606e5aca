// Line's coefficients and intersections, against NumPy's linear solver for the lines that meet
// once and against IEEE arithmetic's infinities and NaNs for those that do not.
#include "Line.h"

#include "TestSupport.h"

#include <QDebug>
#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>

// A line is held as a x + b y = c. Those built from points get the slope as a and -1 as b, so c is
// slope times x minus y: (1, 2) with slope 3 gives 3 * 1 - 2 = 1. The values are small integers,
// so exact comparison holds.
TEST(Line, CoefficientsFromAPointAndASlopeOrTwoPoints)
{
    const struct
    {
        Line line;
        double a, b, c;
    } cases[] = {
            {Line(QPointF(1, 2), 3.0), 3, -1, 1},
            {Line(QPointF(0, 0), QPointF(2, 2)), 1, -1, 0},
            {Line(QPointF(0, 5), QPointF(4, 5)), 0, -1, -5},
            {Line(1, 0, 7), 1, 0, 7},
            {Line(), 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.line.a(), c.a);
        EXPECT_EQ(c.line.b(), c.b);
        EXPECT_EQ(c.line.c(), c.c);
    }
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, so the text is complete
    // before it is compared; trimmed() drops the space QDebug leaves at the end.
    QDebug(&text) << Line(3, -1, 1);
    EXPECT_EQ(text.trimmed(), QStringLiteral("Line( 3 x  +   -1 y  =   1 )"));
}

TEST(Line, IntersectionsAgreeWithNumpy)
{
    // The vertical x = 400 is given by its coefficients, as two points would make its slope
    // infinite. The fourth pair mixes slopes of 1e-9 and 1e9, with a c of 1e15.
    const Line lines[][2] = {
            {Line(1, -1, 0), Line(0, -1, -1)},
            {Line(QPointF(1, 2), 3.0), Line(QPointF(0, 4), -1.0)},
            {Line(QPointF(-120.5, 33.25), QPointF(980.75, 410.5)), Line(1, 0, 400)},
            {Line(QPointF(0, 0), 1e-9), Line(QPointF(1e6, 0), QPointF(1e6 + 1, 1e9))},
            {Line(2.5, 7.25, -3), Line(-4.125, 0.5, 11)},
    };
    // One row of six numbers per pair; 17 significant digits carry a double through text
    // unchanged, so both sides solve the same equations.
    QByteArray input;
    for (const auto &pair : lines)
        input += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                         .arg(pair[0].a(), 0, 'g', 17).arg(pair[0].b(), 0, 'g', 17).arg(pair[0].c(), 0, 'g', 17)
                         .arg(pair[1].a(), 0, 'g', 17).arg(pair[1].b(), 0, 'g', 17).arg(pair[1].c(), 0, 'g', 17)
                         .toLatin1();
    const QStringList model = lumoratest::numpyScriptLines(QStringLiteral("line_intersection_model.py"), input);
    if (model.isEmpty())
        GTEST_SKIP() << "Debian's Python with NumPy is not installed";
    // Fatal, because the loop indexes lines by the model's rows.
    ASSERT_EQ(model.size(), int(std::size(lines)));
    for (int i = 0; i < model.size(); ++i) {
        SCOPED_TRACE(i);
        const QStringList words = model[i].split(u' ');
        ASSERT_EQ(words.size(), 2) << model[i].toStdString();
        const QPointF at = lines[i][0].intersection(lines[i][1]);
        const double x = words[0].toDouble(), y = words[1].toDouble();
        // The tolerance is relative above 1 and absolute below: 4e-7 at x = 400, 1e-9 at y =
        // 0.001.
        EXPECT_NEAR(at.x(), x, 1e-9 * std::max(1.0, std::abs(x)));
        EXPECT_NEAR(at.y(), y, 1e-9 * std::max(1.0, std::abs(y)));
    }
    EXPECT_EQ(Line(1, -1, 0).intersection(Line(0, -1, -1)), QPointF(1, 1));
}

// Nothing guards a division: a vertical pair of points gives an infinite slope (NaN in c when the
// points lie on x = 0), identical points NaN throughout, and lines that do not meet once give
// infinities or NaNs.
TEST(Line, VerticalParallelAndIdenticalLinesGiveInfinitiesAndNaNs)
{
    const Line vertical(QPointF(3, 1), QPointF(3, 5));
    // The slope is 4 / 0; the reversed points below give -4 / 0, hence the other sign.
    EXPECT_TRUE(std::isinf(vertical.a()) && vertical.a() > 0);
    EXPECT_EQ(vertical.b(), -1);
    EXPECT_FALSE(std::isfinite(vertical.c()));
    const Line down(QPointF(3, 5), QPointF(3, 1));
    EXPECT_TRUE(std::isinf(down.a()) && down.a() < 0);
    EXPECT_TRUE(std::isnan(Line(QPointF(0, 1), QPointF(0, 5)).c())) << "infinity times zero";
    const Line same(QPointF(2, 2), QPointF(2, 2));
    EXPECT_TRUE(std::isnan(same.a()) && std::isnan(same.c()));

    // The determinant is 0 but the numerators are not, so each coordinate is infinite; the signs
    // are left open.
    const QPointF parallel = Line(1, -1, 0).intersection(Line(1, -1, 3));
    EXPECT_TRUE(std::isinf(parallel.x()) && std::isinf(parallel.y()));
    // The second line is twice the first, so the numerators vanish too: 0 / 0.
    const QPointF identical = Line(1, -1, 2).intersection(Line(2, -2, 4));
    EXPECT_TRUE(std::isnan(identical.x()) && std::isnan(identical.y()));
    const QPointF none = Line().intersection(Line(1, 2, 3));
    EXPECT_TRUE(std::isnan(none.x()) && std::isnan(none.y()));
}
