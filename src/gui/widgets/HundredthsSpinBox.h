#pragma once

#include <QSpinBox>

// The spin box of a tool form's decimal option: its value is the option's hundredths, as the
// slider beside it holds them (the two stay connected by their int signals), but it shows and
// reads the option's own value with two decimals and the form's suffix (" EV" for exposure), so
// that the user types 1.5 for 1.5. The forms name it as a custom class extending QSpinBox.
class HundredthsSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit HundredthsSpinBox(QWidget *parent = nullptr);

protected:
    QString textFromValue(int hundredths) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &position) const override;

private:
    // The number the text holds without prefix and suffix; false when it holds none.
    bool number(const QString &text, double &value) const;
};
