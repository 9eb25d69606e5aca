#include "CheckForUpdatesDialog.h"

#include "LumoraStyle.h"

#include "ui_CheckForUpdatesDialog.h"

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

void CheckForUpdatesDialog::SetText(const QString &html)
{
    m_ui->m_textBrowser->setHtml(html);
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
