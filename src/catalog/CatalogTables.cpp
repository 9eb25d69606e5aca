/*
 * Builds the process's single set of table objects and hands each one out under its own class. The
 * constructor fills one list of base-class pointers, the Position constants name the slots of that
 * list, and the accessors turn a slot back into its class through at(). The list and the constants
 * have to keep the same order, since nothing compares them when the program is built or run.
 */
#include "CatalogTables.h"

#include "BrowseTable.h"
#include "ContainerInfoTable.h"
#include "ContainerTable.h"
#include "ExifTable.h"
#include "FileMoveTable.h"
#include "HistoryTable.h"
#include "IDTable.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "ImportPreviewTable.h"
#include "InfoTable.h"
#include "MasterFileTable.h"
#include "MasterTable.h"
#include "MetaDataTable.h"
#include "NewSettingsTable.h"
#include "PathTable.h"
#include "RevisionTable.h"
#include "RootTable.h"
#include "SettingsTable.h"
#include "ThumbTable.h"
#include "VersionTable.h"
#include "XmpExportTable.h"

namespace {

// Positions in CatalogTables::tables().
enum Position {
    // Counted from 0 in the order of the constructor's initialiser list: IdAt is 0, where IDTable
    // stands, and FileMoveAt is 22, where FileMoveTable stands. A table added in the middle needs
    // its constant at the same place, or the accessors after it would cast a neighbour's object.
    IdAt, SettingsAt, MasterFileAt, MasterAt, ThumbAt, ExifAt, VersionAt, PathsAt, RootAt, ContainerAt,
    ContainerInfoAt, MetaDataAt, BrowseAt, InfoAt, ImportJobAt, ImportMasterAt, ImportPreviewAt, XmpExportAt,
    MXmpExportAt, NewSettingsAt, HistoryAt, RevisionAt, FileMoveAt,
};

} // namespace

CatalogTables::CatalogTables()
    : m_tables{new IDTable,
               new SettingsTable,
               new MasterFileTable,
               new MasterTable,
               new ThumbTable,
               new ExifTable,
               new VersionTable,
               new PathTable,
               new RootTable,
               new ContainerTable,
               new ContainerInfoTable,
               new MetaDataTable,
               new BrowseTable,
               new InfoTable,
               new ImportJobTable,
               new ImportMasterTable,
               new ImportPreviewTable,
               new XmpExportTable("XmpExport"),
               new XmpExportTable("MXmpExport"),
               new NewSettingsTable,
               new HistoryTable,
               new RevisionTable,
               new FileMoveTable}
{
}

CatalogTables &CatalogTables::instance()
{
    // Made by the first call, and by one thread alone when several call at once. Held by a pointer
    // that is not deleted, so the tables can still be reached while other static objects are
    // destroyed at exit.
    static CatalogTables *const s_tables = new CatalogTables;
    return *s_tables;
}

template <typename Table>
Table *CatalogTables::at(int position) const
{
    // An unchecked cast: the caller's type has to be the class that the constructor put at this
    // position. It also needs the complete class, which is why each table's header is included
    // above.
    return static_cast<Table *>(m_tables[position]);
}

// clang-format off
InfoTable *CatalogTables::infoTable() const { return at<InfoTable>(InfoAt); }
IDTable *CatalogTables::idTable() const { return at<IDTable>(IdAt); }
SettingsTable *CatalogTables::settingsTable() const { return at<SettingsTable>(SettingsAt); }
MasterFileTable *CatalogTables::masterFileTable() const { return at<MasterFileTable>(MasterFileAt); }
MasterTable *CatalogTables::masterTable() const { return at<MasterTable>(MasterAt); }
ThumbTable *CatalogTables::thumbTable() const { return at<ThumbTable>(ThumbAt); }
ExifTable *CatalogTables::exifTable() const { return at<ExifTable>(ExifAt); }
VersionTable *CatalogTables::versionTable() const { return at<VersionTable>(VersionAt); }
PathTable *CatalogTables::pathTable() const { return at<PathTable>(PathsAt); }
RootTable *CatalogTables::rootTable() const { return at<RootTable>(RootAt); }
ContainerTable *CatalogTables::containerTable() const { return at<ContainerTable>(ContainerAt); }
ContainerInfoTable *CatalogTables::containerInfoTable() const { return at<ContainerInfoTable>(ContainerInfoAt); }
MetaDataTable *CatalogTables::metaDataTable() const { return at<MetaDataTable>(MetaDataAt); }
BrowseTable *CatalogTables::browseTable() const { return at<BrowseTable>(BrowseAt); }
ImportJobTable *CatalogTables::importJobTable() const { return at<ImportJobTable>(ImportJobAt); }
ImportMasterTable *CatalogTables::importMasterTable() const { return at<ImportMasterTable>(ImportMasterAt); }
ImportPreviewTable *CatalogTables::importPreviewTable() const { return at<ImportPreviewTable>(ImportPreviewAt); }
XmpExportTable *CatalogTables::xmpExportTable() const { return at<XmpExportTable>(XmpExportAt); }
FileMoveTable *CatalogTables::fileMoveTable() const { return at<FileMoveTable>(FileMoveAt); }
// Same class as xmpExportTable() but another object, made with another table name. A mix-up of the
// two positions would still cast correctly and would only show as work in the wrong queue.
XmpExportTable *CatalogTables::mxmpExportTable() const { return at<XmpExportTable>(MXmpExportAt); }
NewSettingsTable *CatalogTables::newSettingsTable() const { return at<NewSettingsTable>(NewSettingsAt); }
HistoryTable *CatalogTables::historyTable() const { return at<HistoryTable>(HistoryAt); }
RevisionTable *CatalogTables::revisionTable() const { return at<RevisionTable>(RevisionAt); }
// clang-format on
