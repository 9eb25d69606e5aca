#pragma once

#include "KeywordManagerAccess.h"

#include <QObject>
#include <QPointer>

class CKeywordManagerWidget;
class CKeywordSetsController;
class CKeywordSetsWidget;
class CKeywordsController;

// Owns what edits keywords and keyword sets: the keywords controller (which reads the keywords
// file), the keyword-set controller (which reads the keyword-set file) and the Keyword Manager
// window, hidden until shown. The sets panel registers itself here; it is held guarded.
class CKeywordManager : public QObject, public KeywordManagerAccess
{
    Q_OBJECT

public:
    // The user home's files.
    CKeywordManager();
    // The given keywords and keyword-set files instead.
    CKeywordManager(const QString &keywordFile, const QString &setFile);
    // Closes the window, which saves both files, then deletes the set controller and the
    // keywords controller.
    ~CKeywordManager() override;

    CKeywordsController *keywordsController() const { return m_keywords; }
    CKeywordSetsController *setsController() const { return m_sets; }
    CKeywordManagerWidget *view() const;
    CKeywordSetsWidget *setsView() const;
    void setSetsView(CKeywordSetsWidget *panel);

public slots:
    void showView() override;

private:
    void build();

    CKeywordsController *m_keywords = nullptr;
    CKeywordSetsController *m_sets = nullptr;
    QPointer<CKeywordManagerWidget> m_view;
    QPointer<CKeywordSetsWidget> m_setsView;
};
