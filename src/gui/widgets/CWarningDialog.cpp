/*
 * A modal question box that can remember not to be shown again. runWarning looks up the stored
 * choice under the dialog's key, answers at once when the box is hidden, and otherwise runs it and
 * stores a ticked check box. The inform calls reuse the same path with one button and with the
 * remembering switched off.
 */
#include "CWarningDialog.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "StyleImage.h"

#include <QDebug>
#include <QLayout>
#include <QSettings>

CWarningDialog::CWarningDialog(QString title, QString key, QWidget *parent, QString message, QString acceptText,
                               QString cancelText)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setupUi(this);
    setSizeGripEnabled(false);
    LumoraStyle::Style::instance()->applyTo(this);
    m_key = std::move(key);
    lblText->setText(title);
    lblInfoText->setText(message);
    if (!acceptText.isEmpty())
        btnAccept->setText(acceptText);
    if (!cancelText.isEmpty()) {
        btnCancel->setText(cancelText);
        btnCancel->updateGeometry();
    }
    lblIcon->setPixmap(StyleImage::load(QStringLiteral(":/images/Lumora_48.png"), devicePixelRatioF()));
    setWindowIcon(QIcon(QStringLiteral(":/images/Lumora.ico")));
    setWindowTitle(QStringLiteral("Lumora Pro"));
    // The sheet sets the size of every widget's font, so the heading's weight and the message's
    // smaller size are given as the labels' own declarations.
    ensurePolished();
    lblText->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // pixelSize is -1 for a font set in points; the test then leaves the size alone. A 13-pixel
    // font gives 11.
    const int size = lblInfoText->font().pixelSize();
    if (size > 2)
        lblInfoText->setStyleSheet(QStringLiteral("font-size: %1px;").arg(size - 2));
    btnAccept->setDefault(true);
    btnAccept->setFocus();
}

void CWarningDialog::fitToText()
{
    resize(-1, -1);
    // The least size leaves a wrapped message one line high, cut at the right edge: the box is as
    // high as its texts need at its width.
    if (layout() && layout()->hasHeightForWidth())
        resize(width(), layout()->totalHeightForWidth(width()));
}

QSettings *CWarningDialog::settings()
{
    return globals ? globals->appSettings() : nullptr;
}

// Dialogs made with the same key share one remembered choice.
QString CWarningDialog::showKey() const
{
    return QStringLiteral("WarningDialog/") + m_key + QStringLiteral("/ShowWarning");
}

bool CWarningDialog::runWarning()
{
    QSettings *store = settings();
    // The stored choice counts only while the check box is offered and settings exist; otherwise
    // the box is shown. A key not yet stored also means show.
    const bool show = m_ignoreWarning && store ? store->value(showKey(), true).toBool() : true;
    if (!show) {
        const QString line = QStringLiteral("Hidden warning dialog: %1 - %2").arg(m_key, lblInfoText->text());
        qDebug("%s", line.toLocal8Bit().constData());
        // A hidden warning counts as accepted, so the caller goes on as if the user had agreed.
        return true;
    }
    fitToText();
    const int result = exec();
    // Stored only on acceptance: after a cancel with the box ticked, later calls would otherwise
    // return true, the opposite of what the user chose.
    if (result == QDialog::Accepted && chkDontAsk->isChecked() && m_ignoreWarning && store)
        store->setValue(showKey(), false);
    return result == QDialog::Accepted;
}

void CWarningDialog::runInform()
{
    btnCancel->hide();
    btnAccept->setText(QCoreApplication::translate("CWarningDialog", "OK"));
    runWarning();
}

void CWarningDialog::setIgnoreWarning(bool ignore)
{
    if (ignore == m_ignoreWarning)
        return;
    m_ignoreWarning = ignore;
    chkDontAsk->setVisible(ignore);
}

void CWarningDialog::inform(QWidget *parent, QString title, QString message)
{
    CWarningDialog dialog(std::move(title), QStringLiteral("none"), parent, std::move(message), QString(), QString());
    // Keeps the placeholder key "none" out of the settings: with this off, runWarning neither
    // reads nor writes it, and one message cannot silence another.
    dialog.setIgnoreWarning(false);
    dialog.runInform();
}

void CWarningDialog::on_btnCancel_clicked()
{
    done(QDialog::Rejected);
}

void CWarningDialog::on_btnAccept_clicked()
{
    done(QDialog::Accepted);
}

void CWarningDialog::showEvent(QShowEvent *event)
{
    // Grown before the base handler runs, so that the centring uses the final height. The 10
    // pixels are added at every show event, on top of the height fitToText chose.
    resize(width(), height() + 10);
    // The base centres the box over its window.
    QDialog::showEvent(event);
}
