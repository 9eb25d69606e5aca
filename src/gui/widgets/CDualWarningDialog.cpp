/*
 * Puts a remembered check box into the warning dialog and returns its state through runWarning's
 * reference. The stored choice is read before the box can be skipped, so a caller gets a value on
 * every path; settings are written after acceptance.
 */
#include "CDualWarningDialog.h"

#include <QLabel>
#include <QSettings>

CDualWarningDialog::CDualWarningDialog(QString title, QString key, QString choiceText, QString choiceKey,
                                       QWidget *parent, QString message, QString acceptText)
    : CWarningDialog(std::move(title), std::move(key), parent, std::move(message), std::move(acceptText), QString()),
      m_choiceBox(nullptr)
{
    // Of "Trash masters\nThey can be restored", the first line becomes the label and the second
    // the explanation; further lines are dropped.
    const QString label = choiceText.section(QLatin1Char('\n'), 0, 0);
    const QString explanation = choiceText.section(QLatin1Char('\n'), 1, 1);
    m_choiceBox.setText(label);
    m_choiceBox.updateGeometry();
    // The layout reparents the box, but as a member it is destroyed before the base class deletes
    // its children.
    QuestionLayout->insertWidget(2, &m_choiceBox);
    if (!explanation.isEmpty()) {
        auto *explained = new QLabel(explanation, this);
        explained->setWordWrap(true);
        explained->updateGeometry();
        QuestionLayout->insertWidget(3, explained);
    }
    m_choiceKey = std::move(choiceKey);
}

QString CDualWarningDialog::choiceSettingKey() const
{
    return QStringLiteral("WarningDialog/") + m_key + QLatin1Char('/') + m_choiceKey;
}

bool CDualWarningDialog::runWarning(bool &choice)
{
    // Whole keys rather than a settings group: the box's own event loop runs while it is open,
    // and an open group would prefix every other key read or written meanwhile.
    QSettings *store = settings();
    choice = store ? store->value(choiceSettingKey(), false).toBool() : false;
    // Without a store, or with m_ignoreWarning off, the box is shown whatever was saved.
    const bool show = m_ignoreWarning && store ? store->value(showKey(), true).toBool() : true;
    if (!show)
        return true;
    m_choiceBox.setChecked(choice);
    fitToText();
    const int result = exec();
    if (result != QDialog::Accepted)
        return false;
    if (chkDontAsk->isChecked() && m_ignoreWarning && store)
        store->setValue(showKey(), false);
    choice = m_choiceBox.isChecked();
    if (store)
        store->setValue(choiceSettingKey(), choice);
    return true;
}
