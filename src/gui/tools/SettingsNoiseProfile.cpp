// The noise form's profile buttons: a profile file chosen from disk, or one generated from the
// hot image, becomes the hot version's noise profile.

#include "SettingsReceiver.h"

#include "Commander.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MarletMainWindow.h"
#include "NoiseEngineLibrary.h"
#include "Prompter.h"
#include "QuietrixProfileGeneration.h"
#include "ToolPanelHooks.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// Without globals the result is null, and the prompts and the profile dialog are then given no
// parent window.
QWidget *mainWindow()
{
    return globals ? static_cast<QWidget *>(globals->getMainWindow()) : nullptr;
}

// The trailing slash is part of the result: a home of "/home/user" gives "/home/user/Quietrix/".
// Qt's home path stands in when there are no globals.
QString quietrixFolder()
{
    return (globals ? globals->getUserHome().qstring() : QDir::homePath()) + QStringLiteral("/Quietrix/");
}

void inform(const QString &key, const QString &text)
{
    // A free function has no tr() of its own, so the title is looked up in the receiver's
    // translation context.
    Prompter::current()->tellInformationBox(SettingsReceiver::tr("Lumora Pro Warning"), text, key, mainWindow());
}

} // namespace

void SettingsReceiver::slotBrowseForQuietrixProfile(QObject *)
{
    // The pattern stays outside tr(), so a translation can change the label but not the file type.
    QString filter = tr("Lumora Quietrix Profiles") + QStringLiteral("(*.mzp)");
    const QStringList files = Prompter::current()->askOpenFiles(tr("Select custom Quietrix profile"), quietrixFolder(),
                                                                filter, filter, nullptr);
    if (files.isEmpty() || files.first().isEmpty())
        return;
    // The hot version is asked for after the prompt has closed, so the file goes to whichever
    // image is hot by then.
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull())
        return;
    AutoUser user;
    hot->waitBlock(user);
    applyQuietrixProfile(hot, files.first());
}

void SettingsReceiver::slotGenerateQuietrixProfile(QObject *)
{
    if (!NoiseEngineLibrary::loaded()) {
        inform(QStringLiteral("notLoadedQZ"),
               tr("The Quietrix library was not loaded. Please reinstall Lumora Pro to install the library."));
        return;
    }
    // Here the version is taken before the dialog opens, so the generation works on the image that
    // was hot when the button was pressed.
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull()) {
        inform(QStringLiteral("noImageSelectedQZ"), tr("Please select an image to profile."));
        return;
    }
    // The search covers this receiver's own children, so it blocks a second run from the same form
    // but does not look at other receivers.
    if (findChild<QuietrixProfileGeneration *>()) {
        qDebug("SettingsReceiver::slotGenerateQuietrixProfile() - a profile is being generated already");
        return;
    }
    const auto &ask = ToolPanelHooks::installed().askNoiseProfile;
    if (!ask) {
        qDebug("SettingsReceiver::slotGenerateQuietrixProfile() - no profile generation dialog");
        return;
    }
    const std::optional<NoiseProfileRequest> request = ask(mainWindow());
    // An empty request ends the slot without a message.
    if (!request)
        return;
    const QFileInfo file(request->path);
    // Only the folder has to exist, not the file: "/p/a.mzp" passes when "/p" is there.
    if (!file.absoluteDir().exists()) {
        qDebug("Non-existent profile path in SettingsReceiver::slotGenerateQuietrixProfile()");
        inform(QStringLiteral("noProfilePathQZ"), tr("Unable to find profile location. Please check the path."));
        return;
    }
    // baseName() stops at the first dot, so "/p/.mzp" has an empty name and is refused, while
    // "/p/a.b.mzp" counts as "a".
    if (file.baseName().isEmpty()) {
        qDebug("Empty profile name in SettingsReceiver::slotGenerateQuietrixProfile()");
        inform(QStringLiteral("noProfileNameQZ"), tr("Unable to continue. Please check profile name."));
        return;
    }
    AutoUser user;
    hot->waitBlock(user);
    const AssetPtr<ImageMasterAsset> master = hot->imageMaster();
    if (master.isNull())
        return;
    master->waitBlock(user);
    auto *generation = new QuietrixProfileGeneration(hot, request->path, request->chart, mainWindow(), this);
    generation->start();
}
