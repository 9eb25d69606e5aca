// The external editor: its argument texts and clamps as tables, its stored choice and action
// text, and desktop entries of a temporary XDG tree found by id and started with paths holding
// blanks and quotes, which arrive whole.

#include "ExternalEditor.h"

#include "GlobalsTestSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using Editor = ExternalEditor::EditorData;
using Rendering = ExternalEditor::EditorSettings;

TEST(ExternalEditorRules, ArgumentTexts)
{
    const struct {
        const char *appParams, *fileParams;
        QStringList files;
        const char *text;
    } cases[] = {
        {"-n", "-o", {"/a/one.tif", "/b/two words.tif"}, "-n -o \"/a/one.tif\" -o \"/b/two words.tif\""},
        {"", "", {"/a/one.tif"}, "\"/a/one.tif\""},
        {"-n", "", {"/a/one.tif", "/a/two.tif"}, "-n \"/a/one.tif\" \"/a/two.tif\""},
        {"", "--layer", {"/a/one.tif"}, "--layer \"/a/one.tif\""},
        {"-n", "", {}, "-n"},
    };
    for (const auto &c : cases) {
        const Editor editor(QStringLiteral("x.desktop"), QStringLiteral("/x"), QString::fromLatin1(c.appParams),
                            QString::fromLatin1(c.fileParams));
        EXPECT_EQ(editor.createParam(c.files), QString::fromLatin1(c.text));
    }
    // The started argument list keeps every path whole.
    const Editor editor(QString(), QString(), QStringLiteral("-n \"--title=My edits\""), QStringLiteral("-o"));
    EXPECT_EQ(editor.arguments({QStringLiteral("/a/it's \"here\".tif")}),
              (QStringList{"-n", "--title=My edits", "-o", "/a/it's \"here\".tif"}));
    // For the launch the same in its parts, so that a desktop entry never starts an argument as
    // a file.
    EXPECT_EQ(editor.applicationArguments(), (QStringList{"-n", "--title=My edits"}));
    const QList<marlet::LaunchFile> files = editor.launchFiles({QStringLiteral("/a/one.tif"), QStringLiteral("/b/two.tif")});
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].arguments, QStringList{"-o"});
    EXPECT_EQ(files[1].path, QStringLiteral("/b/two.tif"));
}

TEST(ExternalEditorRules, SettersClamp)
{
    const struct {
        int given, format, space, dpi;
    } cases[] = {
        {0, 2, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 2, 3, 3}, {-1, 2, 0, 1}, {14, 2, 0, 14}, {13, 2, 13, 13},
        {30000, 2, 0, 20000}, {20000, 2, 0, 20000},
    };
    for (const auto &c : cases) {
        Rendering rendering;
        rendering.setFormat(c.given);
        rendering.setColorSpace(c.given);
        rendering.setDpi(c.given);
        EXPECT_EQ(rendering.format(), c.format) << c.given;
        EXPECT_EQ(rendering.colorSpace(), c.space) << c.given;
        EXPECT_EQ(rendering.dpi(), c.dpi) << c.given;
    }
    const Rendering fresh;
    EXPECT_EQ(fresh.format(), 2);
    EXPECT_EQ(fresh.colorSpace(), 0);
    EXPECT_EQ(fresh.dpi(), 150);
}

// A user home with its own settings store and an XDG applications folder holding a desktop
// entry whose program writes down the arguments it was given.
class ExternalEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_dataHome.set(QFile::encodeName(m_dir.filePath(QStringLiteral("share"))).constData());
        m_globals = std::make_unique<lumoratest::ScopedGlobals>(m_dir.filePath(QStringLiteral("settings.ini")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("share/applications/tools")));
        const QString recorder = m_dir.filePath(QStringLiteral("record.sh"));
        writeFile(recorder, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.part\"\nmv \"%1.part\" \"%1\"\n")
                                .arg(argvFile()).toUtf8());
        QFile::setPermissions(recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(m_dir.filePath(QStringLiteral("share/applications/tools/paint.desktop")),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Paint\nExec=%1 %F\n").arg(recorder).toUtf8());
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QString argvFile() const { return m_dir.filePath(QStringLiteral("argv.txt")); }
    QString entry() const { return QDir(m_dir.filePath(QStringLiteral("share/applications/tools/paint.desktop"))).absolutePath(); }

    QTemporaryDir m_dir;
    lumoratest::ScopedEnv m_dataHome{"XDG_DATA_HOME"};
    std::unique_ptr<lumoratest::ScopedGlobals> m_globals;
};

// Without a stored choice: 16-bit TIFF, sRGB, 150 dpi and no application; choosing one stores it,
// renames the action at once and is found again by a new start.
TEST_F(ExternalEditorTest, StoredChoiceAndActionText)
{
    std::optional<Rendering> told;
    ExternalEditor::hooks().settingsChanged = [&](const Rendering &rendering) { told = rendering; };
    {
        ExternalEditor editor;
        EXPECT_EQ(editor.settings().format(), 2);
        EXPECT_EQ(editor.settings().colorSpace(), 1);
        EXPECT_EQ(editor.settings().dpi(), 150);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->colorSpace(), 1);
        EXPECT_EQ(editor.action()->text(), QStringLiteral("Edit with External Editor..."));
        EXPECT_EQ(editor.action()->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
        const QString id = ExternalEditor::identifierFromPath(entry());
        EXPECT_EQ(id, QStringLiteral("tools-paint.desktop"));
        editor.setEditor(Editor(id, entry(), QStringLiteral("-n"), QString()));
        EXPECT_EQ(editor.action()->text(), QStringLiteral("Edit with Paint..."));
        // A program without a desktop entry is named by its file.
        editor.setEditor(Editor(QString(), m_dir.filePath(QStringLiteral("record.sh")), QString(), QString()));
        EXPECT_EQ(editor.action()->text(), QStringLiteral("Edit with record..."));
        editor.setEditor(Editor(id, entry(), QStringLiteral("-n"), QString()));
        Rendering rendering;
        rendering.setFormat(1);
        rendering.setColorSpace(4);
        rendering.setDpi(300);
        editor.setSettings(rendering);
        EXPECT_EQ(told->dpi(), 300);
    }
    ExternalEditor again;
    EXPECT_EQ(again.editor().identifier(), QStringLiteral("tools-paint.desktop"));
    EXPECT_EQ(again.editor().appPath(), entry());
    EXPECT_EQ(again.editor().appParams(), QStringLiteral("-n"));
    EXPECT_EQ(again.settings().format(), 1);
    EXPECT_EQ(again.settings().colorSpace(), 4);
    EXPECT_EQ(again.settings().dpi(), 300);
    ExternalEditor::hooks().settingsChanged = {};
}

// Identifiers and paths: a plain program is stored by its path and is its own path again; an
// unknown id stays as it is; an entry is started with its arguments and whole paths.
TEST_F(ExternalEditorTest, DesktopEntriesFoundAndStarted)
{
    EXPECT_EQ(ExternalEditor::pathFromIdentifier(QStringLiteral("tools-paint.desktop")), entry());
    EXPECT_EQ(ExternalEditor::pathFromIdentifier(QStringLiteral("tools-paint")), entry());
    EXPECT_EQ(ExternalEditor::pathFromIdentifier(QStringLiteral("gone.desktop")), QStringLiteral("gone.desktop"));
    const QString program = m_dir.filePath(QStringLiteral("record.sh"));
    EXPECT_EQ(ExternalEditor::identifierFromPath(program), program);
    EXPECT_EQ(ExternalEditor::pathFromIdentifier(program), program);

    ExternalEditor editor;
    editor.setEditor(Editor(QStringLiteral("tools-paint.desktop"), entry(), QStringLiteral("--new"), QStringLiteral("--layer")));
    const QStringList files = {m_dir.filePath(QStringLiteral("IMG 0001_edit.tif")), m_dir.filePath(QStringLiteral("say \"cheese\" it's.tif"))};
    editor.open(files);
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(argvFile()) && timer.elapsed() < 20000)
        QThread::msleep(20);
    QFile recorded(argvFile());
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"--new", "--layer", files[0], "--layer", files[1]}));
}

// A missing application asks whether to configure it and sends nothing.
TEST_F(ExternalEditorTest, NotConfiguredSendsNothing)
{
    int asked = 0, opened = 0, sent = 0;
    ExternalEditor::hooks().askToConfigure = [&] { return ++asked == 1; };
    ExternalEditor::hooks().openPreferences = [&] { ++opened; };
    ExternalEditor::hooks().sendSelection = [&] { ++sent; };
    ExternalEditor editor;
    editor.editSelectedImages();
    editor.editSelectedImages();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(sent, 0);
    editor.setEditor(Editor(QStringLiteral("tools-paint.desktop"), entry(), QString(), QString()));
    editor.editSelectedImages();
    EXPECT_EQ(sent, 1);
    ExternalEditor::hooks() = ExternalEditor::Hooks();
}

} // namespace
