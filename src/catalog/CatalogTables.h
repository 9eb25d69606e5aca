#pragma once

#include <QList>

#include <memory>

class AssetDB;
class BrowseTable;
class ContainerInfoTable;
class ContainerTable;
class ExifTable;
class FileMoveTable;
class HistoryTable;
class IDTable;
class ImportJobTable;
class ImportMasterTable;
class ImportPreviewTable;
class InfoTable;
class MasterFileTable;
class MasterTable;
class MetaDataTable;
class NewSettingsTable;
class PathTable;
class RevisionTable;
class RootTable;
class SettingsTable;
class ThumbTable;
class VersionTable;
class XmpExportTable;

// The one object of every catalog and root-database table class, for the life of the process.
// The asset manager hands them out; code below it reaches them through instance().
class CatalogTables
{
public:
    static CatalogTables &instance();

    InfoTable *infoTable() const;
    IDTable *idTable() const;
    SettingsTable *settingsTable() const;
    MasterFileTable *masterFileTable() const;
    MasterTable *masterTable() const;
    ThumbTable *thumbTable() const;
    ExifTable *exifTable() const;
    VersionTable *versionTable() const;
    PathTable *pathTable() const;
    RootTable *rootTable() const;
    ContainerTable *containerTable() const;
    ContainerInfoTable *containerInfoTable() const;
    MetaDataTable *metaDataTable() const;
    BrowseTable *browseTable() const;
    ImportJobTable *importJobTable() const;
    ImportMasterTable *importMasterTable() const;
    ImportPreviewTable *importPreviewTable() const;
    XmpExportTable *xmpExportTable() const;
    XmpExportTable *mxmpExportTable() const;
    NewSettingsTable *newSettingsTable() const;
    HistoryTable *historyTable() const;
    RevisionTable *revisionTable() const;
    FileMoveTable *fileMoveTable() const;

    // Every table object in the fixed order in which the upgrade driver runs each schema step:
    // ID, Settings, MasterFile, Master, Thumb, Exif, Version, Paths, Root, Container,
    // ContainerInfo, MetaData, Browse, Info, ImportJob, ImportMaster, ImportPreview, XmpExport,
    // MXmpExport, NewSettings, History, Revision, FileMove.
    const QList<AssetDB *> &tables() const { return m_tables; }

private:
    CatalogTables();
    CatalogTables(const CatalogTables &) = delete;
    CatalogTables &operator=(const CatalogTables &) = delete;

    template <typename Table>
    Table *at(int position) const;

    // Owned, in the order of tables(); never destroyed.
    QList<AssetDB *> m_tables;
};
