// The composite bulk commands over versions made of rows: the groups they build, what each
// version receives, and the undo and redo of the whole as one step.

#include "BulkSettingsTestSupport.h"
#include "DefaultsTestSupport.h"
#include "LensTestSupport.h"
#include "MessageCapture.h"

#include "CompositeBulkCommands.h"
#include "Globals.h"
#include "LensDB.h"
#include "OptionIds.h"

#include <QFile>

using bulktest::BulkSettingsTest;
using bulktest::Row;
using bulktest::RowVersion;
using bulktest::kMainRows;

namespace {

// The tests share a shape: versions are built from rows, their rows are read before the command is
// constructed, and pushAndReplay then runs the command through push, undo and redo. Because it
// ends on a redo, the checks after it see the applied state.
class CompositeTest : public BulkSettingsTest
{
public:
    // The master's reader and the version's EXIF make and model Browse rows (none for an empty
    // text), as an import files them.
    void setCamera(const RowVersion &v, const char *reader, const char *make = "", const char *model = "")
    {
        // The reader goes to the Master table in the base file, while make and model go to the
        // meta file, so one call writes to two databases of the version's catalogue.
        const DbIndex db = v.version.database();
        lumoratest::cli(catalogue(db).file("base"), QStringLiteral("UPDATE Master SET camera = %1 WHERE id = %2;")
                                                        .arg(bulktest::literal(QLatin1String(reader)))
                                                        .arg(v.master.id()));
        QString sql;
        for (const auto &[node, value] : {std::pair{"Camera Make", make}, std::pair{"Camera Model", model}}) {
            // An empty text leaves out both the MetaData and the Browse insert, which is how a
            // version without a model row is made.
            if (!*value)
                continue;
            const QString path = bulktest::literal(QStringLiteral("Root of All Meta;EXIF;") + QLatin1String(node));
            // The Browse insert looks its id up by path instead of relying on the insert before
            // it. When a second version of the same catalogue brings the same path and OR IGNORE
            // skips the MetaData row, the existing row is found and used. The two-argument arg()
            // fills %1 and %2 in one go; the later calls fill %3 and %4.
            sql += QStringLiteral("INSERT OR IGNORE INTO MetaData (parent, path, value, type, private, remove) SELECT id, %1, "
                                  "%2, 'STRING', 0, 0 FROM MetaData WHERE path = 'Root of All Meta;EXIF';"
                                  "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT id, %3, "
                                  "%4, 0, 0, 0, 0 FROM MetaData WHERE path = %1;")
                       .arg(path, bulktest::literal(QLatin1String(node)))
                       .arg(v.version.id())
                       .arg(bulktest::literal(QLatin1String(value)));
        }
        lumoratest::cli(catalogue(db).file("meta"), sql);
    }
    // One main-layer row's value ("" without one).
    QString valueOf(const RowVersion &v, const char *name)
    {
        // The trim removes the line end of the query's output, so the result can be compared
        // directly with plain text such as "31".
        return lumoratest::cli(catalogue(v.version.database()).file("settings"),
                               QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = %1 AND layer = 0 AND name = %2;")
                                   .arg(v.settings.id())
                                   .arg(bulktest::literal(QLatin1String(name))))
            .trimmed();
    }
    // Keeps the order of the parts, so a comparison checks how many groups there are and their
    // sequence as well as their names.
    static QStringList texts(const CompositeBulkCommand &command)
    {
        QStringList all;
        for (const auto &part : command.parts())
            all << part->text();
        return all;
    }
    QList<QStringList> rowsOfAll(const QList<RowVersion> &versions)
    {
        QList<QStringList> rows;
        for (const RowVersion &v : versions)
            rows << rowsOf(v.settings);
        return rows;
    }
    // Pushes the command (built over rows that were the before), then checks that one undo gives
    // them back and one redo the rows of after.
    void pushAndReplay(MUndoCommand *command, const QList<RowVersion> &versions, const QList<QStringList> &before)
    {
        // The count may grow by exactly one, however many parts the command has; this is what
        // makes the whole a single step for the user.
        const int count = Commander::the()->count();
        // A failed ASSERT returns from this helper only; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(Commander::the()->push(command));
        EXPECT_EQ(Commander::the()->count(), count + 1);
        // The rows of after are whatever the first run wrote. Comparing with them proves that redo
        // repeats the run, not that the values are right, so callers must check those themselves.
        QList<QStringList> after;
        for (const RowVersion &v : versions)
            after << rowsOf(v.settings);
        Commander::the()->undo();
        for (qsizetype i = 0; i < versions.size(); ++i)
            EXPECT_EQ(rowsOf(versions[i].settings), before[i]) << "undo of version " << i;
        Commander::the()->redo();
        for (qsizetype i = 0; i < versions.size(); ++i)
            EXPECT_EQ(rowsOf(versions[i].settings), after[i]) << "redo of version " << i;
    }
};

// A raw with its camera's file, raws without (one with no model row, beside a neighbour that has
// its file), a rendered file whose default is missing, and a camera whose file does not load.
TEST_F(CompositeTest, SetToDefaultsAppliesEachVersionsOwnFile)
{
    librarytest::DefaultsFiles files;
    // Runs before anything is written, so defaults already in the folder are neither overwritten
    // nor picked up. A DefaultRendered.xmp there would also give the rendered version a file,
    // where the test expects Factory Defaults.
    for (const char *generic : {"DefaultRaw.xmp", "DefaultRendered.xmp"})
        if (QFile::exists(librarytest::DefaultsFiles::folder() + QLatin1String(generic)))
            GTEST_SKIP() << "the defaults folder holds " << generic;
    files.write(QStringLiteral("DefaultRawCanon_Canon_EOS_6D.xmp"), *librarytest::settingsWithInt("cont", 31));
    files.write(QStringLiteral("DefaultRaw.xmp"), *librarytest::settingsWithInt("cont", 41));
    files.write(QStringLiteral("DefaultRawNIKON_D1.xmp"), QByteArray("not <xml"));

    // Starting at contrast 65 and hasSettings 1 makes every outcome visible: 31, 41 and 0 each
    // differ from 65, and a version still at 65 and 1 was not touched.
    const QList<Row> rows = kMainRows + QList<Row>{"0|cont|65", "0|hasSettings|1"};
    const RowVersion camera = rowVersion(db(), rows);
    const RowVersion noModel = rowVersion(db(), rows);
    const RowVersion otherCamera = rowVersion(second(), rows);
    const RowVersion rendered = rowVersion(second(), rows);
    const RowVersion unloadable = rowVersion(db(), rows);
    // Make and model are joined with underscores for spaces: "Canon" and "Canon EOS 6D" lead to
    // DefaultRawCanon_Canon_EOS_6D.xmp. The rendered version below has the same make and model, so
    // only its reader keeps it from getting that file.
    setCamera(camera, "DNGReader", "Canon", "Canon EOS 6D");
    setCamera(noModel, "DNGReader", "Canon");
    setCamera(otherCamera, "CR2Reader", "Canon", "Canon EOS 5D");
    setCamera(rendered, "GenericJpeg", "Canon", "Canon EOS 6D");
    setCamera(unloadable, "NEFReader", "NIKON", "D1");

    const QList<RowVersion> all = {camera, noModel, otherCamera, rendered, unloadable};
    const QList<QStringList> before = rowsOfAll(all);
    SetToDefaultsCommand *command = nullptr;
    {
        // The capture spans the construction alone: the files are loaded, and the failure
        // reported, when the command is built and not when it is pushed.
        lumoratest::MessageCapture log;
        command = new SetToDefaultsCommand({camera.version, noModel.version, otherCamera.version, rendered.version,
                                            unloadable.version});
        EXPECT_TRUE(log.hasLine(QStringLiteral("Couldn't load defaults DefaultRawNIKON_D1.xmp")));
    }
    // Five versions give three parts. The one without a model and the EOS 5D share DefaultRaw.xmp
    // although they lie in different catalogues, and the one whose file failed to load has no
    // part. The parts do not follow the order of the versions passed in: camera came first, but
    // its part is second.
    EXPECT_EQ(texts(*command), (QStringList{"Apply default: DefaultRaw.xmp", "Apply default: DefaultRawCanon_Canon_EOS_6D.xmp",
                                            "Apply default: Factory Defaults"}));
    command->setText(QStringLiteral("Apply default settings"));
    pushAndReplay(command, all, before);

    const struct
    {
        const RowVersion &version;
        const char *contrast;
        const char *hasSettings;
    } expected[] = {{camera, "31", "0"},
                    {noModel, "41", "0"},
                    {otherCamera, "41", "0"},
                    {rendered, "0", "0"},
                    {unloadable, "65", "1"}};
    for (const auto &e : expected) {
        EXPECT_EQ(valueOf(e.version, "cont"), QLatin1String(e.contrast)) << e.version.version.id();
        EXPECT_EQ(valueOf(e.version, "hasSettings"), QLatin1String(e.hasSettings)) << e.version.version.id();
    }
}

// The paste's lens completes each version's stored keys; the key names the coefficients.
TEST_F(CompositeTest, PasteLensGivesEachLensItsCoefficients)
{
    auto *lenses = new LensDB;
    ASSERT_TRUE(lenses->insertCamera(lumoratest::makeCamera("Canon", "EOS 5D", 1.0f, {"canon"})));
    // The calibration row is for focal length 50, the warpfocal stored in the complete version, so
    // its coefficients come back as they are.
    LensNode_tag fifty = lumoratest::makeLens("canon", "EF50mm f/1.8", 1.0f, {lumoratest::calibrationRow(50, 0.01f, 0.02f, 0.03f)});
    ASSERT_TRUE(lenses->insertLens(fifty));
    globals->setLensDB(lenses, [](LensDB *db) { delete db; });
    // Takes the lens database out of the globals on every way out of the test, including the early
    // return of a failed ASSERT, so later tests do not see it.
    struct Restore
    {
        ~Restore() { globals->setLensDB(nullptr, nullptr); }
    } restore;

    // These three rows plus the pasted profilelens make up a complete key. The removed version has
    // them too, so its remove flag is the only reason for it to be left out.
    const QList<Row> canon = kMainRows + QList<Row>{"0|profilemake|Canon", "0|profilemodel|EOS 5D", "0|warpfocal|50"};
    const RowVersion complete = rowVersion(db(), canon);
    const RowVersion bare = rowVersion(db(), kMainRows);
    const RowVersion removed = rowVersion(second(), canon);
    lumoratest::cli(catalogue(second()).file("base"),
                    QStringLiteral("UPDATE Version SET remove = 1 WHERE id = %1;").arg(removed.version.id()));

    struct PasteCase
    {
        const char *what;
        const char *lens;
        double pastedWarpA; // NaN: not pasted
        double a, b, c;     // of the complete version afterwards
    };
    // NaN marks "not pasted" because zero is itself a possible coefficient. It compares unequal
    // even to itself, hence the isnan test below.
    const double none = std::nan("");
    // The cases run on the same versions, each starting from the rows the one before left. The
    // last therefore begins with 0.5, 0.02 and 0.03 stored, and zeros afterwards cannot be
    // leftovers.
    const PasteCase cases[] = {
        {"the lens database's coefficients", "EF50mm f/1.8", none, 0.01, 0.02, 0.03},
        {"a pasted warpa is kept", "EF50mm f/1.8", 0.5, 0.5, 0.02, 0.03},
        {"an unknown lens gets zeros", "EF85mm f/1.8", none, 0, 0, 0},
    };
    for (const PasteCase &c : cases) {
        SCOPED_TRACE(c.what);
        Settings paste(true);
        paste.setCurrentLayer(-1);
        paste.mainLayer()->options()->setString(QStringLiteral("profilelens"), 0, QLatin1String(c.lens));
        if (!std::isnan(c.pastedWarpA))
            paste.mainLayer()->options()->setDouble(optionid::warpa, 0, c.pastedWarpA, false);
        // Kept apart for the last check of the loop, since pushAndReplay would accept a changed
        // removed version as long as undo and redo agreed.
        const QStringList removedBefore = rowsOf(removed.settings);
        const QList<QStringList> before = rowsOfAll({complete, bare, removed});
        auto *command = new PasteLensCommand({complete.version, bare.version, removed.version}, &paste);
        // The complete version's key, and "no coeff" for the bare one; the removed one gets none.
        EXPECT_EQ(texts(*command), (QStringList{"Paste Image Settings", "Paste Image Settings"}));
        command->setText(QStringLiteral("Paste Image Settings"));
        pushAndReplay(command, {complete, bare, removed}, before);

        EXPECT_EQ(valueOf(complete, "profilelens"), QLatin1String(c.lens));
        // The lens holds floats, and 0.01f differs from 0.01 by about 2e-10, so the comparison
        // needs a tolerance.
        EXPECT_NEAR(valueOf(complete, "warpa").toDouble(), c.a, 1e-6);
        EXPECT_NEAR(valueOf(complete, "warpb").toDouble(), c.b, 1e-6);
        EXPECT_NEAR(valueOf(complete, "warpc").toDouble(), c.c, 1e-6);
        // Incomplete keys: the paste as it is.
        EXPECT_EQ(valueOf(bare, "profilelens"), QLatin1String(c.lens));
        // The lens name arrives but no coefficient row is created, not even a zero one, in
        // contrast to the unknown lens with a complete key.
        EXPECT_EQ(valueOf(bare, "warpb"), QString());
        EXPECT_EQ(rowsOf(removed.settings), removedBefore);
    }
    lumoratest::MessageCapture log;
    const PasteLensCommand nothing({}, nullptr);
    EXPECT_TRUE(nothing.parts().empty());
    EXPECT_TRUE(log.hasLine(QStringLiteral("PasteLensCommand invoked with bad parameters")));
}

// Rotation by quarter turns from each version's own value, one bulk command per value.
TEST_F(CompositeTest, IncrementalChangeStepsEachVersionsValue)
{
    struct RotateCase
    {
        int step;
        QList<int> before; // -1: no row
        QList<int> after;
        int parts;
    };
    // Values wrap within 0 to 3: a step of +1 takes 3 to 0, and -1 takes 0 to 3. A missing row
    // counts as 0 and so becomes 1. Three distinct values need three parts, while two equal ones
    // share a part even across catalogues.
    const RotateCase cases[] = {
        {+1, {3, 1, -1}, {0, 2, 1}, 3},
        {-1, {0, 0}, {3, 3}, 1},
    };
    for (const RotateCase &c : cases) {
        SCOPED_TRACE(c.step);
        QList<RowVersion> versions;
        QList<DbID> ids;
        for (int value : c.before) {
            QList<Row> rows = kMainRows;
            // Without the row, undo has to remove the autorotate row the command added, because
            // the before rows hold none.
            if (value >= 0)
                rows << QStringLiteral("0|autorotate|%1").arg(value);
            // The size is read before the new version is appended, so even indices go to the first
            // catalogue and odd ones to the second.
            versions << rowVersion(versions.size() % 2 ? second() : db(), rows);
            ids << versions.last().version;
        }
        const QList<QStringList> before = rowsOfAll(versions);
        auto *command = new IncrementalChangeCommand(ids, QStringLiteral("autorotate"), c.step, QStringLiteral("Rotate"));
        EXPECT_EQ(int(command->parts().size()), c.parts);
        command->setText(QStringLiteral("Rotate"));
        pushAndReplay(command, versions, before);
        for (qsizetype i = 0; i < versions.size(); ++i)
            EXPECT_EQ(valueOf(versions[i], "autorotate"), QString::number(c.after[i])) << i;
    }

    // Nothing to do is a step that does nothing.
    lumoratest::MessageCapture log;
    auto *empty = new IncrementalChangeCommand({}, QStringLiteral("autorotate"), 1, QStringLiteral("Rotate"));
    EXPECT_TRUE(log.hasLine(QStringLiteral("IncrementalChangeCommand invoked with bad parameters")));
    EXPECT_TRUE(empty->parts().empty());
    // A command without parts is still accepted and takes a place on the stack, so one undo moves
    // the index back by one.
    ASSERT_TRUE(Commander::the()->push(empty));
    Commander::the()->undo();
    EXPECT_EQ(Commander::the()->index(), Commander::the()->count() - 1);
}

// Two bulk commands over one version: undo runs the second first, so the version gets back its
// own value, not the first command's.
class TwoSteps : public CompositeBulkCommand
{
public:
    TwoSteps(const QList<DbID> &versions)
    {
        // Both parts write the same option of the same versions, so the order in which they run
        // decides the result.
        addPart(versions, BulkSettingsTest::mainChange({{"rating", 1}}), QStringLiteral("one"));
        addPart(versions, BulkSettingsTest::mainChange({{"rating", 2}}), QStringLiteral("two"));
    }
};

TEST_F(CompositeTest, UndoRunsLastToFirst)
{
    const RowVersion v = rowVersion(db(), kMainRows + QList<Row>{"0|rating|5"});
    ASSERT_TRUE(Commander::the()->push(new TwoSteps({v.version})));
    EXPECT_EQ(valueOf(v, "rating"), QStringLiteral("2"));
    // Going forward the rating went 5, 1, 2. Undoing the second part restores 1 and the first then
    // restores 5; the other way round it would end at 1.
    Commander::the()->undo();
    EXPECT_EQ(valueOf(v, "rating"), QStringLiteral("5"));
    // Redo must run first to last again, otherwise the rating would end at 1.
    Commander::the()->redo();
    EXPECT_EQ(valueOf(v, "rating"), QStringLiteral("2"));
}

} // namespace
