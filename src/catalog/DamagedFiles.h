#pragma once

#include <QString>

// What SQLite makes of a database file that failed to open or read: damage the user has to hear
// of, rather than a folder's rights or a file that is merely gone.
namespace damagedfiles {

// Whether SQLite reads the file as no database, or as one whose pages are damaged (a file cut
// short, another program's file of that name). A file that cannot be opened at all is not.
bool isDamaged(const QString &file);

// The first of the catalog folder's files that is damaged or holds no table at all (an emptied
// file), by its path; empty when every file there reads as a database with tables. Files that
// are missing are left to the catalog's own report of them.
QString firstUnreadableCatalogFile(const QString &folder);

// When all of the catalog folder's files are there and one is damaged or emptied, tells the user
// (through the prompter's warning "Catalog Damaged", once a run for each folder) that the catalog
// named was not opened, which file it is and how to go on, and answers true. Called off the GUI
// thread, it tells from the GUI thread's event loop.
bool tellIfUnreadable(const QString &catalogName, const QString &folder);

} // namespace damagedfiles
