#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "PluginHub.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class ImagePipeline;
class OptionList;
class PluginLibrary;
class PluginManager;
class QWidget;
class SettingsAsset;
class SettingsLayer;
class VersionAsset;

// The one hub of the process, through which plug-ins add filters while the main pipeline is
// built and options while the option table is built, follow the hot version (the command
// stack's), change its settings as one undoable step and ask for its plug-in data. It relays
// the hot version's settings and the tool panels' control changes as signals, and gathers the
// plug-ins' tool forms and widgets once. Its state changes on the GUI thread only (the option
// group and the pipeline only at start-up); plug-in filters call step() from workers.
class PluginHubImpl : public PluginHub_0, public AssetRequestor
{
    Q_OBJECT
    Q_PROPERTY(uint marletMajorVersion READ marletMajorVersion CONSTANT)
    Q_PROPERTY(uint marletMinorVersion READ marletMinorVersion CONSTANT)
    Q_PROPERTY(uint marletSubVersion READ marletSubVersion CONSTANT)
    Q_PROPERTY(QString marletRevision READ marletRevision CONSTANT)
    Q_PROPERTY(QString pluginStorageHome READ pluginStorageHome CONSTANT)

public:
    // The program's version text, which the version properties read.
    static constexpr const char *kVersionText = "1.2.0.7";

    // Made on the first call, on the GUI thread; lives until the process ends.
    static PluginHubImpl &instance();
    // Makes the hub the one the manager's plug-ins receive, and installs what the layers below
    // reach the plug-in host through: the pipe settings' tile and data look-ups, the versions'
    // plug-in data maker and its invalidation, and the option table's plug-in registration.
    static void installSeams(PluginManager &manager);

    bool addFilter(PluginFilter_0 *filter, Placement placement, const QString &name) override;
    bool addFilter(PluginLayerFilter_0 *filter, Placement placement, const QString &name) override;
    int step(const PluginFilter_0 *filter) override;
    int step(const PluginLayerFilter_0 *filter) override;
    int step(const QString &name) override;
    bool addBoolOption(int id, const QString &name, const QString &displayName, const QString &description,
                       const QString &stage, bool defaultValue, bool zeroValue, int flags) override;
    bool addIntOption(int id, const QString &name, const QString &displayName, const QString &description,
                      const QString &stage, int defaultValue, int zeroValue, int flags) override;
    bool addStringOption(int id, const QString &name, const QString &displayName, const QString &description,
                         const QString &stage, const QString &defaultValue, const QString &zeroValue,
                         int flags) override;
    bool addDoubleOption(int id, const QString &name, const QString &displayName, const QString &description,
                         const QString &stage, double defaultValue, double zeroValue, int flags) override;
    PluginOptionList_0 *beginSettingsChange(const QString &undoText) override;
    // Pushes the open change as one settings command of the hot version; without one it logs and
    // does nothing.
    void endSettingChange() override;
    bool startPluginData(const QString &key) override;

    // Every loaded library without an error string registers its options (the option model's
    // build calls it); C plug-ins are the C interface's.
    static void registerPluginOptions();
    void registerPluginOptions(PluginLibrary &library);
    // The option group whose options are being registered; 0 outside registration.
    int currentGroup() const { return m_currentGroup; }

    // The tools panel's relay of an option change of the settings asset's current layer.
    void postControlChange(const QString &optionName, int groupId, const AssetPtr<SettingsAsset> &settings,
                           OptionList *changes);
    // Tells the plug-in named by the widget's "MARLET_PLUGIN_NAME" that its widget exists.
    void settingWidgetCreated(QWidget *widget);
    // Every plug-in's tool widgets and files (absolute), gathered once.
    const QList<QWidget *> &toolWidgets();
    const QList<QString> &toolFiles();
    // Those of the bundle with that identifier; empty for one no bundle has.
    QList<QWidget *> toolWidgets(const QString &identifier);
    QList<QString> toolFiles(const QString &identifier);

    uint marletMajorVersion() const;
    uint marletMinorVersion() const;
    uint marletSubVersion() const;
    QString marletRevision() const;
    // The user home's "PluginData", made when missing.
    QString pluginStorageHome() const;
    // The version parts of a version text: "a.b.c[.…][-revision]"; a part missing or not a
    // number is 0.
    struct VersionParts
    {
        uint major = 0;
        uint minor = 0;
        uint sub = 0;
        QString revision;
    };
    static VersionParts versionParts(const QString &text);

    AssetPtr<VersionAsset> hotVersion() const { return m_hotVersion; }
    // Whether a settings change is open.
    bool changeOpen() const { return m_changeLayer != nullptr; }

    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;

public slots:
    void doHotnessChanged(AssetPtr<VersionAsset> hotness);
    int optionIdForName(const QString &optionName, int owner) override;
    int exifIdForName(const QString &optionName) override;
    QString filterNameForStep(int step);

private slots:
    void handlePluginDataCompeted(QString name);
    void handlePluginDataDeleted(QList<QString> names);

private:
    PluginHubImpl();
    ~PluginHubImpl() override;

    ImagePipeline *pipelineBeingBuilt() const;
    bool addWrapped(std::unique_ptr<class PipeFilter> wrapper, Placement placement, const QString &name);
    void collectTools();
    // Emits through the callable with the in-signal flag set.
    template<typename Emit>
    void emitInSignal(Emit emitter);

    int m_currentGroup = 0;
    AssetPtr<VersionAsset> m_hotVersion;
    // The hot version's plug-in data, held so that its wrappers outlive the requests.
    AssetPtr<class PluginDataAsset> m_hotData;
    QString m_changeName;
    std::unique_ptr<SettingsLayer> m_changeLayer;
    bool m_toolsCollected = false;
    bool m_inSignal = false;
    QList<QWidget *> m_allToolWidgets;
    QList<QString> m_allToolFiles;
    QMap<QString, QList<QWidget *>> m_toolWidgets;
    QMap<QString, QList<QString>> m_toolFiles;
};
