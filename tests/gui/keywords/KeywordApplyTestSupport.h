#pragma once

// A catalogue of versions in the top browser window's selection, the top tool bar's main window,
// and a keywords controller over the fixture tree; the versions' keyword rows and Browse rows as
// sqlite3 reads them.

#include "KeywordsTestSupport.h"

#include "BulkSettingsChangedCmd.h"
#include "CatalogTables.h"
#include "BrowseTable.h"
#include "ImageMasterAsset.h"
#include "TopToolBarTestSupport.h"
#include "VersionAllocator.h"
#include "VersionTable.h"
#include "XmpWriterAsset.h"

#include <QRegularExpression>

namespace keywordtest {

class ApplyKeywordsTest : public toolbartest::ToolBarCatalogTest
{
protected:
    void SetUp() override
    {
        ToolBarCatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        Commander::the()->clear();
        BulkSettingsChangedCmd::setPreviewWake([] {});
        BulkSettingsChangedCmd::setSidecarWake([] {});
        m_controller.emplace(m_dir.filePath(QStringLiteral("keywords.xml")));
        keywordtest::buildTree(*m_controller);
    }
    void TearDown() override
    {
        m_controller.reset();
        BulkSettingsChangedCmd::setPreviewWake(nullptr);
        BulkSettingsChangedCmd::setSidecarWake(nullptr);
        ToolBarCatalogTest::TearDown();
    }

    DbID settingsOf(const AssetPtr<VersionAsset> &version)
    {
        VersionAllocator::instance()->writeSettings(false, {version->getID()});
        VersionTableItem row;
        row.setID(version->getID());
        EXPECT_TRUE(CatalogTables::instance().versionTable()->getItem(row));
        return row.getSettingsID();
    }
    // The version's keyword list rows and its metaDirty flag, as sqlite3 reads them.
    QString keywordRows(const AssetPtr<VersionAsset> &version)
    {
        const DbID settings = settingsOf(version);
        const QStringList lists = lumoratest::cliLines(
                m_catalog.file("settings"),
                QStringLiteral("SELECT value FROM NewSettingsMulti WHERE settingsID = %1 AND name = 'keywordlist' AND "
                               "remove = 0 ORDER BY value")
                        .arg(settings.id()));
        const QString dirty = lumoratest::cli(m_catalog.file("settings"),
                                              QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = %1 AND "
                                                             "layer = 0 AND name = 'metaDirty'")
                                                      .arg(settings.id()))
                                      .trimmed();
        return lists.join(u',') + QStringLiteral(" dirty=") + dirty;
    }
    // A version of the corpus JPEG under the name, made its master's principal (whose keywords
    // the sidecar writer writes) and the browser's one selected version; null when not made.
    AssetPtr<VersionAsset> selectedPrincipal(const QString &name)
    {
        const AssetPtr<VersionAsset> version = versionOf(name, librarytest::corpusJpeg());
        if (version.isNull())
            return version;
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        master->appendVersion(version->getID());
        makePrincipal(*master.get(), version->getID());
        SelectionRecord record(HID(db(), 1), DbID(db(), 1), version->getID());
        record.setFlag(SelectionRecord::Visible, true);
        m_browser.selection.beginChange();
        m_browser.selection.setList({record});
        m_browser.selection.endChange();
        return version;
    }
    // The keyword nodes the version's Browse rows hang under, as sqlite3 reads them, with the
    // implied rows the table derives.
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

    QTemporaryDir m_dir;
    std::optional<CKeywordsController> m_controller;
};

} // namespace keywordtest
