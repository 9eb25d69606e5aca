#pragma once

// What the new-version command's construction and its replay share: the stack's entry in its
// folder, the assets in memory following a record's committed rows, and the default
// settings of a version made from defaults. Internal to the command.

#include "AssetPtr.h"
#include "ContainerChildItem.h"
#include "DbID.h"

#include <QList>
#include <QString>

#include <memory>

class ContainerAsset;
class ImageMasterAsset;
class Settings;
class VersionTableItem;
struct NvRecord;

namespace newversion {

constexpr int kVersionChild = 2;
constexpr int kContainerChild = 4;

// The new stack's entry in the folder, as its row holds it: the old version's place (its user
// order) taken by the stack.
ContainerChildItem stackEntry(const NvRecord &record);

// The folder, the stack and the master follow the record's rows once they committed: the new
// version (and the moved one) shown where they now lie, the new version in its master's list.
// The stack's asset is fetched and waited for here (its rows are live now); a stack that cannot
// be had is left to load its rows when next asked.
void showInMemory(const NvRecord &record, const AssetPtr<ContainerAsset> &parent,
                  const AssetPtr<ImageMasterAsset> &master);
// The reverse, once the record's rows were flagged removed: the selected version back in its
// folder, the stack and the new version gone from the folder, the stack and the master.
void withdrawFromMemory(const NvRecord &record, const AssetPtr<ContainerAsset> &parent,
                        const AssetPtr<ContainerAsset> &stack, const AssetPtr<ImageMasterAsset> &master);

// The two settings sets of a version copied from another's, inside the caller's transaction:
// each a copy of the source set's rows, the current one with its Settings row, last changed when
// the source was. False when either could not be made.
bool duplicateSettingsSets(const DbID &source, DbIndex db, DbID &settings, DbID &importSettings);

// The row takes the rating, colour label and tag that layer 0 of its settings set holds (0 for
// one it does not hold). False when the set cannot be read or has no layer 0.
bool takeMarks(const DbID &settings, VersionTableItem &row);

// The default settings of a new version of the master's image: the camera's defaults file, else
// "DefaultRaw.xmp", for a raw file, "DefaultRendered.xmp" for a rendered one, the factory
// defaults when the file is missing or does not load or the image has no camera reader; then
// the orientation, the camera's white balance (not without a reader: the factory's stays), the
// image's metadata and the lens. Blocks on the master's reader and EXIF assets, so it runs before
// any catalogue transaction. The sort date goes into date: the settings' "Date" option, else now
// (UTC) as SQL date text. Null when the settings have no main layer to work on.
std::unique_ptr<Settings> defaultSettings(const AssetPtr<ImageMasterAsset> &master, QString &date);

} // namespace newversion
