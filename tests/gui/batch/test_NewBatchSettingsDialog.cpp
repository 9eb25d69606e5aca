/*
 * Drives the batch settings dialog without its modal loop: setConfig() fills the widgets from a
 * BatchQueue, a test changes the widgets, and saveConfig() writes them back, after which the queue
 * or its file is checked. Each test creates its DialogHome before its queues and dialogs, so the
 * home outlives them. Tabs and outputs are counted separately, because a metadata export is an
 * output that has no tab. Preferences go through the shared application settings, so a test writes
 * them before the dialog step that is expected to read them.
 */
#include "NewBatchSettingsDialog.h"

#include "BatchDialogTestSupport.h"
#include "BatchOutputRules.h"
#include "BatchQueue.h"
#include "CopyOutputWidget.h"
#include "FileDownloadBatch.h"
#include "FileExportBatch.h"
#include "GalleryOutputWidget.h"
#include "NewFileOutputWidget.h"
#include "Screenshot.h"

#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QApplication>
#include <QTabBar>
#include <QScrollBar>
#include <QScrollArea>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>


namespace {

using batchdialogtest::DialogHome;

// A hand-written queue file: a file output, a metadata export, a disabled copy output and a
// gallery, in that order.
const char *const kHandWritten = R"([batch]
dstdir=/out/web
dstdirmode=fixed
name-en=Trip
promptonce=false
srcdir=/in
srcdirmode=ask

[output1]
allowoverwrite=true
askForJob=false
dontenlarge=true
dpi=300
enabled=true
externalviewer=/bin/sh
externalviewerArgs=-c %1
fileformat=tif8
height1=600
m_embedCopyright=false
m_embedExif=true
m_embedIPTC=false
m_embedProfile=true
m_embedXMP=true
m_outputSharpOn=true
mipQuality=1
newscalemode=2
openexternal=true
outputProfileName=Pro Photo RGB
outputProfilePath=ProPhotoRGB.icm
outputSharpRad=1.5
outputSharpThresh=2
outputSharpenAmt=120
presets=Presets/Warm
quality=90
rename=[date]_[4seq]
saveprofile=true
subdir=[jobname]
type=file
width1=800

[output2]
exifformat=2
headers=true
type=exif

[output3]
allowoverwrite=false
askForJob=false
enabled=false
importaftercopy=false
promptforlibrary=false
removeoriginal=true
rename=[vname].[ext]
subdir=copies
type=copy

[output4]
allowoverwrite=false
askForJob=false
dontenlarge=false
dpi=72
enabled=true
externalviewer=/no/such/viewer
externalviewerArgs=%1
galleryHeading=Trip pictures
galleryMetaDataSet=Camera
galleryOutputMetaData=false
galleryTitle=Trip
gallerystyle=row
height1=480
m_embedCopyright=true
m_embedExif=false
m_embedIPTC=true
m_embedProfile=true
m_embedXMP=false
m_outputSharpOn=false
mipQuality=0
newscalemode=1
openexternal=false
outputProfileName=sRGB
outputProfilePath=srgb.icm
outputSharpRad=0.8
outputSharpThresh=0
outputSharpenAmt=100
presets=
previewHeight=450
previewWidth=600
quality=75
rename=[vname]
showThumbNames=false
subdir=web
thumbHeight=100
thumbWidth=100
type=gallery
width1=640
)";

// Flattens one group of a parsed file into a map. A group that is not there gives an empty map,
// and a key that occurs twice keeps its last value, since QMap::insert() replaces.
QMap<QString, QString> entriesOf(const queuetest::ConfigGroups &groups, const QString &group)
{
    QMap<QString, QString> entries;
    for (const auto &[name, values] : groups) {
        if (name == group) {
            for (const auto &[key, value] : values)
                entries.insert(key, value);
        }
    }
    return entries;
}

// Edits one queue through the dialog as the queue's dialog runner does, without the modal loop.
void edit(BatchQueue &queue, const std::function<void(NewBatchSettingsDialog &)> &change = {})
{
    // The dialog is new on every call, so a second edit() of the same queue sees only what the
    // first one saved. The order matters: setConfig() first, or the change would be made on
    // widgets that are then filled over.
    NewBatchSettingsDialog dialog;
    dialog.setConfig(queue);
    // The default argument is an empty std::function, and calling one throws
    // std::bad_function_call.
    if (change)
        change(dialog);
    dialog.saveConfig(queue);
}

// Gives the tab at an index as the wanted class. The result is null both for an index out of range
// and for a tab of another class, so callers that need the tab assert on it first. The index
// counts tabs, not outputs: in the hand-written file [output4] is tab 2.
template <typename Tab>
Tab *page(NewBatchSettingsDialog &dialog, int index)
{
    return qobject_cast<Tab *>(dialog.m_outputTabs->widget(index));
}

} // namespace

// A hand-written file goes through the dialog and back unchanged but for what the dialog and its
// tabs normalise: the gallery's viewer that cannot run, a copy's name keeping the source file's
// extension, and a copy without an import location asking for one. The metadata export keeps its
// place, the copy stays disabled.
TEST(NewBatchSettingsDialogTest, HandWrittenFileRoundTrip)
{
    DialogHome home;
    const QString path = home.m_home.batches() + QStringLiteral("/Trip.batch");
    lumoratest::writeBytes(path, kHandWritten);
    BatchQueue queue(MString("Trip"));
    QString error;
    ASSERT_TRUE(BatchQueue::loadQueue(path, &queue, &error)) << error.toStdString();
    // The first reading has to come before saveQueue(), which is expected to rewrite the same
    // path; taken later it would compare the new file with itself. Python's configparser does the
    // reading, so the check does not depend on the program's own loader.
    const queuetest::ConfigGroups before = queuetest::readWithConfigparser(path);
    // No groups at all is taken as the reader not being available, since the file just written has
    // five; the test is then skipped, not failed.
    if (before.isEmpty())
        GTEST_SKIP() << "python3 with configparser is needed";

    NewBatchSettingsDialog dialog;
    dialog.setConfig(queue);
    // Four outputs give three tabs, File, Copy and Gallery, as the metadata export in second place
    // gets none.
    ASSERT_EQ(dialog.m_outputTabs->count(), 3);
    EXPECT_EQ(dialog.m_outputTabs->tabText(0), QStringLiteral("TIFF (8 bit)")) << "a File tab titles itself";
    ASSERT_NE(page<GalleryOutputWidget>(dialog, 2), nullptr);
    EXPECT_EQ(page<GalleryOutputWidget>(dialog, 2)->m_viewerLabel->text(), QStringLiteral("<none selected>"));
    dialog.saveConfig(queue);
    ASSERT_TRUE(queue.saveQueue());
    const queuetest::ConfigGroups after = queuetest::readWithConfigparser(path);

    const QStringList groups{"batch", "output1", "output2", "output3", "output4"};
    // The count is asserted first: a group that was dropped or added, such as a lost metadata
    // export, stops the test before the comparison key by key.
    ASSERT_EQ(after.size(), groups.size());
    // Only the differences are listed, by group and then key. [output3] had [vname].[ext] and
    // promptforlibrary=false, and [output4] had /no/such/viewer.
    const QMap<QString, QMap<QString, QString>> changed{
            {"output3", {{"rename", "[vname].[oext]"}, {"promptforlibrary", "true"}}},
            {"output4", {{"externalviewer", ""}}},
    };
    for (const QString &group : groups) {
        SCOPED_TRACE(group.toStdString());
        const QMap<QString, QString> was = entriesOf(before, group);
        const QMap<QString, QString> is = entriesOf(after, group);
        // The loop runs over the keys of the old file, so a key that only the saved file has is
        // not compared.
        for (auto it = was.constBegin(); it != was.constEnd(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // Two lookups with a fallback: for "output1" the outer value() gives an empty map, so
            // the inner one returns the old value and the key must be unchanged. For "output3" and
            // "rename" it returns [vname].[oext].
            const QString expected = changed.value(group).value(it.key(), it.value());
            EXPECT_EQ(is.value(it.key()), expected);
        }
    }
    EXPECT_EQ(entriesOf(after, "output2").value("type"), QStringLiteral("exif"));
    EXPECT_EQ(entriesOf(after, "output3").value("enabled"), QStringLiteral("false"));
}

// A queue without outputs opens with one File tab of the new-file defaults, which accepting
// keeps; removing every tab leaves no outputs, and the next opening shows the default tab again.
// A queue of a metadata export alone opens with no tab and keeps it.
TEST(NewBatchSettingsDialogTest, EmptyQueueAndRemovedTabs)
{
    DialogHome home;
    // Set before the dialog exists, so that the quality of 70 checked below can be traced to this
    // preference.
    globals->appSettings()->setValue(QStringLiteral("/Preferences/jpeglevel"), 70);
    BatchQueue queue(MString("New"));
    {
        // The inner scope destroys this dialog before the queue is edited again, so only what
        // saveConfig() stored is carried on.
        NewBatchSettingsDialog dialog;
        dialog.setConfig(queue);
        ASSERT_EQ(dialog.m_outputTabs->count(), 1);
        ASSERT_NE(page<NewFileOutputWidget>(dialog, 0), nullptr);
        dialog.saveConfig(queue);
    }
    ASSERT_EQ(queue.outputs().size(), 1);
    ASSERT_EQ(queue.outputs().at(0)->getType(), int(OutputFormat::File));
    // A static_cast checks nothing at run time; it relies on the size and type asserted just
    // above, which end the test when they do not hold.
    const auto &file = static_cast<const FileOutputFormat &>(*queue.outputs().at(0));
    EXPECT_EQ(file.m_fileFormat, int(OutputFormat::Jpeg));
    EXPECT_EQ(file.m_quality, 70);
    EXPECT_EQ(file.m_size, QSize(640, 480));
    EXPECT_EQ(file.m_tiffDpi, 150);
    EXPECT_EQ(file.m_newScaleMode, 0);
    EXPECT_EQ(file.m_outputSharpenAmt, 100);
    // The radius is a float, so it is compared with the small tolerance of EXPECT_FLOAT_EQ and
    // against 0.8f, not the double 0.8.
    EXPECT_FLOAT_EQ(file.m_outputSharpRad, 0.8f);
    EXPECT_EQ(file.m_outputSharpThresh, 0);
    EXPECT_FALSE(file.m_outputSharpOn);
    EXPECT_TRUE(file.m_embedProfile && file.m_saveProfile);

    // The File tab saved before is tab 0, and the two added make three. The loop ends only because
    // each removeOutputTab() takes one tab away.
    edit(queue, [](NewBatchSettingsDialog &dialog) {
        dialog.addGalleryOuput();
        dialog.addCopyOuput();
        EXPECT_EQ(dialog.m_outputTabs->count(), 3);
        while (dialog.m_outputTabs->count() > 0)
            dialog.removeOutputTab();
        // One removal more than there are tabs: with nothing left the call has to do nothing.
        dialog.removeOutputTab();
    });
    EXPECT_TRUE(queue.outputs().isEmpty());
    // The emptied queue is opened by a new dialog, which shows the default tab again. It is not
    // saved, so the queue itself stays without outputs.
    NewBatchSettingsDialog again;
    again.setConfig(queue);
    EXPECT_EQ(again.m_outputTabs->count(), 1);

    BatchQueue exports(MString("Exports"));
    exports.outputs() << new ExifOutputFormat;
    // The count is checked inside edit(), between filling and saving. An empty tab widget must not
    // make the default tab appear here, because the queue does have an output, and saving must not
    // take the missing tab for a removed output.
    edit(exports, [](NewBatchSettingsDialog &dialog) { EXPECT_EQ(dialog.m_outputTabs->count(), 0); });
    ASSERT_EQ(exports.outputs().size(), 1);
    EXPECT_EQ(exports.outputs().at(0)->getType(), int(OutputFormat::Exif));
}

// The destination as stored, by the mode checked and the folder typed.
TEST(NewBatchSettingsDialogTest, Destination)
{
    DialogHome home;
    // The stored mode and folder go into the queue, the change is made in the dialog, and the
    // answers are given in turn to the yes/no questions. The last three columns are what must come
    // out: mode, folder and the number of questions asked.
    const struct {
        const char *label;
        int storedMode;
        const char *storedDir;
        std::function<void(NewBatchSettingsDialog &)> change;
        // True answers Yes, false No, and nullopt stands for a question closed without an answer.
        QList<std::optional<bool>> answers;
        int mode;
        const char *dir;
        int questions;
    } cases[] = {
        {"ask keeps its folder", BatchQueue::AskFolder, "/kept", {}, {}, BatchQueue::AskFolder, "/kept", 0},
        {"fixed", BatchQueue::AskFolder, "", [](NewBatchSettingsDialog &d) {
             // The mode is clicked before the folder is typed, since a change of mode swaps the
             // text of the field for that mode's own folder.
             d.m_dstFixedRadio->click();
             d.m_dstDirEdit->setText(QStringLiteral("/out"));
         }, {}, BatchQueue::FixedFolder, "/out", 0},
        {"fixed and empty is ask", BatchQueue::FixedFolder, "/out", [](NewBatchSettingsDialog &d) {
             // Fixed with an empty folder names no destination, so it is stored as ask, with the
             // empty folder.
             d.m_dstDirEdit->clear();
         }, {}, BatchQueue::AskFolder, "", 0},
        {"relative", BatchQueue::AskFolder, "", [](NewBatchSettingsDialog &d) {
             d.m_dstRelativeRadio->click();
             d.m_dstDirEdit->setText(QStringLiteral("web/small"));
         }, {}, BatchQueue::RelativeFolder, "web/small", 0},
        {"relative absolute, Yes: fixed", BatchQueue::RelativeFolder, "", [](NewBatchSettingsDialog &d) {
             // The path is also tidied: "/abs//x/" loses its double and its trailing slash and is
             // stored as "/abs/x".
             d.m_dstDirEdit->setText(QStringLiteral("/abs//x/"));
             // setText() does not emit editingFinished(), which Qt sends on Return or when the
             // field loses focus, so the test emits it to bring up the question.
             emit d.m_dstDirEdit->editingFinished();
         }, {true}, BatchQueue::FixedFolder, "/abs/x", 1},
        {"relative absolute, No twice: ask", BatchQueue::RelativeFolder, "", [](NewBatchSettingsDialog &d) {
             d.m_dstDirEdit->setText(QStringLiteral("/abs"));
             // The first No answers the question at the field. The path is still absolute in
             // relative mode, so saving asks again, and after the second No the queue falls back
             // to ask but keeps "/abs".
             emit d.m_dstDirEdit->editingFinished();
         }, {false, false}, BatchQueue::AskFolder, "/abs", 2},
        {"relative absolute, closed: ask", BatchQueue::RelativeFolder, "/abs", {}, {std::nullopt}, BatchQueue::AskFolder,
         "/abs", 1},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        // A prompter for each case, so that its questions count from zero and an answer left over
        // cannot serve the next case. It has to live until edit() returns, as saving may ask too.
        lumoratest::ScriptedPrompter prompter;
        for (const std::optional<bool> &answer : test.answers)
            prompter.scriptYesNo(answer);
        BatchQueue queue(MString("Q"));
        queue.m_dstDirMode = test.storedMode;
        queue.m_dstDir = MString(test.storedDir);
        edit(queue, test.change);
        EXPECT_EQ(queue.dstDirMode(), test.mode);
        EXPECT_EQ(queue.dstDir().qstring(), QString::fromUtf8(test.dir));
        EXPECT_EQ(prompter.yesNoQuestions().size(), test.questions);
    }
}

// Each mode shows what was typed in it; a queue stored as ask shows its folder, disabled, and
// Fixed starts empty.
TEST(NewBatchSettingsDialogTest, EachModeKeepsItsFolder)
{
    DialogHome home;
    BatchQueue queue(MString("Q"));
    queue.m_dstDir = MString("/stored");
    NewBatchSettingsDialog dialog;
    // The mode was never set on this queue, so the checks that follow also show that a new queue
    // starts in ask mode.
    dialog.setConfig(queue);
    EXPECT_TRUE(dialog.m_dstAskRadio->isChecked());
    EXPECT_FALSE(dialog.m_dstDirEdit->isEnabled());
    EXPECT_EQ(dialog.m_dstDirEdit->text(), QStringLiteral("/stored"));
    dialog.m_dstFixedRadio->click();
    // "/stored" belongs to the ask mode and is not carried over as a fixed folder.
    EXPECT_EQ(dialog.m_dstDirEdit->text(), QString());
    EXPECT_TRUE(dialog.m_dstBrowseButton->isEnabled());
    EXPECT_FALSE(dialog.m_promptCheck->isEnabled());
    dialog.m_dstDirEdit->setText(QStringLiteral("/fixed"));
    dialog.m_dstRelativeRadio->click();
    EXPECT_FALSE(dialog.m_dstBrowseButton->isEnabled());
    dialog.m_dstDirEdit->setText(QStringLiteral("rel"));
    dialog.m_dstFixedRadio->click();
    EXPECT_EQ(dialog.m_dstDirEdit->text(), QStringLiteral("/fixed"));
    dialog.m_dstRelativeRadio->click();
    EXPECT_EQ(dialog.m_dstDirEdit->text(), QStringLiteral("rel"));
    dialog.m_dstAskRadio->click();
    // Ask has no typed folder of its own to bring back: the field keeps the text of the mode just
    // left, "rel", and does not return to "/stored".
    EXPECT_EQ(dialog.m_dstDirEdit->text(), QStringLiteral("rel"));
    EXPECT_TRUE(dialog.m_promptCheck->isEnabled());
}

// The chooser starts at "/BatchDir", else the last prompted folder, else the catalog folder; a
// chosen folder makes the destination fixed and is remembered; a cancelled one changes nothing.
TEST(NewBatchSettingsDialogTest, BrowseStartFolder)
{
    DialogHome home;
    QSettings *settings = globals->appSettings();
    const QString catalogs = globals->getDBHome().qstring();
    const struct {
        const char *batchDir;
        const char *lastPrompt;
        QString start;
    } cases[] = {
        {"/batch", "/last", "/batch"},
        {"", "/last", "/last"},
        {"", "", catalogs},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.start.toStdString());
        // Both settings are written in every case, because the chooser accepted in the case before
        // has left "/chosen" in "/BatchDir". An empty string counts as not set, which is how the
        // later cases reach the next fallback.
        settings->setValue(QStringLiteral("/BatchDir"), QString::fromUtf8(test.batchDir));
        settings->setValue(QStringLiteral("/LastPrompt/destDirName"), QString::fromUtf8(test.lastPrompt));
        lumoratest::ScriptedPrompter prompter;
        // The answers are used in order: the null string is a cancelled chooser, the second press
        // gets a folder.
        prompter.scriptFolder(QString());
        prompter.scriptFolder(QStringLiteral("/chosen"));
        BatchQueue queue(MString("Q"));
        NewBatchSettingsDialog dialog;
        dialog.setConfig(queue);
        dialog.on_m_dstBrowseButton_pressed();
        EXPECT_TRUE(dialog.m_dstAskRadio->isChecked());
        dialog.on_m_dstBrowseButton_pressed();
        // value(0) gives an empty string when nothing was asked, so the check fails in the normal
        // way where at(0) would abort. Only the first chooser's start is compared.
        EXPECT_EQ(prompter.folderQuestions().value(0), QStringLiteral("Select a destination: ") + test.start);
        EXPECT_TRUE(dialog.m_dstFixedRadio->isChecked());
        EXPECT_EQ(dialog.m_dstDirEdit->text(), QStringLiteral("/chosen"));
        // Checked before saveConfig(): the folder is remembered as soon as it is chosen, whether
        // or not the dialog is accepted.
        EXPECT_EQ(settings->value(QStringLiteral("/BatchDir")).toString(), QStringLiteral("/chosen"));
        dialog.saveConfig(queue);
        EXPECT_EQ(queue.dstDirMode(), int(BatchQueue::FixedFolder));
        EXPECT_EQ(queue.dstDir().qstring(), QStringLiteral("/chosen"));
    }
}

// Checks the size rule on its own and then through the dialog. A side of zero first takes the
// other side's value, then both are brought into the limits: 600 x 0 with an upper limit of 512
// becomes 600 x 600 and then 512 x 512, while 0 x 0 ends at the lower limit, 32 x 32. An upper
// limit of 0 means none, so 5000 x 5000 stays.
TEST(NewBatchSettingsDialogTest, SizeNormalisation)
{
    const struct {
        int width, height, lower, upper;
        QSize stored;
    } cases[] = {
        {0, 0, 32, 9999, {32, 32}},     {0, 600, 32, 9999, {600, 600}}, {16, 10240, 32, 9999, {32, 9999}},
        {600, 0, 32, 512, {512, 512}},  {5000, 5000, 32, 0, {5000, 5000}}, {-1, -1, 32, 9999, {32, 32}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(testing::Message() << test.width << "x" << test.height);
        EXPECT_EQ(batchrules::normalisedSize(test.width, test.height, test.lower, test.upper), test.stored);
    }

    // Through a gallery tab: thumbnails 16 and 600, previews 20 and 5000, image 10240 and 20.
    DialogHome home;
    BatchQueue queue(MString("Q"));
    queue.outputs() << new GalleryOutputFormat;
    edit(queue, [](NewBatchSettingsDialog &dialog) {
        GalleryOutputWidget *gallery = page<GalleryOutputWidget>(dialog, 0);
        // A fatal assertion returns only from the lambda; edit() goes on to save, and the size
        // checks below still run.
        ASSERT_NE(gallery, nullptr);
        gallery->m_thumbWidth->setValue(16);
        gallery->m_thumbHeight->setValue(600);
        gallery->m_previewWidth->setValue(20);
        gallery->m_previewHeight->setValue(5000);
        gallery->m_widthEdit->setValue(10240);
        gallery->m_heightEdit->setValue(20);
    });
    const auto &gallery = static_cast<const GalleryOutputFormat &>(*queue.outputs().at(0));
    // Each side is limited by itself, without keeping the proportions: 16 rises to 32 and 600
    // falls to 512.
    EXPECT_EQ(gallery.m_thumbSize, QSize(32, 512));
    EXPECT_EQ(gallery.m_previewSize, QSize(32, 5000));
    EXPECT_EQ(gallery.m_size, QSize(9999, 32));
}

// The rename shortcut shown for a stored template: the first format of it by name, "custom" when
// none has it; a Copy tab compares after its extension fix.
TEST(NewBatchSettingsDialogTest, RenameFormatShown)
{
    // The extra format is added before DialogHome is built, since the home is given the formats in
    // its constructor.
    QMap<QString, QString> formats = DialogHome::defaultFormats();
    formats.insert(QStringLiteral("Copy name"), QStringLiteral("[vname]_c.[ext]"));
    DialogHome home(formats);
    // The three Copy rows show the order of the steps: the shortcut "[vname]_c.[ext]" is first
    // turned into "[vname]_c.[oext]" and then compared. A stored [oext] therefore finds "Copy
    // name", and a stored [ext] finds nothing and shows "custom".
    const struct {
        int type;
        const char *stored;
        const char *shown;
    } cases[] = {
        {OutputFormat::File, "[date]_[4seq]", "Date"},
        {OutputFormat::File, "[jobname]_[3seq]", "Job"},
        {OutputFormat::File, "[hand]", "custom"},
        {OutputFormat::Gallery, "[date]_[4seq]", "Date"},
        {OutputFormat::Gallery, "mine", "custom"},
        {OutputFormat::Copy, "[vname]_c.[oext]", "Copy name"},
        {OutputFormat::Copy, "[vname]_c.[ext]", "custom"},
        {OutputFormat::Copy, "other", "custom"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.stored);
        BatchQueue queue(MString("Q"));
        // The casts give the branches one common type, which a conditional expression needs, as
        // pointers to different derived classes do not convert to each other. A type that is
        // neither File nor Gallery makes a Copy output.
        OutputFormat *output = test.type == OutputFormat::File      ? static_cast<OutputFormat *>(new FileOutputFormat)
                               : test.type == OutputFormat::Gallery ? static_cast<OutputFormat *>(new GalleryOutputFormat)
                                                                    : static_cast<OutputFormat *>(new CopyOutputFormat);
        output->m_rename = MString(test.stored);
        queue.outputs() << output;
        NewBatchSettingsDialog dialog;
        dialog.setConfig(queue);
        QWidget *tab = dialog.m_outputTabs->widget(0);
        ASSERT_NE(tab, nullptr);
        // Looked up by object name, so one piece of code serves all three tab classes. The name is
        // only matched at run time, hence the assertion that follows.
        auto *combo = tab->findChild<QComboBox *>(QStringLiteral("m_renameCombo"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(test.shown));
        // A Copy tab's shortcut puts its stored template in, which saving fixes again.
        if (test.type != OutputFormat::Copy) {
            EXPECT_EQ(tab->findChild<QLineEdit *>(QStringLiteral("m_renameEdit"))->text(), QString::fromUtf8(test.stored));
        }
    }
}

// "Only prompt once" unchecked by a click forgets the remembered destination; a tab's ask-for-job
// box clicked an odd number of times forgets the remembered job name, an even number keeps it.
TEST(NewBatchSettingsDialogTest, ForgetToggles)
{
    DialogHome home;
    // One prompt click turns the box on and keeps the destination; two turn it on and off again,
    // and that last unchecking forgets it. For the job box only the parity counts: 1 and 3 forget,
    // 0 and 2 keep.
    const struct {
        int promptClicks;
        int jobClicks;
        bool destinationKept;
        bool jobKept;
    } cases[] = {{0, 0, true, true}, {1, 1, true, false}, {2, 2, false, true}, {0, 3, true, false}};
    for (const auto &test : cases) {
        SCOPED_TRACE(testing::Message() << test.promptClicks << " " << test.jobClicks);
        BatchQueue queue(MString("Q"));
        // Gives the box a known start, unchecked, on which the click counts and the check of
        // promptOnce() at the end depend.
        queue.m_promptOnce = false;
        queue.outputs() << new FileOutputFormat;
        // Both remembered answers are in place before the dialog opens, so a null one afterwards
        // can only have been cleared by the edit.
        queue.setLastDstDir(QStringLiteral("/answer"));
        queue.setLastJobName(QStringLiteral("wedding"));
        edit(queue, [&test](NewBatchSettingsDialog &dialog) {
            for (int i = 0; i < test.promptClicks; ++i)
                dialog.m_promptCheck->click();
            for (int i = 0; i < test.jobClicks; ++i)
                page<NewFileOutputWidget>(dialog, 0)->askForJob->click();
        });
        EXPECT_EQ(queue.lastDstDir().isNull(), !test.destinationKept);
        EXPECT_EQ(queue.lastJobName().isNull(), !test.jobKept);
        EXPECT_EQ(queue.promptOnce(), test.promptClicks % 2 == 1);
    }
}

// The built-in Save As and Download queues show neither the name row nor the Output button; a
// user queue shows both, and its name is the edited one, the per-language names left alone.
TEST(NewBatchSettingsDialogTest, BuiltInQueuesAndName)
{
    DialogHome home;
    // The casts let two different queue classes share one initializer list. These are shared
    // instances, so the loop only opens them and never calls saveConfig().
    for (BatchQueue *builtIn : {static_cast<BatchQueue *>(FileExportBatch::instance()),
                                static_cast<BatchQueue *>(FileDownloadBatch::instance())}) {
        NewBatchSettingsDialog dialog;
        dialog.setConfig(*builtIn);
        // isHidden() and not isVisible(): the dialog is never shown here, so every widget in it
        // would count as not visible, while isHidden() tells which ones were hidden explicitly.
        EXPECT_TRUE(dialog.m_batchEdit->isHidden());
        EXPECT_TRUE(dialog.m_batchLabel->isHidden());
        EXPECT_TRUE(dialog.m_addRemoveButton->isHidden());
        EXPECT_FALSE(dialog.groupBox->isHidden());
    }
    BatchQueue queue(MString("Old"));
    queue.setLanguageNames({"Old", "Alt"}, MString("Old"));
    edit(queue, [](NewBatchSettingsDialog &dialog) {
        EXPECT_FALSE(dialog.m_batchEdit->isHidden());
        EXPECT_FALSE(dialog.m_addRemoveButton->isHidden());
        dialog.m_batchEdit->setText(QStringLiteral("New name"));
    });
    EXPECT_EQ(queue.name(), QStringLiteral("New name"));
    EXPECT_EQ(queue.names(), (QStringList{"Old", "Alt"}));
}

// The validators: names may not start with a blank or hold path characters; rename templates
// keep brackets but no slash; sub-folders may hold slashes; letters of any script count.
TEST(NewBatchSettingsDialogTest, Validators)
{
    DialogHome home;
    BatchQueue queue(MString("Q"));
    NewBatchSettingsDialog dialog;
    dialog.setConfig(queue);
    // The queue has no outputs, so tab 0 is the default File tab, whose validators are used below.
    NewFileOutputWidget *file = page<NewFileOutputWidget>(dialog, 0);
    ASSERT_NE(file, nullptr);
    const struct {
        const QValidator *validator;
        QString text;
        bool acceptable;
    } cases[] = {
        {dialog.m_batchEdit->validator(), QStringLiteral("Web 2.0-small"), true},
        {dialog.m_batchEdit->validator(), QStringLiteral("Hochzeit Müller"), true},
        {dialog.m_batchEdit->validator(), QStringLiteral("ウェブ"), true},
        {dialog.m_batchEdit->validator(), QStringLiteral(" lead"), false},
        {dialog.m_batchEdit->validator(), QStringLiteral("a/b"), false},
        {file->m_renameEdit->validator(), QStringLiteral("[date]_<x>[vname]"), true},
        {file->m_renameEdit->validator(), QStringLiteral("a/b"), false},
        {file->m_renameEdit->validator(), QStringLiteral("a:b"), false},
        {file->m_saveinEdit->validator(), QStringLiteral("web/[jobname]"), true},
        {file->m_saveinEdit->validator(), QStringLiteral("web?"), false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.text.toStdString());
        ASSERT_NE(test.validator, nullptr);
        // validate() takes the text and the position by non-const reference and may change them,
        // so it gets a copy.
        QString text = test.text;
        int position = 0;
        // Only Acceptable counts. An Intermediate result, which lets typing go on, is treated as
        // refused here.
        EXPECT_EQ(test.validator->validate(text, position) == QValidator::Acceptable, test.acceptable);
    }
}

// Accepting while a worker queues items into the same queue: each item copies one whole list,
// the old outputs or the new ones (run under ThreadSanitizer by scripts/sanitize.sh).
TEST(NewBatchSettingsDialogTest, AcceptWhileAWorkerQueues)
{
    DialogHome home;
    BatchQueue queue(MString("Busy"));
    // Two outputs to begin with. The rounds below add a tab, remove one, and so on, so every list
    // ever stored has either two or three.
    queue.outputs() << new FileOutputFormat << new CopyOutputFormat;
    // Both are atomic because the two threads share them: the main thread sets the stop flag, the
    // worker counts. The dialog stays on the main thread, as Qt requires for widgets.
    std::atomic<bool> stop{false};
    std::atomic<int> queued{0};
    std::thread worker([&] {
        while (!stop) {
            auto *item = new BatchItem;
            queue.queueItem(item);
            // Any other count would mean that the item was given a list while it was being
            // replaced.
            const int outputs = int(item->m_outputs.size());
            EXPECT_TRUE(outputs == 2 || outputs == 3) << outputs;
            ++queued;
        }
    });
    for (int round = 0; round < 5; ++round) {
        edit(queue, [round](NewBatchSettingsDialog &dialog) {
            // Rounds 0, 2 and 4 add and rounds 1 and 3 remove: 3, 2, 3, 2, 3. Hence the three
            // outputs expected at the end.
            if (round % 2 == 0)
                dialog.addGalleryOuput();
            else
                dialog.removeOutputTab();
        });
    }
    // The five rounds may be over before the worker has done much, so this waits until at least 20
    // items were queued.
    while (queued < 20)
        std::this_thread::yield();
    // The flag comes before join(), which would otherwise wait for ever. After the join no other
    // thread uses the queue, so cancelling it and reading its outputs need no care about timing.
    stop = true;
    worker.join();
    queue.doCancel();
    EXPECT_EQ(queue.outputs().size(), 3);
}

// The dialog with a File, a Copy and a Gallery tab, the Output menu's entries, and the keyboard
// order of the top controls.
TEST(NewBatchSettingsDialogTest, ThreeTabsAndScreenshots)
{
    DialogHome home;
    BatchQueue queue(MString("Web"));
    queue.outputs() << new FileOutputFormat << new CopyOutputFormat << new GalleryOutputFormat;
    NewBatchSettingsDialog dialog;
    dialog.setConfig(queue);
    ASSERT_EQ(dialog.m_outputTabs->count(), 3);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Batch Output Settings"));
    QStringList entries;
    for (QAction *action : dialog.m_addRemoveButton->menu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"Add File Output", "Add Copy Output", "Add Gallery Output", "-",
                                    "Remove Current Output"}));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QList<QWidget *> chain;
    // Qt's focus chain is a ring that also holds widgets Tab passes over, so the loop applies the
    // conditions itself: focus by Tab, visible and enabled. Visibility is the reason the dialog
    // has to be shown first. Seven are collected but only six compared, as the one after the tab
    // widget is not fixed here.
    for (QWidget *widget = dialog.m_batchEdit; chain.size() < 7; widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisible() && widget->isEnabled() && !chain.contains(widget))
            chain << widget;
    }
    const QList<QWidget *> expected{dialog.m_batchEdit,   dialog.m_dstAskRadio, dialog.m_dstFixedRadio,
                                    dialog.m_dstRelativeRadio, dialog.m_promptCheck, dialog.m_outputTabs};
    EXPECT_EQ(chain.mid(0, 6), expected) << "the folder field and browse button are disabled in ask mode";
    lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("NewBatchSettingsDialog"));
    dialog.m_outputTabs->setCurrentIndex(2);
    lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("NewBatchSettingsDialog-gallery"));
}

// Tab walks the whole dialog, on each of its three outputs, on a screen it fits: the outputs' pane
// never scrolls, since the dialog opens as large as they need, and the tab bar stays where it
// is below the destination box (the dialog opened at 860 x 640, its pane 75 pixels short, which
// Tab scrolled away). The dialog at its size is kept.
TEST(NewBatchSettingsDialogTest, TabKeepsTheOutputTabsInPlace)
{
    DialogHome home;
    BatchQueue queue(MString("Web"));
    queue.outputs() << new FileOutputFormat << new CopyOutputFormat << new GalleryOutputFormat;
    NewBatchSettingsDialog dialog;
    dialog.setConfig(queue);
    auto *area = dialog.findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    for (int index = 0; index < dialog.m_outputTabs->count(); ++index) {
        SCOPED_TRACE(index);
        // The tab is chosen while the dialog is hidden, and the dialog is hidden again at the end
        // of each turn, so every output is walked from a fresh showing.
        dialog.m_outputTabs->setCurrentIndex(index);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        // Every walk starts from the name field, so the press number in a failure message means
        // the same on each tab.
        dialog.m_batchEdit->setFocus();
        // Measured after the window is exposed, when the layout has placed the tab bar, and in the
        // dialog's coordinates, so moving the window does not matter.
        const int barTop = dialog.m_outputTabs->tabBar()->mapTo(&dialog, QPoint(0, 0)).y();
        for (int press = 0; press < 60; ++press) {
            // Each Tab moves the focus, so the target is looked up again for every press. Without
            // a focused widget the dialog gets the key, as keyClick() needs a widget.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
            EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "after " << press + 1 << " Tab presses, at "
                                                             << qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
            EXPECT_EQ(dialog.m_outputTabs->tabBar()->mapTo(&dialog, QPoint(0, 0)).y(), barTop);
            // Once the pane has scrolled, the remaining presses would only repeat the same
            // failure.
            if (area->verticalScrollBar()->value() != 0)
                break;
        }
        if (index == 2)
            lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("NewBatchSettingsDialog-tabbed"));
        dialog.hide();
    }
}

// A gallery added from the menu starts with the dialog's gallery defaults; one read from a queue
// file without heading and title shows the file's defaults. The viewer of the preferences is
// taken only while it may be run.
TEST(NewBatchSettingsDialogTest, NewGalleryTabAndFileDefaults)
{
    DialogHome home;
    QSettings *settings = globals->appSettings();
    const struct {
        QString viewer;
        QString shown;
    } viewers[] = {{QStringLiteral("/bin/sh"), QStringLiteral("sh")},
                   {QStringLiteral("/no/such/viewer"), QStringLiteral("<none selected>")}};
    for (const auto &viewer : viewers) {
        SCOPED_TRACE(viewer.viewer.toStdString());
        // Written before the gallery is added, because a new tab takes its viewer from the
        // preferences. Only the file name is shown, "sh" for "/bin/sh"; a path that cannot be run
        // is shown as none selected.
        settings->setValue(QStringLiteral("/Preferences/externalviewer"), viewer.viewer);
        BatchQueue queue(MString("Q"));
        queue.outputs() << new FileOutputFormat;
        NewBatchSettingsDialog dialog;
        dialog.setConfig(queue);
        // The File output is tab 0, so the gallery becomes tab 1, and it is expected to be made
        // the current one.
        dialog.addGalleryOuput();
        ASSERT_EQ(dialog.m_outputTabs->count(), 2);
        GalleryOutputWidget *gallery = page<GalleryOutputWidget>(dialog, 1);
        ASSERT_NE(gallery, nullptr);
        EXPECT_EQ(dialog.m_outputTabs->currentWidget(), gallery);
        EXPECT_EQ(gallery->m_galleryHeadingLineEdit->text(), QStringLiteral("Gallery of Photographs"));
        EXPECT_EQ(gallery->m_galleryTitleLineEdit->text(), QStringLiteral("Lumora Pro Web Gallery"));
        EXPECT_EQ(gallery->m_viewerLabel->text(), viewer.shown);
        EXPECT_EQ(gallery->m_renameCombo->currentText(), QStringLiteral("default"));
        dialog.saveConfig(queue);
        ASSERT_EQ(queue.outputs().size(), 2);
        const auto &stored = static_cast<const GalleryOutputFormat &>(*queue.outputs().at(1));
        // The untouched tab is saved to show that the defaults reach the stored output and not
        // just the widgets.
        EXPECT_EQ(stored.m_thumbSize, QSize(64, 64));
        EXPECT_EQ(stored.m_previewSize, QSize(320, 240));
        EXPECT_EQ(stored.m_size, QSize(640, 480));
        EXPECT_EQ(stored.m_newScaleMode, 1);
        EXPECT_EQ(stored.m_outputProfilePath.qstring(), QStringLiteral("srgb.icm"));
        EXPECT_TRUE(stored.m_showThumbName && stored.m_galleryOutputMetaData);
        EXPECT_EQ(stored.m_galleryMetaDataSet.qstring(), QStringLiteral("Default"));
        EXPECT_EQ(stored.m_galleryStyle, 0);
        EXPECT_EQ(stored.m_tiffDpi, 300);
    }

    const QString path = home.m_home.batches() + QStringLiteral("/Plain.batch");
    // The file gives nothing but the type and a set name in lower case; whatever else the tab
    // shows comes from the defaults for reading.
    lumoratest::writeBytes(path, "[batch]\nname-en=Plain\n\n[output1]\ntype=gallery\ngalleryMetaDataSet=camera\n");
    BatchQueue read(MString("Plain"));
    ASSERT_TRUE(BatchQueue::loadQueue(path, &read));
    NewBatchSettingsDialog dialog;
    dialog.setConfig(read);
    GalleryOutputWidget *gallery = page<GalleryOutputWidget>(dialog, 0);
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->m_galleryHeadingLineEdit->text(), QStringLiteral("Gallery of Photographs"));
    // The title tells the two sets of defaults apart: a gallery from the menu is titled "Lumora
    // Pro Web Gallery", while the heading is the same in both.
    EXPECT_EQ(gallery->m_galleryTitleLineEdit->text(), QStringLiteral("Lumora Web Gallery"));
    EXPECT_TRUE(gallery->m_showThumbNameCheckBox->isChecked());
    // "camera" is not taken for the set "Camera", so the combo falls back to "Default".
    EXPECT_EQ(gallery->m_metaDataSetComboBox->currentText(), QStringLiteral("Default")) << "set names match exactly";
}
