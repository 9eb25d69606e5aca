#pragma once

#include <QAbstractButton>
#include <QColor>

// A small button showing a colour as a swatch; a click asks the user for a new colour (through
// the prompter's colour question). Display-only, it is a plain swatch filling the widget; made
// checkable, it is one button of a group of colour choices, with a pressed and a checked look of
// its own. The window-modified flag turns the swatch into an ellipse (a colour range that differs
// from its default, in the selective colour panel). Tool forms get it under the class name
// "ColorButton". GUI thread only.
class CColorWell : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit CColorWell(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    virtual QSize maximumSize() const;
    virtual QSizePolicy sizePolicy() const;
    virtual QColor color() const;
    virtual void setDisplayOnly(bool displayOnly);
    virtual bool isDisplayOnly() const;

signals:
    // Once per real change, a program's setColor included.
    void colorChanged(QColor color);

public slots:
    // Called by name by the tool forms' refill. An equal colour changes nothing.
    virtual void setColor(const QColor &color);

protected slots:
    virtual void clickAction();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = QColor(0, 0, 255);
    bool m_displayOnly = false;
};
