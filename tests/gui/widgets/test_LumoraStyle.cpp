// The application style: its palette against the design's table, the sheet's parse, its last
// line and its images, what applyTo gives a widget, the two disabled-text hints, and that the
// sheet and the palette are read once.

#include "LumoraStyle.h"
#include "MessageCapture.h"
#include "QtPrinters.h"

#include "WidgetsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using LumoraStyle::LinuxStyle;
using LumoraStyle::Style;

struct RoleColours
{
    QPalette::ColorRole role;
    const char *name;
    QRgb active;
    QRgb inactive;
    QRgb disabled;
};

// The design's table, typed again here: red, green, blue for the Active, Inactive and Disabled
// groups.
const RoleColours kPalette[] = {
    {QPalette::WindowText, "WindowText", qRgb(61, 61, 61), qRgb(61, 61, 61), qRgb(74, 74, 74)},
    {QPalette::Button, "Button", qRgb(117, 117, 117), qRgb(92, 92, 92), qRgb(100, 100, 100)},
    {QPalette::Light, "Light", qRgb(48, 48, 48), qRgb(61, 61, 61), qRgb(80, 80, 80)},
    {QPalette::Midlight, "Midlight", qRgb(131, 131, 131), qRgb(120, 120, 120), qRgb(111, 111, 111)},
    {QPalette::Dark, "Dark", qRgb(197, 197, 197), qRgb(171, 171, 171), qRgb(130, 130, 130)},
    {QPalette::Mid, "Mid", qRgb(100, 100, 100), qRgb(47, 47, 47), qRgb(47, 47, 47)},
    {QPalette::Text, "Text", qRgb(204, 204, 204), qRgb(204, 204, 204), qRgb(126, 126, 126)},
    {QPalette::BrightText, "BrightText", qRgb(255, 255, 255), qRgb(240, 240, 240), qRgb(156, 156, 156)},
    {QPalette::ButtonText, "ButtonText", qRgb(204, 204, 204), qRgb(204, 204, 204), qRgb(143, 143, 143)},
    {QPalette::Base, "Base", qRgb(47, 47, 47), qRgb(61, 61, 61), qRgb(71, 71, 71)},
    {QPalette::Window, "Window", qRgb(71, 71, 71), qRgb(71, 71, 71), qRgb(71, 71, 71)},
    {QPalette::Shadow, "Shadow", qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0)},
    {QPalette::Highlight, "Highlight", qRgb(92, 92, 92), qRgb(92, 92, 92), qRgb(66, 66, 66)},
    {QPalette::HighlightedText, "HighlightedText", qRgb(255, 255, 255), qRgb(221, 221, 221), qRgb(159, 159, 159)},
    {QPalette::AlternateBase, "AlternateBase", qRgb(128, 128, 128), qRgb(128, 128, 128), qRgb(83, 83, 83)},
    {QPalette::NoRole, "NoRole", qRgb(125, 26, 49), qRgb(125, 26, 49), qRgb(125, 26, 49)},
    {QPalette::ToolTipBase, "ToolTipBase", qRgb(53, 53, 53), qRgb(53, 53, 53), qRgb(53, 53, 53)},
    {QPalette::ToolTipText, "ToolTipText", qRgb(220, 220, 220), qRgb(220, 220, 220), qRgb(220, 220, 220)},
};

// Counts the reads of the sheet and the palette.
class CountingStyle : public LinuxStyle
{
public:
    mutable int sheetReads = 0;
    mutable int paletteReads = 0;

protected:
    QString readStyleSheet() const override
    {
        ++sheetReads;
        return LinuxStyle::readStyleSheet();
    }
    QPalette readPalette() const override
    {
        ++paletteReads;
        return LinuxStyle::readPalette();
    }
};

QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

class LumoraStyleTest : public widgetstest::GlobalsFixture
{
protected:

};

TEST_F(LumoraStyleTest, ThePaletteIsTheDesignsTable)
{
    LinuxStyle style;
    const QPalette palette = style.palette();
    for (const RoleColours &row : kPalette) {
        SCOPED_TRACE(row.name);
        const struct
        {
            QPalette::ColorGroup group;
            QRgb expected;
        } groups[] = {{QPalette::Active, row.active}, {QPalette::Inactive, row.inactive}, {QPalette::Disabled, row.disabled}};
        for (const auto &group : groups) {
            const QBrush brush = palette.brush(group.group, row.role);
            EXPECT_EQ(brush.style(), Qt::SolidPattern);
            EXPECT_EQ(brush.color().rgba(), group.expected) << "group " << int(group.group);
        }
    }
}

// WCAG 2's relative luminance and contrast ratio of two colours.
double luminance(const QColor &colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Links, visited or not, read at 4.5:1 or better on the palette's text and window backgrounds
// wherever they can be clicked (the Fusion style's dark blue was under 2:1 on this grey).
TEST_F(LumoraStyleTest, LinksReadOnTheDarkBackgrounds)
{
    LinuxStyle style;
    const QPalette palette = style.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole link : {QPalette::Link, QPalette::LinkVisited}) {
            for (const QPalette::ColorRole background : {QPalette::Base, QPalette::Window}) {
                SCOPED_TRACE(testing::Message() << "group " << int(group) << " link role " << int(link)
                                                << " on role " << int(background));
                EXPECT_GE(contrast(palette.color(group, link), palette.color(group, background)), 4.5)
                    << palette.color(group, link).name().toStdString() << " on "
                    << palette.color(group, background).name().toStdString();
            }
        }
    }
}

// A row under the pointer in a tree reads as a row not selected: its ground is nearer the tree's
// own than the selection's (a hovered row a shade off the selection's grey looked selected beside
// the one that was), and its text still reads at 4.5:1.
TEST_F(LumoraStyleTest, AHoveredRowOfATreeDoesNotLookSelected)
{
    LinuxStyle style;
    QTreeView tree;
    style.applyTo(&tree);
    QStandardItemModel model;
    for (const char *name : {"Color Label", "Photo Info", "Rating", "Flag"})
        model.appendRow(new QStandardItem(QString::fromLatin1(name)));
    tree.setModel(&model);
    tree.setHeaderHidden(true);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree.resize(240, 160);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.selectionModel()->select(model.index(2, 0), QItemSelectionModel::ClearAndSelect);
    const QRect hovered = tree.visualRect(model.index(0, 0));
    QTest::mouseMove(tree.viewport(), hovered.center());
    QApplication::processEvents();
    const QImage shot = tree.viewport()->grab().toImage();
    // Right of the texts, inside each row.
    const auto ground = [&](int row) {
        const QRect rect = tree.visualRect(model.index(row, 0));
        return QColor(shot.pixel(rect.right() - 2, rect.center().y()));
    };
    const QColor plain = ground(1);
    const QColor selected = ground(2);
    const QColor hover = ground(0);
    ASSERT_NE(selected, plain) << "the selection shows";
    EXPECT_LT(contrast(hover, plain), contrast(hover, selected))
        << hover.name().toStdString() << " hovered, " << plain.name().toStdString() << " plain, "
        << selected.name().toStdString() << " selected";
    const QColor text = QColor(QStringLiteral("#CCCCCC"));
    EXPECT_GE(std::min(contrast(text, hover), contrast(Qt::white, hover)), 4.5);
}

TEST_F(LumoraStyleTest, TheSheetEndsWithTheBaseSizeAndTheFontsFollowTheSmallInterface)
{
    const QString resource = resourceText(QStringLiteral(":/stylesheets/stylesheet.css"));
    ASSERT_FALSE(resource.isEmpty());
    const struct
    {
        bool small;
        const char *base;
        const char *heading;
        const char *toolbar;
    } cases[] = {{false, "QWidget { font-size: 11px; }\n", "font: bold 13px;", "font-size: 13px;"},
                 {true, "QWidget { font-size: 9px; }\n", "font: bold 11px;", "font-size: 11px;"}};
    LinuxStyle style;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.small ? "small interface" : "normal interface");
        (*m_globals)->preferences().smallUI = row.small;
        EXPECT_EQ(style.styleSheet(), resource + QString::fromLatin1(row.base));
        EXPECT_EQ(style.headingFont(), QString::fromLatin1(row.heading));
        EXPECT_EQ(style.toolbarFont(), QString::fromLatin1(row.toolbar));
    }
    Style base;
    EXPECT_EQ(base.styleSheet(), resource);
    EXPECT_TRUE(base.headingFont().isEmpty());
    EXPECT_TRUE(base.toolbarFont().isEmpty());
}

TEST_F(LumoraStyleTest, TheSheetAndTheFontRulesParseWithoutAWarning)
{
    lumoratest::MessageCapture capture;
    LinuxStyle style;
    QWidget window;
    style.applyTo(&window);
    auto *layout = new QVBoxLayout(&window);
    auto *heading = new QLabel(QStringLiteral("Heading"), &window);
    heading->setStyleSheet(QStringLiteral("QLabel { %1 }").arg(style.headingFont()));
    auto *text = new QLabel(QStringLiteral("Tool bar text"), &window);
    text->setStyleSheet(style.toolbarFont());
    layout->addWidget(heading);
    layout->addWidget(text);
    window.show();
    window.ensurePolished();
    QApplication::processEvents();
    // Qt says "Could not parse stylesheet of object ..." for a sheet it cannot read; the
    // offscreen platform's own notes are no concern here.
    QStringList warnings = capture.linesOfType(QtWarningMsg);
    warnings.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("This plugin does not support")); });
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(heading->font().pixelSize(), 13);
    EXPECT_TRUE(heading->font().bold());
    EXPECT_EQ(text->font().pixelSize(), 13);
}

TEST_F(LumoraStyleTest, EveryImageOfTheSheetIsAResourceAndEachBitmapHasItsTwin)
{
    const QString sheet = resourceText(QStringLiteral(":/stylesheets/stylesheet.css"));
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    QStringList images;
    for (auto it = url.globalMatch(sheet); it.hasNext();)
        images << it.next().captured(1).trimmed();
    images.removeDuplicates();
    EXPECT_GT(images.size(), 40);
    // The rating stars and the warning dialog's picture are the widgets' own.
    images << QStringLiteral(":/images/star_on-16.png") << QStringLiteral(":/images/star_off-16.png")
           << QStringLiteral(":/images/star_transparent-16.png") << QStringLiteral(":/images/Lumora_48.png");
    for (const QString &image : images) {
        SCOPED_TRACE(image.toStdString());
        ASSERT_TRUE(image.startsWith(QStringLiteral(":/images/")));
        ASSERT_TRUE(QFile::exists(image));
        const QImage picture(image);
        EXPECT_FALSE(picture.isNull());
        if (image.endsWith(QStringLiteral(".png"))) {
            const QString twin = image.left(image.size() - 4) + QStringLiteral("@2x.png");
            const QImage big(twin);
            ASSERT_FALSE(big.isNull()) << "no " << twin.toStdString();
            EXPECT_EQ(big.size(), picture.size() * 2);
        } else {
            EXPECT_TRUE(image.endsWith(QStringLiteral(".svg")));
        }
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/images/Lumora.ico")));
}

TEST_F(LumoraStyleTest, ApplyToGivesTheSheetThePaletteAndTheStyle)
{
    LinuxStyle style;
    QWidget widget;
    QLabel child(QStringLiteral("Label"), &widget);
    style.applyTo(&widget);
    EXPECT_EQ(widget.styleSheet(), style.styleSheet());
    const QPalette palette = style.palette();
    for (const RoleColours &row : kPalette)
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(widget.palette().color(group, row.role), palette.color(group, row.role)) << row.name;
    // Under the style sheet's own style, whose hints ours answers: Fusion etches disabled text.
    ASSERT_TRUE(widget.testAttribute(Qt::WA_SetStyle));
    EXPECT_EQ(widget.style()->styleHint(QStyle::SH_EtchDisabledText, nullptr, &widget), 0);
    EXPECT_EQ(child.style()->styleHint(QStyle::SH_EtchDisabledText, nullptr, &child), 0);
    // A widget made in a styled one takes the rules from there: no copy of the sheet of its own,
    // the palette and the style all the same.
    QLabel inner(QStringLiteral("Inner"), &child);
    style.applyTo(&inner);
    EXPECT_TRUE(inner.styleSheet().isEmpty());
    EXPECT_EQ(inner.palette().color(QPalette::Base), palette.color(QPalette::Base));
    EXPECT_TRUE(inner.testAttribute(Qt::WA_SetStyle));
    EXPECT_EQ(inner.style()->styleHint(QStyle::SH_EtchDisabledText, nullptr, &inner), 0);
}

// A widget styled without a styled ancestor and placed in a styled window afterwards lets its copy
// of the sheet go, and looks as it did; a copy the widget is the top of stays, as does a sheet of a
// widget's own that applyTo did not give.
TEST_F(LumoraStyleTest, DropCopyLetsTheCopyOfAWidgetPlacedInAStyledWindowGo)
{
    LinuxStyle style;
    QWidget window;
    style.applyTo(&window);
    window.resize(240, 80);
    auto *made = new QWidget;
    style.applyTo(made);
    auto *button = new QPushButton(QStringLiteral("Press"), made);
    button->resize(120, 30);
    style.dropCopy(made);
    EXPECT_EQ(made->styleSheet(), style.styleSheet()) << "no styled ancestor yet";
    made->setParent(&window);
    made->resize(240, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage before = window.grab().toImage();
    style.dropCopy(made);
    EXPECT_TRUE(made->styleSheet().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.grab().toImage(), before);

    auto *own = new QLabel(QStringLiteral("Own"), &window);
    own->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    style.dropCopy(own);
    EXPECT_EQ(own->styleSheet(), QStringLiteral("QLabel { color: red; }"));
}

TEST_F(LumoraStyleTest, DisabledTextIsNeitherEtchedNorDitheredWhateverTheOptionAndWidget)
{
    LinuxStyle style;
    QWidget widget;
    QStyleOption option;
    option.initFrom(&widget);
    for (QStyle::StyleHint hint : {QStyle::SH_EtchDisabledText, QStyle::SH_DitherDisabledText}) {
        EXPECT_EQ(style.styleHint(hint), 0);
        EXPECT_EQ(style.styleHint(hint, &option, &widget), 0);
    }
    // Every other hint is Fusion's.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_EQ(style.styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition),
              fusion->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition));
}

TEST_F(LumoraStyleTest, TheSheetAndThePaletteAreReadOnce)
{
    CountingStyle style;
    EXPECT_EQ(style.styleSheet(), style.styleSheet());
    QWidget first;
    QWidget second;
    style.applyTo(&first);
    style.applyTo(&second);
    EXPECT_EQ(style.palette(), style.palette());
    EXPECT_EQ(style.sheetReads, 1);
    EXPECT_EQ(style.paletteReads, 1);
}

TEST_F(LumoraStyleTest, OutsideADevelopmentBuildThereIsNoDumper)
{
    ASSERT_FALSE((*m_globals)->isDevelopmentBuild());
    std::unique_ptr<Style> style(Style::makePlatformStyle());
    EXPECT_TRUE(qobject_cast<LinuxStyle *>(style.get()));
    EXPECT_FALSE(style->hasWidgetInfoDumper());
}

} // namespace
