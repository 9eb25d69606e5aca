#include "ModeSettings.h"

#include "Globals.h"
#include "MarletMainWindow.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <optional>

namespace {

constexpr int kLayoutFormatVersion = 1;
// Version, orientation, spare value, width, height, three positions with their hidden flags and
// the two outer sizes come before the inner sizes.
constexpr int kLayoutFixedEntries = 13;
constexpr int kLayoutInnerSizes = 3;

bool &layoutsLoaded()
{
    static bool loaded = false;
    return loaded;
}

std::optional<int> layoutEntry(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QSize layoutBaseSize()
{
    // The main window's centre says what the browser window gets, but only once the main window
    // has its real size: before it is first shown a widget answers Qt's passing 640 x 480.
    MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr;
    QWidget *centre = main && main->theWindow() ? main->theWindow()->centralWidget() : nullptr;
    if (centre && main->isVisible() && centre->width() > 0)
        return centre->size();
    QScreen *screen = main ? main->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

} // namespace

QSize ModeSettings::defaultSize(const QSize &base)
{
    if (!base.isValid())
        return QSize();
    return {base.width() * 75 / 100, base.height() * 80 / 100};
}

void ModeSettings::loadDefaultConfig(int newMode)
{
    loadDefaultConfig(newMode, layoutBaseSize());
}

void ModeSettings::loadDefaultConfig(int newMode, const QSize &base)
{
    // Four layouts and their turned forms (mode + 4): the image beside the organize panel, the
    // browse layout (organize panel, thumbnails and image), the standard layout (the same panels)
    // and the thumbnails alone. Side by side in modes 0 to 3, stacked in 4 to 7. The sizes are
    // proportions, which the window shares out over its extent when it first shows.
    static constexpr std::array<int, kModes> kSpare{1, 3, 0, 1, 1, 1, 1, 1};
    mode = newMode;
    const bool valid = newMode >= 0 && newMode < kModes;
    const bool turned = newMode > 3;
    orientation = turned ? 3 : 2;
    spare = valid ? kSpare[newMode] : 1;
    size = defaultSize(base);
    positions = {0, 1, 2};
    hidden = {false, false, false};
    if (!valid || newMode % 4 == 0)
        hidden[1] = true;
    else if (newMode % 4 == 3)
        hidden[2] = true;
    outerSizes = {260, 1100};
    innerSizes = turned ? QList<int>{300, 700} : QList<int>{520, 580};
}

QStringList ModeSettings::toList() const
{
    QStringList list{QString::number(kLayoutFormatVersion), QString::number(orientation), QString::number(spare),
                     QString::number(size.width()), QString::number(size.height())};
    for (int panel = 0; panel < 3; ++panel)
        list << QString::number(positions[panel]) << QString::number(hidden[panel] ? 1 : 0);
    // Exactly two outer sizes: the organize panel and what lies right of it.
    for (int i = 0; i < 2; ++i)
        list << QString::number(i < outerSizes.size() ? outerSizes[i] : 0);
    for (int inner : innerSizes)
        list << QString::number(inner);
    return list;
}

bool ModeSettings::fromList(const QStringList &list, int newMode)
{
    // Every entry is read before the record changes: a layout is taken whole or not at all.
    if (list.size() < kLayoutFixedEntries || layoutEntry(list[0]) != kLayoutFormatVersion)
        return false;
    std::array<int, kLayoutFixedEntries> fixed{};
    for (int i = 1; i < kLayoutFixedEntries; ++i) {
        const std::optional<int> value = layoutEntry(list[i]);
        if (!value)
            return false;
        fixed[i] = *value;
    }
    QList<int> inner;
    for (qsizetype i = kLayoutFixedEntries; i < list.size() && inner.size() < kLayoutInnerSizes; ++i) {
        if (list[i].isEmpty())
            break;
        const std::optional<int> value = layoutEntry(list[i]);
        if (!value || *value < 0)
            return false;
        inner << *value;
    }
    if (fixed[3] < 0 || fixed[4] < 0 || fixed[11] < 0 || fixed[12] < 0)
        return false;
    // A collapsed second panel of the browse layouts reopens at the size of the first.
    if ((newMode == 1 || newMode == 5) && inner.size() >= 2 && inner[1] == 0) {
        inner.removeAll(0);
        if (!inner.isEmpty())
            inner << inner.first();
    }
    mode = newMode;
    orientation = fixed[1];
    spare = fixed[2];
    size = QSize(fixed[3], fixed[4]);
    for (int panel = 0; panel < 3; ++panel) {
        positions[panel] = fixed[5 + 2 * panel];
        hidden[panel] = fixed[6 + 2 * panel] != 0;
    }
    outerSizes = {fixed[11], fixed[12]};
    innerSizes = inner;
    return true;
}

std::array<ModeSettings, ModeSettings::kModes> &ModeSettings::modes()
{
    static std::array<ModeSettings, kModes> records = [] {
        std::array<ModeSettings, kModes> made;
        for (int mode = 0; mode < kModes; ++mode)
            made[mode].loadDefaultConfig(mode);
        return made;
    }();
    return records;
}

QString ModeSettings::key(int mode)
{
    return QStringLiteral("/UberWindow/layout%1").arg(mode);
}

void ModeSettings::loadAllModes(QSettings &store)
{
    std::array<ModeSettings, kModes> &records = modes();
    for (int mode = 0; mode < kModes; ++mode) {
        const QVariant stored = store.value(key(mode));
        if (!stored.isValid() || !records[mode].fromList(stored.toStringList(), mode)) {
            if (stored.isValid())
                qDebug().noquote() << "The stored layout of view mode" << mode << "is not one: the mode takes its own";
            records[mode].loadDefaultConfig(mode);
        }
    }
    layoutsLoaded() = true;
}

bool ModeSettings::loaded()
{
    return layoutsLoaded();
}

void ModeSettings::loadAllModes()
{
    if (QSettings *store = globals ? globals->appSettings() : nullptr)
        loadAllModes(*store);
}

void ModeSettings::saveAllModes(QSettings &store)
{
    const std::array<ModeSettings, kModes> &records = modes();
    for (int mode = 0; mode < kModes; ++mode)
        store.setValue(key(mode), records[mode].toList());
}

bool ModeSettings::saveAllModes()
{
    QSettings *store = globals ? globals->appSettings() : nullptr;
    if (!store)
        return false;
    saveAllModes(*store);
    store->sync();
    if (store->status() != QSettings::NoError) {
        qWarning("The layouts of the view modes could not be written to the settings");
        return false;
    }
    return true;
}
