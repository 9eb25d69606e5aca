// The browse item delegate as one table over a scripted tree: the text of each kind of node, the
// width of its size hint, and which image it draws; then painting: the stars where they belong,
// and the special names' light red over a selection.

#include "MetaBrowserTestSupport.h"

#include "BrowseDisplayDelegate.h"

#include <QImage>
#include <QPainter>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using namespace metabrowsertest;

// Checks a BrowseDisplayDelegate against expected values worked out in the tests, over a scripted
// model that needs no catalog. The fixture fills the model before each test and keeps one style
// option, whose font and rectangle serve the delegate and the expected values alike. The first
// test looks each node up by its path and compares text, size hint and image; the delegate's own
// text, once compared, also gives the expected width. The second paints single rows into an image
// in memory and searches it for colours. The special names stay set on the delegate between
// paints, so the order of those last steps matters.
class BrowseDisplayDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A key is the full path of its node. Field nodes carry kTop in place of a count, and the
        // expected texts show none for them: "Rating", but "Unrated (6)" for a value below it.
        // Leaves mostly leave the type out, and table() then stores no type for them.
        model.updateTree(table({
            {";Rating", kTop, true, "RATING"},
            {";Rating;0", 4},
            {";Rating;3", 12},
            {";Rating;5", 1},
            {";Rating;9", 2},
            {";Rating;Unrated", 6},
            {";Color Label", kTop, true, "LABEL"},
            {";Color Label;0", 2},
            {";Color Label;1", 5},
            {";Color Label;2", 3},
            {";Tag", kTop, true, "TAG"},
            {";Tag;0", 8},
            {";Tag;1", 1},
            {";Tag;2", 2},
            {";Tag;7", 1},
            {";Tag;odd", 1},
            {";Keywords", kTop, true, "KW"},
            {";Keywords;Tag", 3},
            {";EXIF", kTop, true, "EXIF"},
            {";EXIF;F-Number", 2, true, "EXIF"},
            {";EXIF;F-Number;2.8", 2},
            {";EXIF;Date/Time", 9, true, "DATETIME"},
            {";EXIF;Date/Time;2009", 9, true, "DATETIME"},
            {";EXIF;Date/Time;2009;03", 9, true, "DATETIME"},
            {";EXIF;Date/Time;2009;03;07", 1, true, "DATETIME"},
            {";EXIF;Date/Time;2009;03;11", 1},
            {";EXIF;Date/Time;2009;03;12", 1},
            {";EXIF;Date/Time;2009;03;13", 1},
            {";EXIF;Date/Time;2009;03;21", 1},
            {";EXIF;Date/Time;2009;03;22", 1},
            {";EXIF;Date/Time;2009;03;23", 1},
            {";EXIF;Date/Time;2009;03;07;00", 1},
            {";EXIF;Date/Time;2009;03;07;09", 1},
            {";EXIF;Date/Time;2009;03;07;12", 1},
            {";EXIF;Date/Time;2009;03;07;23", 1},
        }));
        option.font = QFont(QStringLiteral("DejaVu Sans"), 10);
        // The same 240 by 18 pixels as the canvas of the painting test, so a row painted with this
        // option fills its canvas exactly.
        option.rect = QRect(0, 0, 240, 18);
    }

    QModelIndex at(const char *path) const { return model.index(QString::fromUtf8(path)); }
    // Measures with the font of the option that is handed to sizeHint(), and by bounding rectangle
    // rather than by advance. Either choice made differently could shift the expected widths by
    // some pixels.
    int textWidth(const QString &text) const { return QFontMetrics(option.font).boundingRect(text).width(); }

    MetaDataModel model{nullptr, MetaDataModel::Counting::Scripted};
    BrowseDisplayDelegate delegate;
    QStyleOptionViewItem option;
};

TEST_F(BrowseDisplayDelegateTest, TextsWidthsAndImages)
{
    // The star values must stay next to each other and in this order, because the size check below
    // picks them out as the range from Stars1 to Stars5.
    enum Image { None, Stars1, Stars3, Stars5, RedLabel, YellowLabel, NoFlag, Pick, Reject };
    struct Case {
        const char *path;
        const char *text;
        Image image;
        // The size hint's width beyond the text's: the image, or (labels) once more the text.
        int extra;
        bool textTwice = false;
    };
    // Ratings with stars and coloured labels have only the count as text, since the image stands
    // for the name. The odd values mark the limits: rating 9 gets neither name nor image, flag 7
    // shows its number without an image, and "odd" gets the image of no flag. The keyword "Tag"
    // must not be taken for the flag field. Days 11 to 13 end in "th" although 21 to 23 end in
    // "st", "nd" and "rd".
    const QList<Case> cases = {
        {";Rating;3", " (12)", Stars3, 42},
        {";Rating;5", " (1)", Stars5, 70},
        {";Rating;0", "Zero Stars (4)", None, 0},
        {";Rating;Unrated", "Unrated (6)", None, 0},
        {";Rating;9", " (2)", None, 0},
        {";Color Label;1", " (5)", RedLabel, 14, true},
        {";Color Label;2", " (3)", YellowLabel, 14, true},
        {";Color Label;0", "None (2)", None, 0},
        {";Tag;0", "No Flag (8)", NoFlag, 18},
        {";Tag;1", "Flag as Pick (1)", Pick, 18},
        {";Tag;2", "Flag as Reject (2)", Reject, 18},
        {";Tag;7", "7 (1)", None, 0},
        {";Tag;odd", "odd (1)", NoFlag, 18},
        {";Keywords;Tag", "Tag (3)", None, 0},
        {";Rating", "Rating", None, 0},
        {";Color Label", "Color Label", None, 0},
        {";Tag", "Flag", None, 0},
        {";EXIF", "Photo Info", None, 0},
        {";EXIF;F-Number", "Aperture (2)", None, 0},
        {";EXIF;F-Number;2.8", "f/2.8 (2)", None, 0},
        {";EXIF;Date/Time;2009", "2009 (9)", None, 0},
        {";EXIF;Date/Time;2009;03", "Mar (9)", None, 0},
        {";EXIF;Date/Time;2009;03;07", "7th - Saturday (1)", None, 0},
        {";EXIF;Date/Time;2009;03;11", "11th - Wednesday (1)", None, 0},
        {";EXIF;Date/Time;2009;03;12", "12th - Thursday (1)", None, 0},
        {";EXIF;Date/Time;2009;03;13", "13th - Friday (1)", None, 0},
        {";EXIF;Date/Time;2009;03;21", "21st - Saturday (1)", None, 0},
        {";EXIF;Date/Time;2009;03;22", "22nd - Sunday (1)", None, 0},
        {";EXIF;Date/Time;2009;03;23", "23rd - Monday (1)", None, 0},
        {";EXIF;Date/Time;2009;03;07;00", " midnight (1)", None, 0},
        {";EXIF;Date/Time;2009;03;07;09", "9 AM (1)", None, 0},
        {";EXIF;Date/Time;2009;03;07;12", " noon (1)", None, 0},
        {";EXIF;Date/Time;2009;03;07;23", "11 PM (1)", None, 0},
    };
    QTreeView view;
    view.setModel(&model);
    // The qualified call goes past the delegate's own sizeHint() to the one of QItemDelegate. Each
    // row must keep this height, whether it has an image or not.
    const int baseHeight = delegate.QItemDelegate::sizeHint(option, at(";Rating;3")).height();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.path);
        const QModelIndex index = at(test.path);
        ASSERT_TRUE(index.isValid());
        const QString text = delegate.displayText(option, index);
        EXPECT_EQ(text, QString::fromUtf8(test.text));
        const QSize hint = delegate.sizeHint(option, index);
        // For ";Rating;3" this is the width of " (12)" plus 42, three stars of 14 pixels each. For
        // ";Color Label;1" it is twice the width of " (5)" plus 14.
        EXPECT_EQ(hint.width(), textWidth(text) * (test.textTwice ? 2 : 1) + test.extra);
        EXPECT_EQ(hint.height(), baseHeight);
        const QImage *image = delegate.imageOf(*model.itemOf(index), 1.0);
        EXPECT_EQ(image != nullptr, test.image != None);
        if (image && test.image >= Stars1 && test.image <= Stars5) {
            // Only star images are measured, 42 by 14 pixels for three stars; for labels and flags
            // the test checks just that there is an image.
            EXPECT_EQ(image->size(), QSize(14 * (test.image == Stars1 ? 1 : test.image == Stars3 ? 3 : 5), 14));
        }
    }
}

// Painted: the three stars of "3" fill 42 pixels at the row's top left and the count follows;
// "9" draws no star. A special node is written in the light red even when selected.
TEST_F(BrowseDisplayDelegateTest, PaintsStarsAndSpecialNames)
{
    // Works on a copy of the option, so neither state nor palette carries over to the next paint.
    // The highlight and text colours are fixed here because the searches below go by colour and
    // must not depend on the desktop's palette.
    const auto paint = [&](const char *path, QStyle::State state) {
        QImage canvas(240, 18, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        QStyleOptionViewItem painted = option;
        painted.state = state | QStyle::State_Enabled;
        painted.palette.setColor(QPalette::Highlight, QColor(60, 60, 160));
        painted.palette.setColor(QPalette::Text, QColor(220, 220, 220));
        delegate.paint(&painter, painted, at(path));
        // Painting has to end before the image is returned, as a painter must not be active on it
        // any longer.
        painter.end();
        return canvas;
    };
    // Columns holding the star's gold.
    const auto starColumns = [](const QImage &canvas) {
        int first = -1, last = -1;
        for (int x = 0; x < canvas.width(); ++x)
            for (int y = 0; y < canvas.height(); ++y) {
                const QColor colour = canvas.pixelColor(x, y);
                // Text in (220, 220, 220) fails on blue, the highlight (60, 60, 160) on red and
                // the light red (255, 84, 84) on green, so none of them counts as a star.
                if (colour.red() > 200 && colour.green() > 140 && colour.green() < 200 && colour.blue() < 100) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
        // Both stay -1 when no column holds the gold, which is how the test recognises a row
        // without stars.
        return std::pair{first, last};
    };
    const auto [first, last] = starColumns(paint(";Rating;3", QStyle::State_None));
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 3);
    EXPECT_GE(last, 38);
    // Three stars take columns 0 to 41. The bounds allow a few columns without gold at either end,
    // but nothing beyond the image.
    EXPECT_LT(last, 42);
    EXPECT_EQ(starColumns(paint(";Rating;9", QStyle::State_None)).first, -1);

    const auto hasPen = [](const QImage &canvas, const QColor &pen) {
        // A single pixel in exactly this colour is enough. The blended pixels at the edges of
        // smoothed letters differ from it and are passed over.
        for (int x = 0; x < canvas.width(); ++x)
            for (int y = 0; y < canvas.height(); ++y)
                if (canvas.pixelColor(x, y) == pen)
                    return true;
        return false;
    };
    const QColor lightRed(255, 84, 84);
    EXPECT_FALSE(hasPen(paint(";Keywords;Tag", QStyle::State_Selected), lightRed));
    // Special names are given by full path. The row is painted before, during and after, so the
    // light red is shown to come from this setting and to go away with it.
    delegate.setSpecialNames({{QStringLiteral(";Keywords;Tag"), true}});
    EXPECT_TRUE(hasPen(paint(";Keywords;Tag", QStyle::State_Selected), lightRed));
    EXPECT_TRUE(hasPen(paint(";Keywords;Tag", QStyle::State_None), lightRed));
    delegate.setSpecialNames({});
    EXPECT_FALSE(hasPen(paint(";Keywords;Tag", QStyle::State_None), lightRed));
}

} // namespace
