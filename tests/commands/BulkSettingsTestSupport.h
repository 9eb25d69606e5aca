#pragma once

// Helpers of the bulk settings command tests: two test catalogues whose versions are made of rows
// alone (Master, Version, Settings and NewSettings rows written by sqlite3), the rows as sqlite3
// reads them back, recorders of the previews and sidecar writer the command wakes, and changes
// built as the tool bar and a paste build them.

#include "SettingsTestSupport.h"
#include "UndoDataTestSupport.h"

#include "BulkSettingsChangedCmd.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "CommandProgress.h"
#include "IDTable.h"
#include "OptionList.h"
#include "RevisionTable.h"
#include "Settings.h"

#include <QStringList>

namespace bulktest {

// A settings row: "layer|name|value".
using Row = QString;

// A text as an SQL literal for the sqlite3 program.
inline QString literal(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The rows of a main layer that holds nothing else.
inline const QList<Row> kMainRows = {"0|-layerID|0", "0|-layerPos|0", "0|-enabled|true"};

inline QList<Row> sorted(QList<Row> rows)
{
    rows.sort();
    return rows;
}

// A version made of rows, with the ids of its rows.
struct RowVersion
{
    DbID version;
    DbID master;
    DbID settings;
    DbID initial;
};

// A write that a trigger on one of a catalogue's files refuses: "BEFORE INSERT ON History".
struct InjectedFailure
{
    const char *file;
    const char *trigger;
};

class BulkSettingsTest : public undotest::UndoDataTest
{
public:
    void SetUp() override
    {
        UndoDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_second.isValid());
        BulkSettingsChangedCmd::setPreviewWake([this] { ++previewWakes; });
        BulkSettingsChangedCmd::setSidecarWake([this] { ++sidecarWakes; });
        Commander::the()->clear();
    }
    void TearDown() override
    {
        Commander::the()->clear();
        BulkSettingsChangedCmd::setPreviewWake(nullptr);
        BulkSettingsChangedCmd::setSidecarWake(nullptr);
        CommanderNeighbours::installed().makeProgress = nullptr;
        UndoDataTest::TearDown();
    }

    const lumoratest::TestCatalog &catalogue(DbIndex db) const { return db == m_second.index() ? m_second : m_catalog; }
    DbIndex second() const { return m_second.index(); }

    // A version of rows in the catalogue: its settings rows and its initial (import) settings
    // rows. Its Version row's rating, label and tag are those of the main layer's rows (0
    // without).
    RowVersion rowVersion(DbIndex db, const QList<Row> &rows, const QList<Row> &initial = {})
    {
        auto column = [&rows](const char *name) {
            for (const Row &row : rows)
                if (row.startsWith(QStringLiteral("0|%1|").arg(QLatin1String(name))))
                    return row.section(u'|', 2).toInt();
            return 0;
        };
        IDTable &ids = *CatalogTables::instance().idTable();
        RowVersion made{ids.addID(IDTable::VersionType, db), ids.addID(IDTable::MasterType, db),
                        ids.addID(IDTable::SettingsType, db), ids.addID(IDTable::SettingsType, db)};
        lumoratest::cli(catalogue(db).file("base"),
                        QStringLiteral("INSERT INTO Master (id, dirty, remove) VALUES (%1, 0, 0);"
                                       "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, previewID, "
                                       "name, rating, label, tag, sortdate, remove, uuid) VALUES (%2, %1, 0, %3, %4, 0, "
                                       "'v%2', %5, %6, %7, '', 0, '');")
                            .arg(made.master.id())
                            .arg(made.version.id())
                            .arg(made.settings.id())
                            .arg(made.initial.id())
                            .arg(column("rating"))
                            .arg(column("label"))
                            .arg(column("tag")));
        QString sql = QStringLiteral("INSERT INTO Settings VALUES (%1, -1, '', 0), (%2, -1, '', 0);")
                          .arg(made.settings.id())
                          .arg(made.initial.id());
        for (const auto &[set, list] : {std::pair{made.settings, rows}, std::pair{made.initial, initial}})
            for (const Row &row : list)
                sql += QStringLiteral("INSERT INTO NewSettings VALUES (%1, %2, %3, %4, 0);")
                           .arg(set.id())
                           .arg(row.section(u'|', 0, 0))
                           .arg(literal(row.section(u'|', 1, 1)), literal(row.section(u'|', 2)));
        lumoratest::cli(catalogue(db).file("settings"), sql);
        return made;
    }

    // A step of the version's history after its current one (the rows' current step is -1): a
    // revision with the version's one History row; answers the revision.
    qint64 historyStep(const RowVersion &v)
    {
        const qint64 step = CatalogTables::instance().revisionTable()->newRevision(v.version.database(), QStringLiteral("Step"));
        lumoratest::cli(catalogue(v.version.database()).file("settings"),
                        QStringLiteral("INSERT INTO History VALUES (%1, %2, 'tint', '2', '1', 1, 0);").arg(v.settings.id()).arg(step));
        return step;
    }
    // A change that updates, inserts and (through its layer with a region, which replaces the
    // versions' layers) takes rows away.
    static Settings layeredChange()
    {
        Settings change = mainChange({{"rating", 4}, {"kelvin", 5600}});
        change.addLayer(regionLayer(3, 1, "Applied"));
        return change;
    }

    // Makes the catalogue refuse the write, or takes the refusal away again.
    void inject(DbIndex db, const InjectedFailure &failure)
    {
        lumoratest::cli(catalogue(db).file(failure.file),
                        QStringLiteral("CREATE TRIGGER injected %1 BEGIN SELECT RAISE(ABORT, 'injected'); END;")
                            .arg(QLatin1String(failure.trigger)));
    }
    void lift(DbIndex db, const InjectedFailure &failure)
    {
        lumoratest::cli(catalogue(db).file(failure.file), QStringLiteral("DROP TRIGGER injected;"));
    }

    // The settings rows of the set, "layer|name|value" (line ends read as blanks), sorted.
    QStringList rowsOf(const DbID &settings)
    {
        QStringList rows = lumoratest::cliLines(catalogue(settings.database()).file("settings"),
                                                QStringLiteral("SELECT layer || '|' || name || '|' || replace(value, char(10), ' ') FROM NewSettings "
                                                               "WHERE settingsID = %1")
                                                    .arg(settings.id()));
        rows.removeAll(QString());
        rows.sort();
        return rows;
    }
    // One query's answer on one of the catalogue's files, its lines sorted.
    QStringList sortedLines(DbIndex db, const char *file, const QString &sql)
    {
        QStringList lines = lumoratest::cliLines(catalogue(db).file(file), sql);
        lines.removeAll(QString());
        lines.sort();
        return lines;
    }
    // What a settings change leaves in the catalogue, as sqlite3 dumps it: every file but the
    // dates of change, which each replay sets anew, the Browse rows' ids, and the masters' sidecar
    // marks' counts, which each replay raises (a mark is dumped as 1, set down so in the file).
    QString state(DbIndex db)
    {
        lumoratest::cli(catalogue(db).file("base"), QStringLiteral("UPDATE Master SET dirty = 1 WHERE dirty > 1;"));
        QString all;
        for (const char *file : {"base", "settings", "meta"})
            all += lumoratest::cli(catalogue(db).file(file), QStringLiteral(".dump")) + u'\n';
        all.replace(QRegularExpression(QStringLiteral("'\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d+'")), QStringLiteral("'date'"));
        // A replay writes a Browse row it takes back and gives again under a new row id.
        all.replace(QRegularExpression(QStringLiteral("INSERT INTO Browse VALUES\\(\\d+,")), QStringLiteral("INSERT INTO Browse VALUES(hid,"));
        QStringList lines = all.split(u'\n');
        lines.sort();
        return lines.join(u'\n');
    }

    // A change of the main layer's options, named as integers, that leaves the current layer.
    static Settings mainChange(const QList<std::pair<const char *, int>> &options)
    {
        Settings change(true);
        change.setCurrentLayer(-1);
        for (const auto &[name, value] : options)
            change.mainLayer()->options()->setInt(QLatin1String(name), 0, value);
        return change;
    }
    // A layer of a change with the id, position and name, holding a test disc region.
    static SettingsLayer *regionLayer(int id, int position, const char *name, double radius = 10)
    {
        auto *layer = new SettingsLayer;
        layer->setLayerID(id);
        layer->setLayerPos(position);
        layer->setName(MString(name));
        layer->setOptions(new OptionList(true));
        layer->addRegion(new settingstest::TestDisc(1, 0, radius));
        return layer;
    }
    // A test disc's row text (region 1 at position 0), and the same with its line ends as
    // blanks, as rowsOf reads it.
    static QString regionRowText(double radius = 10)
    {
        settingstest::TestDisc disc(1, 0, radius);
        return disc.toString();
    }
    static QString discText(double radius = 10) { return regionRowText(radius).replace(u'\n', u' '); }

    lumoratest::TestCatalog m_second;
    settingstest::TestKinds m_kinds;
    int previewWakes = 0;
    int sidecarWakes = 0;
};

} // namespace bulktest
