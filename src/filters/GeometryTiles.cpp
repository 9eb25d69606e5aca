/*
 * Gives a step that moves pixels its source samples and its options. The step names the tiles from
 * sourceTiles() as prerequisites, and its run waits for them before reading, either as one
 * whole-pixel shift of the padded tile or place by place through SourceImages. Waits and requeues
 * leave by exception, so a caller must be ready to be run again from its start.
 */
#include "GeometryTiles.h"

#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "StepAssetWait.h"
#include "TMMangler.h"
#include "TileMapper.h"
#include "TileStack.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace geometrytiles {

MImage *tileImage(StackTile &tile, const PipeSettings &pipe)
{
    const QSize size = pipe.tileSize();
    MImage *image = tile.image();
    if (image && image->isFormat(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()))
        return image;
    auto *made = new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
    tile.setImage(made, true);
    // Freed after the swap, so the tile never points at a deleted image; null when the tile held
    // none.
    delete image;
    return made;
}

void awaitPrerequisites(StackTile &tile, AutoUser &user)
{
    for (const BaseAssetPtr &asset : tile.prerequisites())
        if (!stepwait::awaitAsset(asset, user))
            THROW_MERROR(QStringLiteral("Source tile failed"), MError::eNullImage);
}

QRect paddedRect(const StackTile &tile, const PipeSettings &pipe)
{
    const int pad = pipe.tilePad();
    return QRect(tile.x() - pad, tile.y() - pad, pipe.paddedWidth(), pipe.paddedHeight());
}

QList<BaseAssetPtr> sourceTiles(StackTile &tile, int sourceStep, const QRect &rect)
{
    QList<BaseAssetPtr> list;
    for (const AssetPtr<StackTile> &sourceTile : tile.stack()->tilesIn(rect, sourceStep))
        list << BaseAssetPtr(sourceTile.get());
    return list;
}

void copyShifted(StackTile &tile, const PipeSettings &pipe, int sourceStep, QPoint shift, const QRect &valid)
{
    MImage *image = tileImage(tile, pipe);
    // Declared at function level so that the source tiles stay in use until the last row is
    // copied.
    AutoUser user;
    awaitPrerequisites(tile, user);
    const TileMapper mapper(tile.prerequisites(), pipe.mip());

    const QSize source = tile.stack()->size(sourceStep);
    const int pad = pipe.tilePad();
    const int tileWidth = pipe.tileSize().width();
    const int tileHeight = pipe.tileSize().height();
    // Index of the last tile, rounding up: 1000 columns in tiles of 256 give 1255 / 256 - 1 = 3.
    // An empty source would give -1 and is held at 0.
    const int lastCol = std::max((source.width() + tileWidth - 1) / tileWidth - 1, 0);
    const int lastRow = std::max((source.height() + tileHeight - 1) / tileHeight - 1, 0);
    const int width = pipe.paddedWidth();
    const int left = tile.x() - pad + shift.x(); // source column of the first padded column
    const std::ptrdiff_t planeWords = image->planeWords();
    // The source columns of every row that lies inside `valid`; the output columns before and
    // after them are 0.
    const int first = std::max(left, valid.left());
    const int end = std::min(left + width - 1, valid.right());
    // With left = 760, width = 272 and valid columns 0 to 999, end is 999, copiedFrom 0 and
    // copiedTo 240, so the last 32 columns are zeroed. When `valid` misses the tile's columns the
    // two bounds coincide: the whole row becomes 0 and the copy loop does not run.
    const int copiedFrom = std::clamp(first - left, 0, width);
    const int copiedTo = std::clamp(end - left + 1, copiedFrom, width);
    for (int row = 0; row < pipe.paddedHeight(); ++row) {
        quint16 *out = image->data16() + std::ptrdiff_t(row) * image->rowWords();
        const int sy = tile.y() - pad + row + shift.y();
        if (sy < valid.top() || sy > valid.bottom()) {
            for (int k = 0; k < 3; ++k)
                std::fill_n(out + k * planeWords, width, quint16(0));
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            std::fill_n(out + k * planeWords, copiedFrom, quint16(0));
            std::fill_n(out + k * planeWords + copiedTo, width - copiedTo, quint16(0));
        }
        // Division truncates towards zero, so sy = -3 still gives row 0; oy is then -3, and the
        // pad added below turns it into a row of that tile's top padding.
        const int sourceRow = std::min(sy / tileHeight, lastRow);
        const int oy = sy - sourceRow * tileHeight;
        // Runs of columns from one source tile: up to its last column, or on into its padding
        // for the last tile column.
        int sx = first;
        while (sx <= end) {
            const int sourceCol = std::min(sx / tileWidth, lastCol);
            // With tiles of 256 columns, lastCol = 3 and columns 250 to 600 wanted, the runs are
            // 250-255, 256-511 and 512-600.
            const int runEnd = sourceCol == lastCol ? end : std::min(end, (sourceCol + 1) * tileWidth - 1);
            const MImage *in = mapper.imageAt(sourceCol, sourceRow, sourceStep, -1);
            const quint16 *from = in->data16() + std::ptrdiff_t(oy + in->pad()) * in->rowWords()
                                  + (sx - sourceCol * tileWidth) + in->pad();
            for (int k = 0; k < 3; ++k)
                std::memcpy(out + k * planeWords + (sx - left), from + k * in->planeWords(),
                            std::size_t(runEnd - sx + 1) * 2);
            sx = runEnd + 1;
        }
    }
}

SourceImages::SourceImages(StackTile &tile, int sourceStep) : m_tile(tile), m_step(sourceStep)
{
    // Tiles without an image are left out, so build the map after the prerequisites have been
    // waited for. The image pointers are borrowed.
    for (const BaseAssetPtr &asset : tile.prerequisites()) {
        const auto *source = dynamic_cast<StackTile *>(asset.asset());
        if (source && source->step() == sourceStep && source->image())
            m_images.insert(key(source->col(), source->row()), source->image());
    }
}

const MImage *SourceImages::find(int column, int row) const
{
    return m_images.value(key(column, row), nullptr);
}

void SourceImages::requeueFor(int column, int row) const
{
    const AssetPtr<StackTile> missing = m_tile.stack()->tileAt(column, row, m_step);
    M_ASSERT(missing, "The source tile lies in the step's grid");
    // Must come before the throw: the next run finds the tile through the prerequisites.
    m_tile.addLatePrerequisite(BaseAssetPtr(missing.get()));
    throw TMReturnStatus(TmTask::Requeue, nullptr);
}

const OptionList *mainOptions(const ProcessingSettings &settings)
{
    const SettingsLayer *main = settings.layerByID(0);
    return main ? main->options() : nullptr;
}

const OptionList &requireMainOptions(const ProcessingSettings &settings)
{
    const OptionList *options = mainOptions(settings);
    if (!options)
        THROW_MERROR(QCoreApplication::translate("PipeFilter", "Option list is NULL"), MError::eNullOptionList);
    return *options;
}

bool boolOption(const OptionList &options, int id, bool fallback)
{
    // A stored 0 or false is returned as it is; the fallback depends on the found flag, not on the
    // value.
    bool found = false;
    const bool value = options.getBool(id, 0, found);
    return found ? value : fallback;
}

int intOption(const OptionList &options, int id, int fallback)
{
    bool found = false;
    const int value = options.getInt(id, 0, found);
    return found ? value : fallback;
}

double doubleOption(const OptionList &options, int id, double fallback)
{
    bool found = false;
    const double value = options.getDouble(id, 0, found);
    return found ? value : fallback;
}

} // namespace geometrytiles
