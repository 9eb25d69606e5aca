#pragma once

#include "NewSettingsItem.h"

#include <QMultiMap>
#include <QString>

#include <memory>

class Settings;
class SettingsAsset;

// One step of a version's settings history: the change as catalog rows with new and old values,
// the text that names it and its revision number in the catalog. The deltas that redo and undo
// the step are built from the rows on first use (or, for a step made in this session, when the
// record is made) and kept.
//
// The settings asset owns its records and governs access to them; a record has no lock.
class SettingsHistoryRecord
{
public:
    // An empty step: no text, no rows, revision 0, open, dirty.
    explicit SettingsHistoryRecord(SettingsAsset *asset);
    // A step read from the catalog; the settings asset then marks it closed and not dirty.
    SettingsHistoryRecord(SettingsAsset *asset, const QMultiMap<int, NewSettingsItem> &rows, QString text,
                          long long revision);
    // A step for a change that is about to be applied to the asset's settings, which must still be
    // those before the change: the change's rows against them, their inverse as the undo, and the
    // catalog's next revision number. Open and dirty. A null change is a programming error and
    // throws std::invalid_argument.
    SettingsHistoryRecord(SettingsAsset *asset, Settings *change, QString text);
    virtual ~SettingsHistoryRecord();
    SettingsHistoryRecord(const SettingsHistoryRecord &) = delete;
    SettingsHistoryRecord &operator=(const SettingsHistoryRecord &) = delete;

    // The deltas that redo and undo the step, kept by the record; null without rows or deltas.
    Settings *redo();
    Settings *undo();
    // Applies redo() or undo() through the asset's changeSettings and answers its result; false
    // when there is nothing to apply.
    bool doRedo();
    bool doUndo();
    // Folds a follow-up change that touches the same things into the step: the redo delta becomes
    // a copy of it, the undo delta stays. False, changing nothing, when either delta is missing
    // or the change is not similar. The rows, text, revision and flags are the asset's to keep.
    bool merge(Settings *change);

    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    QMultiMap<int, NewSettingsItem> &items() { return m_rows; }
    qint64 revision() const { return m_revision; }
    bool closed() const { return m_closed; }
    void setClosed(bool closed) { m_closed = closed; }
    // The rows are not yet in the catalog.
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

private:
    Settings *build(std::unique_ptr<Settings> &delta, bool forward);

    SettingsAsset *m_asset;
    QString m_text;
    std::unique_ptr<Settings> m_redo;
    std::unique_ptr<Settings> m_undo;
    QMultiMap<int, NewSettingsItem> m_rows;
    bool m_closed = false;
    qint64 m_revision = 0;
    bool m_dirty = true;
};
