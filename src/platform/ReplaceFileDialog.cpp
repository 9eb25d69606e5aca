#include "ReplaceFileDialog.h"

#include "ui_ReplaceFileDialog.h"

#include <QEvent>

ReplaceFileDialog::ReplaceFileDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui_ReplaceFileDialog>())
{
    if (name)
        setObjectName(QLatin1String(name));
    setModal(modal);
    m_ui->setupUi(this);
}

ReplaceFileDialog::~ReplaceFileDialog() = default;

void ReplaceFileDialog::setFileText(const QString &text)
{
    m_ui->m_label1->setText(text);
    m_fileTextSet = true;
}

QString ReplaceFileDialog::fileText() const
{
    return m_ui->m_label1->text();
}

QString ReplaceFileDialog::questionText() const
{
    return m_ui->m_label2->text();
}

QPushButton *ReplaceFileDialog::button(Answer answer) const
{
    switch (answer) {
    case Yes:
        return m_ui->m_yesButton;
    case No:
        return m_ui->m_noButton;
    case YesToAll:
        return m_ui->m_yesAllButton;
    case NoToAll:
        return m_ui->m_noAllButton;
    case Cancel:
        break;
    }
    return m_ui->m_cancelButton;
}

void ReplaceFileDialog::languageChange()
{
    // A file label the caller set stays: a new language must not put the form's placeholder back.
    const QString file = fileText();
    m_ui->retranslateUi(this);
    if (m_fileTextSet)
        m_ui->m_label1->setText(file);
}

void ReplaceFileDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        languageChange();
    QDialog::changeEvent(event);
}

void ReplaceFileDialog::doYes()
{
    answerWith(Yes);
}

void ReplaceFileDialog::doYesAll()
{
    answerWith(YesToAll);
}

void ReplaceFileDialog::doNo()
{
    answerWith(No);
}

void ReplaceFileDialog::doNoAll()
{
    answerWith(NoToAll);
}

void ReplaceFileDialog::doCancel()
{
    answerWith(Cancel);
}

void ReplaceFileDialog::answerWith(int answer)
{
    m_copyState = answer;
    accept();
}

void ReplaceFileDialog::reject()
{
    m_copyState = Cancel;
    QDialog::reject();
}
