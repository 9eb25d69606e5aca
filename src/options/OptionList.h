#pragma once

#include "BaseOptionList.h"
#include "MString.h"

#include <QList>
#include <QString>
#include <QVariant>

// The option list over the program's default table: settings layers, presets, copy sets,
// batch settings, change notices and plug-ins pass it around.
class OptionList : public BaseOptionList
{
public:
    // With empty true the list holds nothing; with false it is a copy of the default list, so
    // every option is present with its default.
    explicit OptionList(bool empty = true);
    ~OptionList() override;

    OptionTable *table() const override;
    const OptionTable *constTable() const override;

    OptionList &operator=(const BaseOptionList &other);
    OptionList &operator=(const OptionList &other);

    // Whether both lists hold the same options; values are not compared.
    bool similar(const OptionList *other) const;
    // A new list, owned by the caller: the defaults with every option this list holds copied
    // over them.
    OptionList *mergedWithDefault() const;
    // Clears the image's descriptive metadata (the built-in options flagged as metadata: the
    // IPTC fields, dates, pick, keywords, rating, label, lens and GPS), in table order; they
    // read their defaults again. Settings layers and the factory list never carry them.
    void clearMetaData();

    // The default list of the zero table: every option present with its zero value. Null
    // until the factory tables exist.
    static BaseOptionList *zeroList();

    // Builds the default and the zero table once at start-up, on the GUI thread, before any
    // option list exists: registers the curve array types, every built-in option, the camera
    // profiler's options when Globals::profilerMode() is on, then the plug-ins' options, and
    // closes both tables. The form with a flag takes the profiler mode from the caller.
    static void buildFactoryDefaults();
    static void buildFactoryDefaults(bool profilerMode);

    // Registers one option in both tables: the default in s_table, the zero value in
    // s_ZeroTable, with the same key, texts, flags and stage. True only when both tables took
    // it. The reference number is accepted and not kept. Plug-in options arrive here with
    // their plug-in's group.
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description, int defaultValue,
                     int zeroValue, int reference, unsigned int flags, const QString &stage);
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description,
                     const QString &defaultValue, const QString &zeroValue, int reference,
                     unsigned int flags, const QString &stage);
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description, double defaultValue,
                     double zeroValue, int reference, unsigned int flags, const QString &stage);
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description, bool defaultValue,
                     bool zeroValue, int reference, unsigned int flags, const QString &stage);
    static bool madd(int id, int group, const QString &name, const QString &displayName,
                     const QString &section, const QString &description,
                     const QVariant &defaultValue, const QVariant &zeroValue, int reference,
                     unsigned int flags, const QString &stage);
    // Text literals would otherwise silently pick the bool form.
    static bool madd(int, int, const QString &, const QString &, const QString &, const QString &,
                     const char *, const char *, int, unsigned int, const QString &) = delete;

    // The plug-in host's registration of every plug-in's options, called by the build between
    // the built-in rows and the closing of the tables; each option it adds goes through
    // madd() with the plug-in's group. Without one, no plug-in options are added.
    using PluginOptionRegistration = void (*)();
    static void setPluginOptionRegistration(PluginOptionRegistration registration);

    // The default table, behind every option list, and the zero table with the same rows and
    // their neutral values. Built once at start-up and never deleted.
    static OptionTable *s_table;
    static OptionTable *s_ZeroTable;
};

// The list of changed options that travels with a change notice. Its storage is prefilled
// with the defaults while it holds nothing; a receiver acts on it only when its top window's
// hash is among the list's hashes, or when the list has none.
class OptionChangeList : public OptionList
{
public:
    explicit OptionChangeList(bool unused = false);
    ~OptionChangeList() override;

    bool containsHash(const MString *hash) const;
    // Cursor over the hashes; null at the end or when there are none.
    MString *firstHash();
    MString *nextHash();
    int countHash() const;
    // Addresses the change to the top window with this hash.
    void appendHash(const MString &hash);

private:
    QList<MString> m_hashes;
    int m_cursor = -1;
};
