#pragma once

#include "CHudWidget.h"

#include <QPoint>
#include <QString>

class CExifWidget;
class CIptcDataSet;
class CIptcDataSetController;

// The metadata HUD: a small floating editor, mostly read-only, that trails the pointer by
// (20, 20) while it is shown, like a large tool tip, and shows the version under the pointer
// with the fields of the metadata set the display preferences name (the first set when that one
// is gone). It follows the set's fields and name as the Metadata Set Manager changes them.
class CExifHud : public CHudWidget
{
    Q_OBJECT

public:
    static constexpr int kPointerOffset = 20;

    explicit CExifHud(QWidget *parent);
    ~CExifHud() override;

    CExifWidget *exifWidget() const { return m_pExifWidget; }
    const QString &setName() const { return m_setName; }

    // The field names of a set's entries: each entry's text after its last ";".
    static QStringList fieldNames(const CIptcDataSet &set);

public slots:
    void dataChanged(CIptcDataSet *pSet);
    void nameChanged(CIptcDataSet *pSet, QString sName);
    void updateWidget();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static CIptcDataSetController *setController();

    CExifWidget *m_pExifWidget;
    QString m_setName;
};
