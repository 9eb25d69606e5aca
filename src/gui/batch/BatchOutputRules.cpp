#include "BatchOutputRules.h"

#include "Globals.h"
#include "ICCManager.h"
#include "Prompter.h"
#include "RenameFormats.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace batchrules {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("batchrules", text);
}

} // namespace

QSize normalisedSize(int width, int height, int lower, int upper)
{
    if (width == 0 && height > 0)
        width = height;
    if (height == 0 && width > 0)
        height = width;
    width = std::max(width, lower);
    height = std::max(height, lower);
    if (upper > 0) {
        width = std::min(width, upper);
        height = std::min(height, upper);
    }
    return {width, height};
}

QString renameFormatName(const QString &renameTemplate)
{
    const RenameFormats *formats = globals ? globals->getRenameFormats() : nullptr;
    if (!formats)
        return QString();
    for (auto it = formats->formats().constBegin(); it != formats->formats().constEnd(); ++it) {
        if (it.value() == renameTemplate)
            return it.key();
    }
    return QString();
}

void setComboText(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->currentIndex() >= 0)
        combo->setItemText(combo->currentIndex(), text);
}

QString cleanRenameTemplate(const QString &text)
{
    QString cleaned = text.simplified();
    static const QRegularExpression written(QStringLiteral("\\[[<>]?ext\\]$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression source(QStringLiteral("\\[([<>]?)oext\\]$"), QRegularExpression::CaseInsensitiveOption);
    if (written.match(cleaned).hasMatch())
        return cleaned;
    cleaned.replace(source, QStringLiteral("[\\1ext]"));
    return cleaned.isEmpty() ? QStringLiteral("[vname]") : cleaned;
}

QString sharpeningSummary(int amount, float radius, int threshold, bool enabled)
{
    if (!enabled)
        return translated("None");
    return QString::asprintf("%d / %1.1f / %d", amount, double(radius), threshold);
}

std::optional<ChosenProfile> askOutputProfile(QWidget *parent, const QString &filter)
{
    QSettings *settings = globals->appSettings();
    QString start = settings->value(QStringLiteral("/LastPrompt/ProfileFolder"),
                                    globals->getSystemHome().qstring() + QStringLiteral("/Profiles"))
                            .toString();
    if (QFileInfo(start).isDir())
        start = QFileInfo(start).absoluteFilePath();
    QString selected = filter;
    const QStringList files = Prompter::current()->askOpenFiles(
            translated("Please choose an ICC output profile for this batch."), start, filter, selected, parent);
    if (files.isEmpty())
        return std::nullopt;
    const QString path = files.first();
    if (!QFileInfo::exists(path) || !ICCManager::validOutputProfile(path)) {
        Prompter::current()->tellInformation(translated("Not a valid output profile."),
                                             translated("Lumora Pro only supports RGB color profiles."));
        return std::nullopt;
    }
    settings->setValue(QStringLiteral("/LastPrompt/ProfileFolder"), QFileInfo(path).absolutePath());
    return ChosenProfile{QFileInfo(path).baseName(), path};
}

} // namespace batchrules
