// The four print formats: their layouts for printable areas in millimetres (the worked cases of
// each kind as one table, the cells worked out by hand), the ".layout" files of the custom
// format, and the round trip of every format's group of a queue file.

#include "PrintTestSupport.h"

#include "CustomPrintFormat.h"
#include "FixedSizePrintFormat.h"
#include "GridPrintFormat.h"

#include <QPrinter>

#include <functional>
#include <memory>

namespace {

using namespace printtest;

// One row of the worked-case table: make builds a configured format, the test lays it out on a
// page of pageW by pageH whole millimetres, and the resulting cells and image count are compared
// with cells and numImages. The helpers formatWith, fixed and grid supply make, so a new case
// takes one line in the table and no new test.
struct LayoutCase
{
    const char *what;
    // A factory and not a finished format, as the table mixes three format classes and each row
    // gets its own object only when the loop reaches it.
    std::function<std::unique_ptr<PrintFormat>()> make;
    int pageW;
    int pageH;
    // One word a cell, in the layout's own order: "i" for an image or "c" for its caption, the
    // image index, then x, y, width and height. An empty list expects a page without cells.
    QStringList cells;
    // Counts the items a page takes, not its cells: six copies of a single image count 1, and two
    // images with their captions are four cells but count 2.
    int numImages;
};

// Turns a setter for one concrete format into a factory of the base type, so formats with
// different fields can stand in the same table. Format can't be deduced from a lambda argument, so
// callers name it.
template <typename Format>
std::function<std::unique_ptr<PrintFormat>()> formatWith(std::function<void(Format &)> set)
{
    // The setter is captured by value, since the returned factory outlives this call. Each call of
    // the factory makes a new format, and no layout or field carries over from another case.
    return [set] {
        auto format = std::make_unique<Format>();
        set(*format);
        return std::unique_ptr<PrintFormat>(std::move(format));
    };
}

// The defaults are crop (0), no limit on the pictures a page (0) and a different image in each
// cell. With them 30 x 50 mm prints on a 90 x 140 page give seven cells and seven images.
std::function<std::unique_ptr<PrintFormat>()> fixed(double w, double h, int units, int scale = 0, int pics = 0,
                                                     bool single = false)
{
    return formatWith<FixedSizePrintFormat>([=](FixedSizePrintFormat &f) {
        f.m_width = w;
        f.m_height = h;
        f.m_units = units;
        f.m_scaleMode = scale;
        f.m_picsPerPage = pics;
        f.m_singleImage = single;
    });
}

// Picks the contact sheet or the plain N x M format. Position and percent reach the contact sheet
// alone; their defaults put the caption below with 20 percent of the cell's height, while for a
// caption at the left or right the percentage is taken from the width.
std::function<std::unique_ptr<PrintFormat>()> grid(bool contact, int rows, int cols, int insets, int position = 1,
                                                    int percent = 20)
{
    if (!contact) {
        return formatWith<NxMPrintFormat>([=](NxMPrintFormat &f) {
            f.m_rows = rows;
            f.m_cols = cols;
            f.m_insets = insets;
        });
    }
    return formatWith<ContactPrintFormat>([=](ContactPrintFormat &f) {
        f.m_rows = rows;
        f.m_cols = cols;
        f.m_insets = insets;
        f.m_position = position;
        f.m_percentCaption = percent;
    });
}

TEST(PrintFormatLayouts, WorkedCases)
{
    PrintHome home;
    const auto mm = FixedSizePrintFormat::Millimetres;
    const auto in = FixedSizePrintFormat::Inches;
    // Gaps lie between cells and not around them. With 2 x 2 cells and gaps of 10 on 210 x 110,
    // each cell is (210 - 10) / 2 = 100 by (110 - 10) / 2 = 50, and the second column starts at
    // 110. One cell alone fills the page whatever the gap, and three columns with gaps of 150 need
    // 300 mm for gaps alone, so a 200 mm page gets no cells.
    const QList<LayoutCase> cases = {
            // 5 x 7 in is 127 x 177 mm: upright, one cell; crosswise, two in a column.
            {"5x7 in on 200x287", fixed(5, 7, in), 200, 287, {"i0:0,0,177,127", "i1:0,127,177,127"}, 2},
            {"10x10 mm is raised to 13x13", fixed(10, 10, mm), 13, 13, {"i0:0,0,13,13"}, 1},
            {"too big to crop", fixed(300, 400, mm, 0), 200, 287, {}, 0},
            // r = 4/3 above q = 287/200: the print shrinks to 200 mm across and 266 mm down.
            {"too big, reduced", fixed(300, 400, mm, 1), 200, 287, {"i0:0,0,200,266"}, 1},
            {"single image", fixed(50, 30, mm, 0, 0, true), 100, 90,
             {"i0:0,0,50,30", "i0:0,30,50,30", "i0:0,60,50,30", "i0:50,0,50,30", "i0:50,30,50,30", "i0:50,60,50,30"}, 1},
            // A crosswise main block of 3 rows and 2 columns; four cells are made column by
            // column, their places 0, 2, 4 and 1 renumbered as 0, 2, 3 and 1.
            {"four of a 3x2 block", fixed(50, 30, mm, 0, 4), 100, 90,
             {"i0:0,0,50,30", "i2:0,30,50,30", "i3:0,60,50,30", "i1:50,0,50,30"}, 4},
            // The upright block leaves a strip below it for crosswise cells.
            {"upright block and strip", fixed(30, 50, mm, 0), 90, 140,
             {"i0:0,0,30,50", "i3:0,50,30,50", "i1:30,0,30,50", "i4:30,50,30,50", "i2:60,0,30,50", "i5:60,50,30,50",
              "i6:0,100,50,30"},
             7},
            {"N x M 1x1", grid(false, 1, 1, 25), 190, 277, {"i0:0,0,190,277"}, 1},
            {"N x M 2x2 with gaps", grid(false, 2, 2, 10), 210, 110,
             {"i0:0,0,100,50", "i2:0,60,100,50", "i1:110,0,100,50", "i3:110,60,100,50"}, 4},
            {"N x M without rows", grid(false, 0, 2, 10), 200, 287, {}, 0},
            {"N x M without columns", grid(false, 3, 0, 10), 200, 287, {}, 0},
            {"N x M gaps wider than the page", grid(false, 2, 3, 150), 200, 287, {}, 0},
            {"contact, caption below", grid(true, 1, 2, 10, 1, 20), 210, 100,
             {"i0:0,0,100,80", "c0:0,80,100,20", "i1:110,0,100,80", "c1:110,80,100,20"}, 2},
            {"contact, caption above", grid(true, 1, 1, 0, 0, 25), 100, 100, {"i0:0,25,100,75", "c0:0,0,100,25"}, 1},
            {"contact, caption left", grid(true, 1, 1, 0, 2, 30), 100, 50, {"i0:30,0,70,50", "c0:0,0,30,50"}, 1},
            {"contact, position 7 is right", grid(true, 1, 1, 0, 7, 30), 100, 50, {"i0:0,0,70,50", "c0:70,0,30,50"}, 1},
            {"contact without rows", grid(true, 0, 2, 10), 200, 287, {}, 0},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.what);
        const auto format = c.make();
        format->layOut(c.pageW, c.pageH);
        // The order of the cells is compared too. Cells are listed column by column while images
        // are numbered along the rows, so a 2 x 2 page reads i0, i2, i1, i3.
        EXPECT_EQ(cellWords(format->layout()), c.cells);
        EXPECT_EQ(format->layout()->numImages(), c.numImages);
    }
}

// Works on a contact format with no field set, so it pins the defaults: a change to the default
// rows, columns, caption text or font size fails here.
TEST(PrintFormatLayouts, ContactSheetCellsAndCaptions)
{
    PrintHome home;
    ContactPrintFormat contact;
    contact.layOut(200, 287);
    const PrintLayout *layout = contact.layout();
    ASSERT_TRUE(layout);
    // Each caption shares its image's index: 16 cells, a page of 8 items.
    EXPECT_EQ(layout->cells().size(), 16);
    EXPECT_EQ(layout->numImages(), 8);
    for (const PrintCell &cell : layout->cells()) {
        // Image cells carry the font size as well as captions, so the check stands outside the
        // caption test. The value -1 stands for text sized to its cell.
        EXPECT_EQ(cell.m_fontSize, -1) << "size 5 fills the cell";
        if (cell.m_isCaption) {
            EXPECT_EQ(cell.m_renameString, QStringLiteral("caption"));
        }
    }
    contact.m_fontSize = 6;
    // The font size is copied into the cells when they are laid out, so a changed field needs a
    // new layout before it shows.
    contact.layOut(200, 287);
    // Each image is followed by its caption, so cell 1 is the caption of image 0. The layout is
    // asked for again, and the pointer taken before the second layOut is not relied on.
    EXPECT_EQ(contact.layout()->cells().at(1).m_fontSize, 6);
}

// A single N x M cell covers the whole printable area, so its rectangle shows what regenLayout
// took from the printer: A4 is 210 x 297 mm, and margins of 5 mm on each side leave 200 x 287.
TEST(PrintFormatLayouts, ThePrintersPrintableAreaIsThePage)
{
    PrintHome home;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                                      QPageLayout::Millimeter));
    NxMPrintFormat grid;
    grid.m_rows = 1;
    grid.m_cols = 1;
    EXPECT_TRUE(grid.regenLayout(&printer));
    EXPECT_EQ(cellWords(grid.layout()), QStringList{QStringLiteral("i0:0,0,200,287")});
}

TEST(CustomPrintFormat, LayoutFiles)
{
    PrintHome home;
    // The numbering jumps from cell1 to cell3. Reading ends at the first missing number, so the
    // expected layout holds the first cell alone. That cell names no image and gets index 0.
    home.writeLayoutFile(QStringLiteral("gap.layout"),
                         "[layout]\nname=Gap\n\n[cell1]\ntype=image\nx=0\ny=0\nwidth=50\nheight=50\n\n"
                         "[cell3]\ntype=image\nx=60\ny=0\nwidth=50\nheight=50\n");
    // Covers the optional keys: percent coordinates, which cellWords marks with a trailing "%",
    // and the "-en" variants, which win over the plain name and renamestring. The caption gives no
    // coordinates key and so stays in millimetres.
    home.writeLayoutFile(QStringLiteral("Halves.layout"),
                         "[layout]\nname=Halves\nname-en=Two halves\n\n"
                         "[cell1]\ntype=image\nimage=0\ncoordinates=percent\nx=0\ny=0\nwidth=500\nheight=1000\n"
                         "scalemode=crop\nbestfit=true\n\n"
                         "[cell2]\ntype=image\nimage=1\ncoordinates=percent\nx=500\ny=0\nwidth=500\nheight=1000\n"
                         "scalemode=Crop\n\n"
                         "[cell3]\ntype=caption\nimage=1\nx=10\ny=10\nwidth=30\nheight=5\nfontname=Sans\nfontsize=9\n"
                         "renamestring=[name]\nrenamestring-en=[name] en\n");
    // Has no [layout] name, so it must not appear in the lists below.
    home.writeLayoutFile(QStringLiteral("nameless.layout"), "[cell1]\ntype=image\nwidth=5\nheight=5\n");
    // A file's numbers are checked: no size, far off the page, an image index below 0; the
    // indices a file skips would take items it never prints.
    home.writeLayoutFile(QStringLiteral("bad.layout"),
                         "[layout]\nname=Bad\n\n[cell1]\ntype=image\nimage=4\nwidth=10\nheight=10\n\n"
                         "[cell2]\ntype=image\nwidth=0\nheight=10\n\n[cell3]\ntype=image\nx=2000000\nwidth=5\nheight=5\n\n"
                         "[cell4]\ntype=image\nimage=-1\nwidth=5\nheight=5\n\n[cell5]\ntype=caption\nimage=9\nwidth=5\nheight=5\n");

    // The constructor reads the layouts folder, so the files have to be written before this line.
    CustomPrintFormat custom;
    // Names and files are parallel lists, one index for both. The order ignores case: sorted by
    // character code, "Halves.layout" would come before "bad.layout".
    EXPECT_EQ(custom.m_layoutNames, (QStringList{QStringLiteral("Bad"), QStringLiteral("Gap"), QStringLiteral("Two halves")}));
    EXPECT_EQ(custom.m_layoutFiles,
              (QStringList{QStringLiteral("bad.layout"), QStringLiteral("gap.layout"), QStringLiteral("Halves.layout")}));

    struct Case
    {
        const char *file;
        QStringList cells;
    };
    // In bad.layout the rejected cells 2 to 4 are passed over without ending the reading, unlike a
    // missing number. The kept indices 4 and 9 are then closed up to 0 and 1.
    const QList<Case> cases = {
            {"gap.layout", {"i0:0,0,50,50"}},
            {"Halves.layout", {"i0:0,0,500,1000%", "i1:500,0,500,1000%", "c1:10,10,30,5"}},
            {"bad.layout", {"i0:0,0,10,10", "c1:0,0,5,5"}},
            {"missing.layout", {}},
            {"", {}},
            {"../layouts/gap.layout", {}},
    };
    // One format object serves all the cases, so an empty expectation also shows that the cells of
    // the file before are dropped: missing.layout follows a file that gave two.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        custom.m_filename = QString::fromLatin1(c.file);
        // Custom cells come from the file, so no printer is needed. The result is true even when
        // the file can't be found; the empty cell list is the only sign of it.
        EXPECT_TRUE(custom.regenLayout(nullptr));
        EXPECT_EQ(cellWords(custom.layout()), c.cells);
    }
    // The loop left another file name set, so Halves.layout is chosen and laid out again to look
    // at the fields that cellWords does not show.
    custom.m_filename = QStringLiteral("Halves.layout");
    custom.regenLayout(nullptr);
    const QList<PrintCell> cells = custom.layout()->cells();
    EXPECT_EQ(cells[0].m_scaleMode, int(PrintCell::Crop));
    EXPECT_TRUE(cells[0].m_bestFit);
    // Only "crop" itself reads as crop.
    EXPECT_EQ(cells[1].m_scaleMode, int(PrintCell::Reduce));
    EXPECT_FALSE(cells[1].m_bestFit);
    EXPECT_EQ(cells[2].m_fontName, QStringLiteral("Sans"));
    EXPECT_EQ(cells[2].m_fontSize, 9);
    EXPECT_EQ(cells[2].m_renameString, QStringLiteral("[name] en"));
}

TEST(CustomPrintFormat, NoLayoutsFolderListsNothing)
{
    PrintHome home;
    // The folder has to go before the format is constructed, as the constructor does the listing.
    QDir(home.layouts()).removeRecursively();
    CustomPrintFormat custom;
    EXPECT_TRUE(custom.m_layoutNames.isEmpty());
    EXPECT_TRUE(custom.m_layoutFiles.isEmpty());
}

TEST(PrintFormatConfig, EveryFormatReadsBackWhatItWrote)
{
    PrintHome home;
    CustomPrintFormat custom;
    custom.m_filename = QStringLiteral("mine.layout");
    FixedSizePrintFormat fixed;
    fixed.m_width = 4.25;
    fixed.m_height = 6.5;
    fixed.m_customWidth = 90;
    fixed.m_customHeight = 130.5;
    fixed.m_picsPerPage = 3;
    fixed.m_singleImage = true;
    fixed.m_units = FixedSizePrintFormat::Millimetres;
    // Neither 7 here nor the scale mode 2 below is a value the reader keeps; both are written to
    // see what they come back as.
    fixed.m_customUnits = 7;
    fixed.m_scaleMode = 2;
    NxMPrintFormat nxm;
    // The N x M and contact formats have fields of the same names. They get different values, 3
    // rows here and 6 there, so that one format reading the other's group would show.
    nxm.m_rows = 3;
    nxm.m_cols = 5;
    nxm.m_insets = 7;
    nxm.m_bestFit = false;
    nxm.m_scaleMode = PrintCell::Crop;
    ContactPrintFormat contact;
    contact.m_rows = 6;
    contact.m_cols = 3;
    contact.m_insets = 2;
    contact.m_position = 2;
    contact.m_percentCaption = 35;
    // Brackets and an equals sign are also the file's own syntax for groups and keys, and the
    // caption must come back with them intact.
    contact.m_caption = QStringLiteral("[name] = [date]");
    contact.m_bestFit = true;
    contact.m_fontSize = 11;
    contact.m_scaleMode = PrintCell::Reduce;

    MSettingsHeading file;
    // All four write into one heading, as a queue keeps them, so no group may overwrite another's.
    // The list's type is spelled out because pointers to four different classes give no common
    // type to deduce.
    for (const PrintFormat *format : std::initializer_list<const PrintFormat *>{&custom, &fixed, &nxm, &contact})
        format->writeConfig(file);
    // Through the file's text, as a queue file is.
    MSettingsHeading again;
    const QString path = home.path(QStringLiteral("formats.queue"));
    lumoratest::writeBytes(path, file.serialize());
    ASSERT_TRUE(again.read(path));

    CustomPrintFormat custom2;
    FixedSizePrintFormat fixed2;
    NxMPrintFormat nxm2;
    ContactPrintFormat contact2;
    EXPECT_TRUE(custom2.readConfig(again));
    EXPECT_TRUE(fixed2.readConfig(again));
    EXPECT_TRUE(nxm2.readConfig(again));
    EXPECT_TRUE(contact2.readConfig(again));
    EXPECT_EQ(custom2.m_filename, custom.m_filename);
    // Exact comparison is fair here: 4.25, 6.5 and 130.5 have exact binary values, so no rounding
    // can come from the text form unless digits are lost.
    EXPECT_EQ(fixed2.m_width, 4.25);
    EXPECT_EQ(fixed2.m_height, 6.5);
    EXPECT_EQ(fixed2.m_customWidth, 90);
    EXPECT_EQ(fixed2.m_customHeight, 130.5);
    EXPECT_EQ(fixed2.m_picsPerPage, 3);
    EXPECT_TRUE(fixed2.m_singleImage);
    EXPECT_EQ(fixed2.m_units, int(FixedSizePrintFormat::Millimetres));
    // Units other than millimetres come back as inches, scale modes other than crop as reduce.
    EXPECT_EQ(fixed2.m_customUnits, int(FixedSizePrintFormat::Inches));
    EXPECT_EQ(fixed2.m_scaleMode, int(PrintCell::Reduce));
    EXPECT_EQ(nxm2.m_rows, 3);
    EXPECT_EQ(nxm2.m_cols, 5);
    EXPECT_EQ(nxm2.m_insets, 7);
    EXPECT_FALSE(nxm2.m_bestFit);
    EXPECT_EQ(nxm2.m_scaleMode, int(PrintCell::Crop));
    EXPECT_EQ(contact2.m_rows, 6);
    EXPECT_EQ(contact2.m_cols, 3);
    EXPECT_EQ(contact2.m_insets, 2);
    EXPECT_EQ(contact2.m_position, 2);
    EXPECT_EQ(contact2.m_percentCaption, 35);
    EXPECT_EQ(contact2.m_caption, contact.m_caption);
    EXPECT_TRUE(contact2.m_bestFit);
    EXPECT_EQ(contact2.m_fontSize, 11);
    EXPECT_EQ(contact2.m_scaleMode, int(PrintCell::Reduce));

    // An empty file gives the file format's defaults, which are not all a new format's.
    const MSettingsHeading empty;
    // The custom format reports the missing group by returning false. The objects still hold the
    // values read above, so the checks that follow also show that reading replaces old values and
    // does not keep them: the width goes from 4.25 to 5 and the rows from 3 to 0.
    EXPECT_FALSE(custom2.readConfig(empty));
    fixed2.readConfig(empty);
    nxm2.readConfig(empty);
    contact2.readConfig(empty);
    EXPECT_EQ(fixed2.m_scaleMode, int(PrintCell::Reduce));
    EXPECT_EQ(fixed2.m_width, 5);
    EXPECT_EQ(nxm2.m_rows, 0);
    EXPECT_FALSE(nxm2.m_bestFit);
    // Here the two kinds of default differ: a new contact format labels its caption cells
    // "caption", while an empty file leaves the text empty.
    EXPECT_EQ(contact2.m_caption, QString());
    EXPECT_EQ(contact2.m_fontSize, 0);
}

} // namespace
