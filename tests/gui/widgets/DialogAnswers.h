#pragma once

// Answers the next modal box the code under test opens, as a user at the screen would: run
// before the call that opens it, it acts once the box is shown, and records what the box showed.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace widgetstest {

// What the box showed when it was answered.
struct ShownBox
{
    bool shown = false;
    bool dontAskVisible = false;
    QString acceptText;
    QString cancelText;
    bool cancelVisible = false;
    QSize size;
    // The height the texts need at the box's width.
    int heightForWidth = -1;
};

// A button by object name, else by its text (a message box's buttons have no names).
inline QPushButton *buttonNamed(QWidget *box, const QString &name)
{
    if (auto *named = box->findChild<QPushButton *>(name))
        return named;
    for (QPushButton *button : box->findChildren<QPushButton *>())
        if (button->text() == name)
            return button;
    return nullptr;
}

// Acts on the modal box once it shows: ticks the named check boxes and clicks the named button,
// or presses Escape or closes the window when the button is "Escape" or "close".
inline void answerNextBox(ShownBox &seen, QStringList tick, QString button)
{
    // Polled: the box may come after other events of the call.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, tick, button] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        seen.shown = true;
        if (auto *dontAsk = box->findChild<QCheckBox *>(QStringLiteral("chkDontAsk")))
            seen.dontAskVisible = dontAsk->isVisible();
        if (auto *accept = box->findChild<QPushButton *>(QStringLiteral("btnAccept")))
            seen.acceptText = accept->text();
        if (auto *cancel = box->findChild<QPushButton *>(QStringLiteral("btnCancel"))) {
            seen.cancelText = cancel->text();
            seen.cancelVisible = cancel->isVisible();
        }
        seen.size = box->size();
        if (box->layout())
            seen.heightForWidth = box->layout()->totalHeightForWidth(box->width());
        for (const QString &name : tick) {
            QCheckBox *check = box->findChild<QCheckBox *>(name);
            if (!check) {
                // A check box known by its text (the two-choice form's has no name).
                for (QCheckBox *candidate : box->findChildren<QCheckBox *>())
                    if (candidate->text() == name)
                        check = candidate;
            }
            if (check)
                QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
        }
        if (button == QStringLiteral("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (button == QStringLiteral("close"))
            box->close();
        else if (QPushButton *pressed = buttonNamed(box, button))
            QTest::mouseClick(pressed, Qt::LeftButton);
        else
            box->reject();
    });
    poll->start();
}

} // namespace widgetstest
