// The External Editor page over a temporary XDG tree of desktop files: the editor combo, the
// editor chosen, cleared or taken from the defaults, the rendering settings' limits, and the
// stored group as another reader of the settings file sees it.

#include "PreferencePagesTestSupport.h"
#include "PreferencesTestSupport.h"

#include "ExternalEditorWidget.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// A page gets a pointer to an ExternalEditor: loadSettings fills the page, and saveSettings passes
// the choice to that object and to the stored group. Choosing or clearing an editor changes just
// the page until then. The XDG variables and the source of default editors are shared by the whole
// process, so the fixture swaps them in SetUp and puts them back in TearDown.
class ExternalEditorPageTest : public preferencestest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        ASSERT_TRUE(m_xdg.isValid());
        // Kept because tests that run later in the same process would otherwise look for their
        // data in this temporary tree.
        m_savedHome = qgetenv("XDG_DATA_HOME");
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        // Both variables point into the tree, so the editors found do not depend on what the
        // machine has installed. They have to be set before a page asks for its defaults.
        qputenv("XDG_DATA_HOME", m_xdg.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_DIRS", m_xdg.filePath(QStringLiteral("system")).toUtf8());
        writeEntry(QStringLiteral("home"), QStringLiteral("gimp.desktop"), "GNU Image Manipulation Program");
        writeEntry(QStringLiteral("system"), QStringLiteral("org.kde.krita.desktop"), "Krita");
        // This entry has no Name line, so the combo has to fall back on the file's base name,
        // "pinta".
        writeEntry(QStringLiteral("system"), QStringLiteral("pinta.desktop"), nullptr);
        // The source is static and serves the pages created from here on, until TearDown takes it
        // away again.
        ExternalEditorWidget::setDefaultEditorsSource(&ExternalEditor::findDefaultEditors);
    }
    void TearDown() override
    {
        ExternalEditorWidget::setDefaultEditorsSource(nullptr);
        qputenv("XDG_DATA_HOME", m_savedHome);
        qputenv("XDG_DATA_DIRS", m_savedDirs);
        PreferencesTest::TearDown();
    }

    // A desktop entry in the applications folder of the XDG data folder, with its Name or none.
    QString writeEntry(const QString &folder, const QString &id, const char *name)
    {
        const QString path = m_xdg.filePath(folder + QStringLiteral("/applications/") + id);
        // An id may hold a folder of its own, as "kde4/okular.desktop" does, so the folder made is
        // the file's parent and not just "applications".
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QByteArray text = "[Desktop Entry]\nType=Application\nExec=true %F\n";
        if (name)
            text += QByteArray("Name=") + name + '\n';
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(text), text.size());
        // The file is closed, and so fully written, when the QFile goes out of scope here. The
        // path can be handed on as a chooser's answer.
        return path;
    }
    QStringList entries(const QComboBox &combo) const
    {
        QStringList texts;
        // Qt marks a combo separator by the text "separator" in its accessible description role.
        // Its item text is empty, just like the first row when no editor is set, so separators are
        // turned into "--" to tell the two apart.
        for (int i = 0; i < combo.count(); ++i)
            texts << (combo.itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                              ? QStringLiteral("--")
                              : combo.itemText(i));
        return texts;
    }
    QSettings &settings() { return *(*m_globals)->appSettings(); }
    QString stored(const char *key)
    {
        // A missing key gives an empty string too, so comparing with QString() accepts both an
        // absent and an empty value.
        return settings().value(QStringLiteral("ExternalEditor/") + QLatin1String(key)).toString();
    }

    QTemporaryDir m_xdg;
    QByteArray m_savedHome;
    QByteArray m_savedDirs;
    // Answers the file choosers for the whole test. A question with no answer scripted counts as
    // cancelled, which the tests below use.
    lumoratest::ScriptedPrompter m_prompter;
};

TEST_F(ExternalEditorPageTest, TheComboHoldsTheEditorTheDefaultsAndChoose)
{
    ExternalEditor editor;
    ExternalEditorWidget page(nullptr, &editor);
    page.loadSettings();
    EXPECT_EQ(entries(*page.editorCombo()),
              (QStringList{QString(), "--", "GNU Image Manipulation Program", "Krita", "pinta", "--", "Choose..."}));
    // Separators count as rows: row 0 is the current editor, 1 a separator, 2 to 4 the defaults, 5
    // a separator and 6 "Choose...".
    EXPECT_EQ(page.firstDefaultIndex(), 2);
    EXPECT_EQ(page.chooseIndex(), 6);
    EXPECT_EQ(page.colorSpaceCombo()->count(), 14);
    EXPECT_EQ(page.colorSpaceCombo()->itemText(13), QStringLiteral("RIMM"));

    // Without defaults their separator goes as well, so "Choose..." moves up to row 2 and -1
    // stands for no first default. This page is never loaded, so the rows must come from its
    // constructor.
    ExternalEditorWidget::setDefaultEditorsSource([] { return QList<ExternalEditor::EditorData>(); });
    ExternalEditorWidget bare(nullptr, &editor);
    EXPECT_EQ(entries(*bare.editorCombo()), (QStringList{QString(), "--", "Choose..."}));
    EXPECT_EQ(bare.firstDefaultIndex(), -1);
    EXPECT_EQ(bare.chooseIndex(), 2);
}

TEST_F(ExternalEditorPageTest, ChoosingADesktopFileStoresItsIdAndChooseNeverStaysSelected)
{
    ExternalEditor editor;
    ExternalEditorWidget page(nullptr, &editor);
    page.loadSettings();
    // Written after the page has filled its combo, so Okular is not among the defaults and can
    // only appear in row 0.
    const QString entry = writeEntry(QStringLiteral("system"), QStringLiteral("kde4/okular.desktop"), "Okular");

    // A cancelled chooser puts the combo back on the editor.
    page.editorCombo()->setCurrentIndex(page.chooseIndex());
    // Called directly because QComboBox sends activated for a user's choice, not for
    // setCurrentIndex.
    page.on_cbbEditor_activated(page.chooseIndex());
    EXPECT_EQ(page.editorCombo()->currentIndex(), 0);

    // Row 3 is Krita, but without activated the page does not take it as chosen. The combo must
    // leave this row for row 0 once a file has been picked.
    page.editorCombo()->setCurrentIndex(3);
    m_prompter.scriptFiles({entry});
    page.on_cbbEditor_activated(page.chooseIndex());
    EXPECT_EQ(page.editorCombo()->currentIndex(), 0);
    EXPECT_EQ(page.editorCombo()->itemText(0), QStringLiteral("Okular"));
    page.saveSettings();
    // The id is the path below "applications" with the slash turned into a dash:
    // "kde4/okular.desktop" becomes "kde4-okular.desktop".
    EXPECT_EQ(editor.editor().identifier(), QStringLiteral("kde4-okular.desktop"));
    EXPECT_EQ(stored("identifier"), QStringLiteral("kde4-okular.desktop"));

    // A file that is neither a desktop entry nor a program is not taken.
    const QString text = m_xdg.filePath(QStringLiteral("notes.txt"));
    // Creates an empty file without execute permission; the temporary QFile closes it at once.
    QFile(text).open(QIODevice::WriteOnly);
    m_prompter.scriptFiles({text});
    page.on_btnChoose_clicked();
    page.saveSettings();
    EXPECT_EQ(stored("identifier"), QStringLiteral("kde4-okular.desktop"));

    // The button asks once, cancelled here, and leaves the combo as it was.
    const qsizetype asked = m_prompter.fileQuestions().size();
    QTest::mouseClick(page.chooseButton(), Qt::LeftButton);
    // The difference is taken because earlier questions are in the list too. A real click also
    // tests the connection: a slot connected twice would ask twice.
    EXPECT_EQ(m_prompter.fileQuestions().size(), asked + 1);
    EXPECT_EQ(page.editorCombo()->itemText(0), QStringLiteral("Okular"));
}

TEST_F(ExternalEditorPageTest, ADefaultEditorIsStoredWithoutTheOldParametersAndClearStoresNoEditor)
{
    ExternalEditor editor;
    // An editor set by its program path, with parameters of its own that must not pass to the next
    // editor.
    editor.setEditor(ExternalEditor::EditorData(QStringLiteral("/usr/bin/true"), QStringLiteral("/usr/bin/true"),
                                                QStringLiteral("--new"), QStringLiteral("--file")));
    {
        ExternalEditorWidget page(nullptr, &editor);
        page.loadSettings();
        // With no desktop entry behind it, the editor is shown by the last part of its path.
        EXPECT_EQ(page.editorCombo()->itemText(0), QStringLiteral("true"));
        page.editorCombo()->setCurrentIndex(3);
        page.on_cbbEditor_activated(3);
        page.saveSettings();
        EXPECT_EQ(stored("identifier"), QStringLiteral("org.kde.krita.desktop"));
        // The parameters belonged to the replaced program. If they stayed, Krita would inherit
        // "--new" and "--file".
        EXPECT_EQ(stored("appParams"), QString());
        EXPECT_EQ(stored("fileParams"), QString());
    }
    ExternalEditorWidget page(nullptr, &editor);
    page.loadSettings();
    // A fresh page over the same editor finds the name "Krita" again, though the store holds its
    // id.
    EXPECT_EQ(page.editorCombo()->itemText(0), QStringLiteral("Krita"));
    // Clearing empties the page's row 0; the editor object and the store follow with the save.
    page.on_btnClear_clicked();
    EXPECT_EQ(page.editorCombo()->itemText(0), QString());
    page.saveSettings();
    EXPECT_EQ(stored("identifier"), QString());
    EXPECT_TRUE(editor.editor().appPath().isEmpty());
}

TEST_F(ExternalEditorPageTest, TheDpiIsHeldToItsRangeAndTheGroupReadsBackElsewhere)
{
    struct Case
    {
        int storedDpi;
        // The stored format counts from 1 and the combo from 0, so 1 shows as row 0 and 2 as row
        // 1.
        int storedFormat;
        int shownDpi;
        int shownFormat;
        int dpiTyped; // -1: left as shown
        int savedDpi;
    };
    // A stored 15000 dpi is cut to 10000, and a typed 0 is raised to 1. The unknown format 7 ends
    // on row 1, the same row as format 2. The last case, with 150 dpi and format 1, is what the
    // Python check below reads, so a case added after it changes that result.
    const Case cases[] = {
            {15000, 2, 10000, 1, -1, 10000},
            {300, 7, 300, 1, 0, 1},
            {150, 1, 150, 0, -1, 150},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.storedDpi);
        settings().setValue(QStringLiteral("ExternalEditor/dpi"), test.storedDpi);
        settings().setValue(QStringLiteral("ExternalEditor/fileFormat"), test.storedFormat);
        settings().setValue(QStringLiteral("ExternalEditor/colorSpace"), 2);
        ExternalEditor editor;
        ExternalEditorWidget page(nullptr, &editor);
        page.loadSettings();
        EXPECT_EQ(page.dpiSpin()->value(), test.shownDpi);
        EXPECT_EQ(page.formatCombo()->currentIndex(), test.shownFormat);
        EXPECT_EQ(page.colorSpaceCombo()->currentText(), QStringLiteral("Pro Photo RGB"));
        // Typing goes through the spin box, whose own range turns the 0 into 1 before saveSettings
        // sees it.
        if (test.dpiTyped >= 0)
            page.dpiSpin()->setValue(test.dpiTyped);
        page.saveSettings();
        EXPECT_EQ(editor.settings().dpi(), test.savedDpi);
    }

    // The last case's group, read by Python's configparser from the file the store wrote.
    settings().sync();
    // Python opens the file itself, so the sync above has to write out pending values first.
    // Interpolation is off because configparser would otherwise give percent signs in values a
    // meaning.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\n"
                                 "c=configparser.ConfigParser(interpolation=None)\n"
                                 "c.read(sys.argv[1])\n"
                                 "g=c['ExternalEditor']\n"
                                 "print(g['identifier']+'|'+g['dpi']+'|'+g['fileFormat']+'|'+g['colorSpace'])"),
                  settings().fileName()});
    // Reached after the range checks, so a machine without Python still runs those and skips just
    // the reading back.
    if (!python.waitForStarted())
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(python.waitForFinished(30000));
    // The first field is empty because no editor was chosen; then come 150 dpi, format 1 (row 0
    // stored from 1) and colour space 2, unchanged.
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("|150|1|2"));
}

TEST_F(ExternalEditorPageTest, TabVisitsTheInputsInOrder)
{
    // The names stand in tab order, so an input added to the page has to be entered here at its
    // place in the chain.
    preferencestest::expectTabChainAndScreenshot(
            PreferencesDialog::eExternalEditorPane,
            {"cbbEditor", "btnChoose", "btnClear", "cbbFileFormat", "spinDpi", "cbbColorSpace"},
            QStringLiteral("PreferencesExternalEditor"));
}

} // namespace
