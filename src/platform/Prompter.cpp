#include "Prompter.h"

#include "Globals.h"
#include "NewSettingsLocationDialog.h"
#include "ReplaceFileDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSplashScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

std::atomic<Prompter *> s_installed{nullptr};

GuiPrompter &guiPrompter()
{
    static GuiPrompter prompter;
    return prompter;
}

// Orders a call handed to the GUI thread against the thread that asked for it. Recursive, since the
// asking thread still holds it when the copies Qt leaves behind while it posts the call go.
std::recursive_mutex s_guiCallLock;

// A call the asking thread waits for; under s_guiCallLock.
struct GuiCallState
{
    std::condition_variable_any changed;
    bool ran = false;
    bool over = false;
};

// What is posted to the GUI thread. It marks the call over when Qt lets go of it, so a call dropped
// unrun (the application's event loop ending with it still posted) lets the asking thread go on.
class GuiCall
{
public:
    GuiCall(GuiCallState *state, const std::function<void()> *function) : m_state(state), m_function(function) {}
    GuiCall(GuiCall &&other) noexcept : m_state(std::exchange(other.m_state, nullptr)), m_function(other.m_function) {}
    GuiCall(const GuiCall &) = delete;
    GuiCall &operator=(const GuiCall &) = delete;
    GuiCall &operator=(GuiCall &&) = delete;
    ~GuiCall()
    {
        // Taken before the members are read: on the GUI thread this is the first our code does.
        std::lock_guard<std::recursive_mutex> lock(s_guiCallLock);
        if (m_state) {
            m_state->over = true;
            m_state->changed.notify_all();
        }
    }

    void operator()()
    {
        const std::function<void()> *function = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(s_guiCallLock);
            function = m_function;
        }
        (*function)();
        std::lock_guard<std::recursive_mutex> lock(s_guiCallLock);
        m_state->ran = true;
        m_state->over = true;
        m_state->changed.notify_all();
        // The asking thread may go on (and its state with it) once the lock is let go.
        m_state = nullptr;
    }

private:
    GuiCallState *m_state;
    const std::function<void()> *m_function;
};

// The first main window on screen, over which a report or a warning shows; none when there is
// none.
QWidget *shownMainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

// The window a box stands over: the one given, else the modal dialog or the window the user
// works in, else the main window on screen; none only before any window is up. A box with a
// parent takes its window's style sheet and stands over what it speaks of; a splash screen is
// never one, since it goes while the box is still up.
QWidget *boxParent(QWidget *given = nullptr)
{
    if (given)
        return given->window();
    for (QWidget *candidate : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (candidate && candidate->isVisible() && !qobject_cast<QSplashScreen *>(candidate))
            return candidate;
    return shownMainWindow();
}

// How often, 100 ms apart, a status message waits for its window's first show.
constexpr int kStatusWaits = 600;

// How often a critical box that went with its window unanswered is shown again, at most.
constexpr int kMostCriticalShows = 20;

// The message in the status bar of the first main window that has one. A window not shown yet
// gets it once it shows: a status bar hides its normal widgets (the image count) under a message
// only when they are visible, so a message given before the first show was drawn over them.
void showInStatusBar(const QString &text, int milliseconds, int waits)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        if (!window || !window->statusBar())
            continue;
        if (!window->isVisible() && waits > 0) {
            QTimer::singleShot(100, window, [text, milliseconds, waits] { showInStatusBar(text, milliseconds, waits - 1); });
            return;
        }
        window->statusBar()->showMessage(text, milliseconds);
        return;
    }
    qInfo().noquote() << text;
}

} // namespace

Prompter::~Prompter() = default;

void Prompter::tellCritical(const QString &title, const QString &text)
{
    qWarning().noquote() << title << ":" << text;
}

QString Prompter::askNewFolder(const QString &caption, const QString &startFolder, QWidget *parent)
{
    return askExistingFolder(caption, startFolder, parent);
}

QStringList Prompter::askOpenFiles(const QString &caption, const QString &startFolder, const QString &, QString &,
                                   QWidget *)
{
    qDebug().noquote() << "Unanswered file chooser" << caption << ":" << startFolder;
    return {};
}

QString Prompter::askSaveFile(const QString &caption, const QString &startFolder, const QString &, QString &, QWidget *)
{
    qDebug().noquote() << "Unanswered save chooser" << caption << ":" << startFolder;
    return {};
}

void Prompter::tellWarning(const QString &title, const QString &text)
{
    qWarning().noquote() << title << ":" << text;
}

std::optional<bool> Prompter::askOkCancel(const QString &title, const QString &text)
{
    qWarning().noquote() << title << ":" << text;
    return std::nullopt;
}

std::optional<bool> Prompter::askDestructive(const QString &title, const QString &text,
                                             const QString &informativeText, const QString &acceptButton)
{
    qWarning().noquote() << title << ":" << text << informativeText << "[" << acceptButton << "| Cancel ]";
    return std::nullopt;
}

void Prompter::tellInformation(const QString &title, const QString &text)
{
    qInfo().noquote() << title << ":" << text;
}

void Prompter::tellReport(const QString &title, const QString &summary, const QString &details, bool warning)
{
    if (warning)
        qWarning().noquote() << title << ":" << summary << details;
    else
        qInfo().noquote() << title << ":" << summary << details;
}

std::optional<CatalogFolderChoice> Prompter::askCatalogFolder(const QString &title, const DbID &preselect)
{
    qInfo().noquote() << title << ": folder" << preselect.database() << preselect.id() << "(no answer)";
    return std::nullopt;
}

void Prompter::tellInformationBox(const QString &heading, const QString &text, const QString &, QWidget *)
{
    qInfo().noquote() << heading << ":" << text;
}

std::optional<bool> Prompter::askQuestion(const QString &title, const QString &text, QWidget *)
{
    qInfo().noquote() << title << ":" << text;
    return std::nullopt;
}

std::optional<QString> Prompter::askText(const QString &title, const QString &label, const QString &, QWidget *)
{
    qInfo().noquote() << title << ":" << label;
    return std::nullopt;
}

void Prompter::showTransientMessage(const QString &text, double)
{
    qInfo().noquote() << text;
}

void Prompter::showDetailedWarning(const QString &title, const QString &text, const QString &details)
{
    qWarning().noquote() << title << ":" << text << "\n" << details;
}

void Prompter::offerRetryOrWait(const QString &title, const QString &text, std::function<bool()>,
                                std::function<void(bool)>)
{
    qWarning().noquote() << title << ":" << text << "(no answer: waiting on)";
}

std::optional<ProblemAnswer> Prompter::askAbortRetryIgnore(const QString &title, const QString &text)
{
    qWarning().noquote() << title << ":" << text << "(no answer: abort)";
    return std::nullopt;
}

std::optional<bool> Prompter::askRememberedWarning(const QString &heading, const QString &text, const QString &,
                                                   const QString &, QWidget *)
{
    qInfo().noquote() << heading << ":" << text << "(no answer)";
    return std::nullopt;
}

std::optional<bool> Prompter::askWarningChoice(const QString &heading, const QString &text,
                                               const QString &acceptButton, const QString &otherButton, QWidget *)
{
    return askTwoButtons(heading, text, acceptButton, otherButton);
}

std::optional<bool> Prompter::askDualWarning(const QString &heading, const QString &text, const QString &,
                                             const QString &, const QString &, const QString &, bool &, QWidget *)
{
    qInfo().noquote() << heading << ":" << text << "(no answer)";
    return std::nullopt;
}

std::optional<QColor> Prompter::askColor(const QColor &initial, QWidget *)
{
    qInfo().noquote() << "Choose a colour, starting at" << initial.name(QColor::HexArgb) << "(no answer)";
    return std::nullopt;
}

Prompter *Prompter::current()
{
    Prompter *installed = s_installed.load();
    return installed ? installed : &guiPrompter();
}

Prompter *Prompter::install(Prompter *prompter)
{
    return s_installed.exchange(prompter);
}

QWidget *GuiPrompter::dialogParent(QWidget *given)
{
    return boxParent(given);
}

bool GuiPrompter::runOnGuiThread(const std::function<void()> &function)
{
    QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        function();
        return true;
    }
    // The asking thread hands the call over and waits under a lock of our own rather than through
    // Qt's blocking queued call. Qt's post-event list and the blocking call's semaphore are Qt's own
    // futex locks, which ThreadSanitizer cannot see, so it took the GUI thread's reads of the call
    // and this thread's read of the answer for races; under this lock the order is one it checks.
    // The lock is held while the call is posted, and the call takes it before it reads anything.
    std::unique_lock<std::recursive_mutex> lock(s_guiCallLock);
    GuiCallState state;
    const bool posted = QMetaObject::invokeMethod(app, GuiCall(&state, &function), Qt::QueuedConnection);
    if (!posted)
        return false;
    state.changed.wait(lock, [&] { return state.over; });
    return state.ran;
}

std::optional<CopyState> GuiPrompter::askReplaceFile(const QString &fileText, QWidget *parent)
{
    // The parent may go away before the GUI thread gets to the question.
    QPointer<QWidget> guardedParent(parent);
    int answer = ReplaceFileDialog::kNoAnswer;
    const bool shown = runOnGuiThread([&] {
        ReplaceFileDialog dialog(boxParent(guardedParent.data()));
        dialog.setFileText(fileText);
        dialog.exec();
        answer = dialog.answer();
    });
    if (!shown || answer < CopyYes || answer > CopyCancel)
        return std::nullopt;
    return static_cast<CopyState>(answer);
}

void GuiPrompter::tellCritical(const QString &title, const QString &text)
{
    const bool shown = runOnGuiThread([&] {
        // A box over the window the user works in goes with it: the progress of work that ended
        // while the box was up (a failure the box tells of ends it) took the box along, and the
        // program, taking the box for read, closed before anybody could read it. The box stands
        // over the main window, which lives until the end, where there is one; it is made on the
        // heap so that its window may delete it, and a box that went unanswered is shown again
        // over the window there is now, until it is answered. A signal's end installs another
        // prompter before it closes the boxes, and that ends the showing too.
        for (int shows = 0; shows < kMostCriticalShows; ++shows) {
            QWidget *parent = shownMainWindow();
            QPointer<QMessageBox> box =
                new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent ? parent : boxParent());
            box->exec();
            // Ended by its button, by Escape or by code that answers it: the box is still there.
            const bool answered = !box.isNull();
            delete box.data();
            if (answered || Prompter::current() != this || QCoreApplication::closingDown())
                return;
            qDebug().noquote() << "The box" << title << "went unanswered with its window; shown again";
        }
    });
    if (!shown)
        Prompter::tellCritical(title, text);
}

std::optional<SettingsLocation> GuiPrompter::askSettingsLocation(const SettingsLocation &proposal)
{
    std::optional<SettingsLocation> answer;
    runOnGuiThread([&] {
        NewSettingsLocationDialog dialog(nullptr);
        dialog.settingsEdit()->setText(proposal.settingsFolder);
        dialog.catalogEdit()->setText(proposal.catalogFolder);
        if (dialog.exec() == QDialog::Accepted)
            answer = SettingsLocation{dialog.settingsEdit()->text(), dialog.catalogEdit()->text()};
    });
    return answer;
}

QStringList GuiPrompter::askOpenFiles(const QString &caption, const QString &startFolder, const QString &filters,
                                      QString &selectedFilter, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    QStringList files;
    QString filter = selectedFilter;
    runOnGuiThread([&] {
        files = QFileDialog::getOpenFileNames(boxParent(guardedParent.data()), caption, startFolder, filters, &filter);
    });
    if (!files.isEmpty())
        selectedFilter = filter;
    return files;
}

QString GuiPrompter::askSaveFile(const QString &caption, const QString &startFolder, const QString &filters,
                                 QString &selectedFilter, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    QString file;
    QString filter = selectedFilter;
    runOnGuiThread([&] {
        file = QFileDialog::getSaveFileName(boxParent(guardedParent.data()), caption, startFolder, filters, &filter);
    });
    if (!file.isEmpty())
        selectedFilter = filter;
    return file;
}

QString GuiPrompter::askExistingFolder(const QString &caption, const QString &startFolder, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    QString folder;
    runOnGuiThread([&] {
        folder = QFileDialog::getExistingDirectory(boxParent(guardedParent.data()), caption, startFolder, QFileDialog::ShowDirsOnly);
    });
    return folder;
}

namespace {

// The folder chooser of a new folder: a typed name of no folder is made when the user accepts it
// (Qt's chooser would answer "Directory not found"), and the chooser answers it.
class NewFolderChooser : public QFileDialog
{
public:
    NewFolderChooser(QWidget *parent, const QString &caption, const QString &start) : QFileDialog(parent, caption, start)
    {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
        // The platform's own chooser cannot be asked to make the folder.
        setOption(QFileDialog::DontUseNativeDialog, true);
        setLabelText(QFileDialog::Accept, QCoreApplication::translate("Prompter", "Create"));
    }

    void accept() override
    {
        const QStringList typed = selectedFiles();
        if (!typed.isEmpty()) {
            const QFileInfo folder(typed.first());
            if (!folder.exists() && !QDir().mkpath(folder.absoluteFilePath())) {
                QMessageBox::warning(this, windowTitle(),
                                     QCoreApplication::translate("Prompter", "The folder %1 could not be made.")
                                             .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
                return;
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

QString GuiPrompter::askNewFolder(const QString &caption, const QString &startFolder, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    QString folder;
    runOnGuiThread([&] {
        NewFolderChooser chooser(boxParent(guardedParent.data()), caption, startFolder);
        if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
            folder = chooser.selectedFiles().first();
    });
    return folder;
}

void GuiPrompter::tellReport(const QString &title, const QString &summary, const QString &details, bool warning)
{
    const bool shown = runOnGuiThread([&] {
        // Over the main window, whose style sheet it takes: a box without a parent has only the
        // palette, whose text is unreadable on its background where no window is active.
        QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, title, summary, QMessageBox::Ok,
                        boxParent());
        if (!details.isEmpty())
            box.setDetailedText(details);
        box.exec();
    });
    if (!shown)
        Prompter::tellReport(title, summary, details, warning);
}

void GuiPrompter::tellWarning(const QString &title, const QString &text)
{
    const bool shown = runOnGuiThread([&] { QMessageBox::warning(boxParent(), title, text, QMessageBox::Ok); });
    if (!shown)
        Prompter::tellWarning(title, text);
}

std::optional<bool> GuiPrompter::askTwoButtons(const QString &heading, const QString &text,
                                               const QString &acceptButton, const QString &otherButton)
{
    std::optional<bool> answer;
    runOnGuiThread([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QSplashScreen *>(widget) && widget->isVisible())
                widget->hide();
        }
        QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), QString(), QMessageBox::NoButton,
                        boxParent());
        box.setTextFormat(Qt::RichText);
        box.setText(QStringLiteral("<b>%1</b>").arg(heading.toHtmlEscaped()));
        box.setInformativeText(text);
        QPushButton *accept = box.addButton(acceptButton, QMessageBox::AcceptRole);
        // Not a reject role: a box without one has no escape button, so Esc and the window's close
        // button cannot pick the other choice by accident.
        QPushButton *other = box.addButton(otherButton, QMessageBox::ActionRole);
        box.setDefaultButton(accept);
        box.exec();
        if (box.clickedButton() == accept)
            answer = true;
        else if (box.clickedButton() == other)
            answer = false;
    });
    return answer;
}

std::optional<bool> GuiPrompter::askYesNo(const QString &title, const QString &text)
{
    std::optional<bool> answer;
    runOnGuiThread([&] {
        const QMessageBox::StandardButton button =
            QMessageBox::warning(boxParent(), title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (button == QMessageBox::Yes)
            answer = true;
        else if (button == QMessageBox::No)
            answer = false;
    });
    return answer;
}

std::optional<ProblemAnswer> GuiPrompter::askAbortRetryIgnore(const QString &title, const QString &text)
{
    std::optional<ProblemAnswer> answer;
    const bool shown = runOnGuiThread([&] {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                        boxParent());
        box.setDefaultButton(QMessageBox::Retry);
        switch (box.exec()) {
        case QMessageBox::Retry:
            answer = ProblemAnswer::Retry;
            break;
        case QMessageBox::Ignore:
            answer = ProblemAnswer::Ignore;
            break;
        case QMessageBox::Abort:
            answer = ProblemAnswer::Abort;
            break;
        default:
            break;
        }
    });
    if (!shown)
        return Prompter::askAbortRetryIgnore(title, text);
    return answer;
}

void GuiPrompter::showTransientMessage(const QString &text, double seconds)
{
    QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        Prompter::showTransientMessage(text, seconds);
        return;
    }
    // Logged as well: the message fades, and the log is where a user looks for it afterwards.
    qInfo().noquote() << text;
    QMetaObject::invokeMethod(app, [text, seconds] { showInStatusBar(text, int(seconds * 1000), kStatusWaits); },
                              Qt::QueuedConnection);
}

void GuiPrompter::showDetailedWarning(const QString &title, const QString &text, const QString &details)
{
    QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        Prompter::showDetailedWarning(title, text, details);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [title, text, details] {
            auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, shownMainWindow());
            box->setDetailedText(details);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            box->show();
        },
        Qt::QueuedConnection);
}

void GuiPrompter::offerRetryOrWait(const QString &title, const QString &text, std::function<bool()> stillWaiting,
                                   std::function<void(bool retry)> answered)
{
    QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        Prompter::offerRetryOrWait(title, text, std::move(stillWaiting), std::move(answered));
        return;
    }
    qWarning().noquote() << title << ":" << text;
    QMetaObject::invokeMethod(
        app,
        [title, text, stillWaiting, answered] {
            // A wait that ended before the loop came here needs no question.
            if (!stillWaiting())
                return;
            auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, shownMainWindow());
            QPushButton *retry = box->addButton(QCoreApplication::translate("Prompter", "Retry"), QMessageBox::AcceptRole);
            box->addButton(QCoreApplication::translate("Prompter", "Wait"), QMessageBox::RejectRole);
            box->setDefaultButton(retry);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            QObject::connect(box, &QMessageBox::buttonClicked, box,
                             [answered, retry](QAbstractButton *button) { answered(button == retry); });
            // The file freed meanwhile: the question goes by itself.
            auto *watch = new QTimer(box);
            QObject::connect(watch, &QTimer::timeout, box, [box, stillWaiting] {
                if (!stillWaiting())
                    box->close();
            });
            watch->start(250);
            box->show();
        },
        Qt::QueuedConnection);
}

std::optional<bool> GuiPrompter::askOkCancel(const QString &title, const QString &text)
{
    std::optional<bool> answer;
    const bool shown = runOnGuiThread([&] {
        const auto button = QMessageBox::critical(boxParent(), title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                                  QMessageBox::Cancel);
        if (button == QMessageBox::Ok || button == QMessageBox::Cancel)
            answer = button == QMessageBox::Ok;
    });
    if (!shown)
        return Prompter::askOkCancel(title, text);
    return answer;
}

std::optional<bool> GuiPrompter::askDestructive(const QString &title, const QString &text,
                                                const QString &informativeText, const QString &acceptButton)
{
    std::optional<bool> answer;
    const bool shown = runOnGuiThread([&] {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, boxParent());
        box.setInformativeText(informativeText);
        QPushButton *accept = box.addButton(acceptButton, QMessageBox::AcceptRole);
        QPushButton *cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == accept)
            answer = true;
        else if (box.clickedButton() == cancel)
            answer = false;
    });
    if (!shown)
        return Prompter::askDestructive(title, text, informativeText, acceptButton);
    return answer;
}

void GuiPrompter::tellInformation(const QString &title, const QString &text)
{
    const bool shown = runOnGuiThread([&] { QMessageBox::information(boxParent(), title, text, QMessageBox::Ok); });
    if (!shown)
        Prompter::tellInformation(title, text);
}

void GuiPrompter::tellInformationBox(const QString &heading, const QString &text, const QString &doNotShowKey,
                                     QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    // A box the user asked never to see again is skipped, in every later run, until the
    // preferences show the warnings again.
    const QString showKey = QStringLiteral("WarningDialog/") + doNotShowKey + QStringLiteral("/ShowWarning");
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    if (settings && !doNotShowKey.isEmpty() && !settings->value(showKey, true).toBool())
        return;
    const bool shown = runOnGuiThread([&] {
        QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), QString(), QMessageBox::Ok,
                        boxParent(guardedParent.data()));
        box.setText(QStringLiteral("<b>%1</b>").arg(heading.toHtmlEscaped()));
        box.setInformativeText(text);
        if (settings && !doNotShowKey.isEmpty())
            box.setCheckBox(new QCheckBox(QCoreApplication::translate("CWarningDialog",
                                                                      "Do not show me this message again.")));
        if (box.exec() == QMessageBox::Ok && box.checkBox() && box.checkBox()->isChecked())
            settings->setValue(showKey, false);
    });
    if (!shown)
        Prompter::tellInformationBox(heading, text, doNotShowKey, parent);
}

namespace {

QString warningShowKey(const QString &key)
{
    return QStringLiteral("WarningDialog/") + key + QStringLiteral("/ShowWarning");
}

// The warning box of both remembered questions; the choice box is added when choiceText is set.
std::optional<bool> runRememberedWarning(QWidget *parent, const QString &heading, const QString &text,
                                         const QString &rememberKey, const QString &acceptButton,
                                         const QString &choiceText, bool *choice)
{
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), QString(), QMessageBox::NoButton,
                    parent);
    box.setText(QStringLiteral("<b>%1</b>").arg(heading.toHtmlEscaped()));
    QString informative = text;
    QCheckBox *choiceBox = nullptr;
    if (choice) {
        const QString label = choiceText.section(QLatin1Char('\n'), 0, 0);
        const QString explanation = choiceText.section(QLatin1Char('\n'), 1);
        if (!explanation.isEmpty())
            informative += QStringLiteral("<p>") + explanation.toHtmlEscaped() + QStringLiteral("</p>");
        choiceBox = new QCheckBox(label, &box);
        choiceBox->setChecked(*choice);
        box.setCheckBox(choiceBox);
    }
    box.setInformativeText(informative);
    QPushButton *accept = box.addButton(acceptButton, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(accept);
    // One check box per message box: the "do not ask again" choice is offered only where there is
    // no other choice to make.
    if (!choiceBox && settings && !rememberKey.isEmpty())
        box.setCheckBox(new QCheckBox(QCoreApplication::translate("CWarningDialog", "Do not show me this message again.")));
    box.exec();
    if (box.clickedButton() != accept)
        return std::nullopt;
    if (choice && choiceBox)
        *choice = choiceBox->isChecked();
    else if (box.checkBox() && box.checkBox()->isChecked())
        settings->setValue(warningShowKey(rememberKey), false);
    return true;
}

} // namespace

std::optional<bool> GuiPrompter::askRememberedWarning(const QString &heading, const QString &text,
                                                      const QString &rememberKey, const QString &acceptButton,
                                                      QWidget *parent)
{
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    if (settings && !rememberKey.isEmpty() && !settings->value(warningShowKey(rememberKey), true).toBool())
        return true;
    QPointer<QWidget> guardedParent(parent);
    std::optional<bool> answer;
    const bool shown = runOnGuiThread([&] {
        answer = runRememberedWarning(boxParent(guardedParent.data()), heading, text, rememberKey, acceptButton, QString(), nullptr);
    });
    if (!shown)
        return Prompter::askRememberedWarning(heading, text, rememberKey, acceptButton, parent);
    return answer;
}

std::optional<bool> GuiPrompter::askDualWarning(const QString &heading, const QString &text, const QString &rememberKey,
                                                const QString &choiceText, const QString &choiceKey,
                                                const QString &acceptButton, bool &choice, QWidget *parent)
{
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    const QString storedChoice = QStringLiteral("WarningDialog/") + rememberKey + QLatin1Char('/') + choiceKey;
    bool chosen = settings ? settings->value(storedChoice, choice).toBool() : choice;
    QPointer<QWidget> guardedParent(parent);
    std::optional<bool> answer;
    const bool shown = runOnGuiThread([&] {
        answer = runRememberedWarning(boxParent(guardedParent.data()), heading, text, rememberKey, acceptButton, choiceText, &chosen);
    });
    if (!shown)
        return Prompter::askDualWarning(heading, text, rememberKey, choiceText, choiceKey, acceptButton, choice, parent);
    if (answer) {
        choice = chosen;
        if (settings)
            settings->setValue(storedChoice, choice);
    }
    return answer;
}

std::optional<bool> GuiPrompter::askQuestion(const QString &title, const QString &text, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    std::optional<bool> answer;
    const bool shown = runOnGuiThread([&] {
        const auto button = QMessageBox::question(boxParent(guardedParent.data()), title, text, QMessageBox::Yes | QMessageBox::No,
                                                  QMessageBox::No);
        if (button == QMessageBox::Yes || button == QMessageBox::No)
            answer = button == QMessageBox::Yes;
    });
    if (!shown)
        return Prompter::askQuestion(title, text, parent);
    return answer;
}

std::optional<QString> GuiPrompter::askText(const QString &title, const QString &label, const QString &text,
                                            QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    std::optional<QString> answer;
    const bool shown = runOnGuiThread([&] {
        bool confirmed = false;
        const QString entered =
            QInputDialog::getText(boxParent(guardedParent.data()), title, label, QLineEdit::Normal, text, &confirmed);
        if (confirmed)
            answer = entered;
    });
    if (!shown)
        return Prompter::askText(title, label, text, parent);
    return answer;
}

std::optional<QColor> GuiPrompter::askColor(const QColor &initial, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    std::optional<QColor> answer;
    const bool shown = runOnGuiThread([&] {
        // The chooser answers an invalid colour when it was cancelled.
        const QColor chosen = QColorDialog::getColor(initial, boxParent(guardedParent.data()));
        if (chosen.isValid())
            answer = chosen;
    });
    if (!shown)
        return Prompter::askColor(initial, parent);
    return answer;
}

namespace {
void logUnanswered(const QString &title, const QString &text)
{
    qWarning().noquote() << title << ":" << text << "(nobody to answer: the cautious answer)";
}
} // namespace

std::optional<CopyState> UnattendedPrompter::askReplaceFile(const QString &fileText, QWidget *)
{
    logUnanswered(QStringLiteral("Replace file"), fileText);
    return std::nullopt;
}

std::optional<SettingsLocation> UnattendedPrompter::askSettingsLocation(const SettingsLocation &proposal)
{
    logUnanswered(QStringLiteral("Settings location"), proposal.settingsFolder);
    return std::nullopt;
}

QString UnattendedPrompter::askExistingFolder(const QString &caption, const QString &startFolder, QWidget *)
{
    logUnanswered(caption, startFolder);
    return {};
}

std::optional<bool> UnattendedPrompter::askTwoButtons(const QString &heading, const QString &text, const QString &,
                                                      const QString &)
{
    logUnanswered(heading, text);
    return std::nullopt;
}

std::optional<bool> UnattendedPrompter::askYesNo(const QString &title, const QString &text)
{
    logUnanswered(title, text);
    return std::nullopt;
}
