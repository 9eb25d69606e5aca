// The ".queue" file: what the reader makes of each key (missing, out of range, malformed), the
// file a save writes as Python's configparser reads it, a save that cannot be written, names as
// file names, and the start-up's list of queues.

#include "PrintTestSupport.h"

#include "FilePrintBatch.h"
#include "FixedSizePrintFormat.h"
#include "GridPrintFormat.h"
#include "LockedFolder.h"
#include "MessageCapture.h"
#include "QueueHomeSupport.h"

#include <QFile>
#include <QStandardPaths>

#include <functional>

namespace {

using namespace printtest;

// One row of the table in ReadingEachKey. The text goes to disk byte for byte, is loaded into a
// new queue, and check then looks at that queue. check is a std::function and not a plain function
// pointer because some rows capture a profile path.
struct ReadCase
{
    // Goes into SCOPED_TRACE, so a failing check names its row; the rows share one loop and would
    // otherwise look alike in the output.
    const char *what;
    QByteArray text;
    std::function<void(const PrintQueue &)> check;
};

// Each text holds little more than the key under test, so whatever else the queue answers is a new
// queue's own value. Limits are tried from both sides: pagesize 30 stays and 31 becomes 30,
// papersource 12 stays and 13 becomes automatic, dpi 72 stays and 71 becomes 300.
TEST(PrintQueueFile, ReadingEachKey)
{
    PrintHome home;
    const QString srgb = lumoratest::defaultSystemHome() + QStringLiteral("/Profiles/srgb.icm");
    const QString existingProfile = home.path(QStringLiteral("mine.icc"));
    // The file has to exist, since the reader puts the built-in profile in place of a missing one.
    // Its content is no real ICC profile, so the row that uses it shows that loading a queue looks
    // no further than the file being there.
    lumoratest::writeBytes(existingProfile, "profile");
    const QList<ReadCase> cases = {
            {"no colormode reads colour", "[printer]\nname=x\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.colorMode(), QPrinter::Color); }},
            {"colormode 0 is grey", "[printer]\ncolormode=0\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.colorMode(), QPrinter::GrayScale); }},
            {"colormode 7 is colour", "[printer]\ncolormode=7\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.colorMode(), QPrinter::Color); }},
            {"pagesize 30 stays", "[printer]\npagesize=30\n", [](const PrintQueue &q) { EXPECT_EQ(q.pageSize(), 30); }},
            {"pagesize 31 is custom", "[printer]\npagesize=31\n", [](const PrintQueue &q) { EXPECT_EQ(q.pageSize(), 30); }},
            {"pagesize 2 stays", "[printer]\npagesize=2\n", [](const PrintQueue &q) { EXPECT_EQ(q.pageSize(), 2); }},
            {"pagesize missing is 0", "[printer]\nname=x\n", [](const PrintQueue &q) { EXPECT_EQ(q.pageSize(), 0); }},
            {"papersource 13 is automatic", "[printer]\npapersource=13\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.paperSource(), QPrinter::Auto); }},
            {"papersource 12 stays", "[printer]\npapersource=12\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.paperSource(), QPrinter::FormSource); }},
            {"orientation 1 is landscape", "[printer]\norientation=1\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.orientation(), QPageLayout::Landscape); }},
            {"orientation 2 is portrait", "[printer]\norientation=2\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.orientation(), QPageLayout::Portrait); }},
            {"copies 0 is 1", "[printer]\ncopies=0\n", [](const PrintQueue &q) { EXPECT_EQ(q.numCopies(), 1); }},
            {"dpi 71 is 300", "[queue]\ndpi=71\n", [](const PrintQueue &q) { EXPECT_EQ(q.dpi(), 300); }},
            {"dpi 72 stays", "[queue]\ndpi=72\n", [](const PrintQueue &q) { EXPECT_EQ(q.dpi(), 72); }},
            {"dpi beyond any printer is 300", "[queue]\ndpi=2000000000\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.dpi(), 300); }},
            {"papersize 8.5, 11", "[printer]\npapersize=8.5, 11\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.paperSize(), QSizeF(8.5, 11)); }},
            {"papersize of one number is kept", "[printer]\npapersize=8.5\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.paperSize(), QSizeF(-1, -1)); }},
            {"papersize of no paper is kept", "[printer]\npapersize=-3, 1e300\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.paperSize(), QSizeF(-1, -1)); }},
            {"papersize not a number is kept", "[printer]\npapersize=a, nan\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.paperSize(), QSizeF(-1, -1)); }},
            {"margins", "[printer]\nmargins=0.25, 0.5, 0.75, 1\n",
             [](const PrintQueue &q) {
                 // getMargins fills its arguments in the order left, top, right, bottom, which is
                 // also the order of the numbers in the file. The four values differ, so two
                 // swapped sides would show.
                 double l = 0, t = 0, r = 0, b = 0;
                 q.getMargins(l, t, r, b);
                 EXPECT_EQ(QList<double>({l, t, r, b}), QList<double>({0.25, 0.5, 0.75, 1}));
             }},
            {"three margins are kept", "[printer]\nmargins=1, 1, 1\n",
             [](const PrintQueue &q) {
                 // The locals start at 9 so that the zeros expected below can only have come from
                 // getMargins. Three numbers are not a full set: none of the 1s is taken, and the
                 // new queue's zero margins remain.
                 double l = 9, t = 9, r = 9, b = 9;
                 q.getMargins(l, t, r, b);
                 EXPECT_EQ(QList<double>({l, t, r, b}), QList<double>({0, 0, 0, 0}));
             }},
            {"formattype missing is fixed", "[queue]\nname-en=Q\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.currentFormat(), int(PrintQueue::FixedSizeFormat)); }},
            {"formattype nxm", "[queue]\nformattype=nxm\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.currentFormat(), int(PrintQueue::NxMFormat)); }},
            {"formattype Contact is custom", "[queue]\nformattype=Contact\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.currentFormat(), int(PrintQueue::CustomFormat)); }},
            {"settings controls", "[queue]\nsettings=controls\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.settingsMode(), int(PrintQueue::ControlSettings)); }},
            {"settings unknown is current", "[queue]\nsettings=later\n",
             [](const PrintQueue &q) { EXPECT_EQ(q.settingsMode(), int(PrintQueue::CurrentSettings)); }},
            {"continuous printing makes no partial pages", "[queue]\ncontinuousprinting=true\n",
             [](const PrintQueue &q) {
                 // The text has no key for partial pages, so the second answer does not come from
                 // a setting of its own in the file.
                 EXPECT_TRUE(q.continuousPrinting());
                 EXPECT_FALSE(q.partialPages());
             }},
            {"profile sRGB is the built-in one", "[queue]\nprofilefile=sRGB\n",
             [srgb](const PrintQueue &q) { EXPECT_EQ(q.profileFile(), srgb); }},
            {"no profile is the built-in one", "[queue]\nprofilefile=\n",
             [srgb](const PrintQueue &q) { EXPECT_EQ(q.profileFile(), srgb); }},
            {"a missing profile is the built-in one", "[queue]\nprofilefile=/no/such/profile.icc\n",
             [srgb](const PrintQueue &q) { EXPECT_EQ(q.profileFile(), srgb); }},
            {"an existing profile stays, trimmed", "[queue]\nprofilefile=  " + existingProfile.toUtf8() + "  \n",
             [existingProfile](const PrintQueue &q) { EXPECT_EQ(q.profileFile(), existingProfile); }},
            {"names and hot key", "[queue]\nname-en=Proofs\nname-de=Abzüge\nhotkey=Ctrl+Shift+P\n",
             [](const PrintQueue &q) {
                 EXPECT_EQ(q.name(), QStringLiteral("Proofs"));
                 // The list has a fixed place for each language, English first and German second.
                 // Languages the file does not mention stay as empty entries and are not dropped,
                 // so an index keeps its meaning.
                 EXPECT_EQ(q.names(), (QStringList{"Proofs", QStringLiteral("Abzüge"), "", "", "", ""}));
                 EXPECT_EQ(q.m_hotkey, QKeySequence(QStringLiteral("Ctrl+Shift+P")));
             }},
            {"formats read their groups", "[fixed]\nwidth=4\nunits=mm\n[nxm]\nrows=3\n",
             [](const PrintQueue &q) {
                 EXPECT_EQ(q.fixedSizeFormat()->m_width, 4);
                 // The file stores the unit as a word, while the format holds it as the enum's
                 // integer.
                 EXPECT_EQ(q.fixedSizeFormat()->m_units, int(FixedSizePrintFormat::Millimetres));
                 EXPECT_EQ(q.nxmFormat()->m_rows, 3);
             }},
    };
    // One path serves all rows; each pass overwrites the text of the one before.
    const QString path = home.path(QStringLiteral("case.queue"));
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        lumoratest::writeBytes(path, c.text);
        // A new queue for each row, because the reader leaves a value alone when its key is
        // malformed. With a shared queue, the row "papersize=8.5" would find the 8.5 x 11 of an
        // earlier row and not the unset size (-1, -1).
        PrintQueue queue(MString("default"));
        // An assertion, not an expectation: after a failed load check would only see a new queue's
        // values, and many rows would pass on those.
        ASSERT_TRUE(PrintQueue::loadQueue(path, &queue));
        c.check(queue);
    }
}

// Covers both ways of calling loadQueue. Given only a path, it returns a queue the caller owns,
// even when there is no file; given a queue to fill, its result tells whether the file could be
// read.
TEST(PrintQueueFile, MissingFilesAndOtherLanguages)
{
    PrintHome home;
    // Nothing to read: a queue named "default" with a new queue's settings.
    std::unique_ptr<PrintQueue> missing(PrintQueue::loadQueue(home.path(QStringLiteral("none.queue"))));
    EXPECT_EQ(missing->name(), QStringLiteral("default"));
    EXPECT_EQ(missing->dpi(), 300);
    EXPECT_EQ(missing->colorMode(), QPrinter::Color);
    // The path is a folder, which exists but cannot be read as a file. It must count as a failure,
    // not as a queue file without keys.
    EXPECT_FALSE(PrintQueue::loadQueue(home.layouts(), missing.get()));

    // An empty German name gives a queue read in German no name.
    const QString path = home.path(QStringLiteral("de.queue"));
    // The German key is present but empty, and the English one is filled, so a fallback from one
    // language to the other would show up as "English".
    lumoratest::writeBytes(path, "[queue]\nname-en=English\nname-de=\n");
    // The language is global state that picks the key name() is read from: 1 takes name-de, 0
    // takes name-en. It has to be set before the load.
    home.globalsObject().setLanguage(1, true);
    std::unique_ptr<PrintQueue> german(PrintQueue::loadQueue(path));
    // Qt compares a null and an empty string as equal, so either one passes here.
    EXPECT_EQ(german->name(), QString());
    // Back to English, or later tests in this process would read German names. The check above is
    // an EXPECT, which does not leave the test, so this line is still reached when it fails.
    home.globalsObject().setLanguage(0, true);
}

TEST(PrintQueueFile, FileOutputFallsBackToThePicturesFolder)
{
    PrintHome home;
    // The pictures folder of the XDG user folders, here the test's own.
    lumoratest::ScopedEnv config("XDG_CONFIG_HOME");
    // Qt looks for user-dirs.dirs in this folder when asked for the pictures location, so the
    // variable must be set before anything asks for that location.
    config.set(QFile::encodeName(home.path(QStringLiteral("config"))).constData());
    const QString pictures = home.path(QStringLiteral("pictures"));
    lumoratest::writeBytes(home.path(QStringLiteral("config/user-dirs.dirs")),
                           "XDG_PICTURES_DIR=\"" + QFile::encodeName(pictures) + "\"\n");
    const QString fallback = pictures + QStringLiteral("/PrintOutput.pdf");
    // Must hold before going on: if Qt did not take the folder set above, the fallback would lie
    // in the real pictures folder of whoever runs the test, and the write further down would land
    // there.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    const QString path = home.path(QStringLiteral("file.queue"));
    lumoratest::writeBytes(path, "[printer]\nfileoutput=true\nfilename=/no/such/folder/out.pdf\n");
    std::unique_ptr<PrintQueue> queue(PrintQueue::loadQueue(path));
    EXPECT_TRUE(queue->outputToFile());
    // The folder of the stored name does not exist, so the whole name is replaced, file name
    // included: "out.pdf" becomes "PrintOutput.pdf".
    EXPECT_EQ(queue->outputFileName(), fallback);
    // An existing fallback is never taken: the name stays as it was.
    lumoratest::writeBytes(fallback, "kept");
    // The same queue file is loaded again; the only difference is that the fallback now exists.
    queue.reset(PrintQueue::loadQueue(path));
    EXPECT_EQ(queue->outputFileName(), QStringLiteral("/no/such/folder/out.pdf"));
}

// The whole file as configparser reads it: every key of each group, in the file's order (the
// settings store's: groups and keys by name), a stale key of an older file gone.
TEST(PrintQueueFile, SavedFileAsConfigparserReadsIt)
{
    if (!lumoratest::haveTool(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 is missing";
    PrintHome home;
    PrintQueue queue(MString("Proofs"));
    queue.setName(MString("Proofs"));
    const QString path = home.layouts() + QStringLiteral("/Proofs.queue");
    ASSERT_EQ(queue.queueFilePath(), path);
    // The older file is loaded first, so the paper size reaches the queue through the reader.
    // "stale" and the group "old" are there to be gone after the save, which shows that saving
    // does not merge into what the file held.
    lumoratest::writeBytes(path, "[queue]\nname-en=Proofs\nstale=1\n[printer]\npapersize=8.5, 11\n[old]\nkey=2\n");
    ASSERT_TRUE(PrintQueue::loadQueue(path, &queue));
    queue.m_hotkey = QKeySequence(QStringLiteral("Ctrl+Alt+P"));
    // Left, top, right, bottom. All four are exact binary fractions, so the text written for them
    // can be compared digit for digit.
    queue.setMargins(0.5, 0.25, 1, 0.125);
    ASSERT_TRUE(queue.saveQueue());

    QStringList names;
    QMap<QString, QStringList> keys;
    QMap<QString, QString> printer;
    // Group names and keys are collected in the order the parser meets them, since that order is
    // checked too. Values are kept for the "printer" group alone.
    for (const auto &[group, entries] : queuetest::readWithConfigparser(path)) {
        names << group;
        for (const auto &[key, value] : entries) {
            keys[group] << key;
            if (group == QStringLiteral("printer"))
                printer.insert(key, value);
        }
    }
    EXPECT_EQ(names, (QStringList{"contact", "custom", "fixed", "nxm", "printer", "queue"}));
    // Sorts only the expected lists. The lists read from the file are compared as they come, so a
    // key out of order fails just like a missing or an extra one.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    EXPECT_EQ(keys.value("queue"),
              sorted({"name-en", "name-de", "name-fr", "name-it", "name-nl", "name-ja", "hotkey", "formattype", "settings",
                      "settingsfile", "profilefile", "ignorecrop", "preserverotation", "preservecrop",
                      "continuousprinting", "dpi", "presets"}));
    EXPECT_EQ(keys.value("printer"), sorted({"name", "copies", "colormode", "papersource", "orientation", "pagesize",
                                             "papersize", "margins", "fileoutput", "filename"}));
    EXPECT_EQ(keys.value("custom"), QStringList{"filename"});
    EXPECT_EQ(keys.value("fixed"), sorted({"width", "height", "customwidth", "customheight", "picsperpage", "singleimage",
                                           "scalemode", "units", "customunits"}));
    EXPECT_EQ(keys.value("nxm"), sorted({"rows", "cols", "insets", "bestfit", "scalemode"}));
    EXPECT_EQ(keys.value("contact"), sorted({"rows", "cols", "insets", "position", "percentcaption", "caption", "bestfit",
                                             "fontsize", "scalemode"}));
    EXPECT_EQ(printer.value("papersize"), QStringLiteral("8.5, 11"));
    EXPECT_EQ(printer.value("margins"), QStringLiteral("0.5, 0.25, 1, 0.125"));
    // The older file had neither colormode nor pagesize: a save writes out the values the queue
    // holds, also those no file ever gave it.
    EXPECT_EQ(printer.value("colormode"), QStringLiteral("1"));
    EXPECT_EQ(printer.value("pagesize"), QStringLiteral("0"));

    // Read back, the queue is the one saved.
    PrintQueue again(MString("default"));
    ASSERT_TRUE(PrintQueue::loadQueue(path, &again));
    EXPECT_EQ(again.name(), QStringLiteral("Proofs"));
    EXPECT_EQ(again.m_hotkey, queue.m_hotkey);
    EXPECT_EQ(again.paperSize(), QSizeF(8.5, 11));
}

TEST(PrintQueueFile, ASaveThatCannotBeWrittenKeepsTheOldFile)
{
    PrintHome home;
    PrintQueue queue(MString("Kept"));
    queue.setName(MString("Kept"));
    // This first save has to come before the folder is locked: it makes the file that the failing
    // save must leave alone.
    ASSERT_TRUE(queue.saveQueue());
    const QByteArray before = lumoratest::readBytes(queue.queueFilePath());
    // Makes the queue differ from its file. Without a change, a save that did go through would
    // write the same bytes, and the comparison below could not tell.
    queue.setdpi(600);
    lumoratest::LockedFolder locked(home.layouts());
    // Everything below depends on the lock taking hold; in a folder that can still be written the
    // save would simply succeed.
    LUMORA_REQUIRE_LOCKED(locked);
    lumoratest::MessageCapture log;
    EXPECT_FALSE(queue.saveQueue());
    EXPECT_TRUE(log.contains(QStringLiteral("was not written")));
    EXPECT_EQ(lumoratest::readBytes(queue.queueFilePath()), before);
    // Hidden files are listed as well, so a temporary file left behind by the failed save would be
    // noticed even with a leading dot in its name.
    EXPECT_EQ(QDir(home.layouts()).entryList(QDir::Files | QDir::Hidden), QStringList{"Kept.queue"});
}

TEST(PrintQueueFile, NamesAreFilesOfTheLayoutsFolder)
{
    PrintHome home;
    // A slash would point into a subfolder, so it becomes %2F. For ".." escaping the first dot is
    // enough: "%2E." plus ".queue" gives "%2E..queue". An equals sign and a space stay as they
    // are.
    const struct {
        const char *name;
        const char *file;
    } cases[] = {{"a/b", "a%2Fb.queue"}, {"..", "%2E..queue"}, {"a=b", "a=b.queue"}, {"Proofs 2", "Proofs 2.queue"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrintQueue queue(MString(c.name));
        queue.setName(MString(QString::fromUtf8(c.name)));
        EXPECT_EQ(queue.queueFilePath(), home.layouts() + u'/' + QString::fromUtf8(c.file));
        ASSERT_TRUE(queue.saveQueue());
        PrintQueue read(MString("default"));
        ASSERT_TRUE(PrintQueue::loadQueue(queue.queueFilePath(), &read));
        // The escapes belong to the file name only; the queue reads its name back as it was given.
        EXPECT_EQ(read.name(), QString::fromUtf8(c.name));
        // Deleting has to arrive at the same escaped path as saving did, which the missing file
        // then proves.
        EXPECT_TRUE(queue.deleteQueue());
        EXPECT_FALSE(QFile::exists(queue.queueFilePath()));
    }
    PrintQueue nameless(MString(""));
    EXPECT_FALSE(nameless.saveQueue());
}

TEST(PrintQueueLoading, ByNameIgnoringCaseThenPrint)
{
    PrintHome home;
    // Written out of order, so the expected list does not simply follow the order in which the
    // files were made.
    for (const char *name : {"b", "A", "c"})
        home.writeLayoutFile(QString::fromLatin1(name) + QStringLiteral(".queue"),
                             QByteArray("[queue]\nname-en=") + name + "-queue\n");
    // Listed by nobody: no name in the interface language; not a queue file.
    home.writeLayoutFile(QStringLiteral("d.queue"), "[queue]\nname-de=Nur deutsch\n");
    // Its content would make a valid queue, so the suffix alone keeps it out of the list.
    home.writeLayoutFile(QStringLiteral("e.layout"), "[queue]\nname-en=layout\n");
    // The opposite case: the suffix fits, but it is a folder.
    QDir(home.layouts()).mkdir(QStringLiteral("f.queue"));
    PrintQueue::loadAllQueues();
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"A-queue", "b-queue", "c-queue", "Print"}));
    // Compares the object, not the name, since a user queue may be called "Print" too. The last
    // entry has to be the built-in queue itself.
    EXPECT_EQ(globals->getPrintList().last(), FilePrintBatch::instance());
}

TEST(PrintQueueLoading, WithoutALayoutsFolderOnlyPrint)
{
    PrintHome home;
    // A missing folder must count as one without queues: loading still goes on to add the built-in
    // queue.
    QDir(home.layouts()).removeRecursively();
    PrintQueue::loadAllQueues();
    EXPECT_EQ(PrintHome::listedNames(), QStringList{"Print"});
}

} // namespace
