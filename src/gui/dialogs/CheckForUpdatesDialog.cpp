/*
 * Fills the dialog's text browser with either a plain message or a parsed notice, each replacing
 * what was shown before. OK closes the window first and then emits okPressed, so the owner can
 * dispose of it.
 */
#include "CheckForUpdatesDialog.h"

#include "LumoraStyle.h"

#include "ui_CheckForUpdatesDialog.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

CheckForUpdatesDialog::CheckForUpdatesDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CheckForUpdatesDialog>())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    connect(m_ui->m_OKButton, &QPushButton::clicked, this, &CheckForUpdatesDialog::OKClicked);
    m_ui->m_textBrowser->clear();
    SetText(tr("Connecting to the server. Please wait..."));
    m_ui->m_OKButton->setFocus();
}

CheckForUpdatesDialog::~CheckForUpdatesDialog() = default;

void CheckForUpdatesDialog::SetText(const QString &text)
{
    // Set as plain text, so markup characters in a message appear as they are.
    m_ui->m_textBrowser->setPlainText(text);
}

void CheckForUpdatesDialog::SetNotice(const UpdateNotice::Notice &notice)
{
    QTextDocument *document = m_ui->m_textBrowser->document();
    document->clear();
    QTextCursor cursor(document);
    const QBrush link = m_ui->m_textBrowser->palette().brush(QPalette::Link);
    bool first = true;
    for (const UpdateNotice::Paragraph &paragraph : notice.paragraphs) {
        // A cleared document still has one empty block, so a break goes only between paragraphs:
        // three paragraphs need two.
        if (!first)
            cursor.insertBlock();
        first = false;
        for (const UpdateNotice::Run &run : paragraph) {
            QTextCharFormat format;
            if (!run.link.isEmpty()) {
                format.setAnchor(true);
                // The encoded form is pure ASCII, so the Latin-1 conversion loses nothing.
                format.setAnchorHref(QString::fromLatin1(run.link.toEncoded()));
                format.setForeground(link);
                format.setFontUnderline(true);
            }
            cursor.insertText(run.text, format);
        }
    }
    // Shows a long notice from its top.
    m_ui->m_textBrowser->moveCursor(QTextCursor::Start);
}

QString CheckForUpdatesDialog::text() const
{
    return m_ui->m_textBrowser->toPlainText();
}

void CheckForUpdatesDialog::OKClicked()
{
    close();
    emit okPressed();
}
