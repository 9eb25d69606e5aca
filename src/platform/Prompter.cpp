#include "Prompter.h"

#include "Globals.h"
#include "NewSettingsLocationDialog.h"
#include "ReplaceFileDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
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

#include <atomic>

namespace {

std::atomic<Prompter *> s_installed{nullptr};

GuiPrompter &guiPrompter()
{
    static GuiPrompter prompter;
    return prompter;
}

} // namespace

Prompter::~Prompter() = default;

void Prompter::tellCritical(const QString &title, const QString &text)
{
    qWarning().noquote() << title << ":" << text;
}

QStringList Prompter::askOpenFiles(const QString &caption, const QString &startFolder, const QString &, QString &,
                                   QWidget *)
{
    qDebug().noquote() << "Unanswered file chooser" << caption << ":" << startFolder;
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

void Prompter::tellInformation(const QString &title, const QString &text)
{
    qInfo().noquote() << title << ":" << text;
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

std::optional<ProblemAnswer> Prompter::askAbortRetryIgnore(const QString &title, const QString &text)
{
    qWarning().noquote() << title << ":" << text << "(no answer: abort)";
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

bool GuiPrompter::runOnGuiThread(const std::function<void()> &function)
{
    QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        function();
        return true;
    }
    return QMetaObject::invokeMethod(app, function, Qt::BlockingQueuedConnection);
}

std::optional<CopyState> GuiPrompter::askReplaceFile(const QString &fileText, QWidget *parent)
{
    // The parent may go away before the GUI thread gets to the question.
    QPointer<QWidget> guardedParent(parent);
    int answer = ReplaceFileDialog::kNoAnswer;
    const bool shown = runOnGuiThread([&] {
        ReplaceFileDialog dialog(guardedParent.data());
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
    const bool shown = runOnGuiThread([&] { QMessageBox::critical(nullptr, title, text, QMessageBox::Ok); });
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
        files = QFileDialog::getOpenFileNames(guardedParent.data(), caption, startFolder, filters, &filter);
    });
    if (!files.isEmpty())
        selectedFilter = filter;
    return files;
}

QString GuiPrompter::askExistingFolder(const QString &caption, const QString &startFolder, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    QString folder;
    runOnGuiThread([&] {
        folder = QFileDialog::getExistingDirectory(guardedParent.data(), caption, startFolder, QFileDialog::ShowDirsOnly);
    });
    return folder;
}

void GuiPrompter::tellWarning(const QString &title, const QString &text)
{
    const bool shown = runOnGuiThread([&] { QMessageBox::warning(nullptr, title, text, QMessageBox::Ok); });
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
        QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), QString(), QMessageBox::NoButton);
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
            QMessageBox::warning(nullptr, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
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
                        QApplication::activeWindow());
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
    QMetaObject::invokeMethod(
        app,
        [text, seconds] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<QMainWindow *>(widget);
                if (window && window->statusBar()) {
                    window->statusBar()->showMessage(text, int(seconds * 1000));
                    return;
                }
            }
            qInfo().noquote() << text;
        },
        Qt::QueuedConnection);
}

std::optional<bool> GuiPrompter::askOkCancel(const QString &title, const QString &text)
{
    std::optional<bool> answer;
    const bool shown = runOnGuiThread([&] {
        const auto button = QMessageBox::critical(nullptr, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                                  QMessageBox::Cancel);
        if (button == QMessageBox::Ok || button == QMessageBox::Cancel)
            answer = button == QMessageBox::Ok;
    });
    if (!shown)
        return Prompter::askOkCancel(title, text);
    return answer;
}

void GuiPrompter::tellInformation(const QString &title, const QString &text)
{
    const bool shown = runOnGuiThread([&] { QMessageBox::information(nullptr, title, text, QMessageBox::Ok); });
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
                        guardedParent.data());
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

std::optional<bool> GuiPrompter::askQuestion(const QString &title, const QString &text, QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    std::optional<bool> answer;
    const bool shown = runOnGuiThread([&] {
        const auto button = QMessageBox::question(guardedParent.data(), title, text, QMessageBox::Yes | QMessageBox::No,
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
            QInputDialog::getText(guardedParent.data(), title, label, QLineEdit::Normal, text, &confirmed);
        if (confirmed)
            answer = entered;
    });
    if (!shown)
        return Prompter::askText(title, label, text, parent);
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
