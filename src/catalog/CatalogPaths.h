#pragma once

#include <QList>
#include <QPair>
#include <QString>

// How a catalog stores folder paths. A path inside the catalog folder is stored relative to it,
// with kCatalogRoot in place of the folder, so that the catalog can move together with its images.
// Remappings (from, to) turn a stored prefix into the path under which the files are reachable on
// this station, for volumes mounted elsewhere on other stations. The stored forms are those older
// catalogs hold, "//" after a prefix included, and must stay so.
//
// Pure functions of the catalog folder (its url) and its remappings, safe on any thread.
namespace CatalogPaths {

// The placeholder for the catalog folder in stored paths.
inline constexpr char kCatalogRoot[] = "__CATALOG_ROOT__";

// The remappings of one catalog, applied in order: (from as stored, to as reachable here).
using Remappings = QList<QPair<QString, QString>>;

// The real path of a stored one: the placeholder becomes the catalog folder (without one trailing
// "/"), then each remapping replaces every whole-folder occurrence of its from by its to, each
// seeing the result of the one before. A stored path that climbs out of the catalog folder with
// ".." names nothing inside the catalog: empty, logged.
QString expand(const QString &url, const Remappings &remappings, const QString &stored);

// The stored form of a real path: one inside the catalog folder becomes the placeholder, "/" and
// the rest after the url's characters; then each remapping turns a path inside its to into its
// from, "/" and the rest, or replaces every whole-folder occurrence of its to by "/", from, "/".
QString compress(const QString &url, const Remappings &remappings, const QString &path);

} // namespace CatalogPaths
