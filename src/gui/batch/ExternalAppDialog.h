#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The form of the external application dialog, built in code under its controls' object names.
class Ui_ExternalAppDialog
{
public:
    QLabel *label_2 = nullptr;
    QLabel *m_appLabel = nullptr;
    QPushButton *m_pickButton = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *m_argsEdit = nullptr;
    QPushButton *m_defaultButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

namespace Ui {
class ExternalAppDialog : public Ui_ExternalAppDialog
{
};
} // namespace Ui

// Chooses the application that opens each file an output writes, with its argument line, in
// which "%1" stands for the written file. The application is an executable or a desktop entry
// (".desktop"); it holds no state of its own: the application is the text of m_appLabel (its
// full path, empty for none) and the argument line the text of m_argsEdit. The owning tab fills
// both before exec() and takes them back after OK; the dialog checks neither. GUI thread only.
class ExternalAppDialog : public QDialog, public Ui::ExternalAppDialog
{
    Q_OBJECT

public:
    explicit ExternalAppDialog(QWidget *parent = nullptr);

    // The folder the chooser starts in: "/ExternalAppFolder" of the settings store, else the
    // user's applications folder (XDG data home + "/applications"), else the home folder.
    static QString startFolder();
    // Whether the file can open output files: an existing executable or desktop entry.
    static bool isUsableApplication(const QString &path);

protected slots:
    // No application, and the argument line "%1".
    virtual void on_m_clearButton_pressed();
    // Asks for the application; a cancelled chooser changes nothing.
    virtual void on_m_pickButton_pressed();
    // The argument line "%1"; the application stays.
    virtual void on_m_defaultButton_pressed();
};
