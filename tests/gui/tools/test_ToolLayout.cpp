/*
 * Checks which tabs and forms the tools dock is given, without building the dock. The input comes
 * from form files in the tools folder, a user's layout text and the plug-ins of a fake host; the
 * result is a ToolLayout, whose tabs are (name, number) pairs and whose forms map a tab's name to
 * (position, entry) pairs. Some tests call the parser directly with a device in memory, others go
 * through SettingsWindow::decideLayout(). For the latter, preferences, fake host and user file
 * must be in place before the call.
 */
#include "MessageCapture.h"
#include "SettingsWindow.h"
#include "ToolLayout.h"
#include "ToolsTestSupport.h"

#include <QBuffer>

using toolstest::FakeToolHost;

namespace {

class ToolLayoutTest : public toolstest::ToolsTest
{
};

// The forms of a tab in position order, as (position, entry).
QList<QPair<int, QString>> formsOf(const ToolLayout &layout, const QString &tab)
{
    // Pairs sort by position first and by entry after that, so the checks do not depend on the
    // order in which values() returns them.
    QList<QPair<int, QString>> out = layout.forms.values(tab);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(ToolLayoutTest, TheRegisterHoldsFormFilesOfTheFolderAndItsSubFolders)
{
    // Two of the five files are expected in the register. D.txt has another suffix, E.old.ui has a
    // second dot in its name, and "Color Management Lite.ui" is left out although it is a form
    // file.
    writeTool(QStringLiteral("A.ui"), "x");
    writeTool(QStringLiteral("b/C_large.ui"), "x");
    writeTool(QStringLiteral("D.txt"), "x");
    writeTool(QStringLiteral("E.old.ui"), "x");
    writeTool(QStringLiteral("Color Management Lite.ui"), "x");
    // The register may hold entries already, so the test looks just at those added after this
    // point.
    const qsizetype before = SettingsWindow::tools().size();
    EXPECT_TRUE(SettingsWindow::init(QString()));
    const QList<SettingsFile> found = SettingsWindow::tools().mid(before);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].name, QStringLiteral("A"));
    EXPECT_EQ(found[0].folder, QString());
    EXPECT_EQ(found[0].large, 0);
    EXPECT_EQ(found[1].folder, QStringLiteral("b/"));
    EXPECT_EQ(found[1].name, QStringLiteral("C"));
    // The "_large" ending is cut from name and shows up as large = 1, while baseName keeps it.
    EXPECT_EQ(found[1].baseName, QStringLiteral("C_large"));
    EXPECT_EQ(found[1].large, 1);
    EXPECT_TRUE(found[1].path.endsWith(QStringLiteral("/tools/b/C_large.ui")));
    EXPECT_EQ(SettingsWindow::toolWidgets().mid(before), (QStringList{found[0].path, found[1].path}));
}

TEST_F(ToolLayoutTest, UserLayoutFiles)
{
    // Used as a prefix for the entries; the parser reads from the buffer, so the folder need not
    // exist.
    const QString tools = QStringLiteral("/sys/tools/");
    struct Case
    {
        const char *name;
        const char *text;
        bool smallUI;
        bool yields;
        // tab: entries in position order ("|" between them); tabs in index order, ";" between
        const char *expected;
        // Text the log must contain; null means that the log is not checked, not that it must be
        // empty.
        const char *logged;
    };
    // For example, "A,s,X.ui" and "B,s,Y.ui" share the second field, so with the small UI they
    // land together in tab "s" and not in tabs "A" and "B".
    const Case cases[] = {
        {"comments and blanks only", "# a comment\n\n   \n  # indented\n", false, false, "", nullptr},
        {"two and four fields skipped", "A,a\nA,a,X.ui,extra\nB,b,Y.ui\n", false, true, "B:Y.ui", "incorrect number of commas"},
        {"an empty middle field counts as two", "A,,X.ui\nB,b,Y.ui\n", false, true, "B:Y.ui", "incorrect number of commas"},
        {"a duplicate goes to the first tab only", "A,a,X.ui\nB,b,X.ui\n", false, true, "A:X.ui", "duplicate ui"},
        {"small UI groups by the second field", "A,s,X.ui\nB,s,Y.ui\n", true, true, "s:X.ui|Y.ui", nullptr},
        {"a plug-in identifier stays as it is", "A,a,com.example.tool\nA,a,COM.example.tool\n", false, true,
         "A:com.example.tool|COM.example.tool", nullptr},
        {"fields are trimmed, tabs in first-use order", "  B , b , Y.ui \nA,a,X.ui\nB,b,Z.ui\n", false, true, "B:Y.ui|Z.ui;A:X.ui",
         "using customToolsUI.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lumoratest::MessageCapture log;
        // QBuffer works on this array without owning it, so the array is declared first and
        // outlives the device.
        QByteArray bytes(c.text);
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        ToolLayout layout;
        EXPECT_EQ(ToolLayout::readUserLayout(device, QStringLiteral("custom.txt"), tools, {QStringLiteral("com.example.tool")},
                                             c.smallUI, layout),
                  c.yields);
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << log.lines().join('\n').toStdString();
        }
        // When nothing is yielded the layout must have no tabs, and there is nothing more to
        // compare.
        if (!c.yields) {
            EXPECT_TRUE(layout.tabs.isEmpty());
            continue;
        }
        // Writes the layout back in the table's notation, with the tools folder cut off. Tab B at
        // 0 with Y.ui and Z.ui and tab A at 1 with X.ui become "B:Y.ui|Z.ui;A:X.ui".
        QStringList tabs;
        for (qsizetype i = 0; i < layout.tabs.size(); ++i) {
            EXPECT_EQ(layout.tabs[i].second, i);
            QStringList entries;
            for (const auto &form : formsOf(layout, layout.tabs[i].first))
                entries << QString(form.second).remove(QDir::cleanPath(tools) + QLatin1Char('/'));
            tabs << layout.tabs[i].first + QLatin1Char(':') + entries.join(QLatin1Char('|'));
        }
        EXPECT_EQ(tabs.join(QLatin1Char(';')), QString::fromLatin1(c.expected));
    }
}

// A device that gives one line and then fails, as a file on a failing disk does.
class FailingDevice : public QIODevice
{
public:
    bool isSequential() const override { return true; }
    // Claims one more byte than is buffered, so that atEnd() stays false after the line and the
    // reader tries again, which is when it meets the error.
    qint64 bytesAvailable() const override { return 1 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        if (m_done)
            return -1;
        static const char line[] = "A,a,X.ui\n";
        // The array's closing zero is not part of the line: 10 bytes less 1 leaves 9.
        const qint64 n = qMin<qint64>(max, sizeof line - 1);
        memcpy(data, line, size_t(n));
        m_done = true;
        return n;
    }
    // Pure virtual in QIODevice, so a body is needed even though the device is opened for reading.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool m_done = false;
};

TEST_F(ToolLayoutTest, AReadFailureGivesTheDefault)
{
    lumoratest::MessageCapture log;
    FailingDevice device;
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    ToolLayout layout;
    EXPECT_FALSE(ToolLayout::readUserLayout(device, QStringLiteral("custom.txt"), toolsPath(), {}, false, layout));
    // The line read before the failure was a valid entry, yet nothing of it may stay in the
    // layout.
    EXPECT_TRUE(layout.tabs.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Fatal Error parsing custom.txt near line A,a,X.ui")))
        << log.lines().join('\n').toStdString();
}

TEST_F(ToolLayoutTest, TheDefaultLayoutHasFiveTabsAndSeventeenForms)
{
    for (const bool smallUI : {false, true}) {
        globals->preferences().smallUI = smallUI;
        const ToolLayout layout = SettingsWindow::decideLayout();
        const QStringList names = smallUI ? QStringList{"Std", "Color", "Tone", "Dtl", "Meta"}
                                          : QStringList{"Standard", "Color", "Tone", "Detail", "Metadata"};
        ASSERT_EQ(layout.tabs.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(layout.tabs[i], qMakePair(names[i], i));
        EXPECT_EQ(layout.forms.size(), 17);
        // Positions count from 0, so 5 makes this the sixth form of the fourth tab.
        EXPECT_EQ(formsOf(layout, names[3]).last(), qMakePair(5, toolsPath() + QStringLiteral("MirrorInvert.ui")));
    }
}

TEST_F(ToolLayoutTest, SevenPluginFormsFillTwoPluginTabs)
{
    FakeToolHost host;
    // The first plug-in brings three forms and the last brings three forms and a widget, seven
    // entries in all. The one with an empty identifier must add nothing.
    host.plugins = {{QStringLiteral("one"), {"/p/1.ui", "/p/2.ui"}, {"/p/3.ui"}, {}},
                    {QString(), {"/p/ignored.ui"}, {}, {}},
                    {QStringLiteral("two"), {"/p/4.ui"}, {"/p/5.ui", "/p/6.ui"}, {nullptr}}};
    const ToolLayout layout = SettingsWindow::decideLayout();
    ASSERT_EQ(layout.tabs.size(), 7);
    // The tab's number is one more than its place in the list: place 5 has number 6.
    EXPECT_EQ(layout.tabs[5], qMakePair(QStringLiteral("Plugins 1"), 6));
    EXPECT_EQ(layout.tabs[6], qMakePair(QStringLiteral("Plugins 2"), 7));
    const auto first = formsOf(layout, QStringLiteral("Plugins 1"));
    const auto second = formsOf(layout, QStringLiteral("Plugins 2"));
    // A plug-in tab takes five entries, so the forms of "two" are split: 4.ui and 5.ui fill the
    // first tab, 6.ui opens the second.
    ASSERT_EQ(first.size(), 5);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(first[0], qMakePair(0, QStringLiteral("/p/1.ui")));
    EXPECT_EQ(first[4], qMakePair(4, QStringLiteral("/p/5.ui")));
    EXPECT_EQ(second[0], qMakePair(0, QStringLiteral("/p/6.ui")));
    // A widget has no form file, so its entry is a text made of a marker, the plug-in's identifier
    // and the widget's index.
    EXPECT_EQ(second[1], qMakePair(1, QStringLiteral("##widget##||two||0")));
}

TEST_F(ToolLayoutTest, AUserEntryNamingAPluginTakesItsForms)
{
    FakeToolHost host;
    host.plugins = {{QStringLiteral("three"), {"/p/a.ui", "/p/b.ui"}, {"/p/c.ui"}, {}},
                    {QStringLiteral("other"), {"/p/o.ui"}, {}, {}}};
    QFile file(userHome() + QStringLiteral("/customToolsUI.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("T,t,First.ui\nT,t,three\nT,t,Last.ui\n");
    // Closing writes out what is still buffered, so decideLayout() finds the whole file.
    file.close();
    const ToolLayout layout = SettingsWindow::decideLayout();
    const auto forms = formsOf(layout, QStringLiteral("T"));
    QStringList entries;
    for (int i = 0; i < forms.size(); ++i) {
        // The line "three" becomes three forms, and the entries after it move up: Last.ui stands
        // at position 4, not 2.
        EXPECT_EQ(forms[i].first, i);
        entries << QFileInfo(forms[i].second).fileName();
    }
    EXPECT_EQ(entries, (QStringList{"First.ui", "a.ui", "b.ui", "c.ui", "Last.ui"}));
    // The plug-in the file does not name still gets a tab after the user's.
    ASSERT_EQ(layout.tabs.size(), 2);
    EXPECT_EQ(layout.tabs[1], qMakePair(QStringLiteral("Plugins 1"), 2));
}

} // namespace
