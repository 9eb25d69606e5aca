#pragma once

// What the dock panel and tool box tests share: the settings file read as text, so that a test
// sees the exact keys the panels and boxes wrote, and named contents of a known height.

#include "DWidget.h"
#include "MToolBox.h"
#include "WidgetsFixture.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QWidget>

namespace toolboxtest {

// The settings file's entries as the file has them, "section/key" with the file's "\" read as
// "/", each with its value's text.
inline QMap<QString, QString> iniEntries(QSettings &settings)
{
    settings.sync();
    QMap<QString, QString> entries;
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QString section;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        QString key = line.left(equals).trimmed();
        key.replace(u'\\', u'/');
        entries.insert(section == QLatin1String("General") ? key : section + u'/' + key, line.mid(equals + 1).trimmed());
    }
    return entries;
}

// The entries whose keys begin with the prefix.
inline QMap<QString, QString> iniEntriesUnder(QSettings &settings, const QString &prefix)
{
    QMap<QString, QString> under;
    const QMap<QString, QString> all = iniEntries(settings);
    for (auto it = all.constBegin(); it != all.constEnd(); ++it)
        if (it.key().startsWith(prefix))
            under.insert(it.key(), it.value());
    return under;
}

// A named content widget that asks for the height given.
inline QWidget *namedContent(const QString &name, int height = 60)
{
    auto *widget = new QWidget;
    widget->setObjectName(name);
    widget->setMinimumHeight(height);
    widget->setMaximumHeight(height);
    return widget;
}

// One panel of a box: its name (also its content's), its tab, its order, whether it keeps its
// height when open.
struct PanelEntry
{
    const char *name;
    const char *tab;
    int order;
    bool fixedHeight = true;
    int height = 60;
};

class ToolBoxFixture : public widgetstest::GlobalsFixture
{
protected:
    QMap<QString, QString> stored(const QString &prefix = QStringLiteral("LastRun")) { return iniEntriesUnder(settings(), prefix); }

    // A box named "Box" with the pages Library (0), Files (1) and Output (2) and the panels given.
    static std::unique_ptr<MToolBox> makeBox(const std::vector<PanelEntry> &panels, bool leftTabs = true)
    {
        auto box = std::make_unique<MToolBox>(leftTabs, nullptr, "Box");
        box->addTab(QStringLiteral("Library"), 0);
        box->addTab(QStringLiteral("Files"), 1);
        box->addTab(QStringLiteral("Output"), 2);
        for (const PanelEntry &entry : panels)
            EXPECT_EQ(box->addWidget(namedContent(QString::fromLatin1(entry.name), entry.height), QString::fromLatin1(entry.tab),
                                     entry.order, entry.fixedHeight),
                      0);
        return box;
    }
    static DWidget *panelNamed(const MToolBox &box, const char *name)
    {
        return box.findChild<DWidget *>(QString::fromLatin1(name));
    }
    static QStringList names(const QList<DWidget *> &panels)
    {
        QStringList out;
        for (const DWidget *panel : panels)
            out << panel->objectName();
        return out;
    }
};

} // namespace toolboxtest
