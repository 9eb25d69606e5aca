// What the user hears at the end of an import: one report for an import into a catalogue, after
// its folder is shown; a line in the status bar for a browse that left files out; nothing else.
#include "ImportEndNotice.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace {

// Builds the notice for one row of the table. The parameter more stands for files that were left
// out but are not listed: two listed problems and more = 2 give a leftOutCount of 4, and the
// expected details then end with "and 2 more."
FolderImportAsset::EndNotice notice(bool temporary, int imported, QList<ImportFileProblem> leftOut, int more = 0)
{
    FolderImportAsset::EndNotice made;
    made.source = QStringLiteral("/photos/card");
    made.imported = imported;
    // The size has to be read before the list is moved from in the next statement.
    made.leftOutCount = int(leftOut.size()) + more;
    made.leftOut = std::move(leftOut);
    made.destination = DbID(3, 77);
    made.temporary = temporary;
    return made;
}

TEST(ImportEndNotice, AReportForACatalogueImportAndTheStatusBarForABrowse)
{
    const QList<ImportFileProblem> refused = {
            {QStringLiteral("/photos/card/IMG_1.CR2"), QStringLiteral("The program has no reader for CR2 files yet.")},
            {QStringLiteral("/photos/card/P1.KDC"), QStringLiteral("The image could not be read into the catalog.")},
    };
    struct Case
    {
        const char *what;
        FolderImportAsset::EndNotice notice;
        QStringList reports;
        QString details;
        QStringList transients;
        bool shown;
    };
    // A cancelled import still has a count, 3 here, and its report gives that count in place of
    // the usual sentence.
    FolderImportAsset::EndNotice cancelled = notice(false, 3, {});
    cancelled.cancelled = true;
    const Case cases[] = {
            {"all imported", notice(false, 27, {}), {"Import: 27 picture(s) imported from /photos/card."}, QString(), {}, true},
            {"some refused",
             notice(false, 27, refused, 2),
             {"warning Import: 27 picture(s) imported from /photos/card.\n\n4 file(s) were not imported. The details name "
              "them and say why."},
             "/photos/card/IMG_1.CR2: The program has no reader for CR2 files yet.\n/photos/card/P1.KDC: The image could "
             "not be read into the catalog.\nand 2 more.",
             {},
             true},
            {"cancelled", cancelled, {"Import: The import from /photos/card was cancelled after 3 picture(s)."}, QString(), {}, true},
            {"a browse", notice(true, 27, {}), {}, QString(), {}, false},
            {"a browse that left files out",
             notice(true, 27, refused),
             {},
             QString(),
             {"2 file(s) of /photos/card cannot be shown. IMG_1.CR2: The program has no reader for CR2 files yet. (8 s)"},
             false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new prompter for each row, so no report or status line carries over from the row
        // before.
        lumoratest::ScriptedPrompter prompter;
        QList<DbID> shown;
        // The callback only records the folder it is given, so the test sees whether it was called
        // and with what.
        tellImportEnd(c.notice, [&shown](const DbID &folder) { shown << folder; });
        EXPECT_EQ(prompter.reports(), c.reports);
        // Details belong to a report. One without any is expected as a list holding one empty
        // string, not as an empty list.
        if (!c.reports.isEmpty()) {
            EXPECT_EQ(prompter.reportDetails(), QStringList{c.details});
        }
        EXPECT_EQ(prompter.transientMessages(), c.transients);
        // A browse's notice carries the same destination, yet its folder must not be shown.
        EXPECT_EQ(shown, c.shown ? QList<DbID>{DbID(3, 77)} : QList<DbID>{});
    }
}

} // namespace
