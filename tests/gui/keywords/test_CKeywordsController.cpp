// The keywords file: what a save writes as xmllint reads it, a load of it giving the same file
// again, the private root, the file of the interface language, and an unreadable file kept aside.

#include "KeywordsTestSupport.h"

#include "Commander.h"
#include "FullDisk.h"
#include "GlobalsTestSupport.h"
#include "HostileXml.h"
#include "ScriptedPrompter.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using keywordtest::add;
using keywordtest::attributeValues;
using keywordtest::depths;

namespace {

class KeywordFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveTool(QStringLiteral("xmllint")))
            GTEST_SKIP() << "xmllint is not installed";
        ASSERT_TRUE(m_dir.isValid());
        m_previous = Prompter::install(&m_prompter);
    }
    void TearDown() override { Prompter::install(m_previous); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Every attribute of every keyword, and the depths, as xmllint reads the file.
    QString describe(const QString &file) const
    {
        QStringList out;
        for (const char *attribute : {"name", "isPrivate", "isExpanded", "hotkey", "path"})
            out << QLatin1String(attribute) + u'=' + attributeValues(file, QLatin1String(attribute)).join(u'|');
        out << QStringLiteral("depths=") + depths(file).join(u',');
        return out.join(u'\n');
    }

    QTemporaryDir m_dir;
    lumoratest::ScriptedPrompter m_prompter;
    Prompter *m_previous = nullptr;
};

} // namespace

// A tree of three levels with flags, shortcuts, a Japanese name and a pasted control character
// is written as its paths say; loading the file and saving it again gives the same document.
TEST_F(KeywordFileTest, SaveLoadSaveKeepsTheTree)
{
    const QString first = path(QStringLiteral("first.xml"));
    const QString second = path(QStringLiteral("second.xml"));
    {
        CKeywordsController controller(path(QStringLiteral("absent.xml")));
        CKeyword *root = controller.getRoot();
        CKeyword *places = add(root, QStringLiteral("Places"));
        places->setExpanded(true);
        CKeyword *france = add(places, QStringLiteral("France"));
        france->setHotkeyText(QStringLiteral("Ctrl+Shift+F"));
        CKeyword *paris = add(france, QStringLiteral("Paris"));
        paris->setPrivate(true);
        add(places, QString::fromUtf8("東京"));
        CKeyword *people = add(root, QStringLiteral("Peo") + QChar(0x07) + QStringLiteral("ple"));
        people->setHotkeyText(QStringLiteral("Alt+1"));
        ASSERT_TRUE(controller.saveKeywords(first));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("absent.xml"))));
    }
    const QString expected = QStringList{
        QString::fromUtf8("name=|Places|France|Paris|東京|People"),
        QStringLiteral("isPrivate=true|false|false|true|false|false"),
        QStringLiteral("isExpanded=false|true|false|false|false|false"),
        QStringLiteral("hotkey=||Ctrl+Shift+F|||Alt+1"),
        QString::fromUtf8("path=|;Places|;Places;France|;Places;France;Paris|;Places;東京|;People"),
        QStringLiteral("depths=1:1,2:2,3:2,4:1"),
    }.join(u'\n');
    EXPECT_EQ(describe(first), expected);

    CKeywordsController loaded(first);
    EXPECT_TRUE(m_prompter.warnings().isEmpty());
    const CKeyword *paris = loaded.findKeyword(QStringLiteral(";Places;France;Paris"));
    ASSERT_NE(paris, nullptr);
    EXPECT_EQ(paris->internalPath(), QStringLiteral(";Places;France;Paris"));
    EXPECT_EQ(loaded.findKeyword(QStringLiteral("Places;France")), paris->parent());
    EXPECT_EQ(loaded.findKeyword(QString()), loaded.getRoot());
    EXPECT_EQ(paris->parent()->hotkey(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ASSERT_TRUE(loaded.saveKeywords(second));
    EXPECT_EQ(describe(second), expected);
    EXPECT_EQ(lumoratest::readBytes(first), lumoratest::readBytes(second));
}

// No file: an empty private root, which saves as the root element alone; a root saved as not
// private loads private.
TEST_F(KeywordFileTest, TheRootIsAlwaysPrivate)
{
    const QString file = path(QStringLiteral("keywords.xml"));
    {
        CKeywordsController controller(file);
        EXPECT_EQ(controller.getRoot()->childCount(), 0);
        EXPECT_TRUE(controller.getRoot()->isPrivate());
        ASSERT_TRUE(controller.saveKeywords());
    }
    EXPECT_EQ(describe(file), QStringLiteral("name=\nisPrivate=true\nisExpanded=false\nhotkey=\npath=\ndepths=1:1"));

    QByteArray bytes = lumoratest::readBytes(file);
    ASSERT_TRUE(bytes.contains("isPrivate=\"true\""));
    bytes.replace("isPrivate=\"true\"", "isPrivate=\"false\"");
    lumoratest::writeBytes(file, bytes);
    CKeywordsController controller(file);
    EXPECT_TRUE(controller.getRoot()->isPrivate());
    EXPECT_TRUE(m_prompter.warnings().isEmpty());
}

// A file that exists but cannot be read is moved to a free name beside it, the user is told, the
// tree starts empty, and the next save writes a new file beside the kept one.
TEST_F(KeywordFileTest, AnUnreadableFileIsKeptAside)
{
    const QString file = path(QStringLiteral("keywords.xml"));
    lumoratest::writeBytes(file + QStringLiteral(".unreadable"), "an earlier one");
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QList<Case> cases = {
        {"not XML", "<PropertyScribe><CKeyword name=\"Pla"},
        {"another document type",
         "<!DOCTYPE Other><Other version=\"1\"><CKeyword name=\"\" isPrivate=\"true\" path=\"\" isExpanded=\"false\" hotkey=\"\"/></Other>"},
        {"empty", ""},
    };
    for (const lumoratest::HostileXml &hostile : lumoratest::hostileXmlTexts("CKeyword"))
        cases.append({hostile.what, hostile.bytes});
    int kept = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        lumoratest::writeBytes(file, test.bytes);
        CKeywordsController controller(file);
        EXPECT_EQ(controller.getRoot()->childCount(), 0);
        ++kept;
        const QString aside = file + QStringLiteral(".unreadable-%1").arg(kept + 1);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(lumoratest::readBytes(aside), test.bytes);
        ASSERT_EQ(m_prompter.warnings().size(), kept);
        EXPECT_TRUE(m_prompter.warnings().last().contains(QDir::toNativeSeparators(aside)))
            << m_prompter.warnings().last().toStdString();

        add(controller.getRoot(), QStringLiteral("New"));
        ASSERT_TRUE(controller.saveKeywords());
        EXPECT_EQ(attributeValues(file, QStringLiteral("name")), QStringList({"", "New"}));
        EXPECT_EQ(lumoratest::readBytes(aside), test.bytes);
    }
    EXPECT_EQ(lumoratest::readBytes(file + QStringLiteral(".unreadable")), QByteArray("an earlier one"));
}

// A file that cannot be moved aside (no name beside it fits the file system: its own name is
// already near the longest one allowed) is never written over.
TEST_F(KeywordFileTest, AFileThatCannotBeMovedAsideIsNotReplaced)
{
    const QString file = path(QString(246, u'k') + QStringLiteral(".xml"));
    lumoratest::writeBytes(file, "garbage");
    ASSERT_EQ(lumoratest::readBytes(file), QByteArray("garbage"));
    {
        CKeywordsController controller(file);
        ASSERT_EQ(m_prompter.warnings().size(), 1);
        EXPECT_TRUE(m_prompter.warnings().first().contains(QStringLiteral("will not be saved")));
        keywordtest::add(controller.getRoot(), QStringLiteral("New"));
        EXPECT_FALSE(controller.saveKeywords());
        EXPECT_TRUE(controller.saveKeywords(path(QStringLiteral("export.xml"))));
    }
    EXPECT_EQ(lumoratest::readBytes(file), QByteArray("garbage"));
}

// A save that fails (a full disk) is told once and keeps the changes, which the next change saves
// once there is room; at the end of the run the user is asked until the save works or the
// changes are let go.
TEST_F(KeywordFileTest, AFailedSaveIsToldKeptAndTriedAgain)
{
    lumoratest::FullDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString file = disk.filePath(QStringLiteral("keywords.xml"));
    Commander::the()->clear();
    CKeywordsController controller(file);
    const auto clear = qScopeGuard([] { Commander::the()->clear(); });
    const auto names = [&] { return attributeValues(file, QStringLiteral("name")); };

    disk.fill();
    controller.pushAddKeyword(controller.getRoot());
    EXPECT_FALSE(controller.saveChanges());
    ASSERT_EQ(m_prompter.warnings().size(), 1);
    EXPECT_TRUE(m_prompter.warnings().first().contains(QDir::toNativeSeparators(file)));
    EXPECT_TRUE(controller.isDirty());
    // The next change tries again, without a second word while the disk stays full.
    controller.pushAddKeyword(controller.getRoot());
    EXPECT_EQ(m_prompter.warnings().size(), 1);
    EXPECT_FALSE(QFile::exists(file));
    disk.empty();
    controller.pushAddKeyword(controller.getRoot());
    EXPECT_FALSE(controller.isDirty());
    EXPECT_EQ(names(), QStringList({"", "New Keyword", "New Keyword 2", "New Keyword 3"}));

    // At the end: asked again and again while the disk is full, until the changes are let go.
    disk.fill();
    Commander::the()->undo();
    m_prompter.scriptTwoButtons(true);
    m_prompter.scriptTwoButtons(false);
    EXPECT_FALSE(controller.saveChangesAtExit());
    EXPECT_EQ(m_prompter.twoButtonQuestions().size(), 2);
    EXPECT_EQ(names(), QStringList({"", "New Keyword", "New Keyword 2", "New Keyword 3"}));
    // The manager window, which goes after that question, neither says the changes are kept nor
    // writes what the user let go, whether or not there is room.
    EXPECT_FALSE(controller.saveChanges());
    EXPECT_EQ(m_prompter.warnings().size(), 1);
    disk.empty();
    EXPECT_FALSE(controller.saveChanges());
    EXPECT_EQ(names(), QStringList({"", "New Keyword", "New Keyword 2", "New Keyword 3"}));
    EXPECT_TRUE(controller.saveChangesAtExit());
    EXPECT_EQ(m_prompter.twoButtonQuestions().size(), 2);
    EXPECT_EQ(names(), QStringList({"", "New Keyword", "New Keyword 2"}));
    EXPECT_EQ(m_prompter.warnings().size(), 1);
}

// Keys are given in file order: a later keyword of a key already held keeps it unbound, and the
// next save writes it as it was read.
TEST_F(KeywordFileTest, ASharedKeyGoesToTheFirstKeyword)
{
    const QString file = path(QStringLiteral("keywords.xml"));
    {
        CKeywordsController controller(file);
        for (const char *name : {"First", "Second"})
            add(controller.getRoot(), QLatin1String(name))->setHotkeyText(QStringLiteral("Ctrl+Alt+K"));
        ASSERT_TRUE(controller.saveKeywords());
    }
    CKeywordsController controller(file);
    const CKeyword *first = controller.findKeyword(QStringLiteral(";First"));
    const CKeyword *second = controller.findKeyword(QStringLiteral(";Second"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->action(), nullptr);
    EXPECT_EQ(second->action(), nullptr);
    EXPECT_EQ(second->hotkey(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(controller.shortcutOwner(QKeySequence(QStringLiteral("Ctrl+Alt+K"))), QStringLiteral("KW: First"));
    ASSERT_TRUE(controller.saveKeywords());
    EXPECT_EQ(attributeValues(file, QStringLiteral("hotkey")), QStringList({"", "Ctrl+Alt+K", "Ctrl+Alt+K"}));
    // Once the first lets the key go, giving it again binds it.
    controller.setItemHotkey(controller.findKeyword(QStringLiteral(";First")), QKeySequence());
    controller.setItemHotkey(controller.findKeyword(QStringLiteral(";Second")), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_NE(second->action(), nullptr);
    EXPECT_EQ(controller.shortcutOwner(QKeySequence(QStringLiteral("Ctrl+Alt+K"))), QStringLiteral("KW: Second"));
}

// The keywords file is the user home's, per interface language.
TEST(KeywordFile, IsPerInterfaceLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    scoped->setFolders(MString(dir.path()), MString(dir.path()));
    scoped->setLanguage(5, true);
    EXPECT_EQ(CKeywordsController::keywordFile(), dir.path() + QStringLiteral("/locale/ja/keywords.xml"));
    CKeywordsController controller;
    EXPECT_EQ(controller.file(), CKeywordsController::keywordFile());
    ASSERT_TRUE(controller.saveKeywords());
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/locale/ja/keywords.xml")));
}
