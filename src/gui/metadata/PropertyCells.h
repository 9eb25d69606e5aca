#pragma once

#include "AssetPtr.h"

#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class CExifWidget;
class IptcDataDisplay;
class KeywordSettingsWidget;
class QComboBox;
class QDateTimeEdit;
class QEvent;
class QLabel;
class QLineEdit;
class QTextEdit;
class Settings;
class VersionAsset;

// One row of the metadata editor: the name label and the value control of one metadata field,
// showing the field for the version the editor last gave it and turning an edit into a settings
// delta of that version, which it hands to the editor. The editor calls setReadOnly (true unless
// the version is the hot one) before every update, so a cell writes only to the hot version.
// Made without a parent; its widgets are the editor's children and go with the cell.
class IPropertyCell : public QObject
{
    Q_OBJECT

public:
    virtual QWidget *propertyWidget() const = 0;
    virtual QWidget *valueWidget() const = 0;
    // Shows the field's value for the version; a null version shows none.
    virtual void update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) = 0;
    virtual QString property() const = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual void clearFocus() = 0;
};

// What every cell holds: the field's name, its name label and its value control, both children of
// the editor that go with the cell.
class CPropertyCellBase : public IPropertyCell
{
public:
    ~CPropertyCellBase() override;
    QWidget *propertyWidget() const override;
    QWidget *valueWidget() const override;
    QString property() const override { return m_property; }

protected:
    CPropertyCellBase(const QString &property, QLabel *label, QWidget *value);

    QString m_property;
    QLabel *m_pPropertyLabel;

private:
    QWidget *m_pValueWidget;
};

namespace propertycell {

// The name label: the field's display name and ":", right-aligned, object name "MetadataLabel"
// for the style sheet, the name without the colon as tool tip.
QLabel *makeNameLabel(const QString &property, const IptcDataDisplay *display, QWidget *parent,
                      Qt::Alignment vertical = Qt::AlignVCenter);
// The editor that owns the cell: the parent when it is one.
CExifWidget *editorOf(QWidget *parent);
// A delta of the main layer holding the field's new value, handed to the editor for the version.
void commitValue(CExifWidget *editor, const AssetPtr<VersionAsset> &version, const QString &property,
                 const QVariant &value);
// The most used values of the field in the version's catalogue, at most ten; empty when the
// version is null or not valid.
QStringList suggestions(const IptcDataDisplay *display, const QString &property,
                        const AssetPtr<VersionAsset> &version);
// Runs the suggestion menu at the pointer and answers the suggestion chosen (empty for none).
// Replaceable so that tests choose without a modal menu.
using MenuRunner = std::function<QString(const QStringList &entries)>;
void setMenuRunner(MenuRunner runner);
QString runSuggestionMenu(const QStringList &entries);
// What an event of a text editor means to an edit that ends on Return or Enter (with any
// modifiers) or when the editor loses the focus.
enum class EditEvent { EndKey, OtherKey, FocusOut, FocusIn, Other };
EditEvent editEventOf(const QEvent *event);

} // namespace propertycell

// A read-only text value the user can select.
class CLabelPropertyCell : public CPropertyCellBase
{
public:
    CLabelPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);
    void update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) override;
    void setReadOnly(bool) override {}
    void clearFocus() override {}

private:
    QLabel *m_pValueLabel;
};

// A one-line text written with its blanks simplified when the edit ends and it differs from the
// shown value; a right click on the name offers the catalogue's most used values.
class CSingleLinePropertyCell : public CPropertyCellBase
{
    Q_OBJECT

public:
    CSingleLinePropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);
    void update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) override;
    void setReadOnly(bool readOnly) override;
    void clearFocus() override;

public slots:
    void lineEditEditingFinished();
    void contextMenuRequested(const QPoint &pos);

private:
    QLineEdit *m_pLineEdit;
    CExifWidget *m_pExifWidget;
    IptcDataDisplay *m_pDisplay;
    AssetPtr<VersionAsset> m_version;
};

class CMultiLinePropertyCell;

// The multi-line cell's control: a plain-text editor 48 pixels high in which Return and Enter
// end the edit instead of breaking the line, and so does leaving it.
class PropertyCellMultiLineWidget : public QWidget
{
    Q_OBJECT

public:
    PropertyCellMultiLineWidget(QWidget *parent, const char *name = nullptr, Qt::WindowFlags flags = {});
    QTextEdit *textEdit() const { return m_pTextEdit; }
    void setParent(CMultiLinePropertyCell *cell) { m_pCell = cell; }
    void forceClearFocus();
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    virtual void editChanged();

private:
    QTextEdit *m_pTextEdit;
    CMultiLinePropertyCell *m_pCell = nullptr;
    bool m_bEditDone = false;
};

class CMultiLinePropertyCell : public CPropertyCellBase
{
    Q_OBJECT

public:
    CMultiLinePropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);
    void update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) override;
    void setReadOnly(bool readOnly) override { m_bReadOnly = readOnly; }
    void clearFocus() override;
    // Writes the editor's text when it differs from the shown value.
    void editFinished();

public slots:
    void contextMenuRequested(const QPoint &pos);

private:
    PropertyCellMultiLineWidget *m_pMultiLineWidget;
    CExifWidget *m_pExifWidget;
    IptcDataDisplay *m_pDisplay;
    AssetPtr<VersionAsset> m_version;
    bool m_bReadOnly = false;
};

// The keyword list of the shown version, on a keyword panel the cell drives.
class CKeywordPropertyCell : public CPropertyCellBase
{
    Q_OBJECT

public:
    CKeywordPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);
    void update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) override;
    void setReadOnly(bool readOnly) override { m_bReadOnly = readOnly; }
    void clearFocus() override;
    KeywordSettingsWidget *keywordWidget() const { return m_pKeywordWidget; }

public slots:
    void contextMenuRequested(const QPoint &pos);

private:
    KeywordSettingsWidget *m_pKeywordWidget;
    IptcDataDisplay *m_pDisplay;
    AssetPtr<VersionAsset> m_version;
    bool m_bReadOnly = false;
};

// A date and time; the least date-time (1000-01-01 00:00) stands for a field without a value.
// An edit is written as "yyyy-MM-dd HH:mm:ss.zzz" only when the user changed the date-time.
class CDateTimePropertyCell : public CPropertyCellBase
{
    Q_OBJECT

public:
    CDateTimePropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);
    void update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) override;
    void setReadOnly(bool readOnly) override;
    void clearFocus() override;

public slots:
    void dateTimeEditingFinished();

private:
    QDateTimeEdit *m_pDateTimeEdit;
    CExifWidget *m_pExifWidget;
    IptcDataDisplay *m_pDisplay;
    AssetPtr<VersionAsset> m_version;
    QDateTime m_shown; // the date-time update showed, to tell the user's change from none
};

// The lens: the current value, and once per update, at the first highlight of the open list,
// the lenses the lens database knows for the version's camera.
class CComboPropertyCell : public CPropertyCellBase
{
    Q_OBJECT

public:
    CComboPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);
    void update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) override;
    void setReadOnly(bool readOnly) override { m_bReadOnly = readOnly; }
    void clearFocus() override;

public slots:
    void comboCurrentHighlightedChanged(const QString &text);
    void comboCurrentIndexChanged(int index);

private:
    QComboBox *m_pCombo;
    CExifWidget *m_pExifWidget;
    IptcDataDisplay *m_pDisplay;
    bool m_bReadOnly = false;
    AssetPtr<VersionAsset> m_version;
    bool m_bFillLensList = true;
};
