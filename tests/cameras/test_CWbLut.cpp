/*
 * Compares the white-balance lookup table entry by entry with a NumPy model of the same formula,
 * over several bit depths, levels, gains and switch settings. modelTable() runs the model as a
 * separate python3 process and hands back its raw output, which the test reads as 16-bit words. A
 * second test covers refused sizes and the clamping of lookups.
 */
#include "CWbLut.h"

#include "MessageCapture.h"
#include "CameraTestSupport.h"
#include "TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The NumPy model's table for the parameters, or empty when it did not run.
QByteArray modelTable(int bits, const unsigned int black[4], int white, const float gain[4],
                      const CWbLut::Switches &switches)
{
    QStringList arguments{lumoratest::fixtureFile(QStringLiteral("wblut_reference.py")), QString::number(bits)};
    for (int c = 0; c < 4; ++c)
        arguments << QString::number(black[c]);
    arguments << QString::number(white);
    // Nine significant digits are enough to carry a float through text and back unchanged, so the
    // model works with the very gains given to init().
    for (int c = 0; c < 4; ++c)
        arguments << QString::number(double(gain[c]), 'g', 9);
    arguments << QString::number(switches.blackSubtraction) << QString::number(switches.inputScaling)
              << QString::number(switches.applyGains);
    QProcess process;
    process.start(lumoratest::python3(), arguments);
    // waitForFinished() also returns false when the process never started. The empty result then
    // stops the caller at its size check.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "the model failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

TEST(CWbLut, EqualsTheModelOfItsFormula)
{
    if (!lumoratest::haveNumpy())
        GTEST_SKIP() << "python3 with NumPy not found: the model cannot run";
    struct Case
    {
        int bits;
        unsigned int black[4];
        int white;
        float gain[4];
    };
    const Case cases[] = {
        {10, {32, 32, 33, 31}, 1000, {2.1f, 1.0f, 1.0f, 1.6f}},
        {12, {128, 130, 130, 129}, 4095, {2.0f, 1.0f, 1.0f, 1.5f}},
        // 12-bit levels in 14-bit data: the levels are scaled up by 4.
        {14, {512, 512, 512, 512}, 3900, {1.93f, 1.0f, 1.01f, 1.37f}},
        {14, {2048, 2050, 2049, 2047}, 15000, {2.4f, 1.0f, 1.0f, 1.2f}},
        {16, {1024, 1024, 1024, 1024}, 65000, {1.7f, 0.98f, 1.0f, 2.3f}},
        // A white level below the black level.
        {13, {600, 600, 600, 600}, 500, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    const CWbLut::Switches switchSets[] = {
        {true, true, true}, {false, true, true}, {true, false, true}, {true, true, false}};
    for (const Case &c : cases) {
        for (const CWbLut::Switches &switches : switchSets) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits, switches " << switches.blackSubtraction
                                            << switches.inputScaling << switches.applyGains);
            CWbLut lut;
            ASSERT_TRUE(lut.init(c.bits, c.black, c.white, c.gain, switches));
            // Each channel has twice as many entries as the bit depth has values. For 12 bits that
            // is 8192, which puts the four channels at 0, 8192, 16384 and 24576.
            const int n = 1 << (c.bits + 1);
            EXPECT_EQ(lut.entries(), n);
            EXPECT_EQ(lut.redOffset(), 0);
            EXPECT_EQ(lut.rGreenOffset(), n);
            EXPECT_EQ(lut.bGreenOffset(), 2 * n);
            EXPECT_EQ(lut.blueOffset(), 3 * n);
            const QByteArray expected = modelTable(c.bits, c.black, c.white, c.gain, switches);
            // Four channels of n two-byte entries, 65536 bytes for 12 bits. The check must come
            // before the cast, as the loop below reads that many words.
            ASSERT_EQ(expected.size(), qsizetype(4 * n * 2));
            const auto *model = reinterpret_cast<const uint16_t *>(expected.constData());
            int mismatches = 0;
            // Stops after five differences, so that a wrong formula does not print thousands of
            // lines.
            for (int i = 0; i < 4 * n && mismatches < 5; ++i) {
                if (lut.lut()[i] != model[i]) {
                    ADD_FAILURE() << "entry " << i << ": " << lut.lut()[i] << " != " << model[i];
                    ++mismatches;
                }
            }
        }
    }
}

TEST(CWbLut, LookupsClampToTheLastEntryAndBadSizesAreRefused)
{
    CWbLut lut;
    const float gain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(lut.init(17, 0, 65535, gain));
    EXPECT_TRUE(lut.isNull());
    ASSERT_TRUE(lut.init(12, 0, 4095, gain));
    const int n = lut.entries();
    // 70000 lies beyond the 8192 entries of a channel, so the lookup has to answer with the last
    // blue entry.
    EXPECT_EQ(lut.lookup(lut.blueOffset(), 70000u), lut.lut()[lut.blueOffset() + n - 1]);
    // With unit gains and no black level a 12-bit sample is only scaled by 4: 4095 becomes 16380.
    EXPECT_EQ(lut.lookup(lut.redOffset(), 4095u), 4095 << 2);
}

} // namespace
