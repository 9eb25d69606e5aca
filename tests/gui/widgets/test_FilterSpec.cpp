#include "FilterSpec.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The reading rule written out in Python: a group places a condition when some but not all of
// its bits are set; the spec filters nothing when no group does. Prints one digit per mask.
const char *const kReadingRule = R"(
import sys
groups = [range(1, 7), range(7, 13), range(13, 16)]
def passes_all(mask):
    for group in groups:
        bits = [(mask >> b) & 1 for b in group]
        if 0 < sum(bits) < len(bits):
            return False
    return True
sys.stdout.write(''.join('1' if passes_all(m) else '0' for m in range(65536)))
)";

FilterSpec withMask(quint32 mask)
{
    FilterSpec spec;
    for (int bit = 0; bit < 16; ++bit) {
        if (mask & (1u << bit))
            spec.set(FilterSpec::Filters(bit));
    }
    return spec;
}

// Carries a specification through a signal.
class SpecSender : public QObject
{
    Q_OBJECT
signals:
    void send(FilterSpec spec);
};

} // namespace

TEST(FilterSpec, UnfilteredExactlyWhenNoGroupPlacesAConditionForEveryMask)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kReadingRule)});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QByteArray expected = python.readAllStandardOutput();
    ASSERT_EQ(expected.size(), 65536);
    int unfiltered = 0;
    for (quint32 mask = 0; mask < 65536; ++mask) {
        const bool model = expected[int(mask)] == '1';
        ASSERT_EQ(withMask(mask).isUnfiltered(), model) << "mask " << mask;
        unfiltered += model;
    }
    // Masks 0 and 0xffff among them, and the rating "at least 0 stars" without bit 0.
    EXPECT_TRUE(withMask(0).isUnfiltered());
    EXPECT_TRUE(withMask(0xffff).isUnfiltered());
    EXPECT_TRUE(withMask(0x7e).isUnfiltered());
    EXPECT_GT(unfiltered, 2);
}

TEST(FilterSpec, DefaultsSetClearAndSwitches)
{
    FilterSpec spec;
    EXPECT_EQ(spec.mask(), 0u);
    EXPECT_FALSE(spec.isOr());
    EXPECT_TRUE(spec.isShowingSelected());

    spec.set(FilterSpec::LabelRed);
    EXPECT_TRUE(spec.isSet(FilterSpec::LabelRed));
    EXPECT_EQ(spec.mask(), 1u << 8);
    EXPECT_FALSE(spec.isUnfiltered());
    spec.set(FilterSpec::LabelRed, true);
    EXPECT_FALSE(spec.isSet(FilterSpec::LabelRed));
    spec.set(FilterSpec::FlagPick);
    spec.clear(FilterSpec::FlagPick);
    EXPECT_EQ(spec.mask(), 0u);

    spec.setOr(true);
    spec.setShowingSelected(false);
    EXPECT_TRUE(spec.isOr());
    EXPECT_FALSE(spec.isShowingSelected());
}

TEST(FilterSpec, CrossesAQueuedConnection)
{
    SpecSender sender;
    FilterSpec received;
    int calls = 0;
    QObject receiver;
    QObject::connect(&sender, &SpecSender::send, &receiver,
                     [&](FilterSpec spec) {
                         received = spec;
                         ++calls;
                     },
                     Qt::QueuedConnection);
    // By name as well, as the top tool bar's string-based connections pass it.
    QSignalSpy spy(&sender, SIGNAL(send(FilterSpec)));
    FilterSpec spec;
    spec.set(FilterSpec::Rating3);
    spec.setOr(true);
    spec.setShowingSelected(false);
    emit sender.send(spec);
    EXPECT_EQ(calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, spec);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<FilterSpec>(), spec);
}

#include "test_FilterSpec.moc"
