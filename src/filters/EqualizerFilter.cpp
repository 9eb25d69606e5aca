/*
 * Applies the profiling exposure gain to a tile, driven wholly by the main layer's options. The
 * pipeline asks needsToRun first; run then reads the EV again and passes the image to
 * Zezurude::applyExposure. A patch chart alone is enough to make the step run, and in that case
 * run leaves the samples as they are.
 */
#include "EqualizerFilter.h"

#include "GeometryTiles.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "Zezurude.h"

#include <QRegularExpression>

namespace {

// A colour chart has at least this many patches.
constexpr int kChartPatches = 24;

const struct EqualizerRegistration {
    EqualizerRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Equalizer"),
                                        [](bool) -> PipeFilter * { return new EqualizerFilter; });
    }
} s_equalizerRegistration;

// The compensation in EV when the main layer holds a non-zero one.
bool exposureOf(const OptionList &options, double &ev)
{
    if (!options.contains(optionid::rawExposure, 0))
        return false;
    ev = geometrytiles::doubleOption(options, optionid::rawExposure, 0);
    // A NaN compares unequal to 0, so it counts as a value that is set.
    return ev != 0;
}

} // namespace

QString EqualizerFilter::name() const
{
    return QStringLiteral("Equalizer");
}

QList<QRect> EqualizerFilter::getPatchRects(const ProcessingSettings &settings, bool &ok)
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    ok = options && options->contains(optionid::patchRects, 0);
    QList<QRect> rects;
    if (!ok)
        return rects;
    bool found = false;
    const QString text = options->getString(optionid::patchRects, 0, found).qstring();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Empty fields are kept so that a rectangle's index matches its field's position: "a;;b" gives
    // three entries, and an empty text gives one.
    for (const QString &field : text.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        int numbers[4] = {0, 0, -1, -1};
        const QStringList words = field.split(blanks, Qt::SkipEmptyParts);
        for (int i = 0; i < 4 && i < words.size(); ++i) {
            bool parsed = false;
            const int value = words[i].toInt(&parsed);
            // The first word that is not an integer ends the field, and the remaining numbers keep
            // their defaults: "10 x 30 40" becomes QRect(10, 0, -1, -1).
            if (!parsed)
                break;
            numbers[i] = value;
        }
        rects << QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    return rects;
}

bool EqualizerFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    if (!options || !options->contains(optionid::enableRawExposure, 0)
        || !geometrytiles::boolOption(*options, optionid::enableRawExposure, false))
        return false;
    bool ok = false;
    // ok can be ignored here because a missing option returns an empty list, which falls short of
    // the chart size.
    if (getPatchRects(settings, ok).size() >= kChartPatches)
        return true;
    double ev = 0;
    return exposureOf(*options, ev);
}

void EqualizerFilter::run(const ProcessingSettings &settings, const PipeSettings &, StackTile &tile) const
{
    const OptionList *options = geometrytiles::mainOptions(settings);
    // A tile that carries prerequisites is left untouched, as is one without an image.
    if (!options || !tile.prerequisites().isEmpty() || !tile.image())
        return;
    double ev = 0;
    if (exposureOf(*options, ev))
        Zezurude::applyExposure(tile.image(), ev);
}
