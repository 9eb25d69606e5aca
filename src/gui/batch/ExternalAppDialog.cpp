/*
 * Shows a small dialog for picking a program and its argument line, with both values living in the
 * two text controls. The constructor builds and connects the form and then runs the reset slot, so
 * a fresh dialog has no application and the argument line "%1". The pick button starts its file
 * chooser at startFolder() and writes the label only when a path comes back. isUsableApplication
 * is a separate test for callers; no slot here applies it.
 */
#include "ExternalAppDialog.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

namespace {
constexpr const char *kAppContext = "ExternalAppDialog";
}

// Lays out three columns: captions, values and buttons. The caller's dialog owns all the widgets,
// and the texts are set at the end, once every control exists.
void Ui_ExternalAppDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("ExternalAppDialog"));
    auto *grid = new QGridLayout(dialog);
    label_2 = new QLabel(dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    m_appLabel = new QLabel(dialog);
    m_appLabel->setObjectName(QStringLiteral("m_appLabel"));
    m_appLabel->setTextFormat(Qt::PlainText);
    m_appLabel->setMinimumWidth(260);
    // Lets a long path be selected and copied, though the label cannot be edited.
    m_appLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pickButton = new QPushButton(dialog);
    m_pickButton->setObjectName(QStringLiteral("m_pickButton"));
    // None of the three side buttons may become the default one, so that Enter in the argument
    // field presses OK.
    m_pickButton->setAutoDefault(false);
    label_3 = new QLabel(dialog);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    m_argsEdit = new QLineEdit(dialog);
    m_argsEdit->setObjectName(QStringLiteral("m_argsEdit"));
    label_3->setBuddy(m_argsEdit);
    m_defaultButton = new QPushButton(dialog);
    m_defaultButton->setObjectName(QStringLiteral("m_defaultButton"));
    m_defaultButton->setAutoDefault(false);
    m_clearButton = new QPushButton(dialog);
    m_clearButton->setObjectName(QStringLiteral("m_clearButton"));
    m_clearButton->setAutoDefault(false);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(label_2, 0, 0);
    grid->addWidget(m_appLabel, 0, 1);
    grid->addWidget(m_pickButton, 0, 2);
    grid->addWidget(label_3, 1, 0);
    grid->addWidget(m_argsEdit, 1, 1);
    grid->addWidget(m_defaultButton, 1, 2);
    grid->addWidget(m_clearButton, 2, 0);
    grid->addWidget(buttonBox, 2, 1, 1, 2);
    // The value column takes the extra width when the dialog grows, which leaves more room for the
    // path and the arguments.
    grid->setColumnStretch(1, 1);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    retranslateUi(dialog);
}

void Ui_ExternalAppDialog::retranslateUi(QDialog *dialog)
{
    // The form class is no QObject, so the texts are looked up through the dialog's context by
    // hand.
    const auto tr = [](const char *text) { return QCoreApplication::translate(kAppContext, text); };
    dialog->setWindowTitle(tr("Choose External Application"));
    label_2->setText(tr("Application"));
    m_pickButton->setText(tr("Select..."));
    m_pickButton->setToolTip(tr("Selects an external viewing program "));
    label_3->setText(tr("Application arguments"));
    // The "%1" reaches the user literally, because no arg() is applied to this text; adding one
    // would replace it.
    m_argsEdit->setToolTip(tr("Command line to pass to the selected application.  %1 represents the output filename"));
    m_defaultButton->setText(tr("Default"));
    m_defaultButton->setToolTip(tr("Reset the command line to the default"));
    m_clearButton->setText(tr("Reset"));
    m_clearButton->setToolTip(tr("Reset this dialog to default"));
}

ExternalAppDialog::ExternalAppDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // These are pressed signals, so the slots run when the button goes down, not when it is
    // released. The slots are virtual, and a subclass's override is the one that runs through
    // these connections.
    connect(m_clearButton, &QAbstractButton::pressed, this, &ExternalAppDialog::on_m_clearButton_pressed);
    connect(m_pickButton, &QAbstractButton::pressed, this, &ExternalAppDialog::on_m_pickButton_pressed);
    connect(m_defaultButton, &QAbstractButton::pressed, this, &ExternalAppDialog::on_m_defaultButton_pressed);
    // The dialog opens on OK, its default button.
    if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok)) {
        ok->setDefault(true);
        ok->setFocus();
    }
    // Gives both fields their starting values before the owner fills them. During construction a
    // virtual call reaches this class's own version, so a subclass's override does not run here.
    on_m_clearButton_pressed();
}

// Works without globals or a settings store, by treating the stored folder as empty. A stored
// folder wins and is returned as it is; the later choices count only when nothing is stored.
QString ExternalAppDialog::startFolder()
{
    const QSettings *settings = globals ? globals->appSettings() : nullptr;
    const QString stored = settings ? settings->value(QStringLiteral("/ExternalAppFolder"), QString()).toString()
                                    : QString();
    if (!stored.isEmpty())
        return stored;
    // Where the desktop entries of the user's applications are, which name the program to run.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // Qt can name a standard folder that does not exist yet, hence the test before it is offered.
    if (!applications.isEmpty() && QFileInfo(applications).isDir())
        return applications;
    return QDir::homePath();
}

// An empty path is refused at once. Folders often carry the execute permission, so isFile() has to
// hold before that permission counts. Desktop entries need not be executable and are known by the
// text after the last dot, in any case: "viewer.DESKTOP" passes if the file exists.
bool ExternalAppDialog::isUsableApplication(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile()
           && (info.isExecutable() || info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0);
}

// Clears both values, while the "Default" button touches only the arguments.
void ExternalAppDialog::on_m_clearButton_pressed()
{
    m_appLabel->clear();
    m_argsEdit->setText(QStringLiteral("%1"));
}

void ExternalAppDialog::on_m_defaultButton_pressed()
{
    m_argsEdit->setText(QStringLiteral("%1"));
}

void ExternalAppDialog::on_m_pickButton_pressed()
{
    // Programs share no file ending, so the chooser lists every file.
    QString filter = QStringLiteral("*");
    const QStringList chosen = Prompter::current()->askOpenFiles(
        QCoreApplication::translate(kAppContext, "Please choose an External Applicataion to use."), startFolder(), filter,
        filter, this);
    // Only the first chosen file counts. value(0) gives an empty string for an empty list, so a
    // cancelled chooser needs no separate test.
    if (!chosen.value(0).isEmpty())
        m_appLabel->setText(chosen.value(0));
}
