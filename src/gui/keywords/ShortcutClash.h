#pragma once

#include <QKeySequence>

#include <functional>

class CKeywordsController;
class CKeywordSetsController;

// Gives a keyword or a keyword set a key another holder may have: a menu command, a batch queue,
// another keyword or another set. When someone holds it the user is asked the shortcut tables'
// question (askToTakeKeyFrom); agreed, the holder gives it up and `assign` runs, a keyword's or
// set's giving up in the same undoable step (named `stepName`). `current` is the asker's own key,
// which clashes with nobody. False when the user declined; nothing changed then.
bool assignShortcut(CKeywordsController *keywords, CKeywordSetsController *sets, const QKeySequence &key,
                    const QKeySequence &current, const QString &stepName, const std::function<void()> &assign);
