#include "CFilenameValidator.h"

#include <QDir>

namespace {

// In the order they are tested and replaced.
const QChar kForbidden[] = {QLatin1Char('<'), QLatin1Char('>'), QLatin1Char(':'), QLatin1Char('"'), QLatin1Char('/'),
                            QLatin1Char('\\'), QLatin1Char('|'), QLatin1Char('?'), QLatin1Char('*')};

bool hasForbidden(const QString &text)
{
    for (const QChar character : kForbidden)
        if (text.contains(character))
            return true;
    return false;
}

} // namespace

CFilenameValidator::CFilenameValidator(QObject *parent, QFileInfo folder, QString extension)
    : QValidator(parent), m_folder(std::move(folder)), m_extension(std::move(extension))
{
}

QString CFilenameValidator::candidate(const QString &name) const
{
    return m_extension.isNull() ? name : name + QLatin1Char('.') + m_extension;
}

QStringList CFilenameValidator::entries() const
{
    // Looked at afresh each time: the folder's files change while the dialog is open.
    QFileInfo folder(m_folder);
    folder.refresh();
    if (!folder.exists() || !folder.isDir())
        return {};
    return QDir(folder.filePath()).entryList();
}

bool CFilenameValidator::taken(const QString &fileName, const QStringList &entries) const
{
    return entries.contains(fileName, Qt::CaseInsensitive);
}

QValidator::State CFilenameValidator::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return Intermediate;
    const QString file = candidate(input);
    if (file.startsWith(QLatin1Char('.')))
        return Invalid;
    if (taken(file, entries()))
        return Intermediate;
    if (hasForbidden(file))
        return Invalid;
    return Acceptable;
}

void CFilenameValidator::fixup(QString &input) const
{
    if (input.isEmpty())
        return;
    // The characters first, so that the name numbered is the one that will be written: numbering
    // "a:b" and then replacing could give the name of a file already there.
    for (const QChar character : kForbidden)
        input.replace(character, QLatin1Char('_'));
    const QStringList present = entries();
    if (!taken(candidate(input), present))
        return;
    int counter = 1;
    QString numbered;
    do {
        ++counter;
        numbered = input + QLatin1Char(' ') + QString::number(counter);
    } while (taken(candidate(numbered), present));
    input = numbered;
}
