#pragma once

#include "PropertyCells.h"

#include <QIcon>
#include <QList>

class CIconButton;

// The version marks as rows of icon buttons, one per value, the button's index being the value:
// a click writes that value unless it is the current one. They start read-only; the editor opens
// them for the hot version. The buttons take no focus: the marks have their keys in the main
// window.
class CMarkPropertyCell : public CPropertyCellBase
{
    Q_OBJECT

public:
    void update(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) override;
    void setReadOnly(bool readOnly) override { m_bReadOnly = readOnly; }
    bool isReadOnly() const { return m_bReadOnly; }
    void clearFocus() override {}
    const QList<CIconButton *> &buttons() const { return m_buttons; }
    // Which buttons show their "on" picture, as "0 1 1 0 0 0" (tests read the state this way).
    QString litButtons() const;

public slots:
    void clicked(bool checked);

protected:
    // The tool tips and the pictures of the buttons, off and on, by value.
    struct Look
    {
        QStringList toolTips;
        QStringList offFiles;
        QStringList onFiles;
    };
    CMarkPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent, const Look &look,
                      bool ratingStars);
    // The value shown, read from the field's text (not a number reads as 0).
    virtual int shownValue(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) const;
    void setIcons(int value);

private:
    QWidget *m_pButtonBox;
    CExifWidget *m_pExifWidget;
    IptcDataDisplay *m_pDisplay;
    bool m_bReadOnly = true;
    AssetPtr<VersionAsset> m_version;
    QList<CIconButton *> m_buttons;
    QList<QIcon> m_offIcons;
    QList<QIcon> m_onIcons;
    QList<bool> m_lit;
    // The rating lights stars up to the value and keeps the first button's no-rating picture;
    // the label and flag light the value's button alone.
    bool m_ratingStars;
};

class CRatingPropertyCell : public CMarkPropertyCell
{
    Q_OBJECT

public:
    CRatingPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);

protected:
    int shownValue(IptcDataDisplay &display, const AssetPtr<VersionAsset> &version) const override;
};

class CLabelControlPropertyCell : public CMarkPropertyCell
{
    Q_OBJECT

public:
    CLabelControlPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);
};

class CTagControlPropertyCell : public CMarkPropertyCell
{
    Q_OBJECT

public:
    CTagControlPropertyCell(const QString &property, IptcDataDisplay *display, QWidget *parent);
};
