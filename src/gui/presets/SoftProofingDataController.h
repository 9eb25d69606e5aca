#pragma once

#include "SoftProofingProfiles.h"

#include <QList>
#include <QObject>
#include <QString>

class SoftProofingData;

// The user's soft-proofing profiles, kept in the user home's "softProofProfiles.xml" (a property
// scribe document of SoftProofingData entries). Loading repairs the entries: paths are cleaned,
// a profile whose file is gone is looked for by name in the system home's "Profiles" and dropped
// when it is found nowhere. The current soft-proofing profile is cleared, and soft proofing
// switched off, when the list made at start-up does not hold it. A list file that exists but
// cannot be read is moved aside ("softProofProfiles.xml.unreadable") and the user is told; should
// the move fail, saves are refused for this run. Owns its entries; GUI thread.
class SoftProofingDataController : public QObject, public SoftProofingProfiles
{
    Q_OBJECT

public:
    SoftProofingDataController();
    ~SoftProofingDataController() override;

    int count() const { return int(m_data.size()); }
    // Null outside 0 .. count() - 1.
    SoftProofingData *getData(int index) const { return m_data.value(index, nullptr); }
    // The first entry whose path equals the cleaned path, compared exactly.
    SoftProofingData *findProfile(const QString &path) const;
    bool containsProfile(const QString &path) const override;
    QStringList profileList() const override;
    // Replaces the list by the non-null entries given (their paths cleaned; taken over) and
    // saves it; the result of the save.
    bool addData(const QList<SoftProofingData *> *entries);

public slots:
    virtual bool save();
    virtual bool load();

private:
    void clear();

    QList<SoftProofingData *> m_data;
    // The list file could not be read nor moved aside: it is never written over.
    bool m_fileBlocked = false;
};
