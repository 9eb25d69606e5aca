#pragma once

#include "MetadataManagerAccess.h"

#include <QObject>
#include <QPointer>

class CIptcDataController;
class CIptcDataManagerWidget;
class CIptcDataSetController;

// Owns what edits the metadata sets: the field controller (whose tree is built at the window's
// first show), the set controller (which reads the metadata-set file when it is made) and the
// Metadata Set Manager window, hidden until shown. The HUD, the metadata panel, the display
// preferences and the web gallery read the sets through setsController().
class CIptcDataManager : public QObject, public MetadataManagerAccess
{
    Q_OBJECT

public:
    // The user home's metadata-set file.
    CIptcDataManager();
    // The given file instead.
    explicit CIptcDataManager(const QString &setFile);
    // Closes the window, which saves the sets when they changed, then deletes both controllers.
    ~CIptcDataManager() override;

    CIptcDataController *iptcDataController() const { return m_fields; }
    CIptcDataSetController *setsController() const { return m_sets; }
    CIptcDataManagerWidget *view() const;

public slots:
    void showView() override;

private:
    void build();

    CIptcDataController *m_fields = nullptr;
    CIptcDataSetController *m_sets = nullptr;
    QPointer<CIptcDataManagerWidget> m_view;
};
