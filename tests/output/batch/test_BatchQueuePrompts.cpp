/*
 * Tests how a copy output gets the catalog folder it imports into, first for a single output and
 * then for a whole queue. Lookup functions that know two made-up catalogs replace the real ones,
 * and a scripted prompter answers in place of the chooser. Results are read from the output's
 * import settings, the application settings, the recorded questions and the log. The lookup is
 * shared static state, so a guard object has to live for as long as the calls under test.
 */
#include "BatchQueuePrompts.h"

#include "BatchQueue.h"
#include "MessageCapture.h"
#include "QueueHomeSupport.h"
#include "ScriptedPrompter.h"

#include <QSettings>

#include <gtest/gtest.h>

using queuetest::QueueHome;

namespace {

const QUuid kAlpha(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
const QUuid kBeta(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));
// A folder row beyond 32 bits: the stored last choice is a 64-bit number.
constexpr quint64 kBigRow = quint64(1) << 40;

// Two catalogs: Alpha (index 1) is mounted, Beta (index 2) is known but not mounted.
class TwoCatalogs
{
public:
    // The lambdas capture both specs by value, so they stay valid after the constructor's locals
    // are gone. An unknown UUID or index yields DbSpec::Invalid, and only index 1 counts as
    // mounted.
    TwoCatalogs()
    {
        const DbSpec alpha(1, 10, MString("alpha"), MString("Alpha"), kAlpha, MString("/cat/alpha"));
        const DbSpec beta(2, 20, MString("beta"), MString("Beta"), kBeta, MString("/cat/beta"));
        BatchQueuePrompts::setCatalogLookup({
            [=](const QUuid &uuid) { return uuid == kAlpha ? alpha : uuid == kBeta ? beta : DbSpec::Invalid; },
            [=](DbIndex index) { return index == 1 ? alpha : index == 2 ? beta : DbSpec::Invalid; },
            [](DbIndex index) { return index == 1; },
            [=] { return alpha; },
        });
    }
    // Puts the lookup back even when a failed ASSERT leaves the test early, so the made-up
    // catalogs don't reach later tests.
    ~TwoCatalogs() { BatchQueuePrompts::resetCatalogLookup(); }
};

// Writes the same three keys that CheckImportLocation reads back after an accepted answer.
void storeLastChoice(const QUuid &catalog, quint64 row, const QString &location)
{
    globals->appSettings()->setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryUuid"), catalog.toString());
    // kBigRow is 1099511627776; cut to 32 bits it would become 0, which the row comparisons would
    // catch.
    globals->appSettings()->setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryID"), qulonglong(row));
    globals->appSettings()->setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryLoc"), location);
}

// The caller receives a raw pointer and has to give it an owner. LibraryLoc is left untouched,
// which is why the "own mounted" case still expects an empty location.
CopyOutputFormat *importingCopy(const QUuid &catalog, quint64 row, bool promptEachTime)
{
    auto *copy = new CopyOutputFormat;
    copy->m_importAfterCopy = true;
    copy->m_promptForLibrary = promptEachTime;
    // A null QUuid prints as a braced string of zeros, not as empty text, so a copy without a
    // catalog needs its own branch.
    copy->m_importSettings.LibraryUuid = catalog.isNull() ? QString() : catalog.toString();
    copy->m_importSettings.LibraryID = row;
    return copy;
}

} // namespace

// Where the copy's catalog folder comes from: its own mounted catalog, else the last choice when
// mounted, else the chooser, preselecting what was found or folder 1 of the first catalog. An
// accepted folder is stored as the last choice; a cancel clears the output's folder.
TEST(BatchQueuePromptsTest, CheckImportLocation)
{
    const struct {
        const char *label;
        QUuid own;
        bool promptEachTime;
        QUuid last;
        // With no value the scripted chooser is cancelled; a value holding a default DbID is an
        // answer that gets rejected.
        std::optional<CatalogFolderChoice> answer;
        bool result;
        const char *question; // the preselected folder, or none asked
        QString uuidAfter;
        quint64 rowAfter;
        const char *locationAfter;
    } cases[] = {
        {"own mounted", kAlpha, false, QUuid(), std::nullopt, true, nullptr, kAlpha.toString(), 5, ""},
        {"last mounted", kBeta, false, kAlpha, std::nullopt, true, nullptr, kAlpha.toString(), kBigRow, "/Alpha/Last"},
        {"neither mounted: asks", kBeta, false, kBeta, CatalogFolderChoice{DbID(1, kBigRow), "/Alpha/Trips"}, true,
         "1/1", kAlpha.toString(), kBigRow, "/Alpha/Trips"},
        {"asks each time", kAlpha, true, QUuid(), CatalogFolderChoice{DbID(1, 9), "/Alpha/Nine"}, true, "1/5",
         kAlpha.toString(), 9, "/Alpha/Nine"},
        {"cancelled", QUuid(), false, QUuid(), std::nullopt, false, "1/1", QString(), 0, ""},
        {"invalid folder", QUuid(), false, QUuid(), CatalogFolderChoice{DbID(), "/"}, false, "1/1", QString(), 0, ""},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        // Each case needs settings without an earlier choice. "asks each time" stores Alpha with
        // row 9; if that survived, "cancelled" would find a mounted last choice and never ask.
        QueueHome home;
        TwoCatalogs catalogs;
        lumoratest::ScriptedPrompter prompter;
        lumoratest::MessageCapture log;
        if (!test.last.isNull())
            storeLastChoice(test.last, kBigRow, QStringLiteral("/Alpha/Last"));
        prompter.scriptCatalogFolder(test.answer);
        std::unique_ptr<CopyOutputFormat> copy(importingCopy(test.own, 5, test.promptEachTime));
        EXPECT_EQ(BatchQueuePrompts::checkImportLocation(*copy), test.result);
        // For "asks each time" the full text ends in "1/5": catalog index 1 and the copy's own row
        // 5. With neither catalog mounted it ends in "1/1".
        const QStringList expectedQuestions =
            test.question ? QStringList{QStringLiteral("Choose import location for the Library: ") + test.question}
                          : QStringList();
        EXPECT_EQ(prompter.catalogQuestions(), expectedQuestions);
        EXPECT_EQ(copy->m_importSettings.LibraryUuid, test.uuidAfter);
        EXPECT_EQ(copy->m_importSettings.LibraryID, test.rowAfter);
        EXPECT_EQ(copy->m_importSettings.LibraryLoc, QLatin1String(test.locationAfter));
        const bool asked = test.question != nullptr;
        EXPECT_EQ(log.hasLine(QStringLiteral("Copy queue prompting for a library location")), asked);
        if (asked && test.result) {
            // An accepted answer clears the flag here, even in the case that started with it set.
            EXPECT_FALSE(copy->m_promptForLibrary);
            QSettings *settings = globals->appSettings();
            EXPECT_EQ(settings->value(QStringLiteral("/Dialogs/CopyOutput/LibraryUuid")).toString(), test.uuidAfter);
            EXPECT_EQ(settings->value(QStringLiteral("/Dialogs/CopyOutput/LibraryID")).toULongLong(), test.rowAfter);
            EXPECT_EQ(settings->value(QStringLiteral("/Dialogs/CopyOutput/LibraryLoc")).toString(),
                      QLatin1String(test.locationAfter));
        }
        // Both failures leave the same cleared settings, so only the log line tells a cancel from
        // a rejected folder.
        if (!test.result) {
            EXPECT_TRUE(log.hasLine(test.answer ? QStringLiteral("Invalid library location")
                                                : QStringLiteral("Library prompt cancelled")));
        }
    }
}

// The queue's prompt: an output that asks each time keeps asking unless the answer is to be kept;
// a copy without a folder stops importing and the answer is false. Outputs that do not import
// are not asked about.
TEST(BatchQueuePromptsTest, PromptForLibrary)
{
    for (const bool keepAnswer : {false, true}) {
        SCOPED_TRACE(keepAnswer);
        QueueHome home;
        TwoCatalogs catalogs;
        lumoratest::ScriptedPrompter prompter;
        BatchQueue queue(MString("Copies"));
        CopyOutputFormat *asking = importingCopy(kAlpha, 5, true);
        auto *notImporting = new CopyOutputFormat;
        notImporting->m_promptForLibrary = true;
        // Only the middle output should lead to a question: the first is no copy output, and the
        // last has the prompt flag without import being turned on.
        queue.outputs() << new FileOutputFormat << asking << notImporting;
        prompter.scriptCatalogFolder(CatalogFolderChoice{DbID(1, 7), QStringLiteral("/Alpha/Seven")});
        EXPECT_TRUE(BatchQueuePrompts::promptForLibrary(queue, keepAnswer));
        EXPECT_EQ(prompter.catalogQuestions().size(), 1);
        // Row 7 replaces row 5 in both passes; keepAnswer decides only whether the next run asks
        // again.
        EXPECT_EQ(asking->m_promptForLibrary, !keepAnswer);
        EXPECT_EQ(asking->m_importSettings.LibraryID, 7u);
        EXPECT_TRUE(asking->m_importAfterCopy);
    }
    QueueHome home;
    TwoCatalogs catalogs;
    lumoratest::ScriptedPrompter prompter;
    lumoratest::MessageCapture log;
    BatchQueue queue(MString("Copies"));
    // This copy has no catalog to fall back on and no folder is scripted, so the prompt ends
    // without a location.
    CopyOutputFormat *asking = importingCopy(QUuid(), 0, true);
    queue.outputs() << asking;
    EXPECT_FALSE(BatchQueuePrompts::promptForLibrary(queue, false));
    EXPECT_FALSE(asking->m_importAfterCopy);
    EXPECT_TRUE(log.hasLine(QStringLiteral("Problem with import location. Image won't be imported")));
}
