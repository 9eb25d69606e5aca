#pragma once

#include <QString>
#include <QVariantList>

// A stored condition of a query container, compiled. The conditions come from catalogs that may
// come from anyone, so none is ever run as it is written (decision 340): one parser reads it
// against a small grammar and writes the SQL itself, from names this code knows, with every literal
// bound as a parameter. What the grammar does not know is refused, with the character position at
// fault.
//
// The condition is a boolean expression over the Container row named C:
//   - columns of C (C.hid, C.id, C.childID, C.userOrder, C.name, C.type, C.master, C.isStack,
//     C.remove), and of the Version row that C.childID names (V.rating, V.name, ...);
//   - comparisons (= == != <> < <= > >=), [NOT] LIKE with an optional one-character ESCAPE
//     (both sides case-folded, so it ignores the case of every script, not of ASCII alone),
//     IS [NOT] NULL, [NOT] IN with a list of literals;
//   - AND, OR, NOT and brackets;
//   - C.childID [NOT] IN (SELECT childID FROM Browse WHERE ...) and
//     C.childID [NOT] IN (SELECT id FROM Version WHERE ...): the metadata and version rows of the
//     child, whose inner conditions name that table's own columns. No other selection is taken.
//   - literals: integers, decimals and single-quoted texts ('' inside for a quote).
// Keywords and names are case-insensitive. Comments, statement separators, functions, other
// tables and sub-selects of any other form are refused.
struct ContainerCondition {
    // The compiled expression (bracketed as a whole), "?" where values are bound; empty when the
    // text was refused.
    QString sql;
    QVariantList values;
    // Why the text was refused ("... at character N", counted from 1); empty when it compiled.
    QString error;
    // The 1-based character at fault, 0 when the text compiled.
    int errorPosition = 0;

    bool isValid() const { return error.isEmpty(); }

    // Compiles a non-empty condition text.
    static ContainerCondition compile(const QString &text);
};
