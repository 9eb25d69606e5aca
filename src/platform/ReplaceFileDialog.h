#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The modal question whether an existing file is to be replaced. Each of its five buttons records
// its answer and accepts the dialog; closing it any other way records nothing. Not modal by
// itself: it is shown with exec().
class ReplaceFileDialog : public QDialog
{
    Q_OBJECT

public:
    // The answers, in the order and with the numbers of CopyState.
    enum Answer { Yes = 0, No = 1, YesToAll = 2, NoToAll = 3, Cancel = 4 };
    static constexpr int kNoAnswer = -1;

    explicit ReplaceFileDialog(QWidget *parent = nullptr);

    // The text of the file label, which names the file in question.
    void setFileText(const QString &text);
    QString fileText() const;
    QString questionText() const;

    // The answer of the button pressed, or kNoAnswer.
    int answer() const { return m_answer; }
    QPushButton *button(Answer answer) const { return m_buttons[answer]; }

private:
    QLabel *m_question = nullptr;
    QLabel *m_file = nullptr;
    QPushButton *m_buttons[5] = {};
    int m_answer = kNoAnswer;
};
