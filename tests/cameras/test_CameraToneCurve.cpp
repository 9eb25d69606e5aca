/*
 * Checks the tone curves' 65536-entry lookup tables from three sides: which curve numbers exist
 * and the shape of their tables, their values against an external Python script, and their
 * creation when several threads ask together. The first two tests go through the shared instance,
 * while the threaded one builds a curve of its own, whose table no earlier test can have
 * requested.
 */
#include "CameraToneCurve.h"

#include "CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

TEST(CameraToneCurve, CurvesFiveToTenAndNoOthers)
{
    const CameraToneCurve *curves = CameraToneCurve::instance();
    EXPECT_EQ(curves, CameraToneCurve::instance());
    for (int number : {-1, 0, 4, 11, 1000})
        EXPECT_EQ(curves->curve(number), nullptr) << number;
    for (int number = 5; number <= 10; ++number) {
        SCOPED_TRACE(number);
        const CameraToneCurve::CurveLut *curve = curves->curve(number);
        ASSERT_NE(curve, nullptr);
        const uint16_t *lut = curve->lut();
        ASSERT_NE(lut, nullptr);
        EXPECT_EQ(lut, curve->lut());
        EXPECT_EQ(lut[0], 0);
        EXPECT_EQ(lut[65535], 65535);
        // Remembers only the first fall, so a bad table gives one message with its position
        // instead of thousands.
        int firstDrop = -1;
        for (int i = 1; i < 65536 && firstDrop < 0; ++i)
            if (lut[i] < lut[i - 1])
                firstDrop = i;
        EXPECT_EQ(firstDrop, -1) << "the table falls at " << firstDrop;
    }
}

// The tables equal an independent model of the same interpolation, within the rounding of a half.
TEST(CameraToneCurve, TablesEqualTheReferenceInterpolation)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found: the reference cannot run";
    for (int number = 5; number <= 10; ++number) {
        SCOPED_TRACE(number);
        const CameraToneCurve::CurveLut *curve = CameraToneCurve::instance()->curve(number);
        QStringList arguments;
        // Seventeen significant digits carry a double through text unchanged, so the script
        // interpolates between exactly the same knots.
        for (const QPointF &knot : curve->knots())
            arguments << QString::number(knot.x(), 'g', 17) << QString::number(knot.y(), 'g', 17);
        const QStringList reference = lumoratest::runReferenceScript(QStringLiteral("tone_curve_reference.py"), arguments, {});
        // Must stop here on a short answer, since the loop below indexes all 65536 lines.
        ASSERT_EQ(reference.size(), 65536);
        const uint16_t *lut = curve->lut();
        int mismatches = 0;
        for (int i = 0; i < 65536; ++i)
            if (std::abs(int(lut[i]) - reference[i].toInt()) > 1 && mismatches++ < 5)
                ADD_FAILURE() << "entry " << i << ": " << lut[i] << " against " << reference[i].toStdString();
        EXPECT_EQ(mismatches, 0);
    }
}

// Threads asking at once all get the one table.
TEST(CameraToneCurve, TheTableIsBuiltOnceUnderConcurrentUse)
{
    const CameraToneCurve::CurveLut curve({{0, 0}, {0.3, 0.5}, {1, 1}});
    // Sized before the threads start: each writes only its own slot, so the vector needs no lock.
    std::vector<const uint16_t *> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = curve.lut(); });
    // Joining comes before the slots are read and before the local curve goes out of scope.
    for (std::thread &thread : threads)
        thread.join();
    for (const uint16_t *lut : seen)
        EXPECT_EQ(lut, seen[0]);
    EXPECT_EQ(seen[0][65535], 65535);
}
