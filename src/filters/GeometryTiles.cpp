#include "GeometryTiles.h"

#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "StepAssetWait.h"

#include <QCoreApplication>

namespace geometrytiles {

MImage *tileImage(StackTile &tile, const PipeSettings &pipe)
{
    const QSize size = pipe.tileSize();
    MImage *image = tile.image();
    if (image && image->isFormat(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()))
        return image;
    auto *made = new MImage(1, size.width(), size.height(), 3, 2, true, pipe.tilePad());
    tile.setImage(made, true);
    delete image;
    return made;
}

void awaitPrerequisites(StackTile &tile, AutoUser &user)
{
    for (const BaseAssetPtr &asset : tile.prerequisites())
        if (!stepwait::awaitAsset(asset, user))
            THROW_MERROR(QStringLiteral("Source tile failed"), MError::eNullImage);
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
