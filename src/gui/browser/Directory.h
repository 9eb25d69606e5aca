#pragma once

#include "BaseDirectory.h"

// A real folder of the plain folder tree: a top-level item named by its whole path (the drives,
// the favourites, the capture placeholder) or a child named by its file name. Its entries are read
// at its first opening, in name order ignoring case, without hidden or system entries.
class Directory : public BaseDirectory
{
public:
    // A top-level item for the path; its maker gives it an icon.
    Directory(DirectoryView *view, const QString &path);
    // A child of the folder item (inserted by the caller).
    Directory(BaseDirectory *parent, const QString &name);

    QString text(int column) const override;
    void setOpen(bool open) override;
    QString fullName() const override;
};
