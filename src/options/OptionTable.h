#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class BaseOptionList;

// The registry of option descriptors. Every develop setting and metadata field is described
// here once: its key (id and group, or name and group), type, texts, flags and default value.
// The table is filled at start-up and then closed by finalize(), which lays out where each
// option's value lives inside an option list and builds the default list that every list
// falls back to. A closed table is never written again, so any thread may read it without a
// lock.
class OptionTable
{
public:
    // Type codes; they are stored with every option and answered by otype() and the lists'
    // getType().
    enum optionType : int {
        eNone = 0,
        eInt = 1,
        eDouble = 2,
        eBool = 3,
        eString = 4,
        eVariant = 5,
    };

    // The flag bits of an option. The flags word is given at registration and never changes.
    enum OptionFlag : unsigned int {
        eNoFactoryFill = 0x2,      // not copied from the factory list into a main layer
        eBookkeeping = 0x4,        // carried, never tested
        eTransient = 0x8,          // not offered in the settings tree
        eDetail = 0x80,            // carried, never tested
        eNotLayered = 0x800,       // main layer only
        eRendering = 0x1000,       // a change re-renders previews
        eGlobal = 0x2000,          // read and written in the main layer from any layer
        eNoDisplay = 0x4000,       // hidden from the settings tree
        eRenderingExtra = 0x8000,  // counted with eRendering
        eMetaData = 0x10000,       // image metadata
        eListValue = 0x20000,      // comma-separated set, merged entry by entry
        eBrowsable = 0x40000,      // shown in the metadata browser
        eMainLayerZero = 0x80000,  // non-main layers take their neutral value from the main layer
    };

    static constexpr int kCapacity = 2048;

    // One node per option; plain structures, deleted by their type code.
    struct BaseNode
    {
        QString name;
        QString displayName;
        QString section;
        QString description;
        QString stage;
        unsigned int flags = 0;
        int id = 0;
        int group = 0;
        int type = eNone;
    };
    struct IntNode : BaseNode
    {
        int defaultValue = 0;
    };
    struct DoubleNode : BaseNode
    {
        double defaultValue = 0.0;
    };
    struct BoolNode : BaseNode
    {
        bool defaultValue = false;
    };
    struct StringNode : BaseNode
    {
        QString defaultValue;
    };
    struct VariantNode : BaseNode
    {
        QVariant defaultValue;
    };

    OptionTable();
    ~OptionTable();
    OptionTable(const OptionTable &) = delete;
    OptionTable &operator=(const OptionTable &) = delete;

    // Registration, start-up only. Each answers true when the option was registered; false
    // (with a debug line) when the table is full, the name is taken in the group or the key is
    // negative. A repeated (id, group) and adding to a closed table are fatal. The reference
    // number is accepted and not kept.
    bool addInt(int id, int group, const QString &name, const QString &displayName,
                const QString &section, const QString &description, const QString &stage,
                int defaultValue, int reference, unsigned int flags);
    bool addDouble(int id, int group, const QString &name, const QString &displayName,
                   const QString &section, const QString &description, const QString &stage,
                   double defaultValue, int reference, unsigned int flags);
    bool addBool(int id, int group, const QString &name, const QString &displayName,
                 const QString &section, const QString &description, const QString &stage,
                 bool defaultValue, int reference, unsigned int flags);
    bool addString(int id, int group, const QString &name, const QString &displayName,
                   const QString &section, const QString &description, const QString &stage,
                   const QString &defaultValue, int reference, unsigned int flags);
    bool addVariant(int id, int group, const QString &name, const QString &displayName,
                    const QString &section, const QString &description, const QString &stage,
                    const QVariant &defaultValue, int reference, unsigned int flags);

    // Whether one more option fits; the capacity is fixed.
    bool checkGrowth(int key) const;

    // Closes the table: lays out the value block of the lists, builds the default list holding
    // every option's default. A second call is fatal.
    bool finalize();
    bool isFinal() const { return m_final; }

    // Index of (id, group) in registration order, or -1. A negative id or group writes a debug
    // line and answers -1.
    inline int lookUp(int id, int group) const;
    // The id (not the index) of the option with that exact name in the group, or -1.
    int idFromName(const QString &name, int group) const;
    bool getIdGroup(int index, int &id, int &group) const;

    // Descriptor texts by index. An empty slot gives a null string (an empty one for
    // description()).
    QString nameFromId(int index) const;
    QString displayNameFromId(int index) const;
    QString groupFromId(int index) const; // the section text
    QString group(int index) const;       // the section text
    QString description(int index) const;
    QString stage(int index) const;

    int otype(int index) const
    {
        return unsigned(index) < unsigned(kCapacity) ? m_types[size_t(index)] : int(eNone);
    }
    int offset(int index) const
    {
        return unsigned(index) < unsigned(kCapacity) ? m_offsets[size_t(index)] : -1;
    }
    unsigned int flags(int index) const;
    int nextID() const { return m_count; }
    int staticBlockSize() const { return m_staticSize; }

    BaseOptionList *defaultList() { return m_defaultList.get(); }
    const BaseOptionList *constDefaultList() const { return m_defaultList.get(); }

    QStringList properties() const;
    // A listing of every slot in use with its key, name and type name; for debugging.
    QString dumpTable() const;

    // "int", "double", "bool", "string", "variant", or "other".
    static const char *typeName(int type);

    // The indexes of the string and variant options, in index order (valid after finalize).
    const std::vector<int> &variableIndexes() const { return m_variableIndexes; }
    // True when lists over the two tables share one value layout, so that one can be copied
    // into the other (the default and the zero table are built alike for this).
    bool sameLayout(const OptionTable *other) const;

    const BaseNode *node(int index) const
    {
        return unsigned(index) < unsigned(kCapacity) ? m_nodes[size_t(index)] : nullptr;
    }

private:
    template <typename Node, typename T>
    bool addNode(const char *operation, int type, int id, int group, const QString &name,
                 const QString &displayName, const QString &section, const QString &description,
                 const QString &stage, const T &defaultValue, unsigned int flags);
    int indexOf(int id, int group) const;
    int lookUpNegative(int id, int group) const;
    void layOut();

    static quint64 key(int id, int group) { return (quint64(quint32(group)) << 32) | quint32(id); }

    // Group-and-id pairs of small groups and ids resolve through dense arrays; the rest through
    // a hash. Both hold the same entries.
    static constexpr int kDenseGroups = 64;
    static constexpr int kDenseIds = 16384;

    std::array<BaseNode *, kCapacity> m_nodes{};
    std::array<int, kCapacity> m_offsets;
    std::array<quint8, kCapacity> m_types{};
    std::vector<std::vector<qint16>> m_dense;
    std::unordered_map<quint64, int> m_sparse;
    QHash<QPair<QString, int>, int> m_names;
    int m_count = 0;
    bool m_final = false;
    int m_staticSize = 0;
    std::vector<int> m_variableIndexes;
    std::unique_ptr<BaseOptionList> m_defaultList;
};

inline int OptionTable::lookUp(int id, int group) const
{
    if ((id | group) < 0) [[unlikely]]
        return lookUpNegative(id, group);
    if (group < kDenseGroups && id < kDenseIds) {
        if (size_t(group) < m_dense.size()) {
            const std::vector<qint16> &ids = m_dense[size_t(group)];
            if (size_t(id) < ids.size())
                return ids[size_t(id)];
        }
        return -1;
    }
    const auto it = m_sparse.find(key(id, group));
    return it == m_sparse.end() ? -1 : it->second;
}
