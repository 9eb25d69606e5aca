// The fixed-size layout beside a plain Python model of its steps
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

QString modelWords(const PrintLayout *layout)
{
    QStringList words;
    for (const PrintCell &cell : layout->cells()) {
        const QRect &r = cell.m_rect;
        words << QStringLiteral("%1:%2,%3,%4,%5").arg(cell.m_image).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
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

} // namespace
