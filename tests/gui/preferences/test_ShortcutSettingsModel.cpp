// The shortcut table as the hot-key file's reader and writer, its copies, and its question when a
// key another holder has is entered (the window's judge stood in for by a table of holders).

#include "PreferencesTestSupport.h"

#include "LockedFolder.h"
#include "ScriptedPrompter.h"
#include "ShortcutSettingsModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFile>
#include <QSignalSpy>

#include <iostream>
#include <memory>

namespace {

class ShortcutModelTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // Registered in this order: rows 0, 1, 2; the file writes them by name.
        preferencestest::addThreeActions(m_model, m_owner);
        m_tester = std::make_unique<QAbstractItemModelTester>(&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        ShortcutModelNeighbours::installed() = ShortcutModelNeighbours();
        m_tester.reset();
        PreferencesTest::TearDown();
    }

    QString file(const char *name) const { return m_home.filePath(QString::fromLatin1(name)); }
    QString keyOf(const char *name) const
    {
        return m_model.getAction(QString::fromLatin1(name))->shortcut().toString(QKeySequence::PortableText);
    }
    QModelIndex keyCell(const char *name) const
    {
        return m_model.index(int(m_model.names().indexOf(QString::fromLatin1(name))), 1);
    }

    QObject m_owner;
    ShortcutSettingsModel m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// Each file against the table as registered: the keys its actions have after reading it, the rows
// announced and whether it was read at all.
TEST_F(ShortcutModelTest, ReadingAHotkeyFile)
{
    struct Case
    {
        const char *what;
        const char *document;
        const char *slideshow, *exit, *crop;
        int firstRow, lastRow;  // -1: nothing announced
        bool read;
    };
    const Case cases[] = {
            {"one key", "<!DOCTYPE Hotkeys>\n<Hotkeys><Action name=\"Slideshow...\" keysequence=\"Ctrl+Alt+S\"/></Hotkeys>",
             "Ctrl+Alt+S", "Ctrl+Q", "C", 0, 0, true},
            {"unknown names are skipped", "<Hotkeys><Action name=\"Nothing\" keysequence=\"F2\"/><Action name=\"Crop\" keysequence=\"F3\"/></Hotkeys>",
             "V", "Ctrl+Q", "F3", 2, 2, true},
            {"the last of two wins", "<Hotkeys><Action name=\"Exit\" keysequence=\"F4\"/><Action name=\"Exit\" keysequence=\"F5\"/></Hotkeys>",
             "V", "F5", "C", 1, 1, true},
            {"any root, at any depth", "<Keys><group><Action name=\"Crop\" keysequence=\"F6\"/></group><Action name=\"Slideshow...\" keysequence=\"F7\"/></Keys>",
             "F7", "Ctrl+Q", "F6", 0, 2, true},
            {"an empty key removes it", "<Hotkeys><Action name=\"Exit\" keysequence=\"\"/><Action name=\"Crop\"/></Hotkeys>",
             "V", "", "", 1, 2, true},
            {"nothing known", "<Hotkeys><Action name=\"Nothing\" keysequence=\"F2\"/></Hotkeys>", "V", "Ctrl+Q", "C", -1, -1, true},
            {"not well-formed", "<Hotkeys><Action name=\"Exit\" keysequence=\"F9\"/>", "V", "Ctrl+Q", "C", -1, -1, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        m_model.readKeys(file("defaults.xml"));  // missing: nothing changes
        for (const char *name : {"Slideshow...", "Exit", "Crop"})
            m_model.setKeyforAction(QString::fromLatin1(name), QKeySequence());
        m_model.setKeyforAction(QStringLiteral("Slideshow..."), QKeySequence(QStringLiteral("V")));
        m_model.setKeyforAction(QStringLiteral("Exit"), QKeySequence(QStringLiteral("Ctrl+Q")));
        m_model.setKeyforAction(QStringLiteral("Crop"), QKeySequence(QStringLiteral("C")));
        m_model.setDirty(false);
        lumoratest::writeBytes(file("keys.xml"), test.document);
        QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(m_model.readKeys(file("keys.xml")), test.read);
        EXPECT_EQ(keyOf("Slideshow..."), QString::fromLatin1(test.slideshow));
        EXPECT_EQ(keyOf("Exit"), QString::fromLatin1(test.exit));
        EXPECT_EQ(keyOf("Crop"), QString::fromLatin1(test.crop));
        EXPECT_EQ(m_model.isDirty(), test.read);
        if (test.firstRow < 0) {
            EXPECT_EQ(changed.size(), 0);
        } else {
            ASSERT_EQ(changed.size(), 1);
            EXPECT_EQ(changed[0][0].toModelIndex(), m_model.index(test.firstRow, 0));
            EXPECT_EQ(changed[0][1].toModelIndex(), m_model.index(test.lastRow, 2));
        }
    }
}

// What is written reads back equal, also where xmllint reads it; entries without a key keep their
// name; an empty table leaves an existing file alone.
TEST_F(ShortcutModelTest, WritingAHotkeyFile)
{
    m_model.setKeyforAction(QStringLiteral("Crop"), QKeySequence());
    ASSERT_TRUE(m_model.writeKeys(file("keys.xml")));
    EXPECT_EQ(QString::fromUtf8(lumoratest::readBytes(file("keys.xml"))),
              QStringLiteral("<!DOCTYPE Hotkeys>\n<Hotkeys>\n"
                             "    <Action name=\"Crop\" keysequence=\"\"/>\n"
                             "    <Action name=\"Exit\" keysequence=\"Ctrl+Q\"/>\n"
                             "    <Action name=\"Slideshow...\" keysequence=\"V\"/>\n"
                             "</Hotkeys>\n"));
    if (lumoratest::haveTool(QStringLiteral("xmllint"))) {
        // xmllint's own reading, written out again: the same elements and attributes.
        const QByteArray read = lumoratest::runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"),
                                                    QStringLiteral("string(//Action[@name='Exit']/@keysequence)"), file("keys.xml")});
        EXPECT_EQ(read.trimmed(), QByteArray("Ctrl+Q"));
    } else {
        std::cout << "xmllint is not installed: the file was not read by it\n";
    }

    ShortcutSettingsModel empty;
    lumoratest::writeBytes(file("keys.xml"), "kept");
    EXPECT_TRUE(empty.writeKeys(file("keys.xml")));
    EXPECT_EQ(lumoratest::readBytes(file("keys.xml")), QByteArray("kept"));
}

// The user home's file: one that cannot be replaced keeps its content and the table stays dirty,
// so that the quit writes it again; a written one leaves the table clean.
TEST_F(ShortcutModelTest, TheHomeFileLeavesTheTableDirtyWhenItCannotBeWritten)
{
    const QString home = ShortcutSettingsModel::hotkeyFile();
    ASSERT_EQ(home, file("hotkeys.xml"));
    lumoratest::writeBytes(home, "<Hotkeys/>");
    {
        lumoratest::LockedFolder locked(m_home.path());
        if (!locked.locked())
            GTEST_SKIP() << "the user home cannot be made read-only here";
        m_model.setDirty(true);
        EXPECT_FALSE(m_model.writeKeys());
        EXPECT_TRUE(m_model.isDirty());
    }
    EXPECT_EQ(lumoratest::readBytes(home), QByteArray("<Hotkeys/>"));

    EXPECT_TRUE(m_model.writeKeys());
    EXPECT_FALSE(m_model.isDirty());
    m_model.setKeyforAction(QStringLiteral("Exit"), QKeySequence());
    m_model.readKeys();
    EXPECT_EQ(keyOf("Exit"), QStringLiteral("Ctrl+Q"));
    EXPECT_FALSE(m_model.isDirty());
}

// A copy shares the actions without changing them; a key set through it reaches them.
TEST_F(ShortcutModelTest, ACopySharesTheActions)
{
    m_model.setKeyforAction(QStringLiteral("Exit"), QKeySequence(QStringLiteral("F10")));
    QAction *exit = m_model.getAction(QStringLiteral("Exit"));
    exit->setShortcut(QKeySequence(QStringLiteral("F11")));  // the action now differs from its entry
    ShortcutSettingsModel copy;
    QAbstractItemModelTester tester(&copy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    copy.copyFrom(m_model);
    EXPECT_TRUE(copy.isDirty());
    EXPECT_EQ(copy.names(), m_model.names());
    EXPECT_EQ(copy.getAction(QStringLiteral("Exit")), exit);
    EXPECT_EQ(copy.data(copy.index(1, 1), Qt::UserRole).value<QKeySequence>(), QKeySequence(QStringLiteral("F10")));
    EXPECT_EQ(exit->shortcut(), QKeySequence(QStringLiteral("F11")));
    EXPECT_EQ(copy.setKeyforAction(QStringLiteral("Exit"), QKeySequence(QStringLiteral("F12"))), 0);
    EXPECT_EQ(exit->shortcut(), QKeySequence(QStringLiteral("F12")));
    EXPECT_EQ(copy.setKeyforAction(QStringLiteral("Nothing"), QKeySequence()), -1);
}

// A key another holder has: the question names the holder without its kind; Replace frees the key
// from its holder first, anything else changes nothing.
TEST_F(ShortcutModelTest, AKeyInUseIsAskedAboutAndTakenOver)
{
    QStringList queueKeysTaken;
    // The queue and the copy set hold their keys until the window is asked to free them.
    QMap<QString, QString> elsewhere{{QStringLiteral("Ctrl+1"), QStringLiteral("Batch|Web")},
                                     {QStringLiteral("Ctrl+2"), QStringLiteral("CopySet|Crop|Tight")}};
    ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
    window.hotkeyInUse = [&](const QKeySequence &key, QString &holder, ShortcutSettingsModel *model) {
        holder = elsewhere.value(key.toString(QKeySequence::PortableText));
        if (holder.isEmpty())
            holder = model->keyInUse(key);
        return !holder.isEmpty();
    };
    window.setHotkeyForQueue = [&](const QString &kind, const QString &name, const QKeySequence &key) {
        queueKeysTaken << kind + u'/' + name + u'/' + key.toString();
        elsewhere.remove(elsewhere.key(kind + u'|' + name));
    };
    struct Case
    {
        const char *key;
        std::optional<bool> answer;
        const char *named;
        const char *queueTaken;  // what the window was asked to free, empty for nothing
        const char *crop;        // the Crop action's key afterwards
        const char *exit;        // and Exit's
    };
    const Case cases[] = {
            {"Ctrl+Q", false, "Exit", "", "C", "Ctrl+Q"},
            {"Ctrl+Q", std::nullopt, "Exit", "", "C", "Ctrl+Q"},
            {"Ctrl+Q", true, "Exit", "", "Ctrl+Q", ""},
            {"Ctrl+1", true, "Web", "Batch/Web/", "Ctrl+1", ""},
            {"Ctrl+2", true, "Crop|Tight", "CopySet/Crop|Tight/", "Ctrl+2", ""},
            // The entry's own key counts as taken by the entry itself.
            {"Ctrl+2", true, "Crop", "", "Ctrl+2", ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.key) + " " + test.named);
        queueKeysTaken.clear();
        m_prompter.scriptRememberedWarning(test.answer);
        const bool accepted = test.answer.value_or(false);
        EXPECT_EQ(m_model.setData(keyCell("Crop"), QString::fromLatin1(test.key)), accepted);
        ASSERT_FALSE(m_prompter.rememberedWarnings().isEmpty());
        EXPECT_EQ(m_prompter.rememberedWarnings().last(),
                  QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to %1 [ShortcutInUse|Replace]")
                          .arg(QString::fromLatin1(test.named)));
        EXPECT_EQ(queueKeysTaken.join(u','), QString::fromLatin1(test.queueTaken));
        EXPECT_EQ(keyOf("Crop"), QString::fromLatin1(test.crop));
        EXPECT_EQ(keyOf("Exit"), QString::fromLatin1(test.exit));
    }
    // A free key is given without a question; clearing asks nothing either.
    const qsizetype asked = m_prompter.rememberedWarnings().size();
    EXPECT_TRUE(m_model.setData(keyCell("Crop"), QVariant::fromValue(QKeySequence(QStringLiteral("Alt+F1")))));
    EXPECT_EQ(keyOf("Crop"), QStringLiteral("Alt+F1"));
    m_model.clearKey(keyCell("Crop"));
    EXPECT_EQ(keyOf("Crop"), QString());
    EXPECT_EQ(m_prompter.rememberedWarnings().size(), asked);
}

// What the table shows: "&&" as one "&", "( none )" for no key; only the key column is editable.
TEST_F(ShortcutModelTest, TheCellsShowNamesAndKeys)
{
    auto *action = new QAction(QStringLiteral("Save && Quit"), &m_owner);
    m_model.addAction(action, QStringLiteral("Save"), QStringLiteral("Save && Quit"));
    const int row = int(m_model.names().indexOf(QStringLiteral("Save")));
    EXPECT_EQ(m_model.data(m_model.index(row, 0)).toString(), QStringLiteral("Save & Quit"));
    EXPECT_EQ(m_model.data(m_model.index(row, 1)).toString(), QStringLiteral("( none )"));
    EXPECT_FALSE(m_model.setData(m_model.index(row, 0), QStringLiteral("F2")));
    EXPECT_FALSE(m_model.setData(m_model.index(row, 1), QStringLiteral("F2"), Qt::DisplayRole));
    EXPECT_EQ(m_model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Shortcut"));
}
