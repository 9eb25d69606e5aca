#pragma once

#include <QString>
#include <QtGlobal>

// One catalog settings row: an option value of one layer (or a pseudo-row whose name begins
// with "-" describing the layers, regions and global state), with its new and its previous
// value as text. A plain value; rows travel in a QMultiMap<int, NewSettingsItem> keyed by layer.
class NewSettingsItem
{
public:
    NewSettingsItem() = default;

    // The row part of the settings set's catalog id.
    quint64 settingsID() const { return m_settingsID; }
    void setSettingsID(quint64 id) { m_settingsID = id; }
    // The layer id; -1 for the global rows.
    int layer() const { return m_layer; }
    void setLayer(int layer) { m_layer = layer; }
    // The option name ("plug-in group.option" for a plug-in option) or the pseudo-row name.
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QString &value() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
    const QString &oldValue() const { return m_oldValue; }
    void setOldValue(const QString &value) { m_oldValue = value; }
    // The history revision the row belongs to.
    qint64 revision() const { return m_revision; }
    void setRevision(qint64 revision) { m_revision = revision; }
    // The row holds a metadata option, filed under this metadata-tree path.
    bool isMeta() const { return m_isMeta; }
    void setIsMeta(bool on) { m_isMeta = on; }
    const QString &metaPath() const { return m_metaPath; }
    void setMetaPath(const QString &path) { m_metaPath = path; }
    // Used by the bulk settings command only.
    const QString &pathLessValue() const { return m_pathLessValue; }
    void setPathLessValue(const QString &value) { m_pathLessValue = value; }
    bool implied() const { return m_implied; }
    void setImplied(bool on) { m_implied = on; }
    bool nuke() const { return m_nuke; }
    void setNuke(bool on) { m_nuke = on; }
    // The row is one element of a list option (kept in NewSettingsMulti).
    bool isMulti() const { return m_multi; }
    void setMulti(bool on) { m_multi = on; }

private:
    quint64 m_settingsID = 0;
    int m_layer = 0;
    QString m_name;
    QString m_value;
    QString m_oldValue;
    qint64 m_revision = 0;
    bool m_isMeta = false;
    QString m_metaPath;
    QString m_pathLessValue;
    bool m_implied = false;
    bool m_nuke = false;
    bool m_multi = false;
};
