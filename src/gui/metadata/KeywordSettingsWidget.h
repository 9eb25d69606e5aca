#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "MString.h"

#include <QMap>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <functional>

class VersionAsset;

// What the keyword panel asks of the windows above it: whether the main window shows only the
// thumbnails (its view mode), which decides with the multi-view preference whether an edit goes
// to the active versions or to every selected one. Installed by the start-up; without it the
// panel takes the window as showing only thumbnails.
struct KeywordPanelNeighbours
{
    std::function<bool()> showsThumbnailsOnly;

    static KeywordPanelNeighbours &installed();
};

// The keyword panel: a small text editor showing the keywords of the current image as a
// comma-separated list ("a, b; c, ": hierarchy levels joined by "; ") and turning an edited list
// into one undoable bulk settings change that adds and removes keywords.
//
// By default it follows the command stack's hot version: with one version selected in the
// browser it shows that version's keywords, with several every keyword any of them carries, in
// the default colour when all carry it, green when only the hot version does and red otherwise;
// a commit goes to the selection (the active versions with the multi-view preference outside the
// thumbnail view). Driven by an owner (setIgnoreHotnessChange) it shows just the version handed
// to versionHover and a commit changes that one. Return, Enter and every loss of focus commit;
// Return never inserts a line break. GUI thread only.
class KeywordSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    // Above this many selected versions the counts take longer than a frame (about 7 ms for
    // 1,000, 60 ms for 10,000): the refresh waits for the next pass of the event loop, so that a
    // run of hot-version changes costs one refresh, and until then a commit changes nothing.
    static constexpr int kDeferAbove = 1000;

    KeywordSettingsWidget(const QString &optionName, QWidget *parent = nullptr, const char *name = nullptr,
                          Qt::WindowFlags flags = {});
    ~KeywordSettingsWidget() override;

    QSize sizeHint() const override;

    void setIgnoreHotnessChange(bool ignore) { m_ignoreHotness = ignore; }
    bool ignoresHotnessChange() const { return m_ignoreHotness; }
    void setReadOnly(bool readOnly);
    // Takes the focus from the editor, which commits.
    void forceClearFocus();
    // Shows nothing; the baseline counts and the version stay.
    void clearKeywordsFromEdit();
    void setKeywords(const QString &) {}
    // In the owner-driven mode: shows the version's keywords (none for a null version).
    void versionHover(const AssetPtr<VersionAsset> &version);
    // Appends the keyword to the editor's text and commits.
    void addKeyword(const QString &keyword);

    QTextEdit *editor() { return &m_edit; }
    const QString &optionName() const { return m_optionName; }
    const DbID &shownId() const { return m_id; }
    const QMap<QString, int> &counts() const { return m_counts; }
    bool refreshPending() const { return m_refreshTimer.isActive(); }

    // Registers the form loader's row "KeywordSettingsWidget" (the Keywords tool form's panel,
    // editing "keywordlist").
    static void registerWithFormFactory();

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> hot);
    virtual void editChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHot(const AssetPtr<VersionAsset> &hot);
    // Shows the version from now on: reads its keyword text and the counts of the ids' keywords
    // (empty values dropped); false when the counts could not be read.
    bool readKeywords(const AssetPtr<VersionAsset> &version, const QList<DbID> &ids);
    // The keyword text written for people ("a, b; c, "), as rich text that shows it literally.
    void showSingle(const QString &text);
    void clearShown();
    int selectedCount() const;
    QList<DbID> commitTargets() const;
    void commitEdit();

    QTextEdit m_edit;
    bool m_commit = false;
    MString m_text;
    DbID m_id;
    AssetPtr<VersionAsset> m_version;
    QMap<QString, int> m_counts;
    bool m_ignoreHotness = false;
    QString m_optionName;
    QTimer m_refreshTimer;
    AssetPtr<VersionAsset> m_pendingHot;
};
