// The eliding label over a table of widths: at each it shows its whole text, a head (and for a
// middle elision a tail) of it joined by "…" that fits and keeps at least a few characters cut at
// letter boundaries, or nothing; its tooltip holds the whole text while it is cut.

#include "ElidingLabel.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QTest>
#include <QTextBoundaryFinder>

namespace {

const QChar kEllipsis(0x2026);

// Whether a cut at the position falls between two letters as the reader sees them (not inside a
// letter with its accent, nor inside a surrogate pair).
bool atLetterBoundary(const QString &text, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

struct Shown
{
    bool hidden = false;
    bool whole = false;
    qsizetype head = 0; // characters kept from the start, when elided
    qsizetype tail = 0; // and from the end
};

// Splits what a label shows into the part of the text it keeps; fails the test when it is not
// the whole text, nothing, or a head and tail of the text joined by the mark Qt elides with. The
// text may hold marks of its own, which the cut may keep or take.
Shown readShown(const QString &full, const QString &shown, const QString &mark = QString(kEllipsis))
{
    Shown read;
    if (shown.isEmpty()) {
        read.hidden = true;
        return read;
    }
    if (shown == full) {
        read.whole = true;
        return read;
    }
    for (qsizetype at = shown.indexOf(mark); at >= 0; at = shown.indexOf(mark, at + 1)) {
        const QString head = shown.left(at);
        const QString tail = shown.mid(at + mark.size());
        if (!full.startsWith(head) || !full.endsWith(tail) || head.size() + tail.size() >= full.size())
            continue;
        read.head = head.size();
        read.tail = tail.size();
        EXPECT_TRUE(atLetterBoundary(full, read.head)) << "cut inside a letter: " << shown.toStdString();
        EXPECT_TRUE(atLetterBoundary(full, full.size() - read.tail)) << "cut inside a letter: " << shown.toStdString();
        return read;
    }
    ADD_FAILURE() << "not a head and tail of the text around " << mark.toStdString() << ": " << shown.toStdString();
    return read;
}

TEST(ElidingLabel, OverATableOfWidthsShowsTheWholeTextAnElidedOneOrNothing)
{
    const struct
    {
        const char *what;
        Qt::TextElideMode mode;
        const char *text;
    } cases[] = {
            {"a camera file, elided in the middle", Qt::ElideMiddle, "Apple_iPhone_13_Pro_IMG_8568.JPG"},
            {"a folder, elided at the end", Qt::ElideRight, "2024-06-12 Harbour at dusk"},
            {"a short folder", Qt::ElideRight, "camera"},
            {"accents written as combining marks", Qt::ElideMiddle, "Cafe\u0301 de\u0301jeune\u0301 e\u0301te\u0301 IMG_0042.jpg"},
            {"a name no longer than the least", Qt::ElideMiddle, "abc"},
            {"a name with an ellipsis of its own, which the cut takes", Qt::ElideMiddle,
             "Harbour at dusk\u2026final IMG_0042.JPG"},
            {"a folder with an ellipsis of its own at its end", Qt::ElideRight, "Harbour at dusk\u2026"},
    };
    QWidget row;
    row.resize(800, 24);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    if (!QRawFont::fromFont(row.font()).supportsCharacter(kEllipsis.unicode()))
        GTEST_SKIP() << "the default font lacks \"…\"";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString full = QString::fromUtf8(c.text);
        ElidingLabel label(c.mode, &row);
        label.setFullText(full);
        label.show();
        const QFontMetrics metrics = label.fontMetrics();
        const int needed = metrics.horizontalAdvance(full);
        EXPECT_EQ(label.minimumSizeHint().width(), 0) << "it never widens its row";
        EXPECT_GE(label.sizeHint().width(), needed);
        // The shortest form anyone can read: the least characters around one ellipsis.
        const int half = ElidingLabel::kLeastCharacters / 2;
        const QString least = c.mode == Qt::ElideRight ? full.left(ElidingLabel::kLeastCharacters) + kEllipsis
                                                       : full.left(half) + kEllipsis + full.right(half);
        qsizetype kept = 0;
        bool sawElided = false;
        for (int width = 0; width <= needed + 12; ++width) {
            SCOPED_TRACE(width);
            label.setGeometry(0, 0, width, 20);
            const QString shown = label.text();
            const Shown read = readShown(full, shown);
            if (needed <= width) {
                EXPECT_TRUE(read.whole) << "room for it all, yet " << shown.toStdString();
                EXPECT_TRUE(label.toolTip().isEmpty()) << "nothing cut, nothing to tell";
                continue;
            }
            EXPECT_FALSE(read.whole) << "shown whole in too little room";
            if (read.hidden) {
                // Only where not even the shortest readable form fits (a pixel's leeway for
                // kerning, which the sum of the parts does not see).
                if (full.size() > ElidingLabel::kLeastCharacters) {
                    EXPECT_GE(metrics.horizontalAdvance(least), width - 1) << least.toStdString() << " would fit";
                }
                EXPECT_EQ(kept, 0) << "hidden again after it showed a part";
                continue;
            }
            sawElided = true;
            EXPECT_LE(metrics.horizontalAdvance(shown), width) << "drawn cut: " << shown.toStdString();
            EXPECT_GE(read.head + read.tail, ElidingLabel::kLeastCharacters) << shown.toStdString();
            if (c.mode == Qt::ElideRight) {
                EXPECT_EQ(read.tail, 0) << shown.toStdString();
            } else {
                EXPECT_GE(read.tail, 1) << "the end of the name, its extension, stays: " << shown.toStdString();
            }
            EXPECT_GE(read.head + read.tail, kept) << "more room shows less: " << shown.toStdString();
            kept = read.head + read.tail;
            EXPECT_EQ(label.toolTip(), full) << "the whole text is one hover away";
        }
        // A text whose shortest readable form is narrower than itself is elided somewhere between;
        // one no longer than the least never is.
        if (full.size() <= ElidingLabel::kLeastCharacters) {
            EXPECT_FALSE(sawElided);
        } else if (metrics.horizontalAdvance(least) + 1 < needed) {
            EXPECT_TRUE(sawElided);
        }
        // A tooltip of the owner's stands, cut or not.
        label.setFullText(full, QStringLiteral("/photos/") + full);
        label.setGeometry(0, 0, needed / 2, 20);
        EXPECT_EQ(label.toolTip(), QStringLiteral("/photos/") + full);
        label.setGeometry(0, 0, needed + 1, 20);
        EXPECT_EQ(label.text(), full);
        EXPECT_EQ(label.toolTip(), QStringLiteral("/photos/") + full);
    }
}

} // namespace

namespace {

// A font whose face lacks "…" (Computer Modern, shipped with matplotlib's data), where Qt elides
// with three dots; empty when it is not installed.
QString fontWithoutEllipsis()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/lyx/cmr10.ttf"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

} // namespace

// In a font without "…" the label still keeps at least the least characters of its text beside
// the three dots Qt draws in its place, and what it shows fits its width.
TEST(ElidingLabel, AFontWithoutTheEllipsisKeepsAsManyLetters)
{
    const QString family = fontWithoutEllipsis();
    if (family.isEmpty())
        GTEST_SKIP() << "cmr10.ttf (fonts-lyx) is not installed";
    QFont font(family);
    font.setPixelSize(13);
    ASSERT_FALSE(QRawFont::fromFont(font).supportsCharacter(kEllipsis.unicode())) << "the font has \"…\"";
    const QString dots = QStringLiteral("...");
    const struct
    {
        Qt::TextElideMode mode;
        const char *text;
    } cases[] = {
            {Qt::ElideMiddle, "Apple_iPhone_13_Pro_IMG_8568"},
            {Qt::ElideRight, "2024-06-12 Harbour at dusk"},
            {Qt::ElideMiddle, "Harbour at dusk\u2026final IMG_0042"},
            {Qt::ElideMiddle, "Harbour at dusk...final IMG_0042"},
    };
    QWidget row;
    row.resize(800, 24);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    for (const auto &c : cases) {
        const QString full = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        ElidingLabel label(c.mode, &row);
        label.setFont(font);
        label.setFullText(full);
        label.show();
        const QFontMetrics metrics(font);
        const int needed = metrics.horizontalAdvance(full);
        const int half = ElidingLabel::kLeastCharacters / 2;
        const QString least = c.mode == Qt::ElideRight ? full.left(ElidingLabel::kLeastCharacters) + dots
                                                       : full.left(half) + dots + full.right(half);
        bool sawElided = false;
        for (int width = 0; width < needed; ++width) {
            SCOPED_TRACE(width);
            label.setGeometry(0, 0, width, 20);
            const QString shown = label.text();
            if (shown.isEmpty()) {
                EXPECT_GE(metrics.horizontalAdvance(least), width - 1) << least.toStdString() << " would fit";
                continue;
            }
            sawElided = true;
            EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
            const Shown read = readShown(full, shown, dots);
            EXPECT_GE(read.head + read.tail, ElidingLabel::kLeastCharacters) << shown.toStdString();
        }
        EXPECT_TRUE(sawElided);
    }
}
