// The icon button's look in each situation, read from grabbed images against the pixmaps its icon
// holds for each mode and state; its size, focus ring, Space and name for screen readers.

#include "CIconButton.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One row of the table below: the colour that the icon holds for a mode and state.
struct ModeState
{
    QIcon::Mode mode;
    QIcon::State state;
    QRgb colour;
};

// One solid colour for every mode and state, so the grabbed middle says which was drawn.
const ModeState kLooks[] = {
    {QIcon::Normal, QIcon::Off, qRgb(200, 0, 0)},   {QIcon::Normal, QIcon::On, qRgb(100, 0, 0)},
    {QIcon::Selected, QIcon::Off, qRgb(0, 200, 0)}, {QIcon::Selected, QIcon::On, qRgb(0, 100, 0)},
    {QIcon::Disabled, QIcon::Off, qRgb(0, 0, 200)}, {QIcon::Disabled, QIcon::On, qRgb(0, 0, 100)},
    {QIcon::Active, QIcon::Off, qRgb(200, 200, 0)}, {QIcon::Active, QIcon::On, qRgb(100, 100, 0)},
};

// Builds an icon with a pixmap for every row in two sizes, so that a screen with a device pixel
// ratio of 2 also finds a 32 pixel one for a 16 pixel button.
QIcon lookIcon()
{
    QIcon icon;
    for (const ModeState &look : kLooks)
        for (int side : {16, 32}) {
            QPixmap pixmap(side, side);
            pixmap.fill(QColor::fromRgb(look.colour));
            icon.addPixmap(pixmap, look.mode, look.state);
        }
    return icon;
}

// The 0 for a pair not in the table can never pass as a match, because shownAt() always returns an
// opaque colour.
QRgb colourOf(QIcon::Mode mode, QIcon::State state)
{
    for (const ModeState &look : kLooks)
        if (look.mode == mode && look.state == state)
            return look.colour;
    return 0;
}

// The point is in widget coordinates, while the grabbed image has device pixels, so it is scaled
// by the ratio. Alpha is forced to opaque because the colours in the table come from qRgb(), which
// sets it so.
QRgb shownAt(QWidget &widget, QPoint point)
{
    const QImage image = widget.grab().toImage();
    return image.pixel(point * image.devicePixelRatio()) | 0xff000000;
}

// Moves the real cursor instead of sending a hover event, so QCursor::pos() agrees with what the
// test claims.
void pointAt(QWidget &widget, QPoint point)
{
    QCursor::setPos(widget.mapToGlobal(point));
}

TEST(CIconButton, ModeAndStateFollowTheButtonAndThePointer)
{
    // The button uses the icon's modes in its own way: Disabled is also the look under the
    // pointer, and Selected that of a checked or pressed button. Hovering wins over checked, but
    // pressed wins over hovering. The state follows the check mark alone.
    const struct
    {
        const char *situation;
        bool checked;
        bool hovered;
        bool enabled;
        bool highlight;
        bool down;
        QIcon::Mode mode;
        QIcon::State state;
    } cases[] = {
        {"plain", false, false, true, true, false, QIcon::Normal, QIcon::Off},
        {"checked", true, false, true, true, false, QIcon::Selected, QIcon::On},
        {"checked under the pointer", true, true, true, true, false, QIcon::Disabled, QIcon::On},
        {"under the pointer", false, true, true, true, false, QIcon::Disabled, QIcon::Off},
        {"disabled", false, false, false, true, false, QIcon::Disabled, QIcon::Off},
        {"no highlight, under the pointer", false, true, true, false, false, QIcon::Normal, QIcon::Off},
        {"pressed under the pointer", false, true, true, true, true, QIcon::Selected, QIcon::Off},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.situation);
        CIconButton button;
        button.setIcon(lookIcon());
        button.setCheckable(true);
        button.setChecked(row.checked);
        button.setEnabled(row.enabled);
        button.setHighlightOnHover(row.highlight);
        button.setDown(row.down);
        button.setFixedSize(button.sizeHint());
        button.move(40, 40);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
        // (400, 400) is well outside the button, so the cursor's place from an earlier row cannot
        // leave it hovered.
        pointAt(button, row.hovered ? QPoint(8, 8) : QPoint(400, 400));
        EXPECT_EQ(shownAt(button, QPoint(8, 8)), colourOf(row.mode, row.state));
    }
}

TEST(CIconButton, OnlyTheCentredSquareOfAWideButtonCounts)
{
    CIconButton button;
    button.setIcon(lookIcon());
    button.setFixedSize(48, 16);
    button.move(40, 40);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The square is as high as the button, 16, and centred in the width of 48, so it covers x 16
    // to 31. At x 4 the pointer is on the button but not on the square; at x 24 it is on both.
    pointAt(button, QPoint(4, 8));
    EXPECT_EQ(shownAt(button, QPoint(24, 8)), colourOf(QIcon::Normal, QIcon::Off));
    pointAt(button, QPoint(24, 8));
    EXPECT_EQ(shownAt(button, QPoint(24, 8)), colourOf(QIcon::Disabled, QIcon::Off));
}

TEST(CIconButton, SizeHintIsTheIconsNaturalSize)
{
    CIconButton bare;
    // With no icon there is no natural size, and the hint is an invalid QSize rather than an empty
    // one.
    EXPECT_FALSE(bare.sizeHint().isValid());
    EXPECT_FALSE(bare.maximumSize().isValid());
    // Without an icon it paints nothing: one colour all over.
    bare.setFixedSize(20, 20);
    const QImage image = bare.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), image.pixel(0, 0)) << x << "," << y;

    CIconButton pixmapButton;
    // The sides differ so that a hint forced into a square would be noticed.
    QPixmap pixmap(22, 14);
    pixmap.fill(Qt::red);
    pixmapButton.setIcon(QIcon(pixmap));
    EXPECT_EQ(pixmapButton.sizeHint(), QSize(22, 14));

    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("wide.svg"));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"18\" viewBox=\"0 0 24 18\">"
               "<rect width=\"24\" height=\"18\" fill=\"#808080\"/></svg>");
    // Closing flushes the text to disk before the icon reads the file by its path.
    file.close();
    // The SVG engine fills whatever size it is asked for.
    ASSERT_EQ(QIcon(svg).actualSize(QSize(1000, 1000)), QSize(1000, 750));
    CIconButton svgButton;
    svgButton.setIconFile(svg);
    EXPECT_EQ(svgButton.sizeHint(), QSize(24, 18));
    // A size given explicitly replaces the natural one as it stands, even though 13 x 13 does not
    // keep the 4:3 shape.
    svgButton.setIconFile(svg, QSize(13, 13));
    EXPECT_EQ(svgButton.sizeHint(), QSize(13, 13));
    EXPECT_EQ(svgButton.sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
}

TEST(CIconButton, TabFocusShowsARingSpacePressesAndTheTooltipNamesIt)
{
    QWidget window;
    // Widgets join the focus chain in the order they are created, so Tab goes from this one to the
    // next.
    auto *before = new CIconButton(&window);
    auto *button = new CIconButton(&window);
    for (CIconButton *each : {before, button}) {
        each->setIcon(lookIcon());
        each->setFixedSize(16, 16);
    }
    button->move(30, 0);
    button->setToolTip(QStringLiteral("Close"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Close"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The pointer is kept away, since hovering would change the middle colour that is compared
    // below.
    pointAt(window, QPoint(400, 400));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    // The ring is drawn in the palette's highlight colour along the edge, at both opposite
    // corners, and leaves the middle to the icon.
    EXPECT_EQ(shownAt(*button, QPoint(0, 0)), button->palette().color(QPalette::Highlight).rgb());
    EXPECT_EQ(shownAt(*button, QPoint(15, 15)), button->palette().color(QPalette::Highlight).rgb());
    EXPECT_EQ(shownAt(*button, QPoint(8, 8)), colourOf(QIcon::Normal, QIcon::Off));
    // The button that lost the focus shows its icon right up to the corner again.
    EXPECT_EQ(shownAt(*before, QPoint(0, 0)), colourOf(QIcon::Normal, QIcon::Off));
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(CIconButton, APressedButtonKeepsItsLookOffItAndAReleaseThereDoesNotClick)
{
    CIconButton button;
    button.setIcon(lookIcon());
    button.setFixedSize(16, 16);
    button.move(40, 40);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // Moves to (60, 60), far outside the 16 x 16 button, with the left button still held. The real
    // cursor is moved there too, so the event and the cursor's position agree.
    QMouseEvent away(QEvent::MouseMove, QPointF(60, 60), QPointF(button.mapToGlobal(QPoint(60, 60))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &away);
    pointAt(button, QPoint(60, 60));
    // A plain QAbstractButton comes up when the held pointer leaves it; this one must stay down
    // and keep the pressed look.
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(shownAt(button, QPoint(8, 8)), colourOf(QIcon::Selected, QIcon::Off));
    // Although the button is still down, the place of the release decides, and outside there is no
    // click.
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(clicks.count(), 0);
}

} // namespace
