// The shortcut editor with QTest's keys and mouse: where it has an accept button, the keys it
// records, clearing, and committing through the table's delegate.

#include "CIconButton.h"
#include "CShortcutWidget.h"
#include "QtPrinters.h"

#include "WidgetsFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// The shortcut table's delegate as the preferences make it: the editor on the view's viewport,
// the delegate its event filter, the edit's text written into the model.
class ShortcutDelegate : public QStyledItemDelegate
{
public:
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new CShortcutWidget(parent);
        // createEditor() is const while installEventFilter() wants a plain QObject pointer, hence
        // the const_cast.
        editor->installEventFilter(const_cast<ShortcutDelegate *>(this));
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The static_cast holds because createEditor() above makes nothing but CShortcutWidget
        // editors.
        static_cast<CShortcutWidget *>(editor)->setText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        ++commits;
        // setData() writes the edit role while index.data() reads the display role.
        // QStandardItemModel keeps both as one value, so the tests read back what is written here.
        model->setData(index, static_cast<CShortcutWidget *>(editor)->text());
    }
    // Mutable because setModelData() is const. The count tells a commit apart from a model that
    // merely still holds the same text.
    mutable int commits = 0;
};

// The build's system home, whose "images" hold the buttons' pictures.
class CShortcutWidgetTest : public widgetstest::GlobalsFixture
{
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        // A failed ASSERT in the base SetUp() only returns from that function, so without this
        // check m_globals could be used before it is set up.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QFile::exists((*m_globals)->getSystemHome().qstring() + QStringLiteral("/images/floatClose.svg")));
    }

};

TEST_F(CShortcutWidgetTest, OutsideATreeViewItHasNoAcceptButton)
{
    QWidget parent;
    // The cast gives both list elements the same type, which the loop needs to deduce one. Each
    // editor dies at the end of its pass, before parent does, so parent never deletes it.
    for (QWidget *where : {static_cast<QWidget *>(nullptr), &parent}) {
        CShortcutWidget editor(where);
        EXPECT_EQ(editor.acceptingButton(), nullptr);
        // Just the key edit and the clear button. In a table the accept button takes index 1
        // between them.
        ASSERT_EQ(editor.layout()->count(), 2);
        EXPECT_EQ(editor.layout()->itemAt(0)->widget(), editor.keyEdit());
        EXPECT_EQ(editor.layout()->itemAt(1)->widget(), editor.clearButton());
        EXPECT_EQ(editor.clearButton()->sizeHint(), QSize(13, 13));
        // The proxy is what lets setFocus() on the whole editor land in the key edit, as the next
        // test relies on.
        EXPECT_EQ(editor.focusProxy(), editor.keyEdit());
    }
}

TEST_F(CShortcutWidgetTest, TheEditRecordsThePressedKeysAndTheClearButtonEmptiesIt)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *editor = new CShortcutWidget(&window);
    // Gives the second Tab a widget to reach once focus leaves the editor.
    auto *after = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(after);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    editor->setFocus();
    EXPECT_TRUE(editor->keyEdit()->hasFocus());
    QTest::keyClick(editor->keyEdit(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // Compared in native text because the spelling of the modifiers depends on the platform.
    EXPECT_EQ(editor->text(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K).toString(QKeySequence::NativeText));
    QTest::keyClick(editor->keyEdit(), Qt::Key_F5);
    // A new key replaces the recorded one; it is not appended as a second step of a sequence.
    EXPECT_EQ(editor->text(), QStringLiteral("F5"));
    // A modifier alone records nothing; Tab goes on to the clear button, then out.
    QTest::keyClick(editor->keyEdit(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(editor->text(), QStringLiteral("F5"));
    QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->text().isEmpty());
    // Puts focus back in the key edit through the proxy, so that the Tab walk has a known start.
    editor->setFocus();
    QTest::keyClick(editor->keyEdit(), Qt::Key_Tab);
    EXPECT_TRUE(editor->clearButton()->hasFocus());
    QTest::keyClick(editor->clearButton(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

TEST_F(CShortcutWidgetTest, InATableTheAcceptButtonCommitsThroughTheDelegateAndClosesTheEditor)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QStringLiteral("Ctrl+E"));
    QTreeView view;
    ShortcutDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex index = model.index(0, 0);
    view.setCurrentIndex(index);
    // Opens the editor at once through createEditor() and setEditorData(), so it can be fetched
    // with indexWidget() and already shows the model's text.
    view.openPersistentEditor(index);
    auto *editor = qobject_cast<CShortcutWidget *>(view.indexWidget(index));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->acceptingButton(), nullptr);
    EXPECT_EQ(editor->layout()->itemAt(1)->widget(), editor->acceptingButton());
    EXPECT_EQ(editor->text(), QStringLiteral("Ctrl+E"));

    // Clearing is not committing.
    QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
    EXPECT_EQ(model.data(index).toString(), QStringLiteral("Ctrl+E"));
    EXPECT_EQ(delegate.commits, 0);

    editor->setText(QStringLiteral("Alt+R"));
    QTest::mouseClick(editor->acceptingButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.commits, 1);
    EXPECT_EQ(model.data(index).toString(), QStringLiteral("Alt+R"));
    // Writing to the model does not by itself close a persistent editor, so this shows that the
    // accept button also ends the edit. The editor pointer is no longer used after the click.
    EXPECT_FALSE(view.isPersistentEditorOpen(index));
}

} // namespace
