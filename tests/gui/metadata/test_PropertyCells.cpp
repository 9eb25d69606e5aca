// The metadata editor's text, date, lens and keyword cells: what they show, when they write and in
// which form (the stored rows as sqlite3 reads them), their suggestion menu, and that a version
// other than the hot one is never written.

#include "PropertyCells.h"

#include "CExifWidget.h"
#include "KeywordSettingsWidget.h"
#include "LensDB.h"
#include "MSqlQuery.h"
#include "MetadataPanelTestSupport.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

namespace {

class Cells : public metadatatest::PanelCatalogTest
{
protected:
    void SetUp() override
    {
        PanelCatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        propertycell::setMenuRunner([this](const QStringList &entries) {
            m_menus << entries;
            return m_choice;
        });
    }
    void TearDown() override
    {
        propertycell::setMenuRunner(nullptr);
        PanelCatalogTest::TearDown();
    }

    // An editor of the fields showing the version, hot unless told otherwise.
    std::unique_ptr<CExifWidget> editorOf(const QStringList &fields, const AssetPtr<VersionAsset> &version,
                                          bool hot = true)
    {
        auto editor = std::make_unique<CExifWidget>();
        editor->setExifProperties(fields);
        editor->show();
        if (hot)
            Commander::the()->setHotness(version);
        else
            editor->versionUpdate(version->getID(), QPointF(), true);
        Commander::the()->clear();
        return editor;
    }
    template <typename Control>
    static Control *control(CExifWidget &editor, int row)
    {
        return qobject_cast<Control *>(editor.cells().at(row)->valueWidget());
    }
    static void rightClickName(CExifWidget &editor, int row)
    {
        auto *label = editor.cells().at(row)->propertyWidget();
        emit static_cast<QLabel *>(label)->customContextMenuRequested(QPoint(1, 1));
    }
    void storeRows(const QString &name, const QString &value, int count)
    {
        MSqlQuery query(db(), true);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(query.run(QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value) VALUES (?, 0, ?, ?)"),
                                  {m_nextSettings++, name, value}));
    }

    QList<QStringList> m_menus;
    QString m_choice;
    int m_nextSettings = 5000;
};

// A single-line text is written with its blanks simplified, once; a text equal to the one shown
// writes nothing. The label reads the field's display name and a colon.
TEST_F(Cells, SingleLineTextIsSimplifiedAndWrittenOnlyWhenChanged)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("a.jpg"));
    ASSERT_FALSE(version.isNull());
    store(version, QStringLiteral("Headline"), QStringLiteral("Boats"));
    auto editor = editorOf({QStringLiteral("Headline")}, version);
    auto *label = qobject_cast<QLabel *>(editor->cells().at(0)->propertyWidget());
    EXPECT_EQ(label->text(), QStringLiteral("Headline:"));
    EXPECT_EQ(label->objectName(), QStringLiteral("MetadataLabel"));
    auto *edit = control<QLineEdit>(*editor, 0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Boats"));
    EXPECT_FALSE(edit->isReadOnly());

    emit edit->editingFinished();
    EXPECT_EQ(Commander::the()->count(), 0);
    edit->setText(QStringLiteral("  Boats   at\tsea  "));
    emit edit->editingFinished();
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Metadata Updated"));
    EXPECT_EQ(optionRow(version, QStringLiteral("Headline")), QStringLiteral("Boats at sea"));
    Commander::the()->undo();
    EXPECT_EQ(optionRow(version, QStringLiteral("Headline")), QStringLiteral("Boats"));
}

// The menu offers the ten most used values, most used first; a choice is appended with ", " to
// a text already there. A catalogue without values offers the one inert entry.
TEST_F(Cells, SuggestionsAreTheTenMostUsedAndAppend)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("a.jpg"));
    ASSERT_FALSE(version.isNull());
    for (int i = 1; i <= 12; ++i)
        storeRows(QStringLiteral("City"), QStringLiteral("City%1").arg(i, 2, 10, QLatin1Char('0')), i);
    const QStringList expected = lumoratest::cliLines(
            m_catalog.file("settings"),
            QStringLiteral("SELECT value FROM NewSettings WHERE name = 'City' GROUP BY value ORDER BY count(*) DESC LIMIT 10"));
    auto editor = editorOf({QStringLiteral("City"), QStringLiteral("Headline")}, version);
    m_choice = QStringLiteral("City12");
    rightClickName(*editor, 0);
    ASSERT_EQ(m_menus.size(), 1);
    EXPECT_EQ(m_menus.first(), expected);
    EXPECT_EQ(optionRow(version, QStringLiteral("City")), QStringLiteral("City12"));
    m_choice = QStringLiteral("City11");
    rightClickName(*editor, 0);
    EXPECT_EQ(optionRow(version, QStringLiteral("City")), QStringLiteral("City12, City11"));
    m_choice.clear();
    rightClickName(*editor, 1);
    EXPECT_EQ(m_menus.last(), QStringList());
    EXPECT_EQ(Commander::the()->count(), 2);
}

// Return ends a multi-line edit and writes it without a line break.
TEST_F(Cells, MultiLineReturnCommits)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("a.jpg"));
    ASSERT_FALSE(version.isNull());
    auto editor = editorOf({QStringLiteral("description")}, version);
    auto *widget = control<PropertyCellMultiLineWidget>(*editor, 0);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->textEdit()->objectName(), QStringLiteral("EXIFEdit"));
    widget->textEdit()->setPlainText(QStringLiteral("Harbour at dusk"));
    widget->textEdit()->moveCursor(QTextCursor::End);
    QTest::keyClick(widget->textEdit(), Qt::Key_Return);
    EXPECT_EQ(widget->textEdit()->toPlainText(), QStringLiteral("Harbour at dusk"));
    EXPECT_EQ(optionRow(version, QStringLiteral("description")), QStringLiteral("x-default|Harbour at dusk"));
    EXPECT_EQ(Commander::the()->count(), 1);
}

// A date without a value shows 1000-01-01 with its tool tip and passing through writes nothing;
// a readable stored date in another form is left as it is unless the user changes it; a set date
// is stored as "yyyy-MM-dd HH:mm:ss.zzz".
TEST_F(Cells, DatesAreWrittenOnlyWhenTheUserChangesThem)
{
    const struct
    {
        const char *stored; // null: no value
        const char *tip;
    } cases[] = {
            {nullptr, "Date and Time are not set"},
            {"2024-03-05T10:11:12", "2024-03-05T10:11:12"},
            {"2024-03-05 10:11:12.000", "2024-03-05 10:11:12.000"},
            {"2024:03:05 10:11:12", "Date and Time are not set"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("d%1.jpg").arg(n++));
        ASSERT_FALSE(version.isNull());
        if (c.stored)
            store(version, QStringLiteral("Date"), QLatin1String(c.stored));
        const QString before = optionRow(version, QStringLiteral("Date"));
        auto editor = editorOf({QStringLiteral("Date")}, version);
        auto *edit = control<QDateTimeEdit>(*editor, 0);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(edit->toolTip(), QLatin1String(c.tip));
        if (!c.stored) {
            EXPECT_EQ(edit->dateTime(), QDateTime(QDate(1000, 1, 1), QTime(0, 0)));
        }
        emit edit->editingFinished();
        EXPECT_EQ(Commander::the()->count(), 0);
        EXPECT_EQ(optionRow(version, QStringLiteral("Date")), before);

        edit->setDateTime(QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10)));
        emit edit->editingFinished();
        EXPECT_EQ(Commander::the()->count(), 1);
        EXPECT_EQ(optionRow(version, QStringLiteral("Date")), QStringLiteral("2025-06-07 08:09:10.000"));
    }
}

// The lens list is filled from the lens database at the first highlight after an update, once;
// each added lens has its name as tool tip, the current value none.
TEST_F(Cells, TheLensListIsFilledOncePerUpdate)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("camera.jpg"), librarytest::corpusJpeg());
    ASSERT_FALSE(version.isNull());
    IptcDataDisplay display;
    const MString make = display.getDisplayValue(QStringLiteral("TIFFTAG_MAKE"), version);
    const MString model = display.getDisplayValue(QStringLiteral("TIFFTAG_MODEL"), version);
    auto *lenses = new LensDB;
    MString menuMake;
    MString menuModel;
    if (!lenses->getMenuMakeModel(make, model, menuMake, menuModel) || menuModel.isEmpty()) {
        menuMake = make;
        menuModel = model;
    }
    CameraNode_tag camera;
    camera.menuMake = menuMake.qstring().toLocal8Bit();
    camera.menuModel = menuModel.qstring().toLocal8Bit();
    camera.multiplier = 1.0f;
    camera.groups.append("fixture");
    ASSERT_TRUE(lenses->insertCamera(camera));
    for (const char *name : {"Zoom 24-70", "Prime 50"}) {
        LensNode_tag lens;
        lens.group = "fixture";
        lens.menuLens = name;
        lens.multiplier = 1.0f;
        ASSERT_TRUE(lenses->insertLens(lens));
    }
    globals->setLensDB(lenses, [](LensDB *db) { delete db; });
    QStringList known;
    lenses->getLensesForCamera(known, menuMake, menuModel);
    ASSERT_EQ(known.size(), 2);

    store(version, QStringLiteral("lens"), QStringLiteral("Old Lens"));
    auto editor = editorOf({QStringLiteral("lens")}, version);
    auto *combo = control<QComboBox>(*editor, 0);
    ASSERT_NE(combo, nullptr);
    auto items = [combo] {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i) + u'|' + combo->itemData(i, Qt::ToolTipRole).toString();
        return out;
    };
    EXPECT_EQ(items(), QStringList({"Old Lens|"}));
    emit combo->textHighlighted(QStringLiteral("Old Lens"));
    emit combo->textHighlighted(QStringLiteral("Old Lens"));
    const QStringList filled = items();
    EXPECT_EQ(filled, QStringList({"Old Lens|", known[0] + u'|' + known[0], known[1] + u'|' + known[1]}));
    combo->setCurrentIndex(2);
    EXPECT_EQ(optionRow(version, QStringLiteral("lens")), known[1]);
    editor->refresh();
    EXPECT_EQ(combo->count(), 1);
    globals->setLensDB(nullptr, nullptr);
}

// A shown version that is not the hot one makes every cell read-only: nothing is written,
// whatever the user does; with no version the date and lens are hidden, the others empty.
TEST_F(Cells, AVersionThatIsNotHotIsReadOnly)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    Commander::the()->setHotness(made[0]);
    const QStringList fields{QStringLiteral("Headline"), QStringLiteral("description"), QStringLiteral("keywordlist"),
                             QStringLiteral("Date"), QStringLiteral("lens")};
    auto editor = editorOf(fields, made[1], false);
    auto *line = control<QLineEdit>(*editor, 0);
    auto *multi = control<PropertyCellMultiLineWidget>(*editor, 1);
    auto *keywords = control<KeywordSettingsWidget>(*editor, 2);
    auto *date = control<QDateTimeEdit>(*editor, 3);
    ASSERT_TRUE(line && multi && keywords && date);
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_TRUE(multi->textEdit()->isReadOnly());
    EXPECT_TRUE(keywords->editor()->isReadOnly());
    EXPECT_TRUE(date->isReadOnly());
    line->setText(QStringLiteral("x"));
    emit line->editingFinished();
    multi->textEdit()->setPlainText(QStringLiteral("y"));
    QTest::keyClick(multi->textEdit(), Qt::Key_Return);
    date->setDateTime(QDateTime(QDate(2025, 1, 1), QTime(1, 1)));
    emit date->editingFinished();
    m_choice = QStringLiteral("City");
    rightClickName(*editor, 0);
    EXPECT_EQ(m_menus.size(), 0);
    EXPECT_EQ(Commander::the()->count(), 0);

    Commander::the()->setHotness(made[1]);
    EXPECT_FALSE(line->isReadOnly());
    EXPECT_FALSE(keywords->editor()->isReadOnly());
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QString());
    EXPECT_FALSE(date->isVisible());
    EXPECT_FALSE(control<QComboBox>(*editor, 4)->isVisible());
}

} // namespace
