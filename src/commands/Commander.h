#pragma once

#include "MUndoStack.h"

#include "DbID.h"
#include "VersionAsset.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class Settings;
class TransientMessageWidget;

// The application's command stack: the one undo stack, on which every undoable command of the
// program is pushed, and a few services that commands and views share: the hot version (the
// version that has the user's focus, announced at once and again a while later), the two
// on-screen message labels, copying and pasting develop settings through the clipboard as
// settings packet text, remembering the last catalogue or folder selection, mouse hovers over
// versions and rebuilding previews.
//
// A singleton made by the first the() and never destroyed; it lives on the GUI thread, and so do
// all its operations. Only the hot version is also read from other threads (the thumbnail
// assets' hot-version source), under the hot lock. Its neighbours above are reached through
// CommanderNeighbours.
class Commander : public MUndoStack
{
    Q_OBJECT

public:
    static constexpr int kUndoLimit = 255;
    // The second hot announcement comes at least this long after the latest change...
    static constexpr int kHotSettleMs = 100;
    // ...and at least this long after the change before it.
    static constexpr int kHotHoldMs = 2000;

    static Commander *the();
    // Start-up: makes the stack on the GUI thread and installs what the layers below ask of it:
    // the catalog manager's transient messages and the thumbnails' hot-version source.
    static void installHooks();

    // The hot version, or null; from any thread.
    AssetPtr<VersionAsset> hotness() const;
    void setHotness(const AssetPtr<VersionAsset> &version);

    // The clock and timer of the delayed hot announcement, replaceable so that tests need not
    // wait: now gives milliseconds of a monotonic clock, startTimer (re)starts the single-shot
    // timer that calls hotTimeout.
    struct HotTiming
    {
        std::function<qint64()> now;
        std::function<void(int milliseconds)> startTimer;
    };
    void setHotTiming(HotTiming timing);
    // The program's own clock and timer again.
    void resetHotTiming();

    // Which picture a hover's position lies in: the developed picture as cropped, or the whole
    // developed picture, which the crop tool shows.
    enum class HoverFrame { Cropped, Uncropped };
    void sendMouseHover(const DbID &version, const QPointF &position, HoverFrame frame = HoverFrame::Cropped);

    // Shows the text for the seconds on the large (centre) or the small (bottom-left) label, and
    // always logs it; without labels it only logs.
    void showMessage(const QString &text, double seconds, bool large);
    // (Re)makes the two labels through the installed maker: Verdana 18 pt at the centre and
    // Verdana 10 pt at the bottom left (fontconfig substitutes where Verdana is missing).
    void createMessageWidgets();
    // Floats both labels over the message host.
    void setupAlphaMessages();

    // New settings read from the clipboard text, owned by the caller; null when the clipboard
    // holds no settings packet.
    static std::unique_ptr<Settings> copySettingsFromClipboard();
    static bool clipboardContainsSettings();
    // The settings a selective copy compares against: the version's default-settings file (per
    // camera, general raw, rendered) or the factory defaults, with the version's image-specific
    // options.
    static std::unique_ptr<Settings> referenceSettings(const AssetPtr<VersionAsset> &version);

    // The last selection, under "LastSelection/" in the application settings.
    void setLastDBSelection(const QList<DbID> &containers);
    void setLastFSSelection(const QString &folder);
    void restoreLastSelection();

signals:
    void hotnessChanged(AssetPtr<VersionAsset> newhot);
    void hotnessChangedAWhileAgo(AssetPtr<VersionAsset> newhot);
    void hotnessVisibilityChanged(bool visible);
    void versionHover(DbID id, QPointF pos);
    // The same hover with the picture its position lies in, for those that read pixels there.
    void pixelHover(DbID id, QPointF pos, Commander::HoverFrame frame);

public slots:
    virtual void copySettings();
    virtual void copySelectiveSettings();
    virtual void pasteSettings(bool justHot = false);
    virtual void pasteSettingsHot();
    virtual void rebuildPreviews();
    // From the catalogue tree and the folder view: records their selection.
    void containerSelectionChanged(QObject *view = nullptr, bool addSelection = false);
    void hotTimeout();
    // From a selection list: announces whether its hot record is visible.
    void handleSelectionListChange();

private:
    Commander();
    ~Commander() override;

    void invalidateThumb(const AssetPtr<VersionAsset> &version, VersionAsset::ThumbChangeType kind);
    static void putOnClipboard(Settings &settings);

    mutable std::mutex m_hotLock; // guards m_hot
    AssetPtr<VersionAsset> m_hot;
    std::unique_ptr<TransientMessageWidget> m_largeMessage;
    std::unique_ptr<TransientMessageWidget> m_smallMessage;
    bool m_restoring = false;
    QTimer m_hotTimer;
    QElapsedTimer m_clock;
    HotTiming m_timing;
    std::optional<qint64> m_lastHotTime;
    std::optional<qint64> m_previousHotTime;
    bool m_hotChanged = false;
};

// Pushes a command that passed its checks (its isValid()); one that did not is deleted, and with
// it whatever it took over.
template <typename Command> bool pushIfValid(Command *command)
{
    if (!command->isValid()) {
        delete command;
        return false;
    }
    return Commander::the()->push(command);
}
