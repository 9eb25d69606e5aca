/*
 * Applies the selective-colour option of a pipe's settings layer to its tile. runFilter turns the
 * option text into a setup and returns early when that setup has nothing active, before it touches
 * the blend flag or asks for a destination.
 */
#include "CSelectiveColorFlt.h"

#include "MError.h"
#include "MImage.h"
#include "MImageTile.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeData.h"
#include "SelectiveColorKernel.h"
#include "Settings.h"

CSelectiveColorFlt::~CSelectiveColorFlt() = default;

bool CSelectiveColorFlt::runFilter(PipeData &pipe)
{
    BaseTileAsset *tile = pipe.tile();
    if (!tile)
        return false;
    MImage *source = tile->image();
    const OptionList *options = pipe.settingsLayer() ? pipe.settingsLayer()->options() : nullptr;
    if (!source || !options)
        return true;
    bool found = false;
    CSelectiveColorData data;
    data.setData(options->getString(optionid::selective_color, 0, found));
    const SelectiveColor::Setup setup = SelectiveColor::prepare(data, 0.01, false);
    if (setup.active.empty())
        return true;
    MImage *destination = source;
    if (pipe.layer() != 0) {
        pipe.setBlend(true);
        destination = pipe.dst();
    }
    // Checked before apply, so a mismatch throws before any pixel is written.
    if (!destination || !SelectiveColor::fits(*source, *destination))
        THROW_MERROR(QStringLiteral("Bad tile format"), MError::eExternal);
    SelectiveColor::apply(setup, *source, *destination);
    return true;
}
