// The rating bar with QTest's mouse and keys: its size, which points name which rating, the
// signals of the program's and the user's changes, the preview, and what each star shows.

#include "RatingBar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// The signals in the order they came: "changed 3", "edited 3".
struct SignalLog
{
    // The lambdas hold this log's address and are connected without a context object, so they stay
    // connected as long as the bar lives. The log must not be copied or moved, and the bar must
    // not signal once the log is gone.
    explicit SignalLog(RatingBar &bar)
    {
        QObject::connect(&bar, &RatingBar::ratingChanged, [this](int rating) { lines << QStringLiteral("changed %1").arg(rating); });
        QObject::connect(&bar, &RatingBar::ratingEdited, [this](int rating) { lines << QStringLiteral("edited %1").arg(rating); });
    }
    // Empties the log as it returns it, so a check sees just the signals since the last take().
    QStringList take() { return std::exchange(lines, {}); }
    QStringList lines;
};

// Sends the move straight to the bar, which has handled it on return. The event names no held
// button, even in the middle of a drag.
void move(RatingBar &bar, QPoint point)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(point), QPointF(bar.mapToGlobal(point)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &event);
}

// The colour at the middle of each star as painted.
QList<QRgb> starCentres(RatingBar &bar)
{
    const QImage image = bar.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    QList<QRgb> centres;
    // Stars are 16 pixels wide and 18 apart, starting at 2, so the middles lie at x = 10, 28, 46,
    // 64 and 82. The grabbed image is in device pixels, hence the ratio: at 2 the first is read at
    // (20, 20).
    for (int star = 0; star < 5; ++star)
        centres << image.pixel(QPoint(int((2 + 18 * star + 8) * ratio), int(10 * ratio)));
    return centres;
}

// The colour a star's middle has when the bar shows every star with that image.
QRgb shownWith(const char *image)
{
    // With the same image in the three roles it does not matter which one the bar picks. The
    // colour goes through the same painting as the bar under test, so no colour value is written
    // down here.
    RatingBar reference;
    const QString name = QStringLiteral(":/images/%1-16.png").arg(QLatin1String(image));
    reference.setImages(name, name, name);
    reference.setRating(5);
    return starCentres(reference).first();
}

class RatingBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bar.move(30, 30);
        m_bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_bar));
    }

    RatingBar m_bar;
    // Must follow m_bar, which it connects to when it is constructed.
    SignalLog m_log{m_bar};
};

// Five stars of 18 pixels, gap included, and a margin of 2 at both ends make 5 * 18 + 4 = 94. The
// height is 16 + 4 = 20.
TEST_F(RatingBarTest, TheBuiltInStarsMakeAFixedBarOfNinetyFourByTwenty)
{
    EXPECT_EQ(m_bar.sizeHint(), QSize(94, 20));
    EXPECT_EQ(m_bar.minimumSize(), QSize(94, 20));
    EXPECT_EQ(m_bar.maximumSize(), QSize(94, 20));
    EXPECT_EQ(m_bar.size(), QSize(94, 20));
    EXPECT_EQ(m_bar.focusPolicy(), Qt::StrongFocus);
}

TEST_F(RatingBarTest, AClickOnAStarSetsItsRatingOnceAndAGapSetsNothing)
{
    const struct
    {
        int x;
        int y;
        int rating;
    } clicks[] = {{38, 2, 3}, {53, 17, 3}, {2, 10, 1}, {74, 10, 5}, {89, 17, 5}};
    for (const auto &click : clicks) {
        SCOPED_TRACE(QStringLiteral("at %1,%2").arg(click.x).arg(click.y).toStdString());
        // Starting from 0 makes the click a real change. The take() then drops the "changed 0" of
        // this call.
        m_bar.setRating(0);
        m_log.take();
        QTest::mouseClick(&m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(click.x, click.y));
        EXPECT_EQ(m_bar.rating(), click.rating);
        EXPECT_EQ(m_log.take(), (QStringList{QStringLiteral("changed %1").arg(click.rating),
                                             QStringLiteral("edited %1").arg(click.rating)}));
        QTest::mouseClick(&m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(click.x, click.y));
        EXPECT_TRUE(m_log.take().isEmpty()) << "the same rating again";
    }
    // The gaps between stars and the margins name no rating.
    for (const QPoint gap : {QPoint(18, 10), QPoint(19, 10), QPoint(1, 10), QPoint(40, 1), QPoint(40, 18), QPoint(92, 10)}) {
        QTest::mouseClick(&m_bar, Qt::LeftButton, Qt::NoModifier, gap);
        EXPECT_EQ(m_bar.rating(), 5);
    }
    EXPECT_TRUE(m_log.take().isEmpty());
}

TEST_F(RatingBarTest, ADragOutToTheLeftSetsNoStarsAndAReleaseToTheRightKeepsTheLast)
{
    // The press is on the fourth star (x 56 to 71), but the log below begins with "changed 3":
    // pressing alone announces nothing, the first move does. Left of the bar means 0, while the
    // release at x = 130 names no star and leaves 4.
    QTest::mousePress(&m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    move(m_bar, QPoint(45, 10));
    EXPECT_EQ(m_bar.rating(), 3);
    move(m_bar, QPoint(-4, 10));
    EXPECT_EQ(m_bar.rating(), 0);
    move(m_bar, QPoint(64, 10));
    EXPECT_EQ(m_bar.rating(), 4);
    QTest::mouseRelease(&m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(130, 10));
    EXPECT_EQ(m_bar.rating(), 4);
    EXPECT_EQ(m_log.take(), (QStringList{QStringLiteral("changed 3"), QStringLiteral("edited 3"), QStringLiteral("changed 0"),
                                         QStringLiteral("edited 0"), QStringLiteral("changed 4"), QStringLiteral("edited 4")}));
}

TEST_F(RatingBarTest, ThePointerPreviewsTheStarsBeyondTheRatingUntilItLeaves)
{
    const QRgb star = shownWith("star_on");
    const QRgb empty = shownWith("star_off");
    const QRgb preview = shownWith("star_transparent");
    ASSERT_NE(star, empty);
    // If the images had the same colour in the middle, the comparisons below could not tell the
    // states apart.
    ASSERT_NE(star, preview);
    m_bar.setRating(2);
    // x = 80 is on the fifth star, so stars three to five show the preview. x = 22 further down is
    // on the second, which equals the rating.
    move(m_bar, QPoint(80, 10));
    EXPECT_EQ(starCentres(m_bar), (QList<QRgb>{star, star, preview, preview, preview}));
    // Over a star at or below the rating the rating shows unchanged.
    move(m_bar, QPoint(22, 10));
    EXPECT_EQ(starCentres(m_bar), (QList<QRgb>{star, star, empty, empty, empty}));
    move(m_bar, QPoint(80, 10));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&m_bar, &leave);
    EXPECT_EQ(starCentres(m_bar), (QList<QRgb>{star, star, empty, empty, empty}));
    // Hovering sends no signal: the single entry is from setRating(2).
    EXPECT_TRUE(m_log.take() == QStringList{QStringLiteral("changed 2")});
}

// The rows build on one another: the 5 set by the third row must survive the six that follow. A
// digit from the keypad counts as unmodified, although its event carries KeypadModifier.
TEST_F(RatingBarTest, TheDigitKeysWithoutModifiersSetTheRating)
{
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int rating;
    } keys[] = {
        {Qt::Key_3, Qt::NoModifier, 3},       {Qt::Key_0, Qt::NoModifier, 0},        {Qt::Key_5, Qt::NoModifier, 5},
        {Qt::Key_6, Qt::NoModifier, 5},       {Qt::Key_A, Qt::NoModifier, 5},        {Qt::Key_2, Qt::ShiftModifier, 5},
        {Qt::Key_2, Qt::ControlModifier, 5},  {Qt::Key_2, Qt::AltModifier, 5},       {Qt::Key_2, Qt::MetaModifier, 5},
        {Qt::Key_1, Qt::KeypadModifier, 1},
    };
    for (const auto &press : keys) {
        SCOPED_TRACE(QStringLiteral("key %1 modifiers %2").arg(press.key).arg(int(press.modifiers)).toStdString());
        QTest::keyClick(&m_bar, press.key, press.modifiers);
        EXPECT_EQ(m_bar.rating(), press.rating);
    }
}

// A rating above 5 is kept as it is and fills the five stars. Unlike a repeated click, a repeated
// setRating() signals again, and it never sends ratingEdited here.
TEST_F(RatingBarTest, TheProgramsRatingIsStoredUncheckedAndIsNoEdit)
{
    const QRgb star = shownWith("star_on");
    m_bar.setRating(7);
    EXPECT_EQ(m_bar.rating(), 7);
    EXPECT_EQ(m_log.take(), QStringList{QStringLiteral("changed 7")});
    EXPECT_EQ(starCentres(m_bar), QList<QRgb>(5, star));
    m_bar.setRating(7);
    EXPECT_EQ(m_log.take(), QStringList{QStringLiteral("changed 7")}) << "every call is announced";
}

} // namespace
