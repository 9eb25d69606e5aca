#pragma once

#include <QString>

// A mix-in that marks, among the live objects sharing a name, the one that answers for all of
// them: the one that claimed the role last (beOne). The catalog trees use it so that main-window
// actions they share are carried out once, by the tree the user worked in last. A new object is
// not the one until it claims the role; the one that goes leaves its name without one. GUI
// thread only.
class Oner
{
public:
    explicit Oner(QString name);
    ~Oner();
    Oner(const Oner &) = delete;
    Oner &operator=(const Oner &) = delete;

    void beOne();
    // Whether this object is the one of its name.
    bool theOne() const;
    // Whether any object of the name is the one.
    bool anyOne() const;

private:
    QString m_name;
};
