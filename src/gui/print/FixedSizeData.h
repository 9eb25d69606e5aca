#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

// One named print size of the fixed size page's list: a width and a height in inches or
// millimetres. A line of the list file is "name|unit|width|height"; the name is kept exactly as
// written, blanks included, since it is also what the page looks the size up by.
class FixedSizeData
{
public:
    enum sizeUnits { Inches = 0, Millimetres = 1 };

    // An empty name, 2 by 3 inches.
    FixedSizeData() = default;
    FixedSizeData(const QString &name, sizeUnits unit, double width, double height);

    void setName(const QString &name) { m_name = name; }
    QString name() const { return m_name; }
    sizeUnits sizeUnit() const { return m_unit; }
    // Width and height in the entry's unit.
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size, sizeUnits unit);
    // Width and height in millimetres.
    QSizeF sizeMM() const;

    // Reads one line of the file. False, with the entry unchanged, for a line of fewer than four
    // fields. The unit is millimetres when the second field reads "mm" in any case and spacing,
    // inches otherwise ("in", "cm", nothing); a number that does not read, or is not finite,
    // counts as 0. Fields after the fourth are ignored.
    bool fromString(const QString &line);
    // The line form, numbers as printf's "%g" writes them in the C locale, without line end.
    QString toString() const;

private:
    QString m_name;
    sizeUnits m_unit = Inches;
    QSizeF m_size{2.0, 3.0};
};

// The list of named print sizes of the interface language: "printFixedSizes.txt" in
// "locale/<code>/" of the user home, UTF-8 (a byte-order mark is honoured). The program's default
// files install it; the program reads it and never writes it. GUI thread.
class FixedSizeDataController
{
public:
    // The entries in file order.
    const QList<FixedSizeData> &fixedSizeDataList() const { return m_list; }

    // Replaces the list by the file's entries, blank lines and lines that do not read left out.
    // False, with the list empty, when the file is missing (silently) or cannot be read (logged
    // "Couldn't open %s for reading"); true otherwise, also for a file without entries.
    bool loadData();
    // Writes the list over the file, whole or not at all; false (logged "Couldn't open %s for
    // writing", with the reason in error when given) when it could not be written.
    bool saveData(QString *error = nullptr) const;
    // The first entry of exactly that name.
    std::optional<FixedSizeData> findByName(const QString &name) const;

    // The list file of the current interface language.
    static QString filePath();

private:
    QList<FixedSizeData> m_list;
};
