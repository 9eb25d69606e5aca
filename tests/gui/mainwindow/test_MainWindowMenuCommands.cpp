// The menu bar's file, view and help commands: importing a folder (scripted chooser, a double of the
// import dialog, the job row read back with sqlite3), the built-in queues' dialogs, the print
// queue, the toggles that reach the browser window, the learning-centre request caught by a URL
// handler, and the menus' updates before they open.

#include "MenuCommandTestSupport.h"

#include "BatchQueue.h"
#include "BatchQueueDialog.h"
#include "CommanderNeighbours.h"
#include "Commander.h"
#include "DbManager.h"
#include "ImportSettings.h"
#include "LearningCenter.h"
#include "MarletMenuBar.h"
#include "MenuCommandNeighbours.h"
#include "MessageCapture.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <array>

#include <sys/stat.h>

using W = MarletMainWindow;

namespace {

// The import dialog as the command sees it: scripted result, catalogue and settings; it records
// how it was made and used.
struct ImportDialogScript
{
    int result = 0;
    DbID catalogue;
    ImportSettings settings;
    QStringList calls;
};

class ImportDialogDouble : public FolderImportDialog
{
public:
    explicit ImportDialogDouble(ImportDialogScript &script) : m_script(script) {}
    void setPath(const QString &folder) override { m_script.calls << QStringLiteral("setPath ") + folder; }
    int exec() override
    {
        m_script.calls << QStringLiteral("exec");
        return m_script.result;
    }
    DbID targetCatalogue() const override { return m_script.catalogue; }
    ImportSettings importSettings() const override { return m_script.settings; }

private:
    ImportDialogScript &m_script;
};

// A browser window with the thumbnail and image panels, counting the calls the menu makes.
class PanelBrowser : public toolbartest::BrowserDouble
{
public:
    QWidget *panel(int number) const override
    {
        return number >= 0 && number < 3 ? const_cast<QWidget *>(&panels[number]) : nullptr;
    }
    void toggleOrientation() override { ++turns; }
    void displayPreferencesChanged() override { ++refreshes; }

    std::array<QWidget, 3> panels;
    int turns = 0;
    int refreshes = 0;
};

// The batch settings dialog: records the queue it was shown for and is cancelled.
class BatchDialogDouble : public BatchSettingsDialog
{
public:
    explicit BatchDialogDouble(QStringList &shown) : m_shown(shown) {}
    void setConfig(const BatchQueue &queue) override { m_shown << queue.name(); }
    void saveConfig(BatchQueue &) override { m_shown << QStringLiteral("saved"); }
    int exec() override { return 0; }

private:
    QStringList &m_shown;
};

// Catches the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

class MenuCommandsTest : public mainwindowtest::LabelledWindowTest
{
protected:
    void SetUp() override
    {
        LabelledWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        globals->setTopWindow(&m_panels);
    }
    void TearDown() override
    {
        MenuCommandNeighbours::installed() = MenuCommandNeighbours();
        BatchQueueDialog::setDialogMaker({});
        LabelledWindowTest::TearDown();
    }

    MarletMenuBar *bar() const { return m_window->getMenuBar(); }
    QAction *action(W::Actions id) const { return m_window->getAction(id); }

    // The rows of the root database's import jobs: "catalogue|tmp|data" with the data (an XMP
    // packet of many lines) in hexadecimal.
    QStringList jobRows() const
    {
        const QString root = globals->getUserHome().qstring() + QStringLiteral("/rootdb");
        EXPECT_TRUE(QFileInfo::exists(root)) << root.toStdString();
        return lumoratest::cliLines(root,
                                    QStringLiteral("SELECT db || '|' || tmp || '|' || hex(data) FROM ImportJob ORDER BY rowid"));
    }

    QTemporaryDir m_cards;
    PanelBrowser m_panels;
};

} // namespace

TEST_F(MenuCommandsTest, ImportFromAFolderFilesOneJobForTheChosenCatalogue)
{
    lumoratest::ScriptedPrompter prompter;
    ImportDialogScript script;
    QWidget *dialogParent = nullptr;
    MenuCommandNeighbours::installed().makeImportDialog = [&](QWidget *parent, const QString &folder) {
        dialogParent = parent;
        script.calls << QStringLiteral("made ") + folder;
        return std::unique_ptr<FolderImportDialog>(new ImportDialogDouble(script));
    };
    const QString caption = QStringLiteral("Select a folder containing photos that you want to import into a catalog.: ");
    const QString home = globals->getDBHome().qstring();
    const QString first = m_cards.path() + QStringLiteral("/cards/first");
    const QString second = m_cards.path() + QStringLiteral("/cards/second");
    const QStringList jobsBefore = jobRows();
    QSettings &settings = *globals->appSettings();
    settings.remove(QStringLiteral("/Browser/lastselectedpath"));

    // The chooser starts at the catalogue home; cancelled, it says so in the small message.
    prompter.scriptFolder(QString());
    action(W::eImportFolder)->trigger();
    EXPECT_EQ(prompter.folderQuestions(), QStringList{caption + home});
    EXPECT_EQ(m_labels->take(), QStringList{"small|Import cancelled|1"});
    EXPECT_TRUE(script.calls.isEmpty());

    // A folder, then a cancelled dialog: the large message, and the folder is remembered.
    prompter.scriptFolder(first);
    action(W::eImportFolder)->trigger();
    EXPECT_EQ(prompter.folderQuestions().value(1), caption + home);
    EXPECT_EQ(script.calls, (QStringList{"made " + first, "setPath " + first, "exec"}));
    EXPECT_EQ(dialogParent, m_window);
    EXPECT_EQ(m_labels->take(), QStringList{"large|Import cancelled|1"});
    EXPECT_EQ(settings.value(QStringLiteral("/Browser/lastselectedpath")).toString(), first);

    // Accepted without a catalogue: cancelled all the same, nothing filed.
    script.calls.clear();
    script.result = 1;
    prompter.scriptFolder(second);
    action(W::eImportFolder)->trigger();
    EXPECT_EQ(prompter.folderQuestions().value(2), caption + first);
    EXPECT_EQ(m_labels->take(), QStringList{"large|Import cancelled|1"});
    EXPECT_EQ(jobRows(), jobsBefore);

    // Accepted with a catalogue: one job, its destination stored inside the catalogue's folder.
    const QUuid guid = DbManager::guidOf(db());
    ASSERT_FALSE(guid.isNull());
    script.catalogue = DbID(db(), 1);
    script.settings.ImportPath = second;
    script.settings.LibraryUuid = guid.toString();
    script.settings.LibraryLoc = m_catalog.folder() + QStringLiteral("/Imports/2026");
    prompter.scriptFolder(second);
    action(W::eImportFolder)->trigger();
    EXPECT_EQ(prompter.folderQuestions().value(3), caption + second);
    EXPECT_EQ(m_labels->take(), QStringList{"small|Importing from " + second + "|3"});
    const QStringList jobs = jobRows();
    ASSERT_EQ(jobs.size(), jobsBefore.size() + 1);
    const QString row = jobs.last();
    EXPECT_EQ(QUuid(row.section(u'|', 0, 0)), guid);
    EXPECT_EQ(row.section(u'|', 1, 1), QStringLiteral("0"));
    ImportSettings filed;
    ASSERT_TRUE(filed.fromString(QString::fromUtf8(QByteArray::fromHex(row.section(u'|', 2).toLatin1()))));
    // The catalogue's stored form: its folder (kept without a trailing slash) replaced.
    EXPECT_EQ(filed.LibraryLoc, QStringLiteral("__CATALOG_ROOT__//Imports/2026"));
    EXPECT_EQ(filed.LibraryUuid, guid.toString());
    EXPECT_EQ(filed.ImportPath, second);

    // Not from an action: no question at all.
    ASSERT_TRUE(QMetaObject::invokeMethod(bar(), "FileImportFolder"));
    EXPECT_EQ(prompter.folderQuestions().size(), 4);
}

// A catalogue tree that has one folder of the catalogue chosen.
class ChosenFolderTree : public CatalogueTreeView
{
public:
    explicit ChosenFolderTree(const DbID &chosen) : m_chosen(chosen) {}
    QList<DbID> selectedContainerIds() const override { return {m_chosen}; }
    void openToID(const DbID &, bool) override {}
    void forceSelection(const QList<DbID> &) override {}
    bool isRecursive() const override { return false; }
    void setRecursive(bool) override {}
    void folderRenamed(const DbID &) override {}

private:
    DbID m_chosen;
};

// The keyword list is asked for and imported into the chosen folder's catalogue; a cancelled
// chooser imports nothing.
TEST_F(MenuCommandsTest, ImportKeywordsAsksForTheListAndImportsIt)
{
    lumoratest::ScriptedPrompter prompter;
    ChosenFolderTree tree(DbID(db(), 1));
    CommanderNeighbours::installed().catalogueTree = [&tree] { return &tree; };
    const QString list = m_cards.path() + QStringLiteral("/keywords.txt");
    lumoratest::writeBytes(list, "Places\n\tParis\n");
    const auto keywords = [this] {
        return lumoratest::cliLines(m_catalog.file("meta"),
                                    QStringLiteral("SELECT path FROM MetaData WHERE path LIKE '%;Keywords;%' ORDER BY path;"));
    };

    prompter.scriptFiles({});
    ASSERT_TRUE(QMetaObject::invokeMethod(bar(), "importKeywords"));
    EXPECT_EQ(prompter.fileQuestions(),
              QStringList{QStringLiteral("Import Keywords:  [] Text Files (*.txt);;All Files (*.*)")});
    EXPECT_TRUE(keywords().isEmpty());

    // The File menu's entry, enabled, runs the same import.
    QAction *entry = nullptr;
    for (QAction *candidate : bar()->fileMenu()->actions()) {
        if (candidate->text() == QStringLiteral("Import Keywords..."))
            entry = candidate;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    prompter.scriptFiles({list});
    entry->trigger();
    EXPECT_EQ(keywords(), (QStringList{QStringLiteral("Root of All Meta;Keywords;Places"),
                                       QStringLiteral("Root of All Meta;Keywords;Places;Paris")}));
    EXPECT_EQ(Commander::the()->count(), 0);

    // A list nested 30,000 levels deep in one line is refused with a message, and the program goes on.
    lumoratest::writeBytes(list, QByteArray("a;").repeated(29999) + "a\n");
    prompter.scriptFiles({list});
    entry->trigger();
    ASSERT_EQ(prompter.warnings().size(), 1);
    EXPECT_TRUE(prompter.warnings().first().contains(QStringLiteral("30000 levels deep"))) << prompter.warnings().first().toStdString();
    EXPECT_EQ(keywords().size(), 2);

    // A FIFO at the chosen name is refused at once with its reason, rather than holding the window.
    const QString fifo = m_cards.path() + QStringLiteral("/keywords-fifo.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    prompter.scriptFiles({fifo});
    entry->trigger();
    ASSERT_EQ(prompter.warnings().size(), 2);
    EXPECT_TRUE(prompter.warnings().last().contains(QStringLiteral("not a regular file"))) << prompter.warnings().last().toStdString();
    EXPECT_EQ(keywords().size(), 2);
    CommanderNeighbours::installed().catalogueTree = nullptr;
}

TEST_F(MenuCommandsTest, SaveAsAndDownloadShowTheirBuiltInQueuesDialogs)
{
    lumoratest::ScriptedPrompter prompter;
    QStringList shown;
    BatchQueueDialog::setDialogMaker(
        [&shown](QWidget *) { return std::unique_ptr<BatchSettingsDialog>(new BatchDialogDouble(shown)); });
    // As with a hot version.
    action(W::eSaveFileAs)->setEnabled(true);
    ASSERT_TRUE(action(W::eSaveFileAs)->isEnabled());
    action(W::eSaveFileAs)->trigger();
    EXPECT_EQ(shown, QStringList{"Save As"});
    // The download queue asks for its source folder first.
    prompter.scriptFolder(m_cards.path());
    action(W::eDownload)->trigger();
    EXPECT_EQ(shown, (QStringList{"Save As", "Download"}));
    ASSERT_TRUE(QMetaObject::invokeMethod(bar(), "FileExport"));
    ASSERT_TRUE(QMetaObject::invokeMethod(bar(), "FileDownload"));
    EXPECT_EQ(shown.size(), 2) << "only an action runs them";
}

TEST_F(MenuCommandsTest, TheCommandsReachTheirNeighboursWhenThereAreAny)
{
    // None installed: each does nothing.
    for (W::Actions id : {W::ePrint, W::eHelp})
        action(id)->trigger();
    emit bar()->fileMenu()->aboutToShow();
    ASSERT_TRUE(QMetaObject::invokeMethod(bar(), "doBatch"));

    QStringList calls;
    MenuCommandNeighbours &neighbours = MenuCommandNeighbours::installed();
    neighbours.openHelp = [&calls](const QString &topic) { calls << QStringLiteral("help '%1'").arg(topic); };
    neighbours.printSelected = [&calls, this](BrowserWindow &browser) {
        calls << (&browser == &m_panels ? QStringLiteral("print the top window's") : QStringLiteral("print elsewhere"));
    };
    neighbours.updateCatalogueActions = [&calls] { calls << QStringLiteral("catalogue actions"); };
    neighbours.batchConvert = [&calls] { calls << QStringLiteral("batch"); };
    action(W::eHelp)->trigger();
    action(W::ePrint)->trigger();
    emit bar()->fileMenu()->aboutToShow();
    ASSERT_TRUE(QMetaObject::invokeMethod(bar(), "doBatch"));
    // File > Batch Convert... is the way to it.
    bar()->m_batchConvertA->trigger();
    EXPECT_EQ(calls, (QStringList{"help ''", "print the top window's", "catalogue actions", "batch", "batch"}));

    // Printing needs an action and a top window.
    calls.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(bar(), "FilePrint"));
    globals->setTopWindow(nullptr);
    action(W::ePrint)->trigger();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MenuCommandsTest, TheOrientationTurnsOnlyWithBothPanelsShown)
{
    struct Case {
        bool image;
        bool thumbnails;
        int turns;
    };
    for (const Case &c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}, Case{false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.image << c.thumbnails);
        m_panels.turns = 0;
        m_panels.panels[2].setVisible(c.image);
        m_panels.panels[1].setVisible(c.thumbnails);
        action(W::eToggleOrientation)->trigger();
        EXPECT_EQ(m_panels.turns, c.turns);
    }
    globals->setTopWindow(nullptr);
    action(W::eToggleOrientation)->trigger();

    // The clipping warning has the image view show its images again, whichever way it goes.
    globals->setTopWindow(&m_panels);
    QAction *clip = action(W::eClipWarning);
    clip->setEnabled(true);
    clip->trigger();
    clip->trigger();
    EXPECT_EQ(m_panels.refreshes, 2);
}

TEST_F(MenuCommandsTest, TheViewMenuShowsSoftProofingAsItIsNow)
{
    QAction *proofing = action(W::eSoftProofing);
    for (bool on : {true, false, true}) {
        globals->setUseSoftProofing(on);
        emit bar()->viewMenu()->aboutToShow();
        EXPECT_EQ(proofing->isChecked(), on);
    }
    // Without the main window's table the action is missing: a line in the log.
    lumoratest::MessageCapture log;
    globals->setMainWindow(nullptr);
    emit bar()->viewMenu()->aboutToShow();
    globals->setMainWindow(m_window);
    EXPECT_TRUE(log.contains(QStringLiteral("---------------------- MarletMenuBar::viewMenuAboutToShow() - action is NULL!")));
}

// With no address of the user's own (the placeholder default, or an empty one) the Learning
// Center opens the local help pages and no web address at all; with one, the request carries its
// items in order.
TEST_F(MenuCommandsTest, TheLearningCentreRequestCarriesItsItemsInOrder)
{
    UrlCatcher catcher;
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    QSettings &settings = *globals->appSettings();
    globals->setLanguage(5, true);
    for (const QVariant &address : {QVariant(), QVariant(QString::fromLatin1(LearningCenter::kDefaultAddress)),
                                    QVariant(QStringLiteral("  "))}) {
        SCOPED_TRACE(address.toString().toStdString());
        if (address.isNull())
            settings.remove(QString::fromLatin1(LearningCenter::kAddressKey));
        else
            settings.setValue(QString::fromLatin1(LearningCenter::kAddressKey), address);
        catcher.urls.clear();
        action(W::eLearningCenter)->trigger();
        ASSERT_EQ(catcher.urls.size(), 1);
        EXPECT_TRUE(catcher.urls[0].isLocalFile()) << catcher.urls[0].toString().toStdString();
        EXPECT_TRUE(catcher.urls[0].path().endsWith(QStringLiteral("/webhelp/ja/index.html")))
            << catcher.urls[0].toString().toStdString();
        EXPECT_FALSE(catcher.urls[0].toString().contains(QStringLiteral("licenseid")));
    }

    settings.setValue(QString::fromLatin1(LearningCenter::kAddressKey), QStringLiteral("https://learn.example.test/r"));
    settings.setValue(QString::fromLatin1(LearningCenter::kLicenceKey), QStringLiteral("L-9"));
    catcher.urls.clear();
    {
        lumoratest::MessageCapture log;
        action(W::eLearningCenter)->trigger();
        ASSERT_EQ(catcher.urls.size(), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Learning Center url : ") + QString::fromLatin1(catcher.urls[0].toEncoded())));
    }
    globals->setLanguage(0, true);
    const QUrl sent = catcher.urls[0];
    EXPECT_EQ(sent.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("https://learn.example.test/r")));
    using Items = QList<QPair<QString, QString>>;
    EXPECT_EQ(QUrlQuery(sent).queryItems(),
              (Items{{"_redirect", "command"}, {"function", "learn"}, {"app", "Lumora"}, {"lang", "JP"}, {"licenseid", "L-9"}}));
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

    // The language's code in capitals, English for an index the table does not have.
    for (const auto &[language, code] : QList<QPair<int, QString>>{{0, "EN"}, {1, "DE"}, {4, "NL"}, {5, "JP"}, {9, "EN"}, {-1, "EN"}})
        EXPECT_EQ(QUrlQuery(LearningCenter::requestUrl("https://h.lumora-pro.org/r", language, "12")).queryItemValue("lang"), code)
            << language;

    // An address that cannot be opened is only logged.
    // A handler without its slot fails every open of its scheme, and nothing else is asked.
    settings.setValue(QString::fromLatin1(LearningCenter::kAddressKey), QStringLiteral("lumora-test://learn.lumora-pro.org/r"));
    QDesktopServices::setUrlHandler(QStringLiteral("lumora-test"), &catcher, "noSuchSlot");
    lumoratest::ScriptedPrompter prompter;
    lumoratest::MessageCapture log;
    catcher.urls.clear();
    action(W::eLearningCenter)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("lumora-test"));
    settings.remove(QString::fromLatin1(LearningCenter::kAddressKey));
    settings.remove(QString::fromLatin1(LearningCenter::kLicenceKey));
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to open learning center url ")));
    EXPECT_TRUE(prompter.criticals().isEmpty());
}

TEST_F(MenuCommandsTest, TheUnconnectedSlotsCopyASetAndSetTheWaitCursor)
{
    QAction set;
    set.setObjectName(QStringLiteral("7"));
    QObject::connect(&set, &QAction::triggered, bar(), &MarletMenuBar::copySettingsSet);
    QSignalSpy copied(bar(), &MarletMenuBar::settingsSetCopied);
    {
        lumoratest::MessageCapture log;
        set.trigger();
        EXPECT_TRUE(log.contains(QStringLiteral("Settings: 7")));
    }
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(copied[0][0].toInt(), 7);

    // The wait cursor, and what was posted is delivered.
    QObject receiver;
    QSignalSpy renamed(&receiver, &QObject::objectNameChanged);
    QMetaObject::invokeMethod(&receiver, [&receiver] { receiver.setObjectName(QStringLiteral("delivered")); }, Qt::QueuedConnection);
    ASSERT_TRUE(QMetaObject::invokeMethod(bar(), "doSetup"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(renamed.count(), 1);
    QApplication::restoreOverrideCursor();
}

#include "test_MainWindowMenuCommands.moc"
