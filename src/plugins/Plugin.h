#pragma once

#include "PipelinePlugin.h"
#include "PluginRecords.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

class PluginLibrary;
class QWidget;

// The host's record of one routine (C) plug-in library: the data block the plug-in is handed,
// with its host function tables, and what the plug-in registered through them (pipe routines
// by stage, the needs-to-run routine, panel callbacks, buttons). A record is made once, before
// the library registers, and never freed; a library that is refused or unloaded retires it, so
// its block is no longer known to the host functions.
class Plugin final : public PipelinePlugin
{
public:
    static Plugin *make(PluginLibrary *library);
    // The live record whose data block has that address; null for any other number.
    static Plugin *fromBlock(MHandle block);
    // Forgets the record and frees its name and group strings; its block stays allocated.
    void retire();

    MarletPluginData *block() { return &m_block; }
    const MarletPluginData *block() const { return &m_block; }
    PluginLibrary *library() const { return m_library; }

    // --- loading (GUI thread); failures throw the message as a QString ---
    // getVersion, then RegisterPlugin; the plug-in's name and group are its strings' texts.
    void registerWithPlugin(QString &name, QString &group);
    void storeId(int id);
    // buildDefaults with the option-adding table: "No buildDefaults function" when the library
    // lacks it, "Build Defaults failed." when it answers non-zero.
    void buildDefaults();
    // unRegisterPlugin when the library has it; then the name and group strings are freed and the
    // buttons forgotten.
    void unregister();

    // --- registrations (the host functions) ---
    void registerPipeRoutine(MPipeRoutine routine, int stage, int priority);
    void setNeedsToRun(MNeedsToRunRoutine routine);
    enum Callback { AboutToChange, DoDependencies, HotnessChanged, SettingsChanged, kCallbacks };
    void setCallback(Callback kind, MOptionCallback callback);
    void setOptionsInit(MOptionsInitCallback callback);
    struct Button
    {
        MOptionCallback callback = nullptr;
        int option = -1; // the bool option a settings button sets; -1 for a plain button
    };
    // False when a button of that name is registered already (the first stays).
    bool registerButton(const QString &name, const Button &button);
    std::optional<Button> button(const QString &name) const;
    // The stages that have a routine, with their priorities.
    QMap<int, int> stagePriorities() const;

    // --- calls into the plug-in, with the record's objects valid as handles ---
    void call(Callback kind, OptionData &record);
    void callOptionsInit(QWidget *form);
    // A button callback, handed a copy of the block (what it writes there is dropped).
    void callButton(MOptionCallback callback, void *blockCopy, OptionData &record);

    // PipelinePlugin
    QString name() const override;
    void *dataBlock() const override;
    MPluginQueryRoutine queryRoutine() const override;
    MPluginPipeRoutine pipeRoutine(int stage) const override;
    int runRoutine(MPluginPipeRoutine routine, MPluginPipeData &record) const override;
    int askNeedsToRun(MPluginQueryRoutine routine, MPluginPipeData &record, int &wants) const override;

private:
    explicit Plugin(PluginLibrary *library);

    MarletPluginData m_block;
    PluginLibrary *m_library;
    QString m_name;
    // Read by workers (the wrapper filters), written on the GUI thread.
    mutable std::mutex m_lock;
    MNeedsToRunRoutine m_needsToRun = nullptr;
    QMap<int, int> m_priorities;
    QMap<int, MPipeRoutine> m_routines;
    MOptionCallback m_callbacks[kCallbacks] = {};
    MOptionsInitCallback m_optionsInit = nullptr;
    QHash<QString, Button> m_buttons;
};
