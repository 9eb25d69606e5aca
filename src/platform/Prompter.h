#pragma once

#include "DbID.h"
#include "FileUtils.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The answers to a problem a task can go on from in three ways.
enum class ProblemAnswer { Retry = 1, Ignore = 2, Abort = 3 };

// The two folders of the first-run question: the settings folder (the user home) and the default
// catalog folder.
struct SettingsLocation
{
    QString settingsFolder;
    QString catalogFolder;
};

// A catalog folder the user chose: its row (with the catalog's index) and its path as shown.
struct CatalogFolderChoice
{
    DbID folder;
    QString path;
};

// The one way for code that is not a dialog of its own (utilities, workers, commands) to ask the
// user something. The installed prompter answers; by default that is the GUI prompter, which
// shows the dialogs on the GUI thread, and tests install a scripted one. Any thread may ask: a
// worker thread waits while the GUI thread shows the dialog, so the GUI thread must not be
// blocked waiting for that worker.
class Prompter
{
public:
    virtual ~Prompter();

    // Whether to replace an existing file; fileText names it. The answer is the button pressed
    // (Yes, No, Yes to all, No to all, Cancel), or none when the question was closed otherwise
    // or cannot be shown.
    virtual std::optional<CopyState> askReplaceFile(const QString &fileText, QWidget *parent) = 0;

    // Tells the user of a failure the program cannot go on from: a critical message with the
    // title and text and a single OK button, returning once it was dismissed. A prompter that
    // shows nothing writes both to the log.
    virtual void tellCritical(const QString &title, const QString &text);

    // Where the settings folder and the default catalog folder are to be, with the proposal in
    // the fields. The fields as the user left them when accepted; none when the question was
    // cancelled, closed or cannot be shown.
    virtual std::optional<SettingsLocation> askSettingsLocation(const SettingsLocation &proposal) = 0;

    // A folder chooser showing folders only, captioned and starting at the folder given. The
    // folder picked, or an empty text when the chooser was cancelled or cannot be shown.
    virtual QString askExistingFolder(const QString &caption, const QString &startFolder, QWidget *parent) = 0;

    // A folder chooser for a folder that may not exist yet (a new catalog's): captioned, starting
    // at the folder given; a name the user types that names no folder is made, with its parents,
    // before the chooser answers it. The folder, or an empty text when the chooser was cancelled,
    // the folder could not be made or the chooser cannot be shown. The base asks
    // askExistingFolder.
    virtual QString askNewFolder(const QString &caption, const QString &startFolder, QWidget *parent);

    // A chooser of existing files, several at once: captioned, starting in the folder, offering
    // the filters (joined by ";;") with selectedFilter preselected; selectedFilter becomes the one
    // in use. The files picked, in order; empty when the chooser was cancelled or cannot be shown
    // (a prompter that shows nothing logs the question).
    virtual QStringList askOpenFiles(const QString &caption, const QString &startFolder, const QString &filters,
                                     QString &selectedFilter, QWidget *parent);
    // A chooser of a file to save to, as askOpenFiles. The name chosen, or an empty text when the
    // chooser was cancelled or cannot be shown (a prompter that shows nothing logs the question).
    virtual QString askSaveFile(const QString &caption, const QString &startFolder, const QString &filters,
                                QString &selectedFilter, QWidget *parent);

    // Tells the user of a problem the program goes on from: a warning with the title and text and
    // a single OK button, returning once it was dismissed. A prompter that shows nothing writes
    // both to the log.
    virtual void tellWarning(const QString &title, const QString &text);

    // A warning question with a bold heading, a text and two buttons labelled as given, the
    // accepting one the default. True for the accepting button, false for the other; none when
    // the question was closed without a button or cannot be shown, which the caller takes as the
    // choice that loses nothing.
    virtual std::optional<bool> askTwoButtons(const QString &heading, const QString &text,
                                              const QString &acceptButton, const QString &otherButton) = 0;

    // A warning with the title and text and the buttons Yes and No. True for Yes, false for No;
    // none when the question was closed otherwise or cannot be shown, which callers take as No.
    virtual std::optional<bool> askYesNo(const QString &title, const QString &text) = 0;

    // A critical question with the buttons Ok and Cancel, Cancel the default. True for Ok, false
    // for Cancel; none when it was closed otherwise or cannot be shown, which callers take as
    // Cancel. A prompter that shows nothing writes it to the log.
    virtual std::optional<bool> askOkCancel(const QString &title, const QString &text);

    // A critical question about work that cannot be undone, with the title, the text, a smaller
    // informative text below it, a button labelled as given that goes ahead and Cancel, the
    // default. True for the named button; none when it was cancelled, closed or cannot be shown,
    // which callers take as Cancel. A prompter that shows nothing writes it to the log.
    virtual std::optional<bool> askDestructive(const QString &title, const QString &text,
                                               const QString &informativeText, const QString &acceptButton);

    // An information message with a single OK button, returning once it was dismissed. A
    // prompter that shows nothing writes it to the log.
    virtual void tellInformation(const QString &title, const QString &text);

    // A question over the window given, with the buttons Yes and No, No the default. True for Yes;
    // none when it was closed otherwise or cannot be shown, which callers take as No. A prompter
    // that shows nothing writes it to the log.
    virtual std::optional<bool> askQuestion(const QString &title, const QString &text, QWidget *parent);

    // A short notice the program goes on from (a background write that failed), shown for the
    // seconds given. It never waits: any thread may call it, also while the GUI thread waits for
    // that thread. A prompter that shows nothing writes it to the log.
    virtual void showTransientMessage(const QString &text, double seconds);

    // A file that another program holds past the program's wait: a warning with the title and the
    // text (which names the file) and the buttons Retry (try at once) and Wait (wait on, without
    // being asked again). It never waits, as showTransientMessage: the question is shown later
    // from the event loop, so it is never shown inside a notice or while the asking thread holds
    // a lock. answered gets true for Retry and false for Wait, on the GUI thread; a question
    // whose wait has ended (stillWaiting answers false; it may be called on the GUI thread at any
    // time) goes without an answer. The waiting write goes on whatever the answer, so nothing is
    // lost. The base writes it to the log and never answers.
    virtual void offerRetryOrWait(const QString &title, const QString &text, std::function<bool()> stillWaiting,
                                  std::function<void(bool retry)> answered);

    // A warning about finished work that went wrong in part (a batch run with failed items), with
    // the title and text and a details area the user may open (details: one item a line). It
    // never waits, as showTransientMessage. A prompter that shows nothing writes all to the log.
    virtual void showDetailedWarning(const QString &title, const QString &text, const QString &details);

    // A critical question about a failed step of long work, with the title and text and the
    // buttons Abort, Retry (the default) and Ignore. The button pressed; none when the question
    // was closed otherwise or cannot be shown, which callers take as Abort, so a lasting failure
    // cannot keep them retrying. The base answers none and writes the question to the log.
    virtual std::optional<ProblemAnswer> askAbortRetryIgnore(const QString &title, const QString &text);

    // One line of text, with the title, the label over the line and the text it starts with,
    // over the window given. The text confirmed; none when the question was cancelled or cannot
    // be shown, which callers take as cancelled. The base answers none and writes the question to
    // the log.
    virtual std::optional<QString> askText(const QString &title, const QString &label, const QString &text,
                                           QWidget *parent);

    // The catalog chooser, application-modal, titled and opened at the folder given (none when
    // the id is invalid). The folder chosen, which may be invalid when the tree had none; none
    // when it was cancelled or cannot be shown. The base answers none and logs the question.
    virtual std::optional<CatalogFolderChoice> askCatalogFolder(const QString &title, const DbID &preselect);

    // An information box with a bold heading, a message and one OK button over the window given;
    // doNotShowKey names the setting that remembers a user's choice not to see it again. The
    // base logs it.
    virtual void tellInformationBox(const QString &heading, const QString &text, const QString &doNotShowKey,
                                    QWidget *parent);

    // A warning question with a bold heading, a message, an accepting button labelled as given
    // and Cancel; rememberKey names the setting that keeps a user's choice not to be asked again,
    // which then answers true at once. True to go on; none when it was cancelled, closed or
    // cannot be shown. The base logs it and answers none.
    virtual std::optional<bool> askRememberedWarning(const QString &heading, const QString &text,
                                                     const QString &rememberKey, const QString &acceptButton,
                                                     QWidget *parent);
    // A warning question as askRememberedWarning's, never remembered, whose two buttons are
    // labelled as given. True for the accepting button; false for the other; none when it was
    // closed or cannot be shown. The base asks askTwoButtons.
    virtual std::optional<bool> askWarningChoice(const QString &heading, const QString &text, const QString &acceptButton,
                                                 const QString &otherButton, QWidget *parent);
    // As askRememberedWarning, with a check box whose first line of choiceText labels it and whose
    // second explains it. choice comes in as the state to start from and, when accepted, goes out
    // as the user left it; a cancelled question leaves it alone. The GUI form starts from, and
    // remembers, the choice under choiceKey. The base logs it and answers none.
    virtual std::optional<bool> askDualWarning(const QString &heading, const QString &text, const QString &rememberKey,
                                               const QString &choiceText, const QString &choiceKey,
                                               const QString &acceptButton, bool &choice, QWidget *parent);

    // A report of finished work with one OK button: the summary, and the details (a line each,
    // such as the files left out and why) in an area the user opens; warning marks a report of
    // problems. It returns once the report was dismissed. The base writes it to the log.
    virtual void tellReport(const QString &title, const QString &summary, const QString &details, bool warning);
    // The colour chooser, starting at the colour given, over the window given. The colour chosen;
    // none when it was cancelled or cannot be shown. The base answers none and logs the question.
    virtual std::optional<QColor> askColor(const QColor &initial, QWidget *parent);

    // The installed prompter (the GUI prompter unless another was installed).
    static Prompter *current();
    // Installs a prompter (not owned) and returns the one installed before; null puts the GUI
    // prompter back.
    static Prompter *install(Prompter *prompter);
};

// Shows the dialogs. Widgets are only ever created on the GUI thread: a call from another thread
// is carried over by a blocking queued call. Without a QApplication nothing is shown and there is
// no answer.
class GuiPrompter : public Prompter
{
public:
    std::optional<CopyState> askReplaceFile(const QString &fileText, QWidget *parent) override;
    // A critical message box over the main window on screen (else over the window the user works
    // in), shown again when it went unanswered with its window, until it is answered.
    void tellCritical(const QString &title, const QString &text) override;
    // The settings location dialog, without a parent.
    std::optional<SettingsLocation> askSettingsLocation(const SettingsLocation &proposal) override;
    // The platform's folder chooser.
    QStringList askOpenFiles(const QString &caption, const QString &startFolder, const QString &filters,
                             QString &selectedFilter, QWidget *parent) override;
    // The platform's save chooser.
    QString askSaveFile(const QString &caption, const QString &startFolder, const QString &filters,
                        QString &selectedFilter, QWidget *parent) override;
    QString askExistingFolder(const QString &caption, const QString &startFolder, QWidget *parent) override;
    // Qt's own folder chooser, whose accepting button makes a typed folder that is not there yet.
    QString askNewFolder(const QString &caption, const QString &startFolder, QWidget *parent) override;

    // A warning message box with no parent.
    void tellWarning(const QString &title, const QString &text) override;

    // A warning box titled with the application's name, without a parent, which only its two
    // buttons close; a splash screen that is showing is hidden first, so that it cannot cover
    // the question.
    std::optional<bool> askTwoButtons(const QString &heading, const QString &text, const QString &acceptButton,
                                      const QString &otherButton) override;

    // A warning message box with no parent and the buttons Yes and No.
    std::optional<bool> askYesNo(const QString &title, const QString &text) override;

    // A critical message box with no parent.
    std::optional<bool> askOkCancel(const QString &title, const QString &text) override;
    // A critical message box with no parent.
    std::optional<bool> askDestructive(const QString &title, const QString &text, const QString &informativeText,
                                       const QString &acceptButton) override;
    // An information message box with no parent.
    void tellInformation(const QString &title, const QString &text) override;
    // An information message box over the window, the heading in bold above the message.
    void tellInformationBox(const QString &heading, const QString &text, const QString &doNotShowKey,
                            QWidget *parent) override;
    // A warning box over the window, the heading in bold, with a "do not ask again" check box.
    std::optional<bool> askRememberedWarning(const QString &heading, const QString &text, const QString &rememberKey,
                                             const QString &acceptButton, QWidget *parent) override;
    // As askRememberedWarning, the choice as a second check box above the explanation.
    std::optional<bool> askDualWarning(const QString &heading, const QString &text, const QString &rememberKey,
                                       const QString &choiceText, const QString &choiceKey, const QString &acceptButton,
                                       bool &choice, QWidget *parent) override;
    std::optional<bool> askQuestion(const QString &title, const QString &text, QWidget *parent) override;
    // A critical message box over the active window, or without a parent when there is none.
    std::optional<ProblemAnswer> askAbortRetryIgnore(const QString &title, const QString &text) override;
    // The platform's one-line input dialog over the window given.
    std::optional<QString> askText(const QString &title, const QString &label, const QString &text,
                                   QWidget *parent) override;

    // The platform's colour dialog over the window given.
    std::optional<QColor> askColor(const QColor &initial, QWidget *parent) override;

    // Queued to the GUI thread: the status bar of the first main window that has one, else the
    // log.
    void showTransientMessage(const QString &text, double seconds) override;
    // A message box over the first main window on screen, its details in the box's details area.
    void tellReport(const QString &title, const QString &summary, const QString &details, bool warning) override;
    // Queued to the GUI thread: a warning box over the first main window (without a parent when
    // there is none) that does not block the window, with the details behind its "Show
    // Details..." button; it goes when closed.
    void showDetailedWarning(const QString &title, const QString &text, const QString &details) override;
    // Queued to the GUI thread: a warning box over the first main window that does not block the
    // window; it closes itself once the wait has ended, and goes when closed.
    void offerRetryOrWait(const QString &title, const QString &text, std::function<bool()> stillWaiting,
                          std::function<void(bool retry)> answered) override;

protected:
    // Runs the function on the GUI thread and waits for it; false when there is no GUI.
    static bool runOnGuiThread(const std::function<void()> &function);
    // The window a box stands over (on the GUI thread): the given widget's window, else the modal
    // dialog or the window the user works in, else the main window on screen; null only while no
    // window is up. Over a window a box takes its style sheet and stands over what it speaks of.
    static QWidget *dialogParent(QWidget *given);
};

// Shows nothing and waits for nobody: every message goes to the log and every question takes the
// answer that loses nothing. Installed when the program is told to end by a signal, since nobody
// may be at the screen then and a box left open would keep the program from ending.
class UnattendedPrompter : public Prompter
{
public:
    std::optional<CopyState> askReplaceFile(const QString &fileText, QWidget *parent) override;
    std::optional<SettingsLocation> askSettingsLocation(const SettingsLocation &proposal) override;
    QString askExistingFolder(const QString &caption, const QString &startFolder, QWidget *parent) override;
    std::optional<bool> askTwoButtons(const QString &heading, const QString &text, const QString &acceptButton,
                                      const QString &otherButton) override;
    std::optional<bool> askYesNo(const QString &title, const QString &text) override;
};
