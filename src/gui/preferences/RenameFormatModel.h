#pragma once

#include <QAbstractTableModel>

#include <memory>

class RenameFormats;

// The table of the Renaming page: the named rename formats in name order, names in column 0 and
// templates in column 1, both editable. The model edits a private list loaded from the language's
// "rename.txt"; saveChanges writes it and has the global list load it again, and a page left
// without saving changes neither. GUI thread.
//
// A row keeps no place of its own: a rename or an addition puts the format where its name sorts,
// announced as a layout change or a row insertion, so views and their selections follow it.
class RenameFormatModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RenameFormatModel(QObject *parent = nullptr);
    ~RenameFormatModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A name edited to another format's name replaces that format; a blank name is refused.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int first, int count, const QModelIndex &parent = QModelIndex()) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Adds the format under the name, or replaces the format of that name; false for a blank name.
    bool addRenameFormat(const QString &name, const QString &format);
    // Writes the private list and has the global list load it; false when it could not be written.
    bool saveChanges(QString *failure = nullptr);

private:
    QString nameAt(int row) const;
    int rowOf(const QString &name) const;
    bool rename(int row, const QString &name);

    std::unique_ptr<RenameFormats> m_renameFormats;
};
