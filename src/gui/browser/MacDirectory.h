#pragma once

#include "BaseDirectory.h"

class MacDirectoryView;

// A folder item of the platform folder tree: a top-level item for a path (the home folder, a
// volume, a favourite's folder), shown under the name the desktop gives it, or a child folder.
// Its listing leaves out invisible folders, bundles and packages (a dotted folder holding
// "Contents"); children come in ascending name order, case-sensitive.
class MacDirectory : public BaseDirectory
{
public:
    // A top-level item for the path (inserted by the caller).
    MacDirectory(MacDirectoryView *view, const QString &path);
    // A child folder of the parent item (inserted by the caller).
    MacDirectory(BaseDirectory *parent, const QString &name);

    QString text(int column) const override;
    void setOpen(bool open) override;
    QString fullName() const override;

    // The path a top-level item stands for; empty for a child.
    const QString &rootPath() const { return m_rootPath; }

private:
    // The desktop's icon of a folder that exists and can be read.
    void takePlatformIcon();

    QString m_rootPath;
};
