#include "ReplaceFileDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ReplaceFileDialog::ReplaceFileDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReplaceFileDialog"));
    setWindowTitle(tr("Replace File"));

    m_question = new QLabel(tr("Do you want to replace the existing file?"), this);
    m_question->setObjectName(QStringLiteral("questionLabel"));
    m_file = new QLabel(tr("File name"), this);
    m_file->setObjectName(QStringLiteral("fileLabel"));
    m_file->setTextFormat(Qt::PlainText); // file names are shown as they are, never as markup
    m_file->setWordWrap(true);

    static const char *const kTexts[5] = {
        QT_TR_NOOP("Yes"), QT_TR_NOOP("No"), QT_TR_NOOP("Yes to all"), QT_TR_NOOP("No to all"), QT_TR_NOOP("Cancel")};
    static const char *const kNames[5] = {"yesButton", "noButton", "yesToAllButton", "noToAllButton", "cancelButton"};

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (int answer = Yes; answer <= Cancel; ++answer) {
        auto *button = new QPushButton(tr(kTexts[answer]), this);
        button->setObjectName(QLatin1String(kNames[answer]));
        connect(button, &QPushButton::clicked, this, [this, answer] {
            m_answer = answer;
            accept();
        });
        buttons->addWidget(button);
        m_buttons[answer] = button;
    }
    // Return must not replace a file by accident.
    m_buttons[No]->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_question);
    layout->addWidget(m_file);
    layout->addLayout(buttons);
}

void ReplaceFileDialog::setFileText(const QString &text)
{
    m_file->setText(text);
}

QString ReplaceFileDialog::fileText() const
{
    return m_file->text();
}

QString ReplaceFileDialog::questionText() const
{
    return m_question->text();
}
