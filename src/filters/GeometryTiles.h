#pragma once

#include "AssetPtr.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>

class MImage;
class OptionList;
class PipeSettings;
class ProcessingSettings;
class StackTile;

// What the geometry steps share: they make their tile from the kept tiles of the step before,
// which they name as prerequisites, and read options of the main layer.
namespace geometrytiles {

// The tile's image in the pipeline's tile format (three 16-bit planes of the tile size and pad),
// the one it holds when that has the format, else a new one the tile adopts (the old one goes).
MImage *tileImage(StackTile &tile, const PipeSettings &pipe);

// Waits for every prerequisite of the tile, holding a use of each for the caller's scope; throws
// the wait while one is being made, and MError 1003 "Source tile failed" for one that ended
// without a result.
void awaitPrerequisites(StackTile &tile, AutoUser &user);

// The tile's padded area in the coordinates of its step's image.
QRect paddedRect(const StackTile &tile, const PipeSettings &pipe);

// The tiles of the source step of the tile's own stack that cover the rectangle of that step's
// image.
QList<BaseAssetPtr> sourceTiles(StackTile &tile, int sourceStep, const QRect &rect);

// Fills the tile's padded image with the source step's samples at the output position plus the
// shift, where that lies inside `valid` (source coordinates, which may reach into the source's
// padding), and 0 elsewhere. A source tile is found by integer division of the position and
// clamped to the last tile row and column, so positions just past the source's right and bottom
// edges read that tile's padding. The source tiles are read from the tile's prerequisites.
void copyShifted(StackTile &tile, const PipeSettings &pipe, int sourceStep, QPoint shift, const QRect &valid);

// The images of the tile's prerequisites of one step, by grid place. A step whose estimate of the
// region it reads missed a source tile adds that tile as a late prerequisite and goes back into
// the queue (the step's other tiles are not all kept, so a look-up through the stack would make
// new ones).
class SourceImages
{
public:
    SourceImages(StackTile &tile, int sourceStep);
    // The image of the prerequisite at the place; null when the prerequisites hold none.
    const MImage *find(int column, int row) const;
    // Adds the source tile at the place as a late prerequisite and throws the requeue.
    [[noreturn]] void requeueFor(int column, int row) const;

private:
    static quint64 key(int column, int row) { return (quint64(quint32(column)) << 32) | quint32(row); }

    StackTile &m_tile;
    int m_step;
    QHash<quint64, const MImage *> m_images;
};

// The option list of the main layer (id 0); null when there is no main layer or it has none.
const OptionList *mainOptions(const ProcessingSettings &settings);

// The main layer's options; MError 1002 "Option list is NULL" when there are none.
const OptionList &requireMainOptions(const ProcessingSettings &settings);

// The list's value of an option of group 0, or the fallback when the list does not hold it.
bool boolOption(const OptionList &options, int id, bool fallback);
int intOption(const OptionList &options, int id, int fallback);
double doubleOption(const OptionList &options, int id, double fallback);

} // namespace geometrytiles
