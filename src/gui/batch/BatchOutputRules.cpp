#include "BatchOutputRules.h"

#include "Globals.h"
#include "ICCManager.h"
#include "Prompter.h"
#include "RenameFormats.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>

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

void chooseProfile(QComboBox *combo, const ProfileChoice &choice, const QString &name, const QString &path,
                   const QStringList &builtInFiles)
{
    constexpr int kSrgbRow = 1;
    if (name.isEmpty() || path.isEmpty()) {
        choice.index = kSrgbRow;
        combo->setCurrentIndex(kSrgbRow);
        choice.name = QStringLiteral("sRGB");
        choice.path = QStringLiteral("srgb.icm");
        return;
    }
    const QSignalBlocker blocker(combo);
    const bool hasCustom = choice.customIndex > 0 && choice.customIndex < combo->count();
    const int builtInEnd = hasCustom ? choice.customIndex : combo->count() - 1;
    int index = -1;
    for (int i = 0; i < builtInEnd; ++i) {
        if (combo->itemText(i) == name) {
            index = i;
            break;
        }
    }
    QString file = path;
    if (index < 0) {
        if (hasCustom)
            combo->removeItem(choice.customIndex);
        index = combo->count() - 1;
        combo->insertItem(index, name);
        choice.customIndex = index;
        choice.customPath = path;
    } else if (index < builtInFiles.size()) {
        file = builtInFiles.at(index);
    }
    choice.name = name;
    choice.path = file;
    choice.index = index;
    combo->setCurrentIndex(index);
}

void profileRowChosen(QComboBox *combo, const ProfileChoice &choice, int row, const QStringList &builtInFiles,
                      const std::function<void()> &browse)
{
    const int count = combo->count();
    if (row == count - 1) {
        browse();
    } else if (row == choice.customIndex) {
        chooseProfile(combo, choice, combo->itemText(row), choice.customPath, builtInFiles);
    } else if (row >= 0 && row < count - 1) {
        chooseProfile(combo, choice, combo->itemText(row), builtInFiles.value(row), builtInFiles);
    } else {
        chooseProfile(combo, choice, QString(), QString(), builtInFiles);
        qDebug() << "batchrules::profileRowChosen() - invalid profile row" << row;
    }
}

void showViewer(QLabel *label, const QString &application, const QString &arguments)
{
    if (application.isEmpty()) {
        label->setText(translated("<none selected>"));
        label->setToolTip(QString());
        return;
    }
    const QString name = QFileInfo(application).fileName();
    label->setText(name);
    label->setToolTip(name + u' ' + arguments);
}

std::optional<ChosenProfile> askOutputProfile(QWidget *parent, const QString &filter)
{
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    const QString systemHome = globals ? globals->getSystemHome().qstring() : QString();
    QString start = settings ? settings->value(QStringLiteral("/LastPrompt/ProfileFolder"),
                                               systemHome + QStringLiteral("/Profiles")).toString()
                             : QString();
    if (QDir(start).exists())
        start = QDir(start).absolutePath();
    QString selected = filter;
    const QStringList files = Prompter::current()->askOpenFiles(
            translated("Please choose an ICC output profile for this batch."), start, filter, selected, parent);
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    const QFileInfo info(files.first());
    if (!info.exists() || !ICCManager::validOutputProfile(info.absoluteFilePath())) {
        Prompter::current()->tellInformationBox(translated("Not a valid output profile."),
                                                translated("Lumora Pro only supports RGB color profiles."), QString(),
                                                nullptr);
        return std::nullopt;
    }
    if (settings)
        settings->setValue(QStringLiteral("/LastPrompt/ProfileFolder"), info.absolutePath());
    return ChosenProfile{info.baseName(), info.absoluteFilePath()};
}

} // namespace batchrules
