#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "IptcDataDisplay.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

class IPropertyCell;
class QGridLayout;
class Settings;
class VersionAsset;

// The metadata editor: a two-column grid, one row per field of a list (a metadata set), the
// field's name on the left and a property cell's value control on the right, for one version.
// It shows the command stack's hot version and, while it follows the mouse, the version under
// the pointer; its cells can be edited only while the version shown is the hot one, and each edit
// becomes one undoable bulk settings change ("Metadata Updated") of that version. In its floating
// form (the metadata HUD) text, date and lens fields are plain read-only text. A version is
// loaded only while the editor is visible; it waits for it on the GUI thread.
class CExifWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CExifWidget(QWidget *parent = nullptr);
    ~CExifWidget() override;

    void setExifProperties(const QStringList &names);
    void refresh();
    void setFloating(bool floating) { m_bFloating = floating; }
    bool isFloating() const { return m_bFloating; }
    void setUpdateOnMouseOver(bool follow);
    bool updatesOnMouseOver() const { return m_bUpdateOnMouseOver; }
    // A cell's edit of the shown version, as a settings delta read during the call.
    void dataChanged(DbID id, Settings *settings);
    void versionUpdate(DbID id, QPointF pos, bool force);

    QSize sizeHint() const override;

    const QList<IPropertyCell *> &cells() const { return m_cells; }
    const AssetPtr<VersionAsset> &version() const { return m_version; }
    const DbID &currentId() const { return m_currentId; }
    const QString &versionName() const { return m_name; }
    IptcDataDisplay &display() { return m_display; }

public slots:
    virtual void hotnessChanged(AssetPtr<VersionAsset> hotness);
    virtual void versionHover(DbID id, QPointF pos, bool bForce);
    void versionHover(DbID id, QPointF pos) { versionHover(id, pos, false); }

protected:
    virtual void buildUi();
    virtual void updateUi(bool changed);
    void showEvent(QShowEvent *event) override;

private:
    void releaseVersion();

    DbID m_currentId;
    DbID m_hoverId;
    QPointF m_hoverPos;
    QGridLayout *m_pLayout = nullptr;
    IptcDataDisplay m_display;
    AssetPtr<VersionAsset> m_version;
    QString m_name;
    QStringList m_properties;
    QList<IPropertyCell *> m_cells;
    bool m_bFloating = false;
    bool m_bUpdateOnMouseOver = true;
};
