// The rating, colour label and pick flag cells: which buttons light for a value, what a click
// writes (the stored rows as sqlite3 reads them), and that a read-only cell ignores clicks.

#include "MarkCells.h"

#include "CExifWidget.h"
#include "CIconButton.h"
#include "MetadataPanelTestSupport.h"

namespace {

class MarkCells : public metadatatest::PanelCatalogTest
{
};

// The lit buttons for stored values, the rating's stars up to the value (never its first
// button), a label or flag's one button; values outside the range light nothing or all stars.
TEST_F(MarkCells, ButtonsLightForTheStoredValue)
{
    const struct
    {
        const char *field;
        int value;
        const char *lit;
    } cases[] = {
            {"rating", -1, "0 0 0 0 0 0"}, {"rating", 0, "0 0 0 0 0 0"}, {"rating", 3, "0 1 1 1 0 0"},
            {"rating", 5, "0 1 1 1 1 1"},  {"rating", 6, "0 1 1 1 1 1"}, {"label", 0, "1 0 0 0 0 0"},
            {"label", 4, "0 0 0 0 1 0"},   {"label", 7, "0 0 0 0 0 0"},  {"tag", 0, "1 0 0"},
            {"tag", 2, "0 0 1"},           {"tag", -1, "0 0 0"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("m%1.jpg").arg(n++));
        ASSERT_FALSE(version.isNull());
        store(version, QLatin1String(c.field), c.value);
        CExifWidget editor;
        editor.setExifProperties({QLatin1String(c.field)});
        editor.show();
        Commander::the()->setHotness(version);
        auto *cell = qobject_cast<CMarkPropertyCell *>(editor.cells().at(0));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->litButtons(), QLatin1String(c.lit));
        EXPECT_TRUE(cell->valueWidget()->isVisible());
    }
    // Without a version: no stars, the "None" label and "Clear Flag" lit.
    CExifWidget editor;
    editor.setExifProperties({QStringLiteral("rating"), QStringLiteral("label"), QStringLiteral("tag")});
    editor.show();
    editor.refresh();
    QStringList lit;
    for (IPropertyCell *cell : editor.cells())
        lit << qobject_cast<CMarkPropertyCell *>(cell)->litButtons();
    EXPECT_EQ(lit, QStringList({"0 0 0 0 0 0", "1 0 0 0 0 0", "1 0 0"}));
}

// A click writes the button's value unless it is the current one, as one undoable step; the
// buttons carry their tool tips and take no focus.
TEST_F(MarkCells, AClickWritesTheValueUnlessEqual)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("m.jpg"));
    ASSERT_FALSE(version.isNull());
    store(version, QStringLiteral("rating"), 3);
    store(version, QStringLiteral("tag"), 1);
    CExifWidget editor;
    editor.setExifProperties({QStringLiteral("rating"), QStringLiteral("tag")});
    editor.show();
    Commander::the()->setHotness(version);
    Commander::the()->clear();
    auto *rating = qobject_cast<CMarkPropertyCell *>(editor.cells().at(0));
    auto *tag = qobject_cast<CMarkPropertyCell *>(editor.cells().at(1));
    EXPECT_EQ(rating->buttons().at(2)->toolTip(), QStringLiteral("Rate 2 star(s)"));
    EXPECT_EQ(tag->buttons().at(2)->toolTip(), QStringLiteral("Flag as Reject"));
    EXPECT_EQ(tag->buttons().at(2)->focusPolicy(), Qt::NoFocus);

    const struct
    {
        CMarkPropertyCell *cell;
        int button;
        const char *field;
        const char *stored;
        const char *lit;
        int steps;
    } clicks[] = {
            {rating, 3, "rating", "3", "0 1 1 1 0 0", 0},
            {rating, 0, "rating", "0", "0 0 0 0 0 0", 1},
            {tag, 2, "tag", "2", "0 0 1", 2},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.field);
        c.cell->buttons().at(c.button)->click();
        EXPECT_EQ(optionRow(version, QLatin1String(c.field)), QLatin1String(c.stored));
        EXPECT_EQ(c.cell->litButtons(), QLatin1String(c.lit));
        EXPECT_EQ(Commander::the()->count(), c.steps);
    }
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Metadata Updated"));
}

// While the editor shows a version that is not the hot one, a click changes neither the icons
// nor the version.
TEST_F(MarkCells, AReadOnlyCellIgnoresClicks)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    store(made[1], QStringLiteral("label"), 2);
    Commander::the()->setHotness(made[0]);
    CExifWidget editor;
    editor.setExifProperties({QStringLiteral("label")});
    editor.show();
    editor.versionUpdate(made[1]->getID(), QPointF(), true);
    Commander::the()->clear();
    auto *label = qobject_cast<CMarkPropertyCell *>(editor.cells().at(0));
    EXPECT_TRUE(label->isReadOnly());
    label->buttons().at(5)->click();
    EXPECT_EQ(label->litButtons(), QStringLiteral("0 0 1 0 0 0"));
    EXPECT_EQ(optionRow(made[1], QStringLiteral("label")), QStringLiteral("2"));
    EXPECT_EQ(Commander::the()->count(), 0);
}

} // namespace
