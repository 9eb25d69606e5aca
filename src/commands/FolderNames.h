#pragma once

#include <QString>

// The one check of a name typed for a folder, shared by every command that makes or renames a
// folder from a typed name (the catalogue tree's New Library Folder and its editor, the folder
// tree's New Folder and Rename): the name must name one visible folder inside its parent. Any
// thread; accept() tells through the prompter.
namespace foldernames {

// Why the name cannot name one folder inside its parent, as the user is told; empty when it can.
QString problem(const QString &name);
// True when the name is acceptable; otherwise tells the problem under the title and is false.
bool accept(const QString &name, const QString &title);

} // namespace foldernames
