#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QWidget;

// What the batch settings dialog and the gallery tab share: the rules for sizes, rename templates
// and the sharpening summary, and the profile question. GUI thread.
namespace batchrules {

// A (width, height) pair as it is stored: a 0 side takes the other one's value when that is
// positive, then each side is raised to lower and, with an upper bound above 0, lowered to it.
QSize normalisedSize(int width, int height, int lower, int upper = 0);

// The name of the first named rename format (in name order) whose template equals the template
// exactly; empty when none does.
QString renameFormatName(const QString &renameTemplate);

// Selects the combo's entry of exactly that text; without one, the current entry takes the text.
void setComboText(QComboBox *combo, const QString &text);

// A rename template after editing: simplified; a trailing source-extension token becomes the
// written file's ("[oext]" to "[ext]"), and an empty template "[vname]".
QString cleanRenameTemplate(const QString &text);

// "None" while sharpening is off, else "amount / radius / threshold".
QString sharpeningSummary(int amount, float radius, int threshold, bool enabled);

// A tab's output profile: the name and file written, the combo's current row, and its one custom
// entry (row and file; row -1 without one). The combo holds the built-in rows, the custom entry
// and "Browse..." last.
struct ProfileChoice
{
    QString &name;
    QString &path;
    int &index;
    int &customIndex;
    QString &customPath;
};
// Chooses a profile on the combo without a change signal: an empty name or path sRGB (row 1); a
// built-in row's name that row's file (builtInFiles); any other name the custom entry, which
// replaces the one there was.
void chooseProfile(QComboBox *combo, const ProfileChoice &choice, const QString &name, const QString &path,
                   const QStringList &builtInFiles);
// The combo's row chosen by the user: "Browse..." runs browse, the custom entry and the built-in
// rows choose their files.
void profileRowChosen(QComboBox *combo, const ProfileChoice &choice, int row, const QStringList &builtInFiles,
                      const std::function<void()> &browse);

// The chosen external application's file name, its arguments in the tooltip; "<none selected>"
// without one.
void showViewer(QLabel *label, const QString &application, const QString &arguments);

// An output profile the user browses to: its base name and full path; none when cancelled or
// when the file is no RGB output profile (the user is told in the prompter's information box).
// The chooser starts in the folder remembered, else the system home's profiles, and a chosen
// profile's folder is remembered.
struct ChosenProfile
{
    QString name;
    QString path;
};
std::optional<ChosenProfile> askOutputProfile(QWidget *parent, const QString &filter);

} // namespace batchrules
