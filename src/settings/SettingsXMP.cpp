// Settings in XMP: inside an image's XMP (one settings field per version) and as the
// "mib:settings" struct of the packet text that the clipboard, presets and copy sets carry.
//
// Under the path prefix P, in the schema of P's first step:
//   mset:settingsVersion, mset:respectsTransform, mset:curLayer
//   mset:layers (rdf:Seq of structs, ascending layer id)
//     mlay:options (struct of mopt: options), mlay:layerId, mlay:layerPos, mlay:name,
//     mlay:enabled, mlay:regions (rdf:Seq of structs, position order)
//       mreg:regionVersion, mreg:type, mreg:regionid, mreg:regionpos, mreg:name, mreg:enabled,
//       mreg:blendMode, then the kind's own fields
//   mset:delLayers (rdf:Seq of structs holding mlay:layerId; never read)

#include "Settings.h"

#include "SettingsXmpSupport.h"
#include "OptionList.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QCoreApplication>
#include <QDebug>

using namespace settingsxmp;

namespace {

// Both constants serve every array here: the first creates the array node and is given again on
// each append, the second makes each appended item an empty struct whose fields are then set by
// path.
constexpr XMP_OptionBits kOrderedArray = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered; // 0x600
constexpr XMP_OptionBits kStructItem = kXMP_PropValueIsStruct;                           // 0x100

// XMP array items count from 1, and the trailing slash lets a field name follow directly: array
// "mib:settings/mset:layers" with item 2 gives "mib:settings/mset:layers[2]/". SettingsLayer's
// methods have a parameter of the same name that hides this function, so they call it as
// ::itemPath.
QString itemPath(const QString &array, int item)
{
    return array + u'[' + QString::number(item) + QLatin1String("]/");
}

// Both ends are included: 65, 66 and 67 are read, 64 and 68 are refused. kSettingsVersion, which
// exportXMP writes, has to stay in this range or importXMP refuses the program's own packets.
bool readableVersion(int version)
{
    return version >= 65 && version <= 67;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

bool Settings::exportXMP(TXMPMeta<XQString> &meta, QString pathPrefix, QString namespaceURI)
{
    // Fields go straight into the caller's meta, so when the toolkit throws, what was set before
    // the error stays there and only the return value tells of the failure.
    try {
        const QByteArray ns = namespaceURI.toUtf8();
        setText(meta, ns, pathPrefix + QLatin1String("mset:settingsVersion"), QString::number(kSettingsVersion));
        meta.SetProperty_Bool(ns.constData(), utf8(pathPrefix + QLatin1String("mset:respectsTransform")).constData(),
                              m_respectsTransform);
        setText(meta, ns, pathPrefix + QLatin1String("mset:curLayer"), QString::number(m_currentLayer));

        // Arrays of an earlier write under the same prefix go first, so that no layer of older
        // settings survives into these.
        const QString layers = pathPrefix + QLatin1String("mset:layers");
        const QString deleted = pathPrefix + QLatin1String("mset:delLayers");
        deleteProperty(meta, ns, layers);
        deleteProperty(meta, ns, deleted);

        // Without layers no array is made at all; importXMP takes a missing array as settings
        // without layers, not as an error.
        if (!m_layers.isEmpty()) {
            setComposite(meta, ns, layers, kOrderedArray);
            const QByteArray array = utf8(layers);
            int item = 0;
            for (SettingsLayer *layer : std::as_const(m_layers)) {
                // The append comes first because the layer writes into an item that must exist. As
                // the array was deleted above, the first append makes item 1, and the counter
                // keeps naming the struct just appended even when a layer fails part way.
                meta.AppendArrayItem(ns.constData(), array.constData(), kOrderedArray, "", kStructItem);
                // A layer that fails is logged by the layer; the others are still written.
                layer->saveXMP(meta, itemPath(layers, ++item), namespaceURI);
            }
        }
        if (!m_delLayers.isEmpty()) {
            // A change never holds the layers it deletes, so each item holds only the id.
            setComposite(meta, ns, deleted, kOrderedArray);
            const QByteArray array = utf8(deleted);
            int item = 0;
            for (int id : std::as_const(m_delLayers)) {
                meta.AppendArrayItem(ns.constData(), array.constData(), kOrderedArray, "", kStructItem);
                setText(meta, ns, itemPath(deleted, ++item) + QLatin1String("mlay:layerId"), QString::number(id));
            }
        }
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("Settings::exportXMP", e);
    }
    return false;
}

// The toolkit's meta object is a handle, and a copy refers to the same tree, so passing it by
// value still writes into the caller's XMP. Errors end here with a log line and false, which lets
// exportXMP go on with the next layer.
bool SettingsLayer::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI)
{
    try {
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + QLatin1String("mlay:");
        // The struct is made even when m_options is null; the options themselves are filled in
        // last, under the same path.
        setComposite(meta, ns, field + QLatin1String("options"), kXMP_PropValueIsStruct);
        setText(meta, ns, field + QLatin1String("layerId"), QString::number(m_layerID));
        setText(meta, ns, field + QLatin1String("layerPos"), QString::number(m_layerPos));
        setText(meta, ns, field + QLatin1String("name"), m_name.qstring());
        meta.SetProperty_Bool(ns.constData(), utf8(field + QLatin1String("enabled")).constData(), m_enabled);

        const QString regions = field + QLatin1String("regions");
        deleteProperty(meta, ns, regions);
        if (!m_regions.isEmpty()) {
            setComposite(meta, ns, regions, kOrderedArray);
            const QByteArray array = utf8(regions);
            int item = 0;
            // The item number only counts the regions in position order. It is neither the
            // region's id nor its position, which may have gaps, so a region's identity has to
            // come from its own fields.
            for (SettingsRegion *region : regionsInPositionOrder()) {
                meta.AppendArrayItem(ns.constData(), array.constData(), kOrderedArray, "", kStructItem);
                region->saveXMP(meta, ::itemPath(regions, ++item), namespaceURI);
            }
        }
        if (m_options)
            m_options->exportXMP(meta, field + QLatin1String("options/"), namespaceURI);
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("SettingsLayer::saveXMP", e);
    } catch (...) {
        qDebug("SettingsLayer::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

// The text is assigned only once the packet is serialized, so every false return leaves the
// caller's string as it was. Settings without layers count as nothing to write.
bool Settings::writeToString(XQString &text)
{
    if (m_layers.isEmpty())
        return false;
    try {
        SXMPMeta meta;
        // Registration comes before the export because the toolkit resolves the prefixes in a path
        // only for namespaces it knows.
        registerXMP(meta);
        if (!exportXMP(meta, QStringLiteral("mib:settings/"), QString::fromLatin1(kXMP_NS_TopLevel)))
            return false;
        XQString packet;
        // The packet is bare RDF in compact form, without the xpacket processing instructions
        // around it and without padding.
        meta.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        text = packet;
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("Settings::writeToString", e);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool Settings::importXMP(TXMPMeta<XQString> &meta, QString pathPrefix, QString namespaceURI)
{
    try {
        // The prefix is asked for, not assumed, since the toolkit may have registered the
        // namespace under another one. It comes with its colon, so field names are appended
        // directly; an empty result means the namespace is not registered.
        const QString settingsPrefix = registeredPrefix(kXMP_NS_Settings);
        if (settingsPrefix.isEmpty())
            return false;
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = pathPrefix + settingsPrefix;

        int version = 0;
        const bool haveVersion = getInt(meta, ns, field + QLatin1String("settingsVersion"), version);
        bool respectsTransform = false;
        getBool(meta, ns, field + QLatin1String("respectsTransform"), respectsTransform);
        // This check stands before the first assignment to a member, so refused settings change
        // nothing. It covers a missing version as well as one below 65 or above 67.
        if (!haveVersion || !readableVersion(version)) {
            // Settings of another format are not guessed at: the caller keeps what it has.
            qDebug().noquote() << QStringLiteral("Error - Unable to load setting created with a later version of Marlet. (%1)")
                                      .arg(haveVersion ? QStringLiteral("settings version %1").arg(version)
                                                       : QStringLiteral("no settings version"));
            return false;
        }
        m_settingsVersion = version;
        m_respectsTransform = respectsTransform;

        int current = 0;
        // A missing field keeps the current layer the object already has; whether that layer
        // exists is settled after the layers are read.
        if (getInt(meta, ns, field + QLatin1String("curLayer"), current))
            m_currentLayer = current;

        const QString layers = field + QLatin1String("layers");
        if (exists(meta, ns, layers)) {
            const int count = meta.CountArrayItems(ns.constData(), utf8(layers).constData());
            qint64 bytes = 0;
            for (int item = 1; item <= count; ++item) {
                auto *layer = new SettingsLayer;
                // A layer keeps whatever it could read; it logs its own problems.
                layer->loadXMP(meta, itemPath(layers, item), item == 1, namespaceURI, version);
                // This sums the memory the layers take, not the length of the packet. It is
                // checked after each layer, so reading stops at the first layer that takes the sum
                // over the limit.
                bytes += qint64(sizeof(SettingsLayer)) + (layer->options() ? layer->options()->bytesHeld() : 0);
                if (bytes > kMaxPacketBytes) {
                    // The layer just read is in neither map yet, so deleteLayers would not reach
                    // it and it is deleted on its own.
                    delete layer;
                    deleteLayers();
                    qDebug().noquote() << QStringLiteral("Error - settings that take more than %1 MB are not read.")
                                              .arg(kMaxPacketBytes >> 20);
                    return false;
                }

                // Positions and ids read twice, not at all or out of range are made unique.
                int position = layer->layerPos();
                // The first layer to claim a position keeps it. A later one tries the number of
                // layers read so far, then the next free position. Starting empty, positions 0, 0,
                // 5 become 0, 1, 5; with 0, 2, 2 the third layer tries 2, finds it taken and gets
                // nextLayerPos().
                if (position < 0 || position > kMaxReadPosition || m_layersOrdered.contains(position)) {
                    position = int(m_layers.size());
                    if (m_layersOrdered.contains(position))
                        position = nextLayerPos();
                    layer->setLayerPos(position);
                }
                // The id must be unique before the insert, because inserting under a held key
                // would replace the pointer to the earlier layer. Both maps are keyed by the
                // layer's final id and position, so those are set first.
                if (layer->layerID() < 0 || m_layers.contains(layer->layerID()))
                    layer->setLayerID(nextLayerID());
                m_layers.insert(layer->layerID(), layer);
                m_layersOrdered.insert(layer->layerPos(), layer);
            }
        }

        // A current layer that names no layer read falls back to the lowest id from 0 up: curLayer
        // 7 with layers 0 and 3 becomes 0. The value -1 is left as it is.
        if (m_currentLayer != -1 && !m_layers.contains(m_currentLayer) && !m_layers.isEmpty()) {
            const auto first = m_layers.lowerBound(0);
            if (first != m_layers.end())
                m_currentLayer = first.key();
        }
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("Settings::importXMP", e);
    } catch (...) {
        qDebug("Settings::importXMP: unhandled exception");
    }
    return false;
}

// Fields that are absent keep the values the new layer started with, apart from the name.
// importXMP keeps the layer whatever this returns, so a false return means partly read, not
// discarded.
bool SettingsLayer::loadXMP(TXMPMeta<XQString> meta, QString itemPath, bool firstItem, QString namespaceURI,
                            int settingsVersion)
{
    try {
        const QString layerPrefix = registeredPrefix(kXMP_NS_Layers);
        const QString regionPrefix = registeredPrefix(kXMP_NS_Regions);
        if (layerPrefix.isEmpty() || regionPrefix.isEmpty())
            return false;
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = itemPath + layerPrefix;

        const QString options = field + QLatin1String("options");
        if (exists(meta, ns, options)) {
            // The reader empties the list before it reads (metadata options included): a layer
            // holds exactly the options its item holds, and absent options read their defaults.
            if (!m_options)
                m_options = new OptionList(true);
            // The reader is given the path of the struct itself, while the export call in saveXMP
            // passes it with a trailing slash.
            m_options->importXMP(meta, options, namespaceURI, settingsVersion, false);
            if (!firstItem) {
                // Options that are not kept per layer belong to the main layer only.
                for (int index = 0, n = m_options->maxOptions(); index < n; ++index) {
                    int id = 0;
                    int group = 0;
                    if (m_options->getIdGroup(index, id, group) && m_options->contains(id, group)
                        && !m_options->layered(id, group))
                        m_options->clear(id, group);
                }
            }
        }
        // Read only after the options are loaded and trimmed, since every region below is given
        // this flag. A layer without options does not invert.
        bool found = false;
        const bool invert = m_options ? m_options->getBool(QStringLiteral("invertRegions"), 0, found) : false;

        int number = 0;
        if (getInt(meta, ns, field + QLatin1String("layerId"), number))
            m_layerID = number;
        if (getInt(meta, ns, field + QLatin1String("layerPos"), number))
            m_layerPos = number;
        QString text;
        // The fallback name uses the position, so layerPos has to be read before it: position 3
        // gives "Layer 3", with the word translated. If importXMP then moves the layer, the name
        // keeps the old number.
        if (getText(meta, ns, field + QLatin1String("name"), text))
            m_name = text;
        else
            m_name = QCoreApplication::translate("QObject", "Layer") + u' ' + QString::number(m_layerPos);
        bool flag = true;
        if (getBool(meta, ns, field + QLatin1String("enabled"), flag))
            m_enabled = flag;

        const QString regions = field + QLatin1String("regions");
        if (exists(meta, ns, regions)) {
            const int count = meta.CountArrayItems(ns.constData(), utf8(regions).constData());
            for (int item = 1; item <= count; ++item) {
                const QString region = ::itemPath(regions, item);
                QString type;
                // The type is needed before anything else, as it selects which kind of region is
                // made to read the remaining fields. An item without one is skipped, and the
                // lower-casing below makes the match ignore case.
                if (!getText(meta, ns, region + regionPrefix + QLatin1String("type"), type))
                    continue;
                type = type.toLower();
                SettingsRegion *made = SettingsRegion::makeKind(type);
                if (!made) {
                    qDebug("Don't know how to create region of type : %s", type.toLocal8Bit().constData());
                    continue;
                }
                // Until addRegion takes it, the region belongs to this loop, so each path that
                // skips it must delete it.
                if (!made->loadXMP(meta, region, namespaceURI)) {
                    delete made;
                    continue;
                }
                if (made->regionID() < 0) {
                    qDebug("SettingsLayer::loadXMP: region with id %d dropped", made->regionID());
                    delete made;
                    continue;
                }
                // A region placed where another one already is, or out of range, goes after the
                // last one.
                if (made->regionPos() < 0 || made->regionPos() > kMaxReadPosition
                    || m_regionsOrdered.contains(made->regionPos()))
                    made->setRegionPos(-1);
                made->setInvertsAlpha(invert);
                addRegion(made);
            }
        }
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("SettingsLayer::loadXMP", e);
    } catch (...) {
        qDebug("SettingsLayer::loadXMP:  Unknown XMP Error.");
    }
    return false;
}

// importXMP adds to the layers already held and renumbers on a clash, so the old ones are dropped
// first. They are gone even when the text then fails to parse or has an unreadable version.
bool Settings::readFromString(XQString &text)
{
    deleteLayers();
    try {
        SXMPMeta meta;
        registerXMP(meta);
        // The parser takes UTF-8 and a length in bytes, so the size is that of the encoded array;
        // a string's character count would be too short as soon as it holds a non-ASCII character.
        const QByteArray bytes = QString(text).toUtf8();
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        // The root path and namespace have to match those writeToString uses, or the settings in
        // the packet are not found.
        return importXMP(meta, QStringLiteral("mib:settings/"), QString::fromLatin1(kXMP_NS_TopLevel));
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("Settings::readFromString() XMP error : %1").arg(QString::fromUtf8(e.GetErrMsg()));
    } catch (...) {
    }
    return false;
}
