#pragma once

// Helpers of the keyword panel, property cell and metadata editor tests: a small catalogue of
// versions with the option and field tables, a thumbnail selection the command stack hands out,
// keywords put on versions as the bulk command stores them, and the rows sqlite3 reads back.

#include "MetadataSetsTestSupport.h"
#include "VersionTestSupport.h"

#include "BrowseTable.h"
#include "BulkSettingsChangedCmd.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "SelectionList.h"
#include "Settings.h"
#include "VersionAllocator.h"
#include "VersionTable.h"

#include <QApplication>

namespace metadatatest {

class PanelCatalogTest : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        buildTables();
        MModulator::createForGlobals(*globals);
        Commander::installHooks();
        Commander::the()->clear();
        BulkSettingsChangedCmd::setPreviewWake([] {});
        BulkSettingsChangedCmd::setSidecarWake([] {});
        CommanderNeighbours::installed().thumbnailSelection = [this] { return &m_selection; };
    }
    void TearDown() override
    {
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        Commander::the()->clear();
        CommanderNeighbours::installed() = CommanderNeighbours();
        BulkSettingsChangedCmd::setPreviewWake(nullptr);
        BulkSettingsChangedCmd::setSidecarWake(nullptr);
        VersionTest::TearDown();
    }

    // n versions of small JPEGs named with the prefix; none selected.
    QList<AssetPtr<VersionAsset>> versions(int n, const QString &prefix = QStringLiteral("v"))
    {
        QList<AssetPtr<VersionAsset>> made;
        for (int i = 0; i < n; ++i) {
            made << madeVersion(QStringLiteral("%1%2.jpg").arg(prefix).arg(i));
            if (made.last().isNull())
                return {};
        }
        return made;
    }
    // The versions become the browser's selection, visible; those of the listed indexes active.
    void select(const QList<AssetPtr<VersionAsset>> &chosen, const QList<int> &active = {})
    {
        QList<SelectionRecord> records;
        for (int i = 0; i < chosen.size(); ++i) {
            SelectionRecord record(HID(db(), quint64(m_nextRecord++)), DbID(db(), 1), chosen[i]->getID());
            record.setFlag(SelectionRecord::Visible, true);
            record.setFlag(SelectionRecord::Active, active.contains(i));
            records << record;
        }
        m_selection.beginChange();
        m_selection.setList(records);
        m_selection.endChange();
    }
    // Stores the keyword values on the version as a keyword command does, and forgets the step.
    void tag(const AssetPtr<VersionAsset> &version, const QString &values)
    {
        Settings change(true);
        change.setCurrentLayer(-1);
        change.mainLayer()->options()->setBool(QStringLiteral("metaDirty"), 0, true);
        change.mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, values);
        delete new BulkSettingsChangedCmd({version->getID()}, &change, QStringLiteral("tag"));
    }
    // Stores the main-layer option of the version, as a metadata edit does, and forgets the step.
    void store(const AssetPtr<VersionAsset> &version, const QString &name, const QVariant &value)
    {
        Settings change(true);
        IptcDataDisplay::setOptionListValue(change.mainLayer()->options(), name, value);
        delete new BulkSettingsChangedCmd({version->getID()}, &change, QStringLiteral("store"));
    }

    DbID settingsOf(const AssetPtr<VersionAsset> &version)
    {
        VersionTableItem row;
        row.setID(version->getID());
        EXPECT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
        return row.getSettingsID();
    }
    // The version's keyword values, sorted, as sqlite3 reads them: "a,b;c".
    QString keywordRows(const AssetPtr<VersionAsset> &version)
    {
        return lumoratest::cliLines(m_catalog.file("settings"),
                                    QStringLiteral("SELECT value FROM NewSettingsMulti WHERE settingsID = %1 AND name = "
                                                   "'keywordlist' AND remove = 0 ORDER BY value")
                                            .arg(settingsOf(version).id()))
                .join(u',');
    }
    // The version's stored value of a single-valued main-layer option, as sqlite3 reads it.
    QString optionRow(const AssetPtr<VersionAsset> &version, const QString &name)
    {
        return lumoratest::cli(m_catalog.file("settings"),
                               QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = %1 AND layer = 0 AND "
                                              "name = '%2'")
                                       .arg(settingsOf(version).id())
                                       .arg(name))
                .trimmed();
    }
    // The keyword nodes of the metadata browser the version hangs under, as sqlite3 reads them,
    // with the implied rows the table derives.
    QString browseRows(const AssetPtr<VersionAsset> &version)
    {
        return lumoratest::cliLines(m_catalog.file("meta"),
                                    QStringLiteral("SELECT m.path || '=' || b.value FROM %2 b JOIN MetaData m ON m.id = "
                                                   "b.id WHERE b.childID = %1 AND b.remove = 0 AND m.path LIKE '%Keywords%' "
                                                   "ORDER BY m.path, b.value")
                                        .arg(version->getID().id())
                                        .arg(QStringLiteral("(SELECT hid, id, childID, value, remove FROM Browse UNION ALL SELECT hid, id, childID, value, remove FROM (%1))").arg(BrowseTable::impliedRowsSql())))
                .join(u',');
    }

    SelectionList m_selection;
    quint64 m_nextRecord = 1;
};

} // namespace metadatatest
