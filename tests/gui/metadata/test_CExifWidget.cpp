// The metadata editor, the metadata HUD and the metadata panel: the rows a field list gives, the
// hot version editable and a hovered one read-only, the HUD by the pointer with the preferred
// set, the panel's remembered set per dock panel and its height; and their screenshots.

#include "CExifWidget.h"

#include "CExifHud.h"
#include "CMetadataWidget.h"
#include "CustomWidgetFactory.h"
#include "DWidget.h"
#include "KeywordSettingsWidget.h"
#include "MarkCells.h"
#include "MessageCapture.h"
#include "MetadataPanelTestSupport.h"
#include "PropertyCells.h"
#include "LumoraStyle.h"
#include "Screenshot.h"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The catalogue fixture with a metadata manager over the sets Camera, Caption and Common.
class MetadataEditor : public metadatatest::PanelCatalogTest
{
protected:
    void SetUp() override
    {
        PanelCatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        writeSets({{QStringLiteral("Camera"), {QStringLiteral(";TIFFTAG_MAKE"), QStringLiteral(";TIFFTAG_MODEL")}},
                   {QStringLiteral("Caption"), {QStringLiteral("IPTC;title"), QStringLiteral("description")}},
                   {QStringLiteral("Common"),
                    {QStringLiteral(";title"), QStringLiteral(";description"), QStringLiteral(";Date"),
                     QStringLiteral(";keywordlist"), QStringLiteral(";rating"), QStringLiteral(";label"),
                     QStringLiteral(";tag"), QStringLiteral(";lens"), QStringLiteral(";filename")}}});
        m_manager.emplace(m_dir.filePath(QStringLiteral("metaDataSets.xml")));
        globals->setMetadataManager(&*m_manager);
    }
    void TearDown() override
    {
        if (globals)
            globals->setMetadataManager(nullptr);
        m_manager.reset();
        PanelCatalogTest::TearDown();
    }
    void writeSets(const QList<QPair<QString, QStringList>> &sets)
    {
        QFile file(m_dir.filePath(QStringLiteral("metaDataSets.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray text = metadatatest::setsFile(sets);
        ASSERT_EQ(file.write(text), text.size());
    }
    static QString rows(const CExifWidget &editor)
    {
        QStringList out;
        for (const IPropertyCell *cell : editor.cells())
            out << cell->property() + u'=' + QString::fromLatin1(cell->metaObject()->className());
        return out.join(u' ');
    }
    CIptcDataSetController &sets() { return *m_manager->setsController(); }

    QTemporaryDir m_dir;
    std::optional<CIptcDataManager> m_manager;
};

// Each known field gets its kind of cell in order; an unknown one gets no row and is logged. In
// the floating form text, date and lens fields are plain text.
TEST_F(MetadataEditor, RowsFollowTheFieldListAndItsForm)
{
    const QStringList fields{QStringLiteral("title"),   QStringLiteral("nosuchfield"), QStringLiteral("description"),
                             QStringLiteral("Date"),    QStringLiteral("lens"),        QStringLiteral("rating"),
                             QStringLiteral("label"),   QStringLiteral("tag"),         QStringLiteral("keywordlist"),
                             QStringLiteral("TIFFTAG_MAKE")};
    lumoratest::MessageCapture log;
    CExifWidget editor;
    editor.setExifProperties(fields);
    EXPECT_EQ(rows(editor), QStringLiteral("title=CSingleLinePropertyCell description=CMultiLinePropertyCell "
                                           "Date=CDateTimePropertyCell lens=CComboPropertyCell "
                                           "rating=CRatingPropertyCell label=CLabelControlPropertyCell "
                                           "tag=CTagControlPropertyCell keywordlist=CKeywordPropertyCell "
                                           "TIFFTAG_MAKE=IPropertyCell"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("failed to find controlType for nosuchfield")));
    // Two tall cells and seven of one line.
    EXPECT_EQ(editor.sizeHint().height(), 2 * 61 + 7 * 17);

    CExifWidget floating;
    floating.setFloating(true);
    floating.setExifProperties(fields);
    EXPECT_EQ(rows(floating), QStringLiteral("title=IPropertyCell description=CMultiLinePropertyCell "
                                             "Date=IPropertyCell lens=IPropertyCell rating=CRatingPropertyCell "
                                             "label=CLabelControlPropertyCell tag=CTagControlPropertyCell "
                                             "keywordlist=CKeywordPropertyCell TIFFTAG_MAKE=IPropertyCell"));
}

// The hot version is editable; hovering another shows its values read-only, returning to the hot
// one makes them editable again; an edit is one "Metadata Updated" step; an invalid id is logged
// and changes nothing.
TEST_F(MetadataEditor, TheHotVersionIsEditableAHoveredOneReadOnly)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    store(made[0], QStringLiteral("Headline"), QStringLiteral("Hot"));
    store(made[1], QStringLiteral("Headline"), QStringLiteral("Hovered"));
    CExifWidget editor;
    editor.setExifProperties({QStringLiteral("Headline")});
    editor.show();
    Commander::the()->setHotness(made[0]);
    auto *edit = qobject_cast<QLineEdit *>(editor.cells().at(0)->valueWidget());
    EXPECT_EQ(edit->text(), QStringLiteral("Hot"));
    EXPECT_FALSE(edit->isReadOnly());
    Commander::the()->sendMouseHover(made[1]->getID(), QPointF(5, 5));
    EXPECT_EQ(edit->text(), QStringLiteral("Hovered"));
    EXPECT_TRUE(edit->isReadOnly());
    Commander::the()->sendMouseHover(made[0]->getID(), QPointF(5, 5));
    EXPECT_FALSE(edit->isReadOnly());
    Commander::the()->clear();
    edit->setText(QStringLiteral("Edited"));
    emit edit->editingFinished();
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Metadata Updated"));
    EXPECT_EQ(optionRow(made[0], QStringLiteral("Headline")), QStringLiteral("Edited"));

    lumoratest::MessageCapture log;
    Settings delta(true);
    editor.dataChanged(DbID(), &delta);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("CExifWidget::dataChanged() has an invalid ID")));
    EXPECT_EQ(Commander::the()->count(), 1);

    // Without mouse-over updates and no hot version the editor empties.
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    editor.versionUpdate(made[1]->getID(), QPointF(), true);
    EXPECT_EQ(edit->text(), QStringLiteral("Hovered"));
    editor.setUpdateOnMouseOver(false);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(edit->isReadOnly());
}

// The HUD shows the set the preference names, else the first; it follows a rename of its set and
// sits at the pointer plus (20, 20).
TEST_F(MetadataEditor, TheHudShowsThePreferredSetByThePointer)
{
    globals->preferences().exifToolIptcDataSet = MString("Caption");
    CExifHud hud(nullptr);
    EXPECT_EQ(hud.setName(), QStringLiteral("Caption"));
    EXPECT_EQ(rows(*hud.exifWidget()), QStringLiteral("title=IPropertyCell description=CMultiLinePropertyCell"));
    EXPECT_TRUE(hud.exifWidget()->isFloating());

    sets().setName(sets().findSet(QStringLiteral("Caption")), QStringLiteral("Words"));
    EXPECT_EQ(hud.setName(), QStringLiteral("Words"));
    EXPECT_EQ(globals->preferences().exifToolIptcDataSet.qstring(), QStringLiteral("Words"));

    globals->preferences().exifToolIptcDataSet = MString("Gone");
    hud.updateWidget();
    EXPECT_EQ(hud.setName(), QStringLiteral("Camera"));

    QWidget under;
    under.resize(200, 200);
    under.show();
    hud.show();
    EXPECT_EQ(hud.pos(), QCursor::pos() + QPoint(20, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), under.mapToGlobal(QPointF(30, 40)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&under, &move);
    EXPECT_EQ(hud.pos(), under.mapToGlobal(QPoint(30, 40)) + QPoint(20, 20));
}

// A HUD made while a version is hot (the window makes it the first time it is shown) starts on
// that version: shown, it carries its name and values without waiting for the next change.
TEST_F(MetadataEditor, AHudMadeAfterTheHotVersionShowsIt)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    store(made[1], QStringLiteral("title"), QStringLiteral("Harbour at dusk"));
    globals->preferences().exifToolIptcDataSet = MString("Caption");
    Commander::the()->setHotness(made[1]);
    CExifHud hud(nullptr);
    hud.show();
    EXPECT_EQ(hud.windowTitle(), made[1]->getName().qstring());
    ASSERT_FALSE(hud.exifWidget()->cells().isEmpty());
    EXPECT_EQ(hud.exifWidget()->cells().at(0)->valueWidget()->property("text").toString(), QStringLiteral("Harbour at dusk"));
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
}

// Inside a dock panel the set combo sits in its title bar and the chosen set is kept under the
// panel's key and chosen again at the next first show; outside one nothing is kept and the first
// set shows. The panel's height is the editor's hint plus 81.
TEST_F(MetadataEditor, ThePanelKeepsItsSetPerDockPanel)
{
    CustomWidgetFactory loader;
    std::unique_ptr<QWidget> loose(loader.createWidget(QStringLiteral("CMetadataWidget"), nullptr));
    auto *alone = qobject_cast<CMetadataWidget *>(loose.get());
    ASSERT_NE(alone, nullptr);
    alone->show();
    EXPECT_TRUE(alone->registryKey().isEmpty());
    EXPECT_FALSE(alone->setCombo()->isVisible());
    EXPECT_EQ(alone->setCombo()->currentText(), QStringLiteral("Camera"));
    EXPECT_EQ(rows(*alone->exifWidget()), QStringLiteral("TIFFTAG_MAKE=IPropertyCell TIFFTAG_MODEL=IPropertyCell"));
    EXPECT_EQ(alone->maximumHeight(), alone->exifWidget()->sizeHint().height() + 81);
    EXPECT_EQ(alone->maximumHeight(), 2 * 17 + 81);
    EXPECT_EQ(alone->minimumHeight(), 81);

    auto dockedPanel = [](const char *tab) {
        auto dock = std::make_unique<DWidget>();
        dock->setTabName(MString(tab));
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("metadataForm"));
        new CMetadataWidget(content);
        dock->setWidget(content);
        return dock;
    };
    {
        auto dock = dockedPanel("Tools");
        dock->show();
        auto *panel = dock->findChild<CMetadataWidget *>();
        EXPECT_EQ(panel->registryKey(), QStringLiteral("LastRun/Tools/metadataForm"));
        EXPECT_TRUE(panel->setCombo()->isVisible());
        panel->setCombo()->setCurrentIndex(2);
        EXPECT_EQ(globals->appSettings()->value(QStringLiteral("LastRun/Tools/metadataForm/LastSelected")).toString(),
                  QStringLiteral("Common"));
        EXPECT_EQ(panel->exifWidget()->cells().size(), 9);
        // A rename rebuilds the list and keeps the set chosen.
        sets().setName(sets().findSet(QStringLiteral("Camera")), QStringLiteral("Body"));
        EXPECT_EQ(panel->setCombo()->itemText(0), QStringLiteral("Body"));
        EXPECT_EQ(panel->setCombo()->currentText(), QStringLiteral("Common"));
        sets().setName(sets().findSet(QStringLiteral("Body")), QStringLiteral("Camera"));
    }
    auto again = dockedPanel("Tools");
    again->show();
    EXPECT_EQ(again->findChild<CMetadataWidget *>()->setCombo()->currentText(), QStringLiteral("Common"));
    auto elsewhere = dockedPanel("Other");
    elsewhere->show();
    EXPECT_EQ(elsewhere->findChild<CMetadataWidget *>()->setCombo()->currentText(), QStringLiteral("Camera"));
}

// The metadata panel with a set, the HUD and the keyword panel over three versions, as pictures.
TEST_F(MetadataEditor, Screenshots)
{
    const QList<AssetPtr<VersionAsset>> made = versions(3);
    ASSERT_EQ(made.size(), 3);
    store(made[0], QStringLiteral("title"), QStringLiteral("Harbour at dusk"));
    store(made[0], QStringLiteral("description"), QStringLiteral("Fishing boats in the evening light"));
    store(made[0], QStringLiteral("rating"), 4);
    store(made[0], QStringLiteral("label"), 3);
    store(made[0], QStringLiteral("tag"), 1);
    store(made[0], QStringLiteral("Date"), QStringLiteral("2024-03-05 18:11:12.000"));
    tag(made[0], QStringLiteral("boats,harbour,Places;France"));
    tag(made[1], QStringLiteral("boats,harbour"));
    tag(made[2], QStringLiteral("boats"));
    select(made);

    auto dock = std::make_unique<DWidget>();
    dock->setTabName(MString("Metadata"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("metadataForm"));
    auto *layout = new QVBoxLayout(content);
    auto *panel = new CMetadataWidget(content);
    layout->addWidget(panel);
    dock->setWidget(content);
    dock->resize(300, 420);
    dock->show();
    panel->setCombo()->setCurrentIndex(2);
    Commander::the()->setHotness(made[0]);
    QTest::qWait(20);
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(dock.get(), QStringLiteral("MetadataPanel")).isEmpty());

    globals->preferences().exifToolIptcDataSet = MString("Common");
    CExifHud hud(nullptr);
    hud.show();
    Commander::the()->sendMouseHover(made[0]->getID(), QPointF());
    hud.adjustSize();
    QTest::qWait(20);
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&hud, QStringLiteral("MetadataHud")).isEmpty());

    KeywordSettingsWidget keywords(QStringLiteral("keywordlist"));
    LumoraStyle::Style::instance()->applyTo(&keywords);
    keywords.resize(280, 140);
    keywords.show();
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    Commander::the()->setHotness(made[1]);
    QTest::qWait(20);
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&keywords, QStringLiteral("KeywordPanel")).isEmpty());
}

// Tab walks the editor's inputs in row order: a text, the caption, the date, the keywords, the
// lens; the mark buttons take no focus.
TEST_F(MetadataEditor, TabWalksTheInputsInRowOrder)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("tab.jpg"));
    ASSERT_FALSE(version.isNull());
    CExifWidget editor;
    editor.setExifProperties({QStringLiteral("title"), QStringLiteral("rating"), QStringLiteral("description"),
                              QStringLiteral("Date"), QStringLiteral("keywordlist"), QStringLiteral("lens")});
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    Commander::the()->setHotness(version);
    QWidget *title = editor.cells().at(0)->valueWidget();
    const QList<QWidget *> expected{
            title,
            qobject_cast<PropertyCellMultiLineWidget *>(editor.cells().at(2)->valueWidget())->textEdit(),
            editor.cells().at(3)->valueWidget(),
            qobject_cast<KeywordSettingsWidget *>(editor.cells().at(4)->valueWidget())->editor(),
            editor.cells().at(5)->valueWidget(),
    };
    title->setFocus();
    QList<QWidget *> visited{QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // The date edit's line edit has the focus on the edit's behalf.
        while (focus && !expected.contains(focus) && focus->parentWidget() && focus != &editor)
            focus = focus->parentWidget();
        visited << focus;
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(Commander::the()->count(), 0);
}

} // namespace
