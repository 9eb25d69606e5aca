/*
 * Turns one change to many versions into a few bulk commands by sorting the versions into groups
 * that receive the same settings. Each constructor first fills a map from group key to versions
 * and then calls addPart once per group; the base class replays the parts it collected. The two
 * commands that read stored option values write the pending settings out first, because their
 * queries see only what is in the catalogue. They build parts only after the last version has been
 * read, so an early return leaves the command empty and its redo and undo return true.
 */
#include "CompositeBulkCommands.h"

#include "BulkSettingsChangedCmd.h"
#include "Defaults.h"
#include "Globals.h"
#include "LensDB.h"
#include "LensRecords.h"
#include "MSqlQuery.h"
#include "NewSettingsTable.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "VersionAllocator.h"

#include <QCoreApplication>
#include <QMap>
#include <QVariant>

#include <QtDebug>

#include <mutex>
#include <optional>
#include <shared_mutex>

namespace {

// The option name that makes IncrementalChangeCommand wrap its result and count a missing value as
// 0.
const QLatin1String kAutorotate("autorotate");
// PasteLensCommand stores no coefficients under this key, so its later lookup finds none and the
// group gets the paste without added values.
const QLatin1String kNoCoefficients("no coeff");

// The versions' pending settings go out first, so that the queries read what the user sees.
void writePendingSettings(const QList<DbID> &versions)
{
    // Without an allocator nothing is written and the queries read the catalogue as it stands. The
    // exclusive lock covers the write alone and is released before the caller starts to query.
    if (VersionAllocator *allocator = VersionAllocator::instance()) {
        std::unique_lock<std::shared_mutex> lock(NewSettingsTable::rwLock());
        allocator->writeSettings(true, versions);
    }
}

// A version's lens-profile keys.
struct LensKeys
{
    QString make;
    QString model;
    QString lens;
    float focal = 0.0f;

    // The group of the versions that receive the same coefficients; "no coeff" while incomplete.
    QString group() const
    {
        // A focal length of 0 counts as missing, which is also what a null or non-numeric stored
        // value converts to.
        if (make.isEmpty() || model.isEmpty() || lens.isEmpty() || focal == 0.0f)
            return kNoCoefficients;
        // Focal lengths that agree to six significant digits fall into one group: 50.0 adds "50"
        // and 35.5 adds "35.5".
        return make + model + lens + QString::number(focal, 'g', 6);
    }
};

// The pasted keys: each only when the paste's main layer holds it.
struct PastedKeys
{
    // An optional keeps "not pasted" apart from "pasted as empty". A pasted empty make replaces
    // the stored one and so leaves the version's keys incomplete.
    std::optional<QString> make;
    std::optional<QString> model;
    std::optional<QString> lens;
    std::optional<float> focal;
};

PastedKeys pastedKeysOf(const Settings &pasted)
{
    PastedKeys keys;
    const SettingsLayer *main = pasted.mainLayer();
    const OptionList *options = main ? main->options() : nullptr;
    if (!options)
        return keys;
    // The getters need this flag, but its result is not read because contains() has already
    // decided that the option is there.
    bool found = false;
    if (options->contains(optionid::profilemake, 0))
        keys.make = options->getString(optionid::profilemake, 0, found).qstring();
    if (options->contains(optionid::profilemodel, 0))
        keys.model = options->getString(optionid::profilemodel, 0, found).qstring();
    if (options->contains(optionid::profilelens, 0))
        keys.lens = options->getString(optionid::profilelens, 0, found).qstring();
    if (options->contains(optionid::warpfocal, 0))
        keys.focal = float(options->getDouble(optionid::warpfocal, 0, found));
    return keys;
}

// The live version's settings id; nullopt when the query failed, 0 when there is no live row.
std::optional<qint64> settingsIdOf(MSqlQuery &query, const DbID &version)
{
    if (!query.run(QStringLiteral("SELECT settingID FROM Version WHERE id = ? AND remove = 0"), {qint64(version.id())}))
        return std::nullopt;
    // A NULL settingID converts to 0 as well, so callers skip such a version just as they skip one
    // without a row.
    return query.next() ? query.value(0).toLongLong() : 0;
}

// The stored value of a main-layer option; a null variant without one, nullopt on failure.
std::optional<QVariant> storedValue(MSqlQuery &query, qint64 settingsId, const QString &name)
{
    // Through the view, which gives the values a set's defaults hold for it too.
    if (!query.run(QStringLiteral("SELECT value FROM SettingsValue WHERE settingsID = ? AND name = ? AND layer = 0 AND "
                                  "(remove = 0 OR remove IS NULL)"),
                   {settingsId, name}))
        return std::nullopt;
    // Callers must test the two empty results separately: nullopt means stop the whole command, a
    // null variant means this version has no such option.
    return query.next() ? query.value(0) : QVariant();
}

} // namespace

// ---------------------------------------------------------------------------------------------

CompositeBulkCommand::CompositeBulkCommand() = default;

CompositeBulkCommand::~CompositeBulkCommand() = default;

bool CompositeBulkCommand::redo()
{
    bool all = true;
    // The call stands on the left of && on purpose. With "all" on the left, the first failure
    // would short-circuit the later parts; this way a failure followed by a success runs both and
    // still returns false.
    for (const auto &part : m_parts)
        all = part->redo() && all;
    return all;
}

bool CompositeBulkCommand::undo()
{
    bool all = true;
    for (auto part = m_parts.rbegin(); part != m_parts.rend(); ++part)
        all = (*part)->undo() && all;
    return all;
}

void CompositeBulkCommand::addPart(const QList<DbID> &versions, const Settings &settings, const QString &text)
{
    if (versions.isEmpty())
        return;
    // No purge names: nothing of the versions goes before the new rows are written.
    m_parts.push_back(std::make_unique<BulkSettingsChangedCmd>(versions, &settings, text));
}

// ---------------------------------------------------------------------------------------------

SetToDefaultsCommand::SetToDefaultsCommand(const QList<DbID> &versions)
{
    QMap<DbID, MString> names;
    // Returning here leaves the command without parts, so it changes nothing.
    if (!defaultsNames(versions, names)) {
        qDebug("Error in SetToDefaultsCommand constructor");
        qDebug("Couldn't get the names of the defaults");
        return;
    }
    // The groups in name order.
    QMap<QString, QList<DbID>> groups;
    // Turns the map from version to name into one from name to versions, so that each defaults
    // file is loaded once however many versions use it.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        groups[it.value().qstring()] << it.key();

    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        QString name = group.key();
        Settings defaults(true);
        // Existence is tested apart from loading because the two failures differ: a missing file
        // falls back to the factory defaults, while a file that fails to load skips its group and
        // the loop goes on.
        if (defaultsExists(MString(name))) {
            if (loadDefaults(&defaults, MString(name)) != 0) {
                qDebug().noquote() << QStringLiteral("Couldn't load defaults ") + name;
                continue;
            }
        } else {
            defaults.mergeWithDefaults();
            name = QStringLiteral("Factory Defaults");
        }
        // Set after both branches have filled the settings, so a value that came with the loaded
        // defaults cannot survive.
        defaults.mainLayer()->options()->setBool(optionid::hasSettings, 0, false, false);
        defaults.setForceReset(true);
        // The prefix tells the bulk command that a default replaces the settings.
        addPart(group.value(), defaults, QCoreApplication::translate("BulkSettingsChangedCmd", "Apply default: ") + name);
    }
}

// ---------------------------------------------------------------------------------------------

PasteLensCommand::PasteLensCommand(const QList<DbID> &versions, const Settings *pasted)
{
    if (versions.isEmpty() || !pasted) {
        qDebug("PasteLensCommand invoked with bad parameters");
        return;
    }
    writePendingSettings(versions);
    const PastedKeys paste = pastedKeysOf(*pasted);

    QMap<QString, QList<DbID>> groups;
    QMap<QString, Coefficients_tag> coefficients;
    for (const DbID &version : versions) {
        // The query is opened per version because the versions' ids carry their own database.
        MSqlQuery query(version.database(), false);
        const std::optional<qint64> settingsId = settingsIdOf(query, version);
        if (!settingsId)
            return;
        if (*settingsId == 0)
            continue;
        LensKeys keys;
        // Pairs each option name with the member that receives its value, so one loop reads the
        // three texts; the focal length is read apart because it is a float.
        const std::pair<const char *, QString *> texts[] = {
            {"profilemodel", &keys.model}, {"profilemake", &keys.make}, {"profilelens", &keys.lens}};
        for (const auto &[name, text] : texts) {
            const std::optional<QVariant> value = storedValue(query, *settingsId, QLatin1String(name));
            if (!value)
                return;
            *text = value->toString();
        }
        const std::optional<QVariant> focal = storedValue(query, *settingsId, QStringLiteral("warpfocal"));
        if (!focal)
            return;
        keys.focal = focal->toFloat();

        // The pasted keys are merged before the group is formed, since the coefficients must fit
        // the lens the version will have after the paste, not the one it has now.
        keys.make = paste.make.value_or(keys.make);
        keys.model = paste.model.value_or(keys.model);
        keys.lens = paste.lens.value_or(keys.lens);
        keys.focal = paste.focal.value_or(keys.focal);

        const QString group = keys.group();
        if (group != kNoCoefficients && !coefficients.contains(group)) {
            // An unknown lens keeps the zeros it starts with.
            Coefficients_tag found;
            // Only filled because the lookup asks for it; the coefficients are used whatever it
            // says.
            bool calibrated = false;
            if (const LensDB *lenses = globals ? globals->lensDB() : nullptr)
                lenses->getCoefficients(MString(keys.make), MString(keys.model), MString(keys.lens), keys.focal, found,
                                        calibrated);
            // Stored even when the lookup gave nothing, so the same unknown lens is not searched
            // for again and its group has zero coefficients written.
            coefficients.insert(group, found);
        }
        groups[group] << version;
    }

    const OptionList *pastedMain = pasted->mainLayer() ? pasted->mainLayer()->options() : nullptr;
    const QString text = QCoreApplication::translate("Commander", "Paste Image Settings");
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        // A fresh copy per group keeps one group's coefficients out of the next one's settings.
        Settings copy(pasted);
        const auto found = coefficients.constFind(group.key());
        if (found != coefficients.cend() && copy.mainLayer() && copy.mainLayer()->options()) {
            // Pasted coefficients win over looked-up ones.
            OptionList *options = copy.mainLayer()->options();
            // Decided for each coefficient by itself: a paste that holds only warpa keeps it and
            // still receives the looked-up warpb and warpc.
            for (const auto &[id, value] : {std::pair{optionid::warpa, found->a}, std::pair{optionid::warpb, found->b}, std::pair{optionid::warpc, found->c}})
                if (!pastedMain || !pastedMain->contains(id, 0))
                    options->setDouble(id, 0, double(value), false);
        }
        addPart(group.value(), copy, text);
    }
}

// ---------------------------------------------------------------------------------------------

IncrementalChangeCommand::IncrementalChangeCommand(const QList<DbID> &versions, const QString &option, int step,
                                                   const QString &text)
{
    if (versions.isEmpty() || option.isEmpty()) {
        qDebug("IncrementalChangeCommand invoked with bad parameters");
        return;
    }
    writePendingSettings(versions);
    const bool rotation = option == kAutorotate;

    // Versions with equal stored values end at the same new value, so one command can serve them
    // all. A missing rotation joins the group of those stored as 0.
    QMap<int, QList<DbID>> groups;
    for (const DbID &version : versions) {
        MSqlQuery query(version.database(), false);
        const std::optional<qint64> settingsId = settingsIdOf(query, version);
        if (!settingsId)
            return;
        if (*settingsId == 0)
            continue;
        const std::optional<QVariant> value = storedValue(query, *settingsId, option);
        if (!value)
            return;
        // A version that never turned stands at 0, the rotation's default.
        if (value->isNull() && !rotation)
            continue;
        groups[value->isNull() ? 0 : value->toInt()] << version;
    }

    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        int next = group.key() + step;
        // The remainder keeps the sign of the dividend in C++, hence the correction. From 3 a step
        // of 1 gives 4, then 0; from 0 a step of -1 gives -1, then 3. Other options are not
        // limited to a range here.
        if (rotation) {
            next %= 4;
            if (next < 0)
                next += 4;
        }
        Settings change(true);
        change.setCurrentLayer(-1);
        change.mainLayer()->options()->setInt(option, 0, next);
        addPart(group.value(), change, text);
    }
}
