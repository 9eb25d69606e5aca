// The read-only queries that turn names into database entries: camera names, cameras, the lenses
// that fit a camera, lens names and the lens-ID tables.

#include "LensDB.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The group whose lenses fit every camera that lists it; they come last in the lens lists.
const char *const kGenericGroup = "genericSLR";

// Lens names and menu texts are bytes of the profile files; they show as Latin-1.
QString fromProfileText(const QByteArray &text)
{
    return QString::fromLatin1(text);
}

// Sorts bytewise, drops adjacent repeats and converts to Qt strings.
QStringList sortedDistinct(QList<QByteArray> texts)
{
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    QStringList out;
    out.reserve(texts.size());
    for (const QByteArray &text : texts)
        out.append(fromProfileText(text));
    return out;
}

} // namespace

bool LensDB::isPlaceholderCamera(const MString &menuMake, const MString &menuModel)
{
    // Both the texts the settings store and the texts the choices show under a translation are
    // placeholders, so a placeholder is never looked up as a camera.
    const QString make = menuMake.qstring();
    const QString model = menuModel.qstring();
    return make.isEmpty() || model.isEmpty() || make == QLatin1String("Manufacturer") || model == QLatin1String("Model")
        || make == QCoreApplication::translate("QObject", "Manufacturer")
        || model == QCoreApplication::translate("QObject", "Model");
}

bool LensDB::getMenuMakeModel(const MString &exifMake, const MString &exifModel, MString &menuMake,
                              MString &menuModel) const
{
    MString key = exifMake;
    key += exifModel;
    const auto exact = exifMap.find(key);
    if (exact != exifMap.end()) {
        menuMake = exact->second.first;
        menuModel = exact->second.second;
        return true;
    }
    // Keys that begin with the make follow one another from the first key not below it.
    const auto byMake = exifMap.lower_bound(exifMake);
    if (byMake != exifMap.end() && byMake->first.qstring().startsWith(exifMake.qstring())) {
        menuMake = byMake->second.first;
        return true;
    }
    return false;
}

std::unique_ptr<CameraNode_tag> LensDB::getCamera(const MString &menuMake, const MString &menuModel) const
{
    if (isPlaceholderCamera(menuMake, menuModel))
        return nullptr;
    const auto found = cameras.find(menuMake.qstring().toLocal8Bit() + menuModel.qstring().toLocal8Bit());
    if (found == cameras.end())
        return nullptr;
    return std::make_unique<CameraNode_tag>(found->second);
}

bool LensDB::groupMatches(const CameraNode_tag *camera, const QByteArray &group)
{
    return camera && std::any_of(camera->groups.cbegin(), camera->groups.cend(),
                                 [&](const QByteArray &own) { return strMatches(own, group); });
}

void LensDB::getLensesForCamera(LensMap &out, const CameraNode_tag &camera, bool multiplierFilter) const
{
    out.clear();
    // One lens per name, names in UTF-16 code unit order.
    std::map<QString, const LensNode_tag *> byName;
    for (const QByteArray &group : camera.groups) {
        // The group is found exactly; the lenses that follow it are taken while their group
        // still matches loosely.
        auto it = lenses.lower_bound(group);
        if (it == lenses.end() || it->first != group)
            continue;
        for (; it != lenses.end() && strMatches(it->first, group); ++it) {
            const LensNode_tag &lens = it->second;
            if (multiplierFilter && lens.multiplier > camera.multiplier)
                continue;
            const auto [entry, inserted] = byName.try_emplace(fromProfileText(lens.menuLens), &lens);
            if (!inserted && (!multiplierFilter || lens.multiplier > entry->second->multiplier))
                entry->second = &lens;
        }
    }
    for (const auto &[name, lens] : byName)
        out.emplace(lens->group, *lens);
}

void LensDB::getLensesForCamera(QStringList &out, const MString &menuMake, const MString &menuModel) const
{
    out.clear();
    if (menuMake.isEmpty() || menuModel.isEmpty())
        return;
    const std::unique_ptr<CameraNode_tag> camera = getCamera(menuMake, menuModel);
    if (!camera)
        return;
    LensMap fitting;
    getLensesForCamera(fitting, *camera, true);
    QStringList own;
    QStringList generic;
    for (const auto &[group, lens] : fitting)
        (strMatches(lens.group, kGenericGroup) ? generic : own).append(fromProfileText(lens.menuLens));
    own.sort(Qt::CaseSensitive);
    generic.sort(Qt::CaseSensitive);
    out = own + generic;
}

std::unique_ptr<LensNode_tag> LensDB::getLens(const CameraNode_tag *camera, const MString &lensName) const
{
    if (!camera)
        return nullptr;
    const QByteArray wanted = lensName.qstring().toLocal8Bit();
    LensMap fitting;
    getLensesForCamera(fitting, *camera, true);
    const LensNode_tag *chosen = nullptr;
    for (const auto &[group, lens] : fitting) {
        if (!strMatches(lens.menuLens, wanted) || !groupMatches(camera, lens.group) || lens.multiplier > camera->multiplier)
            continue;
        if (!chosen || lens.multiplier > chosen->multiplier)
            chosen = &lens;
    }
    return chosen ? std::make_unique<LensNode_tag>(*chosen) : nullptr;
}

bool LensDB::lookUpWithContinuations(const LensIdMap &table, const MString &lensId, QStringList &out)
{
    const QByteArray id = lensId.qstring().trimmed().toLatin1();
    const auto found = table.find(id);
    if (found == table.end())
        return false;
    // The first name may list alternatives ("EF 50mm f/1.8 or Sigma 50mm"); the ids that continue
    // it name them one each.
    QByteArray first = found->second;
    const qsizetype alternatives = first.indexOf(" or ");
    if (alternatives >= 0)
        first.truncate(alternatives);
    out.append(fromProfileText(first));
    for (size_t n = 1; n <= table.size(); ++n) {
        const auto next = table.find(id + '.' + QByteArray::number(qulonglong(n)));
        if (next == table.end())
            break;
        out.append(fromProfileText(next->second));
    }
    return true;
}

bool LensDB::LensLookUp(const MString &lensId, const CameraNode_tag *camera, QStringList &out) const
{
    out.clear();
    if (!camera)
        return false;
    const QByteArray firstGroup = camera->groups.isEmpty() ? QByteArray() : camera->groups.first();
    const QByteArray &make = camera->menuMake;

    const LensIdMap *single = nullptr;
    if (firstGroup.contains("canon"))
        return lookUpWithContinuations(lensIdMaps[Canon], lensId, out);
    if (firstGroup.contains("nikon"))
        single = &lensIdMaps[Nikon];
    else if (firstGroup.contains("pentax"))
        single = &lensIdMaps[Pentax];
    else if (firstGroup.contains("minolta"))
        return LensMinoltaMapLookUp(lensId, out);
    else if (firstGroup.contains("olympus") || (firstGroup.contains("micro43") && make.contains("Olympus")))
        single = &lensIdMaps[Olympus];
    else if (make.contains("Panasonic"))
        single = &lensIdMaps[Panasonic];
    else if (firstGroup.contains("sonyemount"))
        single = &lensIdMaps[SonyEMount];
    else
        return false;

    const auto found = single->find(lensId.qstring().trimmed().toLatin1());
    if (found == single->end())
        return false;
    out.append(fromProfileText(found->second));
    return true;
}

bool LensDB::LensMinoltaMapLookUp(const MString &lensId, QStringList &out) const
{
    out.clear();
    return lookUpWithContinuations(lensIdMaps[Minolta], lensId, out);
}

void LensDB::getMakers(QStringList &out) const
{
    QList<QByteArray> makes;
    makes.reserve(qsizetype(cameras.size()));
    for (const auto &[key, camera] : cameras)
        makes.append(camera.menuMake);
    out = sortedDistinct(std::move(makes));
}

void LensDB::getModels(QStringList &out, const MString &menuMake) const
{
    const QByteArray make = menuMake.qstring().toLocal8Bit();
    auto it = std::find_if(cameras.cbegin(), cameras.cend(),
                           [&](const auto &entry) { return strMatches(entry.second.menuMake, make); });
    QList<QByteArray> models;
    for (; it != cameras.cend() && strMatches(it->second.menuMake, make); ++it)
        models.append(it->second.menuModel);
    out = sortedDistinct(std::move(models));
}
