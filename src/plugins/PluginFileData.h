#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QDir;
class QIODevice;

// The descriptor of one plug-in bundle: a folder "<name>.lmplugin" holding the manifest
// "Info.lmpxml" beside "lib", "ui", "locale" and "resources". Read from the manifest, checked
// against the bundle's files, written back, compared by version; used to delete a bundle's files
// and to build a bundle from loose files.
//
// Entries (resources, forms, translations, libraries) are paths, absolute or relative to the
// descriptor's base folder: the folder of the manifest file it was last loaded from or saved to
// by file name, else its bundle folder, else the current folder. After a load or a save at most
// one of the two is set.
class PluginFileData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier)
    Q_PROPERTY(QString author READ author WRITE setAuthor)
    Q_PROPERTY(QString website READ website WRITE setWebsite)
    Q_PROPERTY(QString resourcesPath READ resourcesPath WRITE setResourcesPath)
    Q_PROPERTY(int majorVersion READ majorVersion WRITE setMajorVersion)
    Q_PROPERTY(int minorVersion READ minorVersion WRITE setMinorVersion)
    Q_PROPERTY(int bugfixVersion READ bugfixVersion WRITE setBugfixVersion)
    Q_PROPERTY(int sdkVersion READ sdkVersion WRITE setSdkVersion)
    Q_PROPERTY(QStringList uiFiles READ uiFiles WRITE setUiFiles)
    Q_PROPERTY(QStringList localeFiles READ localeFiles WRITE setLocaleFiles)
    Q_PROPERTY(QString macLibFile READ macLibFile WRITE setMacLibFile)
    Q_PROPERTY(QString linuxLibFile READ linuxLibFile WRITE setLinuxLibFile)
    Q_PROPERTY(QString windowsLibFile READ windowsLibFile WRITE setWindowsLibFile)
    Q_PROPERTY(int dataVersion READ dataVersion WRITE setDataVersion)

public:
    // The manifest's file name inside a bundle.
    static const QString kManifestName;
    // The longest manifest read, from a bundle or an archive: a manifest names a few files, and
    // one that inflates without end must not take the memory before the first question.
    static constexpr qint64 kMaxManifestBytes = qint64(256) << 10;
    // The only layout version of the manifest that is read.
    static constexpr int kDataVersion = 1;

    PluginFileData();
    // Every field of the other, both paths included; no signal.
    explicit PluginFileData(const PluginFileData *other);
    // Takes over every field, both paths included, then emits dataChanged().
    PluginFileData &operator=(const PluginFileData &other);
    ~PluginFileData() override;

    QString name() const { return m_name; }
    QString identifier() const { return m_identifier; }
    QString author() const { return m_author; }
    QString website() const { return m_website; }
    QString resourcesPath() const { return m_resourcesPath; }
    int majorVersion() const { return m_majorVersion; }
    int minorVersion() const { return m_minorVersion; }
    int bugfixVersion() const { return m_bugfixVersion; }
    int sdkVersion() const { return m_sdkVersion; }
    QStringList uiFiles() const { return m_uiFiles; }
    QStringList localeFiles() const { return m_localeFiles; }
    QString macLibFile() const { return m_macLibFile; }
    QString linuxLibFile() const { return m_linuxLibFile; }
    QString windowsLibFile() const { return m_windowsLibFile; }
    int dataVersion() const { return m_dataVersion; }
    QString bundlePath() const { return m_bundlePath; }
    // The library of the platform the program runs on: the Linux entry.
    QString libFile() const { return m_linuxLibFile; }

    // Every setter emits dataChanged(), also when the value stays the same.
    void setName(const QString &value);
    void setIdentifier(const QString &value);
    void setAuthor(const QString &value);
    void setWebsite(const QString &value);
    void setResourcesPath(const QString &value);
    void setMajorVersion(int value);
    void setMinorVersion(int value);
    void setBugfixVersion(int value);
    void setSdkVersion(int value);
    void setUiFiles(const QStringList &value);
    void setLocaleFiles(const QStringList &value);
    void setMacLibFile(const QString &value);
    void setLinuxLibFile(const QString &value);
    void setWindowsLibFile(const QString &value);
    void setDataVersion(int value);
    void addUiFile(const QString &file);
    void addLocaleFile(const QString &file);

    // Reads the manifest file; on success the manifest path is the name and the bundle path empty.
    bool load(const QString &fileName);
    // Reads the manifest from a device that is not open yet (an archive's entry), opening and
    // closing it; on success both paths are empty.
    bool load(QIODevice *device);
    // Reads "Info.lmpxml" in the folder; on success the bundle path is the folder.
    bool loadBundle(const QString &folder);
    // Writes the manifest: to "Info.lmpxml" in the path when it is a folder, else to the file at
    // the path. An empty path is the manifest path, else the bundle path; none fails.
    bool save(const QString &path = QString());
    // Builds "<name>.lmplugin" in the existing folder from the files this descriptor names and
    // returns its descriptor (the caller's), or null. Partial results stay on disk.
    PluginFileData *createBundle(const QString &folder) const;
    // Deletes the bundle's manifest and every file it lists (folders and unlisted files stay);
    // throws the message of the first failure as a QString.
    void deleteFiles() const;

    // Checks names and files; appends one message per fault, in the order of the checks.
    bool isValid(QStringList &messages) const;
    // Whether the path, resolved against the base when useBase is set, is an existing folder or file.
    static bool checkFolder(const QString &path, const QDir &base, bool useBase);
    static bool checkFile(const QString &path, const QDir &base, bool useBase);
    QString absolutePath(const QString &entry) const;
    QStringList absoluteUiFiles() const;
    QStringList absoluteLocaleFiles() const;

    // By major, minor and bugfix version, as numbers; equal versions are not newer.
    bool isNewerVersionThan(const PluginFileData *other) const;
    QString displayableVersion() const;
    // "Name:\t..\n", "Author:\t..\n", "Website:\t..\n" (each when set), "Version:\t..\n".
    QString dialogInfoString() const;

signals:
    void dataChanged();

private:
    void copyFields(const PluginFileData &other);
    // Reads through the scribe into a fresh descriptor and takes it over when it is acceptable.
    bool takeOver(bool (*read)(void *context, class CXMLPropertyScribe &scribe), void *context);
    bool baseFolder(QDir &base) const;
    bool writeManifest(const QString &file) const;

    QString m_name;
    QString m_identifier;
    QString m_author;
    QString m_website;
    QString m_resourcesPath;
    int m_majorVersion = 1;
    int m_minorVersion = 0;
    int m_bugfixVersion = 0;
    int m_sdkVersion = 8;
    QStringList m_uiFiles;
    QStringList m_localeFiles;
    QString m_macLibFile;
    QString m_linuxLibFile;
    QString m_windowsLibFile;
    int m_dataVersion = kDataVersion;
    QString m_manifestPath;
    QString m_bundlePath;
};
