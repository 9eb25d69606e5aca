// A print queue's settings and progress dialog over a temporary home: what each control writes
// into the queue and its file (read back by Python's configparser), the resolution's steps, the
// output profile list and its chooser, the presets, the page label, Print and Pause, Remove,
// drops of versions, the printer list, the keyboard, and a screenshot.

#include "PrintProgressDialog.h"

#include "CPresetsDataModel.h"
#include "FilePrintBatch.h"
#include "GridPrintFormat.h"
#include "PrintDialogs.h"
#include "PrintItem.h"
#include "PrintPagesTestSupport.h"
#include "PrintQueueItems.h"
#include "QueueHomeSupport.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"
#include "SelectionMimeTestSupport.h"
#include "SimplePresetsView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <lcms2.h>

using pagetest::CountingQueue;
using printtest::PrintHome;

namespace dialogtest {

// The printing dialogs with scripted answers: the output file chooser answers the next name
// scripted (none: cancelled); the page setup and the system print dialog run the next edit
// scripted on the printer (none: cancelled).
class ScriptedPrintDialogs : public PrintDialogs
{
public:
    ScriptedPrintDialogs() : m_previous(PrintDialogs::install(this)) {}
    ~ScriptedPrintDialogs() override { PrintDialogs::install(m_previous); }

    bool askPrinter(QPrinter &printer, QWidget *) override
    {
        ++printerQuestions;
        if (printerAnswers.isEmpty())
            return false;
        printerAnswers.takeFirst()(printer);
        return true;
    }
    bool askPageSetup(QPrinter &printer, QWidget *) override
    {
        if (pageSetups.isEmpty())
            return false;
        pageSetups.takeFirst()(printer);
        return true;
    }
    QString askOutputFile(const QString &, QWidget *) override { return files.isEmpty() ? QString() : files.takeFirst(); }

    QStringList files;
    QList<std::function<void(QPrinter &)>> pageSetups;
    QList<std::function<void(QPrinter &)>> printerAnswers;
    int printerQuestions = 0;

private:
    PrintDialogs *m_previous;
};

bool writeProfile(const QString &file, bool rgb)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = rgb ? cmsCreate_sRGBProfile() : cmsCreateGrayProfile(cmsD50_xyY(), curve);
    const bool saved = profile && cmsSaveProfileToFile(profile, QFile::encodeName(file).constData());
    if (profile)
        cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return saved;
}

// A temporary home with the dialogs of its queues made as the program makes them, a scripted
// prompter and printing dialogs, the XDG data folders pointed into the home, and presets
// "Presets/Warm", "Presets/Mono" and "Presets/Looks/Cool".
class PrintProgressDialogTest : public ::testing::Test
{
protected:
    PrintProgressDialogTest() : m_dataHome("XDG_DATA_HOME"), m_dataDirs("XDG_DATA_DIRS")
    {
        m_dataHome.set(QFile::encodeName(home.path(QStringLiteral("data"))).constData());
        m_dataDirs.set(QFile::encodeName(home.path(QStringLiteral("sys1")) + u':' + home.path(QStringLiteral("sys2")))
                               .constData());
        for (const char *preset : {"Warm", "Mono", "Looks/Cool"})
            lumoratest::writeBytes(home.userHome() + QStringLiteral("/Presets/%1.xmp").arg(QLatin1String(preset)), "x");
        pagetest::ensureResources();
        PrintQueue::setDialogMaker(
                [](PrintQueue &queue) -> std::unique_ptr<PrintQueueView> { return std::make_unique<PrintProgressDialog>(&queue); });
        PrintQueueItems::Reach reach;
        reach.tellDone = [](const QString &) {};
        reach.wakeController = [] {};
        PrintQueueItems::setReach(reach);
    }
    ~PrintProgressDialogTest() override
    {
        for (RegisteredQueue *entry : globals->getPrintList()) {
            if (auto *queue = dynamic_cast<PrintQueue *>(entry)) {
                if (!queue->paused())
                    queue->doPause();
                queue->doCancel();
            }
        }
        PrintQueue::setDialogMaker({});
        PrintQueueItems::resetReach();
        PrintQueueItems::setRowLookup({});
    }

    // A listed A4 queue of that name printing to a printer, saved, with the settings given.
    CountingQueue *listedQueue(const QString &name, const std::function<void(PrintQueue &)> &configure = {})
    {
        auto *queue = new CountingQueue(name);
        queue->setPaperSize(QSizeF(210 / 25.4, 297 / 25.4));
        queue->setPageSize(PrintQueue::storedPageSizeId(QPageSize(QPageSize::A4)));
        queue->setMargins(0.5, 0.5, 0.5, 0.5);
        queue->setdpi(150);
        if (configure)
            configure(*queue);
        EXPECT_TRUE(queue->saveQueue());
        globals->addPrintQueue(queue);
        return queue;
    }
    // The queue's dialog, once the write-back of the format page it loaded has run.
    static PrintProgressDialog *dialogOf(PrintQueue *queue)
    {
        auto *dialog = static_cast<PrintProgressDialog *>(queue->dialog());
        pagetest::settle();
        return dialog;
    }

    static void addItems(PrintQueue *queue, int count)
    {
        for (int i = 0; i < count; ++i)
            queue->queueItem(new PrintItem(MString(QStringLiteral("item %1").arg(i)), DbID(), HID(), 1));
        queue->updateDialog();
    }

    // The queue's file as configparser reads it: "group/key" to its value.
    static QMap<QString, QString> fileValues(PrintQueue *queue)
    {
        QMap<QString, QString> values;
        for (const auto &[group, entries] : queuetest::readWithConfigparser(queue->queueFilePath())) {
            for (const auto &[key, value] : entries)
                values.insert(group + u'/' + key, value);
        }
        return values;
    }

    static QStringList entries(const QComboBox *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    static QStringList rows(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    static QStringList rows(const QTreeWidget *tree)
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0) + u'|' + tree->topLevelItem(i)->text(1);
        return texts;
    }

    static QString builtInProfile() { return globals->getSystemHome().qstring() + QStringLiteral("/Profiles/srgb.icm"); }

    PrintHome home;
    lumoratest::ScriptedPrompter prompter;
    ScriptedPrintDialogs printDialogs;

private:
    lumoratest::ScopedEnv m_dataHome;
    lumoratest::ScopedEnv m_dataDirs;
};

// Built, the dialog shows the queue as it is: caption, format page, resolution, continuous
// printing, the file controls, and a Print button that is enabled while the queue is paused.
// Without printers the printer list and "Page Settings" are off and say why.
TEST_F(PrintProgressDialogTest, BuiltFromTheQueue)
{
    PrintQueue *queue = listedQueue(QStringLiteral("Cards"), [](PrintQueue &q) {
        q.changeFormat(PrintQueue::ContactFormat);
        q.setdpi(240);
        q.setContinuousPrinting(true);
    });
    PrintProgressDialog *dialog = dialogOf(queue);
    PrintProgressWidget &w = *dialog->widget();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Settings - Cards"));
    EXPECT_EQ(dialog->objectName(), QStringLiteral("Print Progress"));
    EXPECT_EQ(dialog->windowType(), Qt::Tool);
    EXPECT_EQ(w.m_formatCombo->currentIndex(), int(PrintQueue::ContactFormat));
    EXPECT_EQ(w.m_widgetStack->currentWidget(), w.m_contactFormatWidget);
    EXPECT_EQ(w.m_dpiSpinBox->value(), 240);
    EXPECT_TRUE(w.m_continuousPrintingCheck->isChecked());
    EXPECT_FALSE(w.m_printToFileCheck->isChecked());
    EXPECT_FALSE(w.m_printToFileEdit->isEnabled());
    EXPECT_FALSE(w.m_printToFileButton->isEnabled());
    EXPECT_EQ(w.m_pauseButton->text(), QStringLiteral("Print"));
    EXPECT_TRUE(w.m_pauseButton->isEnabled());
    EXPECT_EQ(w.m_listView->headerItem()->text(0), QStringLiteral("Image"));
    EXPECT_EQ(w.m_listView->headerItem()->text(1), QStringLiteral("Status"));
    EXPECT_EQ(w.m_printerComboBox->count(), 0);
    EXPECT_EQ(w.m_printerComboBox->placeholderText(), QStringLiteral("No printers available."));
    for (QWidget *off : {static_cast<QWidget *>(w.m_printerComboBox), static_cast<QWidget *>(w.m_settingsButton)}) {
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
        EXPECT_EQ(off->toolTip(), QStringLiteral("No printers available.")) << off->objectName().toStdString();
    }
    EXPECT_EQ(dialogOf(FilePrintBatch::instance())->windowTitle(), QStringLiteral("Print Settings"));
    EXPECT_FALSE(dialog->testAttribute(Qt::WA_QuitOnClose));
    // Shown again, the caption follows a renamed queue.
    queue->setName(MString("Sheets"));
    dialog->showDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Settings - Sheets"));
}

// Each control writes its value into the queue and saves the file at once, as configparser reads
// it back.
TEST_F(PrintProgressDialogTest, EachControlWritesTheQueueAndItsFile)
{
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is missing";
    const QString pdf = home.path(QStringLiteral("out.pdf"));
    const QString screen = home.path(QStringLiteral("Screen.icc"));
    ASSERT_TRUE(writeProfile(screen, true));
    struct Case
    {
        const char *what;
        std::function<void(PrintProgressWidget &)> act;
        QMap<QString, QString> expected;
        // The output file chooser's answer (none: cancelled).
        QStringList files = {};
    };
    const auto tickPrintToFile = [](PrintProgressWidget &w) { w.m_printToFileCheck->click(); };
    const QList<Case> cases{
            {"continuous printing", [](PrintProgressWidget &w) { w.m_continuousPrintingCheck->click(); },
             {{"queue/continuousprinting", "true"}}},
            {"resolution once editing ends",
             [](PrintProgressWidget &w) {
                 w.m_dpiSpinBox->setValue(200);
                 emit w.m_dpiSpinBox->editingFinished();
             },
             {{"queue/dpi", "200"}}},
            {"format", [](PrintProgressWidget &w) { w.m_formatCombo->setCurrentIndex(PrintQueue::NxMFormat); },
             {{"queue/formattype", "nxm"}}},
            {"the built-in profile", [](PrintProgressWidget &w) { w.m_profileComboBox->setCurrentIndex(0); },
             {{"queue/profilefile", QFileInfo(builtInProfile()).absoluteFilePath()}}},
            {"print to file", tickPrintToFile, {{"printer/fileoutput", "true"}, {"printer/filename", pdf}}, {pdf}},
            {"print to file, the chooser cancelled", tickPrintToFile,
             {{"printer/fileoutput", "false"}, {"printer/filename", ""}}},
            {"print to file in a folder that is not there", tickPrintToFile,
             {{"printer/fileoutput", "false"}, {"printer/filename", ""}},
             {home.path(QStringLiteral("gone/out.pdf"))}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CountingQueue *queue = listedQueue(QStringLiteral("Q%1").arg(++n), [&](PrintQueue &q) { q.setProfileFile(screen); });
        printDialogs.files = c.files;
        PrintProgressWidget &w = *dialogOf(queue)->widget();
        const int saves = queue->saves;
        c.act(w);
        EXPECT_GT(queue->saves, saves);
        // The box and the file controls say what the queue does.
        EXPECT_EQ(w.m_printToFileCheck->isChecked(), queue->outputToFile());
        EXPECT_EQ(w.m_printToFileEdit->isEnabled(), queue->outputToFile());
        EXPECT_EQ(w.m_printToFileEdit->text(), queue->outputFileName());
        const QMap<QString, QString> values = fileValues(queue);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(values.value(it.key()), it.value()) << it.key().toStdString();
    }
}

// A change whose file cannot be written (a folder stands where the file goes) is kept in the
// queue, and the user is told in passing that it is not stored.
TEST_F(PrintProgressDialogTest, AChangeThatCannotBeSavedIsSaid)
{
    PrintQueue *queue = listedQueue(QStringLiteral("Cards"), [](PrintQueue &) {});
    PrintProgressDialog *dialog = dialogOf(queue);
    ASSERT_TRUE(QFile::remove(queue->queueFilePath()));
    ASSERT_TRUE(QDir().mkpath(queue->queueFilePath()));
    dialog->widget()->m_continuousPrintingCheck->setChecked(!queue->continuousPrinting());
    EXPECT_EQ(prompter.transientMessages(), QStringList{QStringLiteral("The print settings of Cards could not be saved. (6 s)")});
    EXPECT_TRUE(QFileInfo(queue->queueFilePath()).isDir());
}

// The resolution steps to 100 from below and by 100 above it, within 72 to 4000; the arrows alone
// leave the queue alone until editing ends.
TEST_F(PrintProgressDialogTest, ResolutionSteps)
{
    struct Case
    {
        int start;
        QList<Qt::Key> keys;
        QList<int> seen;
    };
    const QList<Case> cases{
            {72, {Qt::Key_Up, Qt::Key_Up}, {100, 200}},
            {150, {Qt::Key_Down}, {72}},
            {4000, {Qt::Key_Up}, {4000}},
            {99, {Qt::Key_Up, Qt::Key_Down}, {100, 72}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        PrintQueue *queue = listedQueue(QStringLiteral("D%1").arg(++n), [&](PrintQueue &q) { q.setdpi(c.start); });
        QSpinBox *spin = dialogOf(queue)->widget()->m_dpiSpinBox;
        QList<int> seen;
        for (Qt::Key key : c.keys) {
            QTest::keyClick(spin, key);
            seen << spin->value();
        }
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(queue->dpi(), c.start);
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(queue->dpi(), c.seen.last());
    }
}

// The profile list holds "sRGB", the queue's profile by its base name (matched with case, so the
// built-in "srgb.icm" is an entry of its own) and "Browse...".
TEST_F(PrintProgressDialogTest, ProfileListFromTheQueue)
{
    struct Case
    {
        QString profile;
        QStringList entries;
        int current;
        QString tip;
    };
    const QList<Case> cases{
            {QString(), {"sRGB", "Browse..."}, 0, QString()},
            {builtInProfile(), {"sRGB", "srgb", "Browse..."}, 1, builtInProfile()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile.toStdString());
        PrintQueue *queue = listedQueue(QStringLiteral("P%1").arg(++n), [&](PrintQueue &q) { q.setProfileFile(c.profile); });
        QComboBox *combo = dialogOf(queue)->widget()->m_profileComboBox;
        EXPECT_EQ(entries(combo), c.entries);
        EXPECT_EQ(combo->currentIndex(), c.current);
        EXPECT_EQ(combo->toolTip(), c.tip);
    }
}

// "Browse..." asks for a file from the user's ICC folder; a cancel, a grey profile or a missing
// file is refused with the information box and the previous entry comes back, the queue
// unchanged; an RGB profile takes the one chosen entry, so the list stays at three, and its folder
// is where the next question starts.
TEST_F(PrintProgressDialogTest, BrowsingForAProfile)
{
    const QString userIcc = home.path(QStringLiteral("data/icc"));
    QDir().mkpath(userIcc);
    const QString grey = home.path(QStringLiteral("grey.icc"));
    ASSERT_TRUE(writeProfile(grey, false));
    QDir().mkpath(home.path(QStringLiteral("mine")));
    const QString first = home.path(QStringLiteral("mine/Printer A.icc"));
    const QString second = home.path(QStringLiteral("mine/Printer B.icm"));
    ASSERT_TRUE(writeProfile(first, true));
    ASSERT_TRUE(writeProfile(second, true));
    const QString refusal = QStringLiteral("Not a valid printer profile.: Lumora Pro only supports RGB color profiles. []");

    PrintQueue *queue = listedQueue(QStringLiteral("Browse"));
    QComboBox *combo = dialogOf(queue)->widget()->m_profileComboBox;
    struct Case
    {
        const char *what;
        QStringList answer;
        QStringList entries;
        int current;
        QString profile;
        bool refused;
    };
    const QList<Case> cases{
            {"cancelled", {}, {"sRGB", "Browse..."}, 0, QString(), true},
            {"grey", {grey}, {"sRGB", "Browse..."}, 0, QString(), true},
            {"missing", {home.path(QStringLiteral("gone.icc"))}, {"sRGB", "Browse..."}, 0, QString(), true},
            {"RGB", {first}, {"sRGB", "Printer A", "Browse..."}, 1, first, false},
            {"grey after an RGB one", {grey}, {"sRGB", "Printer A", "Browse..."}, 1, first, true},
            {"another RGB one", {second}, {"sRGB", "Printer B", "Browse..."}, 1, second, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prompter.scriptFiles(c.answer);
        const int boxes = int(prompter.informationBoxes().size());
        combo->setCurrentIndex(combo->count() - 1);
        EXPECT_EQ(entries(combo), c.entries);
        EXPECT_EQ(combo->currentIndex(), c.current);
        EXPECT_EQ(queue->profileFile(), c.profile);
        EXPECT_EQ(prompter.informationBoxes().size(), boxes + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(prompter.informationBoxes().value(boxes), refusal);
        }
    }
    const QStringList asked = prompter.fileQuestions();
    ASSERT_EQ(asked.size(), cases.size());
    const QString filters = QStringLiteral(" [Color Profiles (*.icc *.icm)] Color Profiles (*.icc *.icm)");
    EXPECT_EQ(asked.first(), QStringLiteral("Select a printer profile: ") + userIcc + filters);
    EXPECT_EQ(asked.last(), QStringLiteral("Select a printer profile: ") + home.path(QStringLiteral("mine")) + filters);
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("/LastPrompt/PrintProfileFolder")).toString(),
              home.path(QStringLiteral("mine")));
}

// Without the user's ICC folder the chooser starts in the first system colour folder there is.
TEST_F(PrintProgressDialogTest, ProfileChooserStartsInTheFirstSystemColourFolder)
{
    QDir().mkpath(home.path(QStringLiteral("sys2/color/icc")));
    PrintQueue *queue = listedQueue(QStringLiteral("Start"));
    QComboBox *combo = dialogOf(queue)->widget()->m_profileComboBox;
    combo->setCurrentIndex(1);
    ASSERT_EQ(prompter.fileQuestions().size(), 1);
    EXPECT_TRUE(prompter.fileQuestions().first().startsWith(QStringLiteral("Select a printer profile: ") +
                                                            home.path(QStringLiteral("sys2/color/icc")) + u' '))
            << prompter.fileQuestions().first().toStdString();
}

// The preset list follows the queue's string, dropping empty parts and presets that are gone; a
// picked preset goes first; every add or remove writes the list's string back, a cancelled pick
// writes nothing.
TEST_F(PrintProgressDialogTest, Presets)
{
    struct Case
    {
        QString stored;
        QStringList rows;
        QString afterRemovingNothing;
    };
    const QList<Case> cases{
            {"Presets/Looks/Cool,,Presets/Warm", {"Cool", "Warm"}, "Presets/Looks/Cool,Presets/Warm"},
            {"Presets/Looks/Cool,Presets/Gone,Presets/Warm", {"Cool", "Warm"}, "Presets/Looks/Cool,Presets/Warm"},
            {QString(), {}, QString()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        CountingQueue *queue = listedQueue(QStringLiteral("S%1").arg(++n), [&](PrintQueue &q) { q.setPresets(c.stored); });
        PrintProgressDialog *dialog = dialogOf(queue);
        EXPECT_EQ(rows(dialog->widget()->m_presetList), c.rows);
        EXPECT_EQ(queue->presets(), c.stored);
        const int saves = queue->saves;
        dialog->widget()->m_removePresetButton->click();
        EXPECT_EQ(queue->presets(), c.afterRemovingNothing);
        EXPECT_EQ(queue->saves, saves + 1);
    }

    CountingQueue *queue = listedQueue(QStringLiteral("Pick"), [](PrintQueue &q) { q.setPresets(QStringLiteral("Presets/Warm")); });
    PrintProgressDialog *dialog = dialogOf(queue);
    const auto pick = [dialog](const QString &name, bool accept) {
        pagetest::answerWhenShown<QDialog>([dialog, name, accept](QDialog *chooser) {
            SimplePresetsView *view = dialog->presetsView();
            const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                                               Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty())
                view->setCurrentIndex(found.first());
            accept ? chooser->accept() : chooser->reject();
        });
        dialog->widget()->m_addPresetButton->click();
    };
    int saves = queue->saves;
    pick(QStringLiteral("Mono"), false);
    EXPECT_EQ(queue->saves, saves);
    EXPECT_EQ(rows(dialog->widget()->m_presetList), QStringList{"Warm"});
    pick(QStringLiteral("Mono"), true);
    EXPECT_EQ(rows(dialog->widget()->m_presetList), (QStringList{"Mono", "Warm"}));
    EXPECT_EQ(queue->presets(), QStringLiteral("Presets/Mono,Presets/Warm"));
    EXPECT_EQ(queue->saves, saves + 1);
    if (lumoratest::haveTool(QStringLiteral("python3"))) {
        EXPECT_EQ(fileValues(queue).value(QStringLiteral("queue/presets")), QStringLiteral("Presets/Mono,Presets/Warm"));
    }
    saves = queue->saves;
    QListWidget *list = dialog->widget()->m_presetList;
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_EQ(queue->presets(), QStringLiteral("Presets/Mono"));
    EXPECT_EQ(queue->saves, saves + 1);
}

// The page label and the page buttons follow the page range the queue gives.
TEST_F(PrintProgressDialogTest, PageRange)
{
    PrintQueue *queue = listedQueue(QStringLiteral("Pages"));
    PrintProgressDialog *dialog = dialogOf(queue);
    PrintProgressWidget &w = *dialog->widget();
    EXPECT_EQ(w.m_pageLabel->text(), QStringLiteral("no pages"));
    struct Case
    {
        int current, count;
        const char *label;
        bool previous, next;
    };
    const QList<Case> cases{
            {0, 0, "no pages", false, false},
            {1, 1, "Page 1  of 1", false, false},
            {2, 3, "Page 2  of 3", true, true},
            {3, 3, "Page 3  of 3", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        dialog->updatePageRange(c.current, c.count);
        EXPECT_EQ(w.m_pageLabel->text(), QLatin1String(c.label));
        EXPECT_EQ(w.m_prevPageButton->isEnabled(), c.previous);
        EXPECT_EQ(w.m_nextPageButton->isEnabled(), c.next);
    }
    addItems(queue, 1);
    EXPECT_EQ(w.m_pageLabel->text(), QStringLiteral("Page 1  of 1"));

    // One picture a page: three items are three pages, which the buttons walk.
    PrintQueue *three = listedQueue(QStringLiteral("Three"), [](PrintQueue &q) {
        auto *grid = static_cast<GridPrintFormat *>(q.nxmFormat());
        grid->m_rows = 1;
        grid->m_cols = 1;
        q.changeFormat(PrintQueue::NxMFormat);
    });
    PrintProgressDialog *walker = dialogOf(three);
    addItems(three, 3);
    PrintProgressWidget &pages = *walker->widget();
    EXPECT_EQ(pages.m_pageLabel->text(), QStringLiteral("Page 1  of 3"));
    pages.m_nextPageButton->click();
    pages.m_nextPageButton->click();
    EXPECT_EQ(pages.m_pageLabel->text(), QStringLiteral("Page 3  of 3"));
    EXPECT_EQ(walker->previewPage(), 3);
    EXPECT_FALSE(pages.m_nextPageButton->isEnabled());
    pages.m_prevPageButton->click();
    EXPECT_EQ(pages.m_pageLabel->text(), QStringLiteral("Page 2  of 3"));
}

// Print starts a paused queue that prints into a file, and is off while it runs (the queue says
// so), where the slot pauses it; a queue without items ignores it; one printing to a printer with
// nothing cleared starts only after the system print dialog, so a cancelled dialog leaves it
// paused.
TEST_F(PrintProgressDialogTest, PrintAndPause)
{
    PrintQueue *empty = listedQueue(QStringLiteral("Empty"), [&](PrintQueue &q) {
        q.setOutputFileName(home.path(QStringLiteral("empty.pdf")));
        q.setOutputToFile(true);
    });
    dialogOf(empty)->widget()->m_pauseButton->click();
    EXPECT_TRUE(empty->paused());

    PrintQueue *toPrinter = listedQueue(QStringLiteral("Printer"));
    addItems(toPrinter, 2);
    dialogOf(toPrinter)->widget()->m_pauseButton->click();
    EXPECT_TRUE(toPrinter->paused());
    EXPECT_EQ(toPrinter->clearedToPrintCount(), 0);
    EXPECT_EQ(prompter.informationBoxes(), QStringList{"No Printer Available: You must configure a printer. []"});

    PrintQueue *toFile = listedQueue(QStringLiteral("File"), [&](PrintQueue &q) {
        q.setOutputFileName(home.path(QStringLiteral("out.pdf")));
        q.setOutputToFile(true);
    });
    addItems(toFile, 2);
    QPushButton *button = dialogOf(toFile)->widget()->m_pauseButton;
    button->click();
    EXPECT_FALSE(toFile->paused());
    EXPECT_EQ(toFile->clearedToPrintCount(), 2);
    EXPECT_FALSE(button->isEnabled());
    // Shown again while items are cleared, the settings stay off.
    PrintProgressDialog *dialog = dialogOf(toFile);
    dialog->enableDialogControls(true);
    dialog->show();
    EXPECT_FALSE(dialog->widget()->frameL->isEnabled());
    EXPECT_FALSE(dialog->widget()->frameR->isEnabled());
    EXPECT_TRUE(dialog->widget()->m_listView->isEnabled());
    QMetaObject::invokeMethod(dialog, "hitPause");
    EXPECT_TRUE(toFile->paused());
    EXPECT_TRUE(button->isEnabled());
}

// Stop is offered while a queue prints, and only then: it ends the run after the page being
// printed, and the queue's next look for work pauses it with every item still queued, so that
// Print is offered again.
TEST_F(PrintProgressDialogTest, StopWhilePrinting)
{
    PrintQueue *queue = listedQueue(QStringLiteral("Long run"), [&](PrintQueue &q) {
        q.setOutputFileName(home.path(QStringLiteral("long.pdf")));
        q.setOutputToFile(true);
    });
    addItems(queue, 3);
    PrintProgressWidget &w = *dialogOf(queue)->widget();
    EXPECT_FALSE(w.m_stopButton->isEnabled()) << "a paused queue has nothing to stop";
    w.m_pauseButton->click();
    ASSERT_FALSE(queue->paused());
    EXPECT_TRUE(w.m_stopButton->isEnabled());
    EXPECT_FALSE(w.m_pauseButton->isEnabled());
    w.m_stopButton->click();
    EXPECT_TRUE(queue->stopped());
    EXPECT_FALSE(w.m_stopButton->isEnabled());
    EXPECT_EQ(queue->clearedToPrintCount(), 0);
    EXPECT_FALSE(queue->hasWorkToDo());
    EXPECT_TRUE(queue->paused());
    EXPECT_EQ(queue->waitCount(), 3);
    EXPECT_TRUE(w.m_pauseButton->isEnabled());
    EXPECT_FALSE(w.m_stopButton->isEnabled());
}

// Remove takes the selected waiting rows out; a selected row on the page being printed stays,
// deselected.
// Close says what becomes of the pictures still queued: an empty queue closes quietly, a paused
// one keeps them (one or several), a printing one goes on.
TEST_F(PrintProgressDialogTest, CloseSaysWhatStaysQueued)
{
    struct Case
    {
        const char *name;
        int items;
        bool printing;
        QStringList said;
    };
    const QList<Case> cases = {
            {"empty", 0, false, {}},
            {"one kept", 1, false, {QStringLiteral("1 picture stays in the print queue \"Close%1\": Print prints it, Remove takes it out. (6 s)")}},
            {"three kept", 3, false, {QStringLiteral("3 pictures stay in the print queue \"Close%1\": Print prints them, Remove takes them out. (6 s)")}},
            {"printing", 2, true, {QStringLiteral("2 pictures of the print queue \"Close%1\" are still printing. (6 s)")}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Close%1").arg(++n);
        PrintQueue *queue = listedQueue(name);
        PrintProgressDialog *dialog = dialogOf(queue);
        addItems(queue, c.items);
        queue->setPaused(!c.printing);
        dialog->show();
        const qsizetype before = prompter.transientMessages().size();
        dialog->widget()->m_okButton->click();
        EXPECT_FALSE(dialog->isVisible());
        QStringList said = prompter.transientMessages().mid(before);
        QStringList expected;
        for (const QString &line : c.said)
            expected << line.arg(n);
        EXPECT_EQ(said, expected);
        queue->setPaused(true);
        for (PrintItem *item : queue->getItemList())
            queue->removeItem(item, true);
    }
}

TEST_F(PrintProgressDialogTest, RemoveKeepsAnActiveRowDeselected)
{
    PrintQueue *queue = listedQueue(QStringLiteral("Remove"));
    PrintProgressDialog *dialog = dialogOf(queue);
    addItems(queue, 3);
    PrintItem *active = queue->getItemList().at(1);
    queue->makeActiveItem(active);
    QTreeWidget *list = dialog->widget()->m_listView;
    EXPECT_EQ(rows(list), (QStringList{"item 1|printing", "item 0|Batched", "item 2|Batched"}));
    list->selectAll();
    dialog->widget()->m_removeButton->click();
    EXPECT_EQ(rows(list), QStringList{"item 1|printing"});
    EXPECT_FALSE(dialog->rowOf(active)->isSelected());
    EXPECT_EQ(queue->totalCount(), 1);
    queue->removeItem(active, true);
}

// Versions dragged from the program's views are queued, those with valid hierarchy ids only;
// anything else is refused at the door.
TEST_F(PrintProgressDialogTest, DroppedVersionsAreQueued)
{
    PrintQueueItems::setRowLookup([](const HID &hid) -> std::optional<PrintQueueItems::Row> {
        return PrintQueueItems::Row{MString(QStringLiteral("v%1").arg(hid.id())), DbID(1, hid.id() * 10)};
    });
    const auto selection = &selectiontest::versionsDrag;
    PrintQueue *queue = listedQueue(QStringLiteral("Drops"));
    PrintProgressDialog *dialog = dialogOf(queue);

    QMimeData plain;
    plain.setText(QStringLiteral("v2"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &refused);
    EXPECT_FALSE(refused.isAccepted());

    const std::unique_ptr<SelectionMime> none = selection({0});
    QDropEvent nothing(QPointF(5, 5), Qt::CopyAction, none.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &nothing);
    EXPECT_EQ(queue->totalCount(), 0);

    const std::unique_ptr<SelectionMime> mime = selection({2, 0, 6});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &drop);
    EXPECT_EQ(rows(dialog->widget()->m_listView), (QStringList{"v2|Batched", "v6|Batched"}));
    EXPECT_EQ(queue->totalCount(), 2);
}

// A page setup taken over changes and saves the queue, and lays it out again only when the paper,
// margins, orientation or source changed; a cancelled one changes and saves nothing.
TEST_F(PrintProgressDialogTest, PageSetup)
{
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is missing";
    CountingQueue *queue = listedQueue(QStringLiteral("Setup"));
    PrintProgressDialog *dialog = dialogOf(queue);
    int saves = queue->saves;
    QMetaObject::invokeMethod(dialog, "hitPageSetup");
    EXPECT_EQ(queue->saves, saves);

    printDialogs.pageSetups << [](QPrinter &printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Inch);
    };
    QMetaObject::invokeMethod(dialog, "hitPageSetup");
    EXPECT_EQ(queue->saves, saves + 1);
    EXPECT_EQ(queue->orientation(), QPageLayout::Landscape);
    const QMap<QString, QString> values = fileValues(queue);
    EXPECT_EQ(values.value("printer/orientation"), QStringLiteral("1"));
    EXPECT_EQ(values.value("printer/margins"), QStringLiteral("1, 1, 1, 1"));
    // A4 turned, in inches to the two places Qt gives a standard size.
    EXPECT_EQ(values.value("printer/papersize"), QStringLiteral("11.69, 8.27"));
}

// The CUPS fixture's queue is in the printer list, which is then usable; choosing the queue's own
// printer switches printing into a file off and changes nothing else.
TEST_F(PrintProgressDialogTest, TheCupsQueueIsInThePrinterList)
{
    if (!lumoratest::CupsServer::start())
        GTEST_SKIP() << lumoratest::CupsServer::failure().toStdString();
    CountingQueue *queue = listedQueue(QStringLiteral("Cups"), [&](PrintQueue &q) {
        q.setOutputFileName(home.path(QStringLiteral("out.pdf")));
        q.setOutputToFile(true);
    });
    PrintProgressDialog *dialog = dialogOf(queue);
    PrintProgressWidget &w = *dialog->widget();
    EXPECT_EQ(entries(w.m_printerComboBox), QStringList{QLatin1String(lumoratest::CupsServer::kPrinter)});
    EXPECT_TRUE(w.m_printerComboBox->isEnabled());
    EXPECT_TRUE(w.m_settingsButton->isEnabled());
    EXPECT_TRUE(w.m_printerComboBox->toolTip().isEmpty());
    EXPECT_TRUE(w.m_printToFileCheck->isChecked());
    ASSERT_EQ(queue->printerName(), QLatin1String(lumoratest::CupsServer::kPrinter));
    const int saves = queue->saves;
    emit w.m_printerComboBox->currentIndexChanged(0);
    EXPECT_EQ(queue->saves, saves);
    EXPECT_FALSE(w.m_printToFileCheck->isChecked());
    EXPECT_FALSE(queue->outputToFile());
    EXPECT_FALSE(w.m_printToFileEdit->isEnabled());
}

// A print to a printer asks the system print dialog; choosing a file there (and then its name)
// shows in the dialog's file controls at once.
TEST_F(PrintProgressDialogTest, AFileChosenInThePrintDialogShowsInTheFileControls)
{
    if (!lumoratest::CupsServer::start())
        GTEST_SKIP() << lumoratest::CupsServer::failure().toStdString();
    PrintQueue *queue = listedQueue(QStringLiteral("System"));
    addItems(queue, 1);
    PrintProgressWidget &w = *dialogOf(queue)->widget();
    ASSERT_FALSE(w.m_printToFileCheck->isChecked());
    const QString pdf = home.path(QStringLiteral("chosen.pdf"));
    printDialogs.printerAnswers << [](QPrinter &printer) { printer.setOutputFileName(QStringLiteral("/tmp/any.pdf")); };
    printDialogs.files = {pdf};
    w.m_pauseButton->click();
    EXPECT_EQ(printDialogs.printerQuestions, 1);
    EXPECT_TRUE(queue->outputToFile());
    EXPECT_TRUE(w.m_printToFileCheck->isChecked());
    // Enabled within its frame, which is off while the queue prints.
    EXPECT_TRUE(w.m_printToFileEdit->isEnabledTo(w.frameL));
    EXPECT_EQ(w.m_printToFileEdit->text(), pdf);
    EXPECT_FALSE(queue->paused());
}

// Tab visits every control in the form's order, the format page's controls in their place; Space
// presses Print.
TEST_F(PrintProgressDialogTest, KeyboardWalkAndSpaceOnPrint)
{
    if (!lumoratest::CupsServer::start())
        GTEST_SKIP() << lumoratest::CupsServer::failure().toStdString();
    PrintQueue *queue = listedQueue(QStringLiteral("Keys"), [&](PrintQueue &q) {
        q.setOutputFileName(home.path(QStringLiteral("keys.pdf")));
        q.setOutputToFile(true);
    });
    addItems(queue, 2);
    PrintProgressDialog *dialog = dialogOf(queue);
    PrintProgressWidget &w = *dialog->widget();
    dialog->showDialog();
    dialog->updatePageRange(2, 3);
    const QStringList walk = pagetest::tabWalk(w.m_prevPageButton, 60);
    EXPECT_EQ(walk, (QStringList{"m_prevPageButton", "m_nextPageButton", "m_continuousPrintingCheck", "m_settingsButton",
                                 "m_printerComboBox", "m_dpiSpinBox", "m_printToFileCheck", "m_printToFileEdit",
                                 "m_printToFileButton", "m_listView", "m_formatCombo", "m_sizeCombo", "m_widthSpin",
                                 "m_heightSpin", "m_unitsComboBox", "m_singleImageCheck", "m_picturesSpin",
                                 "m_scaleCropRadio", "m_addPresetButton", "m_removePresetButton", "m_presetList",
                                 "m_profileComboBox", "m_removeButton", "m_pauseButton", "m_okButton"}));
    w.m_pauseButton->setFocus();
    QTest::keyClick(w.m_pauseButton, Qt::Key_Space);
    EXPECT_FALSE(queue->paused());
}

// The dialog of a contact sheet of six items, for looking at.
TEST_F(PrintProgressDialogTest, Screenshot)
{
    PrintQueue *queue = listedQueue(QStringLiteral("Contact"), [&](PrintQueue &q) {
        q.changeFormat(PrintQueue::ContactFormat);
        q.setOutputFileName(home.path(QStringLiteral("sheet.pdf")));
        q.setOutputToFile(true);
        q.setPresets(QStringLiteral("Presets/Warm"));
    });
    addItems(queue, 6);
    PrintProgressDialog *dialog = dialogOf(queue);
    dialog->showDialog();
    pagetest::settle();
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(dialog, QStringLiteral("PrintProgressDialog")).isEmpty());
}

} // namespace dialogtest
