// Settings as catalog rows: the writer, the reader and the metadata-tree paths of a version.

#include "Settings.h"

#include "MetaChildItem.h"
#include "NewSettingsItem.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "SettingsXmpSupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// Pseudo-rows of a layer.
const QLatin1String kRowLayerID("-layerID");
const QLatin1String kRowLayerPos("-layerPos");
const QLatin1String kRowName("-name");
const QLatin1String kRowEnabled("-enabled");
// The change adds the layer (read backward it goes) or deletes it (read forward it goes).
const QLatin1String kRowNewLayer("-newLayer");
const QLatin1String kRowDelLayer("-delLayer");
// "-region-" + region id + "-" + kind; an empty text deletes the region.
const QLatin1String kRowRegion("-region-");
// Per option of a layer there before and after the change: the change deletes it (+ name; the old value
// holds its value) or adds it (+ name), and a list option's whole value after and before.
const QLatin1String kRowDelOption("-delOption-");
const QLatin1String kRowNewOption("-newOption-");
const QLatin1String kRowListValue("-listValue-");
// Rows of the whole settings.
const QLatin1String kRowCurLayer("-curLayer");
const QLatin1String kRowSettingsVersion("-settingsVersion");
const QLatin1String kRowRespectsTransform("-respectsTransform");

QString rowBool(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// Adds the row under its layer, or (append false) gives the first row of the same layer and
// name in map order its value and adds nothing.
void addOrReplaceItem(QMultiMap<int, NewSettingsItem> &map, const NewSettingsItem &item, bool append)
{
    if (append) {
        map.insert(item.layer(), item);
        return;
    }
    for (auto it = map.find(item.layer()); it != map.end() && it.key() == item.layer(); ++it) {
        if (it->name() == item.name()) {
            it->setValue(item.value());
            return;
        }
    }
}

// The rows of one call in the order they are added.
struct RowList
{
    quint64 settingsID = 0;
    QList<NewSettingsItem> rows;

    NewSettingsItem &add(int layer, const QString &name, const QString &value, const QString &old)
    {
        NewSettingsItem item;
        item.setSettingsID(settingsID);
        item.setLayer(layer);
        item.setName(name);
        item.setValue(value);
        item.setOldValue(old);
        item.setIsMeta(false);
        item.setMulti(false);
        rows.append(item);
        return rows.last();
    }
};

// One option of a layer as rows: the value after (null: the option is not there afterwards)
// and before (null: nothing to compare with). A list option gives one row per element of the
// value after, each with the element as old value when the list before holds it; with no value
// after, one row per element before, with empty values.
void rowsOfOption(RowList &out, int layer, const OptionList &list, int index, int id, int group,
                  const QString *after, const QString *before)
{
    const QString name = list.persistedName(id, group);
    if (name.isEmpty())
        return;
    const unsigned int flags = list.constTable()->flags(index);
    const bool meta = flags & OptionTable::eMetaData;
    const QString metaPath = meta ? list.getMetaName(id, group).qstring() : QString();
    const auto add = [&](const QString &value, const QString &old, bool multi) {
        NewSettingsItem &row = out.add(layer, name, value, old);
        row.setIsMeta(meta);
        row.setMetaPath(metaPath);
        row.setMulti(multi);
    };
    if (!(flags & OptionTable::eListValue)) {
        add(after ? *after : QString(), before ? *before : QString(), false);
        return;
    }
    const QStringList elementsBefore = before ? before->split(u',', Qt::KeepEmptyParts) : QStringList();
    if (!after) {
        for (const QString &element : elementsBefore)
            add(QString(), element, true);
        return;
    }
    for (const QString &element : after->split(u',', Qt::KeepEmptyParts))
        add(element, elementsBefore.contains(element) ? element : QString(), true);
}

bool isListOption(const OptionList &list, int index)
{
    return list.constTable()->flags(index) & OptionTable::eListValue;
}

QString optionText(const OptionList &list, int id, int group)
{
    QString text;
    list.rowText(id, group, text);
    return text;
}

QString regionRowName(SettingsRegion *region)
{
    return kRowRegion + QString::number(region->regionID()) + u'-' + QLatin1String(region->regionText());
}

// A layer written whole: the full form, and a layer the change adds. A new layer's position
// counts as the change's own does, among the layers before the change (deleted ones included).
void rowsOfWholeLayer(RowList &out, const SettingsLayer &layer, bool newLayer, int layerPos)
{
    const int key = layer.layerID();
    if (const OptionList *list = layer.options()) {
        for (int index = 0, n = list->maxOptions(); index < n; ++index) {
            int id = 0;
            int group = 0;
            if (!list->getIdGroup(index, id, group) || !list->contains(id, group))
                continue;
            const QString text = optionText(*list, id, group);
            rowsOfOption(out, key, *list, index, id, group, &text, nullptr);
        }
    }
    const QString idText = QString::number(key);
    const QString position = QString::number(layerPos);
    out.add(key, kRowLayerID, idText, idText);
    out.add(key, kRowLayerPos, position, position);
    out.add(key, kRowName, layer.name().qstring(), layer.name().qstring());
    out.add(key, kRowEnabled, rowBool(layer.enabled()), rowBool(layer.enabled()));
    if (newLayer)
        out.add(key, kRowNewLayer, idText, QStringLiteral("-1"));
    for (SettingsRegion *region : layer.regionsByPos())
        out.add(key, regionRowName(region), region->toString(), QString());
}

// A layer the change deletes: its texts as old values, empty new values, and the mark that
// deletes it when read forward.
void rowsOfDeletedLayer(RowList &out, const SettingsLayer &layer)
{
    const int key = layer.layerID();
    const OptionList &list = *layer.options();
    for (int index = 0, n = list.maxOptions(); index < n; ++index) {
        int id = 0;
        int group = 0;
        if (!list.getIdGroup(index, id, group) || !list.contains(id, group))
            continue;
        const QString text = optionText(list, id, group);
        rowsOfOption(out, key, list, index, id, group, nullptr, &text);
        if (isListOption(list, index))
            out.add(key, kRowListValue + list.persistedName(id, group), QString(), text);
    }
    out.add(key, kRowLayerID, QString(), QString::number(key));
    out.add(key, kRowLayerPos, QString(), QString::number(layer.layerPos()));
    out.add(key, kRowName, QString(), layer.name().qstring());
    out.add(key, kRowEnabled, QString(), rowBool(layer.enabled()));
    out.add(key, kRowDelLayer, QString::number(key), QString());
    for (SettingsRegion *region : layer.regionsByPos())
        out.add(key, regionRowName(region), QString(), region->toString());
}

// A layer that both sides hold, when the change touches it: the options, layer fields and
// regions that differ, and the marks of what the change adds and deletes. When any row is
// written the enabled flag is too, since a delta layer always sets it.
void rowsOfChangedLayer(RowList &out, const SettingsLayer &after, const SettingsLayer &before)
{
    const int key = after.layerID();
    RowList rows{out.settingsID, {}};
    const OptionList *afterList = after.options();
    const OptionList *beforeList = before.options();
    if (const OptionList *probe = afterList ? afterList : beforeList) {
        for (int index = 0, n = probe->maxOptions(); index < n; ++index) {
            int id = 0;
            int group = 0;
            if (!probe->getIdGroup(index, id, group))
                continue;
            const bool heldAfter = afterList && afterList->contains(id, group);
            const bool heldBefore = beforeList && beforeList->contains(id, group);
            if (!heldAfter && !heldBefore)
                continue;
            const QString name = probe->persistedName(id, group);
            if (name.isEmpty())
                continue;
            if (!heldAfter) {
                rows.add(key, kRowDelOption + name, QString(), optionText(*beforeList, id, group));
                continue;
            }
            if (heldBefore && afterList->sameValue(*beforeList, id, group))
                continue;
            const QString text = optionText(*afterList, id, group);
            // Without a value before, the old value is what the layer read then: the default.
            const QString oldText = beforeList ? optionText(*beforeList, id, group) : QString();
            rowsOfOption(rows, key, *afterList, index, id, group, &text, beforeList ? &oldText : nullptr);
            if (isListOption(*afterList, index))
                rows.add(key, kRowListValue + name, text, oldText);
            if (!heldBefore)
                rows.add(key, kRowNewOption + name, QString(), QString());
        }
    }
    if (after.layerPos() != before.layerPos())
        rows.add(key, kRowLayerPos, QString::number(after.layerPos()), QString::number(before.layerPos()));
    if (after.name() != before.name())
        rows.add(key, kRowName, after.name().qstring(), before.name().qstring());

    RowList regions{out.settingsID, {}};
    for (SettingsRegion *region : after.regionsByPos()) {
        SettingsRegion *old = before.regionByID(region->regionID());
        if (old && old->type() != region->type()) {
            // Another kind under the same id: the old region goes and the new one comes.
            regions.add(key, regionRowName(old), QString(), old->toString());
            old = nullptr;
        }
        const QString text = region->toString();
        const QString oldText = old ? old->toString() : QString();
        if (!old || text != oldText)
            regions.add(key, regionRowName(region), text, oldText);
    }
    for (SettingsRegion *old : before.regionsByPos())
        if (!after.regionByID(old->regionID()))
            regions.add(key, regionRowName(old), QString(), old->toString());

    if (rows.rows.isEmpty() && regions.rows.isEmpty() && after.enabled() == before.enabled())
        return;
    out.rows += rows.rows;
    out.add(key, kRowEnabled, rowBool(after.enabled()), rowBool(before.enabled()));
    out.rows += regions.rows;
}

int rowNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

bool hasRowNamed(const QList<NewSettingsItem> &rows, QLatin1String name)
{
    return std::any_of(rows.cbegin(), rows.cend(), [name](const NewSettingsItem &row) { return row.name() == name; });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

bool Settings::toSettingsItems(QMultiMap<int, NewSettingsItem> &rows, DbID settingsID, bool currentLayerRow,
                               Settings *comparison)
{
    const bool append = rows.isEmpty();
    RowList out{settingsID.id(), {}};

    // A change is written as the difference its application makes, so that list options merged
    // into the settings, regions renumbered around a deleted one and layers lifted by a new one
    // are written as they come out.
    std::unique_ptr<Settings> result;
    if (append && comparison) {
        result = std::make_unique<Settings>(comparison);
        result->update(this, true);
        for (const SettingsLayer *after : std::as_const(result->m_layers)) {
            const SettingsLayer *before = comparison->m_layers.value(after->layerID(), nullptr);
            if (!before) {
                const SettingsLayer *own = m_layers.value(after->layerID(), nullptr);
                rowsOfWholeLayer(out, *after, true, own ? own->layerPos() : after->layerPos());
            }
            else if (m_layers.contains(after->layerID()) || after->layerPos() != before->layerPos())
                rowsOfChangedLayer(out, *after, *before);
        }
    } else {
        for (const SettingsLayer *layer : std::as_const(m_layers))
            rowsOfWholeLayer(out, *layer, comparison && !comparison->m_layers.contains(layer->layerID()),
                             layer->layerPos());
    }

    if (comparison) {
        QSet<int> written;
        for (int id : std::as_const(m_delLayers)) {
            const SettingsLayer *gone = comparison->m_layers.value(id, nullptr);
            if (!gone || !gone->options() || written.contains(id) || (result && result->m_layers.contains(id)))
                continue;
            written.insert(id);
            rowsOfDeletedLayer(out, *gone);
        }
    }

    const int current = result ? result->m_currentLayer : m_currentLayer;
    if ((!comparison || comparison->m_currentLayer != current) && (current != -1 || currentLayerRow))
        out.add(-1, kRowCurLayer, QString::number(current),
                comparison ? QString::number(comparison->m_currentLayer) : QString());
    const QString version = QString::number(kSettingsVersion);
    out.add(-1, kRowSettingsVersion, version, version);
    out.add(-1, kRowRespectsTransform, rowBool(m_respectsTransform), rowBool(m_respectsTransform));

    for (const NewSettingsItem &row : std::as_const(out.rows))
        addOrReplaceItem(rows, row, append);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool Settings::fromSettingsItems(const QMultiMap<int, NewSettingsItem> &rows, DbID, bool complete, bool forward)
{
    int version = kSettingsVersion;
    bool respects = false;
    // A change restores or sets lists whole: merging would keep elements it took away.
    if (!complete)
        m_replacesLists = true;

    const QList<int> keys = rows.uniqueKeys();
    for (int key : keys) {
        // The map hands a key's rows out most recent first; they are read in the order they were
        // added, so that a list option's elements keep their order.
        QList<NewSettingsItem> keyRows = rows.values(key);
        std::reverse(keyRows.begin(), keyRows.end());

        if (key < 0) {
            for (const NewSettingsItem &row : std::as_const(keyRows)) {
                const QString &text = forward ? row.value() : row.oldValue();
                if (row.name() == kRowCurLayer) {
                    m_currentLayer = rowNumber(text);
                } else if (row.name() == kRowSettingsVersion) {
                    version = rowNumber(row.value());
                } else if (row.name() == kRowRespectsTransform) {
                    bool isNumber = false;
                    const int number = row.value().toInt(&isNumber, 10);
                    respects = row.value().toLower() == QLatin1String("true") || (isNumber && number == 1);
                }
            }
            continue;
        }

        if (forward && hasRowNamed(keyRows, kRowDelLayer)) {
            if (!m_delLayers.contains(key))
                addDeleteLayer(key);
            continue;
        }

        auto *layer = new SettingsLayer;
        layer->fromSettingsItems(keyRows, complete && key == 0, forward);
        // Rows do not carry the current region: a change keeps it, except on a layer it makes.
        if (!complete && !hasRowNamed(keyRows, forward ? kRowNewLayer : kRowDelLayer))
            layer->m_currentRegion = -1;
        if (layer->m_layerID < 0)
            layer->m_layerID = key;
        if (m_layers.contains(layer->m_layerID))
            layer->m_layerID = nextLayerID();

        int position = layer->m_layerPos;
        if (position < 0) {
            if (layer->m_layerID == 0)
                position = 0;
            else if (complete)
                position = nextLayerPos();
        } else if (m_layersOrdered.contains(position)) {
            position = nextLayerPos();
        }
        layer->m_layerPos = position;
        // Only whole settings name the layers they hold: in a change a missing name keeps the name.
        if (complete && position > 0 && !hasRowNamed(keyRows, kRowName))
            layer->m_name = MString(QCoreApplication::translate("Settings", "Layer") + u' ' + QString::number(position));

        m_layers.insert(layer->m_layerID, layer);
        m_layersOrdered.insert(position, layer);

        if (!forward && hasRowNamed(keyRows, kRowNewLayer)) {
            // The undo of a change that added the layer deletes it.
            m_layers.remove(layer->m_layerID);
            m_layersOrdered.remove(position);
            addDeleteLayer(layer->m_layerID);
            delete layer;
        }
    }

    // A change names the current layer whether or not it touches that layer.
    if (complete && m_currentLayer != -1 && !m_layers.contains(m_currentLayer) && !m_layers.isEmpty()) {
        const auto first = m_layers.lowerBound(0);
        if (first != m_layers.end())
            m_currentLayer = first.key();
    }
    m_settingsVersion = version;
    m_respectsTransform = respects;
    return true;
}

bool SettingsLayer::fromSettingsItems(const QList<NewSettingsItem> &rows, bool defaults, bool forward)
{
    if (!m_options)
        m_options = new OptionList(!defaults);

    QList<NewSettingsItem> plainRows;
    QStringList listNames;
    QHash<QString, QStringList> listElements;
    QList<QPair<QString, QString>> wholeValues; // list values and options restored, in row order
    QStringList deletedOptions;
    QMap<QString, QString> regionTexts;

    for (const NewSettingsItem &row : rows) {
        const QString &name = row.name();
        const QString &text = forward ? row.value() : row.oldValue();
        if (!name.startsWith(u'-')) {
            int id = 0;
            int group = 0;
            const int index = m_options->persistedOption(name, id, group) ? m_options->constTable()->lookUp(id, group) : -1;
            if (index >= 0 && isListOption(*m_options, index)) {
                if (!listElements.contains(name))
                    listNames << name;
                listElements[name] << text;
            } else {
                plainRows << row;
            }
            continue;
        }
        if (name == kRowLayerID) {
            m_layerID = rowNumber(text);
        } else if (name == kRowLayerPos) {
            m_layerPos = rowNumber(text);
            // Positions past any real stack read as missing, so the next free one cannot overflow.
            if (m_layerPos > settingsxmp::kMaxReadPosition)
                m_layerPos = -1;
        } else if (name == kRowName) {
            m_name = MString(text);
        } else if (name == kRowEnabled) {
            m_enabled = !(text.isEmpty() || text == QLatin1String("0")
                          || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
        } else if (name.startsWith(kRowRegion)) {
            if (!text.isEmpty()) {
                regionTexts.insert(name, text);
            } else {
                bool ok = false;
                const int id = name.section(u'-', 2, 2).toInt(&ok, 10);
                if (ok)
                    addDeleteRegion(id);
            }
        } else if (name.startsWith(kRowListValue)) {
            wholeValues << qMakePair(name.mid(kRowListValue.size()), text);
        } else if (name.startsWith(kRowDelOption)) {
            if (forward)
                deletedOptions << name.mid(kRowDelOption.size());
            else
                wholeValues << qMakePair(name.mid(kRowDelOption.size()), text);
        } else if (name.startsWith(kRowNewOption)) {
            if (!forward)
                deletedOptions << name.mid(kRowNewOption.size());
        }
    }

    m_options->fromSettingsItems(plainRows, false, forward);
    // A list option's elements are joined as they are, empty ones included; a whole value
    // written beside them wins.
    for (const QString &name : std::as_const(listNames))
        m_options->setOption(name, listElements.value(name).join(u','));
    for (const auto &[name, text] : std::as_const(wholeValues))
        m_options->setOption(name, text);
    for (const QString &name : std::as_const(deletedOptions)) {
        int id = 0;
        int group = 0;
        if (!m_options->persistedOption(name, id, group))
            continue;
        if (!m_delOptions)
            m_delOptions = new OptionList(true);
        m_delOptions->add(id, group);
    }

    if (m_layerID == -1 && !rows.isEmpty())
        m_layerID = rows.first().layer();

    bool found = false;
    const bool invert = m_options->getBool(QStringLiteral("invertRegions"), 0, found);
    for (auto it = regionTexts.cbegin(); it != regionTexts.cend(); ++it) {
        const QString kind = it.key().section(u'-', -1);
        SettingsRegion *region = SettingsRegion::makeKind(kind);
        if (!region)
            continue;
        if (!region->fromString(it.value()) || region->regionID() < 0) {
            qDebug().noquote() << QStringLiteral("SettingsLayer: region row %1 of layer %2 does not read; left out")
                                      .arg(it.key())
                                      .arg(m_layerID);
            delete region;
            continue;
        }
        region->setInvertsAlpha(invert);
        addRegion(region);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Metadata-tree paths

namespace {

// Adds copies of the item, implied, under each shorter form of the path: the path less its last
// level, and so on down to its first level.
void addImpliedAncestors(QMap<QString, MetaChildItem> &paths, const MetaChildItem &item, QString path)
{
    for (qsizetype levels = path.count(u';') + 1; levels > 1; --levels) {
        path.truncate(path.lastIndexOf(u';'));
        MetaChildItem copy = item;
        copy.setName(MString(path));
        copy.setImplied(true);
        paths.insert(path, copy);
    }
}

} // namespace

bool Settings::metaPaths(QMap<QString, MetaChildItem> &paths, bool parents, bool) const
{
    for (const SettingsLayer *layer : m_layersOrdered) {
        const OptionList *list = layer->options();
        if (!list)
            continue;
        const OptionTable *table = list->constTable();
        for (int index = 0, n = list->maxOptions(); index < n; ++index) {
            int id = 0;
            int group = 0;
            if (!list->getIdGroup(index, id, group) || !list->contains(id, group)
                || !(table->flags(index) & OptionTable::eBrowsable))
                continue;
            const MetaChildItem item = list->getMetaItem(id, group);
            const QString path = item.getName().qstring();
            if (path.isEmpty())
                continue;
            const bool date = group == 0 && (id == optionid::Date || id == optionid::DigitizedDateTime);
            if (!(table->flags(index) & OptionTable::eListValue) && !date) {
                paths.insert(path, item);
                if (parents)
                    addImpliedAncestors(paths, item, path);
                continue;
            }
            bool found = false;
            QString text = list->getString(id, group, found).qstring();
            if (date) {
                // "year-month-day hour..." becomes the levels year;month;day;hour.
                text.truncate(13);
                text.replace(u'-', u';');
                if (text.size() > 10)
                    text[10] = u';';
            }
            if (!found || text.isEmpty())
                continue;
            paths.insert(path, item);
            for (const QString &element : text.split(u',', Qt::KeepEmptyParts))
                addImpliedAncestors(paths, item, path + u';' + element);
        }
    }
    return true;
}
