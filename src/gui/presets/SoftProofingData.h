#pragma once

#include <QObject>
#include <QString>

// One soft-proofing profile of the user's list: the full path of an ICC profile file, stored
// in the list's file as the property "profileFullPath".
class SoftProofingData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString profileFullPath READ profileFullPath WRITE setProfileFullPath STORED true)

public:
    explicit SoftProofingData(const QString &path = QString());

    void copy(const SoftProofingData &other) { m_profileFullPath = other.m_profileFullPath; }
    const QString &profileFullPath() const { return m_profileFullPath; }
    void setProfileFullPath(const QString &path) { m_profileFullPath = path; }
    // The file name of the path, with its extension.
    QString profileFileName() const;

    // The factory the list's reading hands to the property scribe.
    static QObject *createSoftProofingData();

private:
    QString m_profileFullPath;
};
