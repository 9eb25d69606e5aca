#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class Ui_ReplaceFileDialog;

// The modal question whether an existing file is to be replaced, built from its designer form.
// Each of its five buttons records its answer and accepts the dialog; closing it any other way
// (Escape, the close box) answers Cancel, so that a caller never writes over a file nobody agreed
// to. Not modal by itself: it is shown with exec().
class ReplaceFileDialog : public QDialog
{
    Q_OBJECT

public:
    // The answers, in the order and with the numbers of CopyState.
    enum Answer { Yes = 0, No = 1, YesToAll = 2, NoToAll = 3, Cancel = 4 };
    static constexpr int kNoAnswer = -1;

    explicit ReplaceFileDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});
    ~ReplaceFileDialog() override;

    // The text of the file label, which names the file in question.
    void setFileText(const QString &text);
    QString fileText() const;
    QString questionText() const;

    // The answer of the button pressed (Cancel once closed without one), or kNoAnswer while open.
    int answer() const { return m_copyState; }
    QPushButton *button(Answer answer) const;

    // Sets the form's texts again in the current language.
    virtual void languageChange();

public slots:
    virtual void doYes();
    virtual void doYesAll();
    virtual void doNo();
    virtual void doNoAll();
    virtual void doCancel();

public:
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void answerWith(int answer);

    std::unique_ptr<Ui_ReplaceFileDialog> m_ui;
    int m_copyState = kNoAnswer;
    bool m_fileTextSet = false;
};
