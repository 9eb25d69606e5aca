/*
 * Moves the general options between the page's widgets and the global settings object, and offers
 * two reset buttons that act at once. Saving writes the plain options and folders first and
 * handles the language last, because that step can ask the user a question and leave early. A
 * confirmed restart is queued on the event loop instead of being run inside the save.
 */
#include "GeneralPreferencesWidget.h"

#include "Globals.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kGeneralUserFolderKey = QStringLiteral("/Preferences/General/UserFolder");
const QString kGeneralCatalogFolderKey = QStringLiteral("/Preferences/General/CatalogFolder");

// Removes the group with all keys below it and writes the change out straight away. It does not
// wait for the page to save, so cancelling the dialog does not bring the keys back.
void removeSettingsGroup(const QString &group)
{
    if (QSettings *settings = programSettings()) {
        settings->remove(group);
        settings->sync();
    }
}

} // namespace

GeneralPreferencesWidget::GeneralPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent)
{
    // The widgets come from setupUi(), so the connections must follow this call. The default files
    // button has no connect() here: its slot is named on_<object>_<signal>, which setupUi()
    // connects by name, so renaming either side breaks the link.
    setUpPage(name, flags, [this] { setupUi(this); });
    connect(resetWarningBtn, &QPushButton::clicked, this, &GeneralPreferencesWidget::enableWarningDialogs);
    connect(userFolder_button, &QPushButton::clicked, this, &GeneralPreferencesWidget::browseForUserFolder);
    connect(catalogFolder_button, &QPushButton::clicked, this, &GeneralPreferencesWidget::browseForCatalogFolder);
}

void GeneralPreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    // A stored value outside 0 to 2 shows as the nearest entry, and the next save stores that
    // entry.
    m_clickCombo->setCurrentIndex(std::clamp(globals->clickSize(), 0, 2));
    m_allowHover->setChecked(globals->allowHover());
    // Stored in milliseconds, shown in seconds: 1500 appears as 1.5, and saving turns it back into
    // 1500.
    m_hovertime->setValue(double(float(globals->hoverTime()) * 0.001f));
    m_bDoAllowCatalogXMPCreation->setChecked(globals->DoAllowCatalogXMPCreation());
    m_bDoCheckForUpdatesOnStartup->setChecked(globals->DoCheckForUpdatesOnStartup());
    // The stored keys: what the next start will use, which after an earlier "OK" in this run is
    // no longer the folder in use.
    QSettings *settings = globals->appSettings();
    m_userFolder_edit->setText(settings->value(kGeneralUserFolderKey, globals->getUserHome().qstring()).toString());
    m_catalogFolder_edit->setText(settings->value(kGeneralCatalogFolderKey, globals->getDBHome().qstring()).toString());
    m_languageCombo->setCurrentIndex(globals->language());
}

void GeneralPreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    globals->setClickSize(m_clickCombo->currentIndex());
    globals->setAllowHover(m_allowHover->isChecked());
    globals->setHoverTime(int(std::trunc(1000.0 * m_hovertime->value())));
    globals->setDoAllowCatalogXMPCreation(m_bDoAllowCatalogXMPCreation->isChecked());
    globals->setDoCheckForUpdatesOnStartup(m_bDoCheckForUpdatesOnStartup->isChecked());
    globals->setUserHome(MString(m_userFolder_edit->text()));
    globals->setDBHome(MString(m_catalogFolder_edit->text()));

    const int chosen = m_languageCombo->currentIndex();
    const int old = globals->language();
    // Everything above is already stored here, so taking the language back later does not undo the
    // other options.
    if (chosen == old)
        return;
    globals->setLanguage(chosen, false);
    // Worded in the new language, which is loaded now.
    const QString heading = QObject::tr("Language Changed");
    const QString message = QObject::tr("Please restart the application to apply the language changes.");
    const QString keep = QObject::tr("Cancel Language Change");
    const QString restart = QObject::tr("Restart Now");
    qDebug("Language Change from %d to %d", old, chosen);
    // True stands for the first button, which keeps the old language. Only an explicit false goes
    // on to the restart.
    const std::optional<bool> answer = Prompter::current()->askWarningChoice(heading, message, keep, restart, window());
    // Closing the question without a button loses nothing: it takes the change back.
    if (!answer || *answer) {
        // The combo goes back together with the language; otherwise the next "Apply" would see a
        // difference and ask again.
        globals->setLanguage(old, false);
        m_languageCombo->setCurrentIndex(old);
        return;
    }
    // The later pages save first: the restart closes every window, this dialog among them.
    QTimer::singleShot(0, qApp, [] {
        // Runs after control returns to the event loop, when this page may be gone. That is why
        // the timer's context is the application, the lambda captures nothing and globals is
        // tested again.
        if (globals && !globals->restartMarlet())
            Prompter::current()->tellWarning(QStringLiteral("Lumora Pro"),
                                             QObject::tr("The program could not be started again. "
                                                         "Please restart it yourself."));
    });
}

// Changes the text field alone; the folder is stored when the page saves. A cancelled chooser
// returns an empty string and leaves the field as it is.
void GeneralPreferencesWidget::browse(QLineEdit *edit, const QString &caption)
{
    const QString folder = Prompter::current()->askExistingFolder(caption, edit->text(), this);
    if (!folder.isEmpty())
        edit->setText(QDir(folder).absolutePath());
}

void GeneralPreferencesWidget::browseForUserFolder()
{
    browse(m_userFolder_edit, tr("Choose a storage location for Lumora Pro user data"));
}

void GeneralPreferencesWidget::browseForCatalogFolder()
{
    browse(m_catalogFolder_edit, tr("Choose a default location for Lumora Pro Catalogs"));
}

void GeneralPreferencesWidget::enableWarningDialogs()
{
    removeSettingsGroup(QStringLiteral("WarningDialog"));
}

void GeneralPreferencesWidget::on_resetDefaultFilesButton_clicked()
{
    removeSettingsGroup(QStringLiteral("DefaultFiles"));
}
