/*
 * Connects the external editor, the round-trip queue and the gallery writer by storing lambdas
 * that run later. The window, the browser and the queue are looked up when a lambda runs, not when
 * it is installed. A missing window or browser counts as an empty selection, and then nothing is
 * queued.
 */
#include "BatchOutputSetup.h"

#include "BatchAsset.h"
#include "BatchQueueing.h"
#include "BatchQueueLoading.h"
#include "CreateGallery.h"
#include "ExternalEditor.h"
#include "Globals.h"
#include "OutputFormat.h"
#include "MarletMainWindow.h"
#include "Prompter.h"
#include "RoundtripQueue.h"
#include "SelectionList.h"
#include "ThumbView.h"
#include "UberWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>

namespace {

QWidget *mainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

// The visible records of the browser's selection, in selection order.
QList<HID> selectedHids()
{
    QList<HID> hids;
    // qobject_cast gives null for a null or differently typed object, so the one test of view
    // below covers a missing window, browser or view.
    auto *window = qobject_cast<MarletMainWindow *>(mainWindow());
    auto *browser = window ? qobject_cast<UberWindow *>(window->uberWindow()) : nullptr;
    ThumbView *view = browser ? browser->thumbView() : nullptr;
    if (!view)
        return hids;
    for (const SelectionRecord &record : view->selected()->visible())
        hids << record.hid();
    return hids;
}

} // namespace

void installBatchOutputHooks()
{
    ExternalEditor::Hooks &editor = ExternalEditor::hooks();
    editor.settingsChanged = [](const ExternalEditor::EditorSettings &settings) {
        RoundtripQueue::instance()->setSettings(settings);
    };
    editor.askToConfigure = [] {
        const std::optional<bool> answer = Prompter::current()->askRememberedWarning(
                QCoreApplication::translate("ExternalEditor", "The editor is not configured."),
                QCoreApplication::translate("ExternalEditor",
                                            "The editor can be configured in the Preferences. Would you like to configure it now?"),
                QString(), QCoreApplication::translate("ExternalEditor", "Preferences..."), mainWindow());
        // A prompt that brings back no answer counts as false, the same as a refusal.
        return answer.value_or(false);
    };
    // The "Preferences..." answer's page is installed with the preferences pages.
    editor.sendSelection = [] {
        const QList<HID> hids = selectedHids();
        // With nothing visible selected the command ends here, before any queueing starts.
        if (!hids.isEmpty())
            BatchQueueing::staticQueueItems(hids, RoundtripQueue::instance(), true);
    };
    // The writer receives references and passes their addresses on, so createGallery gets a real
    // gallery and a real failure string from here.
    BatchAsset::setGalleryWriter([](GalleryOutputFormat &gallery, const AssetPtr<VersionAsset> &version, QString &failure) {
        return CreateGallery::createGallery(&gallery, version, &failure);
    });
    // The editor is made with the queue, so that its stored settings reach the queue's output
    // before any item is queued.
    registerInternalBatchQueue([] {
        ExternalEditor::instance();
        return RoundtripQueue::instance();
    });
}

void installExternalEditorKey(MarletMainWindow &window)
{
    // The window gets the editor's own QAction, not a second one, so shortcut and enabled state
    // stay the same in both places. Without an action the window is left as it is.
    if (QAction *edit = ExternalEditor::instance()->action())
        window.addAction(edit);
}
