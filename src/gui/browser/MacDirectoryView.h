#pragma once

#include "DirectoryView.h"

#include <QHash>

// The folder tree the browser builds: the top level reads, from the top, the favourites (the
// last added first), the volumes in ascending name order and the home folder last, unless
// "/Preferences/browsersort" sorts the tree by name. Folders are listed as the desktop shows
// them: no hidden or invisible folders, bundles or packages. A path is found below the deepest
// home or volume item covering it on whole path components; favourites only point at folders.
//
// Icons come from the icon theme, made once per icon name and kept across rebuilds while the view
// lives. GUI thread only.
class MacDirectoryView : public DirectoryView
{
    Q_OBJECT

public:
    MacDirectoryView(QWidget *parent, const char *name, bool showDirsOnly);
    ~MacDirectoryView() override;

    void setup() override;
    BaseDirectory *getItem(const QString &path) override;

    // The theme icon of the name, from the cache or made and cached; the built-in closed folder
    // where the theme has none.
    const QIcon *iconFor(const QString &iconName);
    // The icon of a capture placeholder; this tree makes none.
    const QIcon *capturePixmap() const { return nullptr; }

protected:
    BaseDirectory *makeTopLevel(const QString &path) override;

private:
    QHash<QString, QIcon *> m_iconCache; // owns its icons
};
