// The fixed-size layout beside a plain Python model of its steps, in micrometres
// (tests/fixtures/fixed_print_layout_model.py) over a grid of printable areas, print sizes in
// both units, scale modes, single-image pages and cell limits, prints too big for the page
// included.

#include "PrintTestSupport.h"

#include "FixedSizePrintFormat.h"
#include "MetadataTestSupport.h"

namespace {

using namespace printtest;

struct Size
{
    double width;
    double height;
    int units;
};

// The cells' exact places in micrometres, as the model writes them; each cell's whole-millimetre
// rectangle is checked to be the exact one cut down.
QString modelWords(const PrintLayout *layout)
{
    QStringList words;
    for (const PrintCell &cell : layout->cells()) {
        const QRectF &e = cell.m_exactRect;
        const auto um = [](double mm) { return qint64(std::llround(mm * 1000)); };
        words << QStringLiteral("%1:%2,%3,%4,%5").arg(cell.m_image).arg(um(e.x())).arg(um(e.y())).arg(um(e.width())).arg(um(e.height()));
        const QRect cut(int(um(e.x()) / 1000), int(um(e.y()) / 1000), int(um(e.width()) / 1000), int(um(e.height()) / 1000));
        EXPECT_EQ(cell.m_rect, cut);
    }
    return words.isEmpty() ? QStringLiteral("-") : words.join(u' ');
}

TEST(FixedSizePrintFormat, AgreesWithTheModelOverAGrid)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    PrintHome home;
    const QList<QSize> pages = {{200, 287}, {287, 200}, {100, 100}, {190, 277}, {50, 400}, {13, 13}, {12, 500}, {1118, 432}};
    const QList<Size> sizes = {{5, 7, 0},     {4, 6, 0},   {8, 10, 0},   {2.5, 3.5, 0}, {11, 14, 0},  {7, 5, 0},
                               {0.3, 0.2, 0}, {100, 150, 1}, {300, 400, 1}, {10, 10, 1},  {127, 177, 1}, {90, 90, 1},
                               {13, 400, 1},  {60.7, 45.2, 1}};
    const QList<int> limits = {0, 1, 3, 4, 7};

    QByteArray input;
    QStringList ours;
    FixedSizePrintFormat format;
    for (const QSize &page : pages) {
        for (const Size &size : sizes) {
            for (int scale : {0, 1}) {
                for (bool single : {false, true}) {
                    for (int limit : limits) {
                        input += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                                         .arg(page.width())
                                         .arg(page.height())
                                         .arg(size.width)
                                         .arg(size.height)
                                         .arg(size.units)
                                         .arg(scale)
                                         .arg(single ? 1 : 0)
                                         .arg(limit)
                                         .toLatin1();
                        format.m_width = size.width;
                        format.m_height = size.height;
                        format.m_units = size.units;
                        format.m_scaleMode = scale;
                        format.m_singleImage = single;
                        format.m_picsPerPage = limit;
                        format.layOut(page.width(), page.height());
                        ours << modelWords(format.layout());
                    }
                }
            }
        }
    }
    const QStringList model = lumoratest::runReferenceScript(QStringLiteral("fixed_print_layout_model.py"), {}, input);
    ASSERT_EQ(model.size(), ours.size());
    const QStringList cases = QString::fromLatin1(input).split(u'\n', Qt::SkipEmptyParts);
    int cellsSeen = 0;
    for (qsizetype i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i], model[i]) << "case " << cases[i].toStdString();
        cellsSeen += ours[i] == QStringLiteral("-") ? 0 : int(ours[i].count(u' ') + 1);
    }
    // The grid is only worth its time when it lays out many cells, not only empty pages.
    EXPECT_GT(cellsSeen, 5000);
}

// Sizes keep their exact millimetres on the page: inches times 25.4, millimetres as given, each
// cell one print's size (the longer side across or down as the page takes most).
TEST(FixedSizePrintFormat, SizesKeepTheirExactMillimetres)
{
    PrintHome home;
    const struct {
        const char *what;
        double width, height;
        int units;
        QSizeF cell;
    } cases[] = {
            {"4 x 6 in", 4, 6, FixedSizePrintFormat::Inches, {101.6, 152.4}},
            {"5 x 7 in", 5, 7, FixedSizePrintFormat::Inches, {127.0, 177.8}},
            {"3.5 x 5 in", 3.5, 5, FixedSizePrintFormat::Inches, {88.9, 127.0}},
            {"60.7 x 45.2 mm", 60.7, 45.2, FixedSizePrintFormat::Millimetres, {45.2, 60.7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixedSizePrintFormat format;
        format.m_width = c.width;
        format.m_height = c.height;
        format.m_units = c.units;
        // Letter's printable area inside half-inch margins, in whole millimetres.
        format.layOut(190, 254);
        ASSERT_FALSE(format.layout()->cells().isEmpty());
        for (const PrintCell &cell : format.layout()->cells()) {
            const QSizeF size = cell.m_exactRect.size();
            const QSizeF upright(std::min(size.width(), size.height()), std::max(size.width(), size.height()));
            const QSizeF expected(std::min(c.cell.width(), c.cell.height()), std::max(c.cell.width(), c.cell.height()));
            EXPECT_NEAR(upright.width(), expected.width(), 1e-9);
            EXPECT_NEAR(upright.height(), expected.height(), 1e-9);
            EXPECT_LE(cell.m_exactRect.right(), 190.0 + 1e-9);
            EXPECT_LE(cell.m_exactRect.bottom(), 254.0 + 1e-9);
        }
    }
}

} // namespace
