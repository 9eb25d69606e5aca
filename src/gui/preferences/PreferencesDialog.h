#pragma once

#include "ui_PreferencesDialog.h"

#include <QDialog>
#include <QMap>

#include <array>
#include <functional>

class PreferencesPage;
class ShortcutWidget;

// The preferences window: the page titles on the left, one page each on the right. It builds every
// page with itself as parent and has it read its values, has every page write them back on "OK"
// and "Apply" in a fixed order, tells only the Keyboard page of "Cancel" (what an earlier "Apply"
// saved stays saved), and remembers the page shown for the rest of the run
// ("/Preferences/lastSelectedPrefRow", which the start-up sets to 0). The Development page is there
// only when the hidden setting "NoRodiveraWishes" holds the developer value. A pane's value is not
// its row: value 8 belongs to no pane, so Copy Sets (9) sits in row 8. Each page comes from the
// maker of its pane; a pane without one shows that its page is not available yet. Made as a local
// object, run with exec() and destroyed after it. GUI thread.
class PreferencesDialog : public QDialog, public Ui::PreferencesDialog
{
    Q_OBJECT

public:
    enum ePrefPane {
        eGeneralPane = 0,
        eDisplayPane = 1,
        eColorPane = 2,
        eCachePane = 3,
        eRenamePane = 4,
        eSequencesPane = 5,
        eKeyboardPane = 6,
        eSoftProofingPane = 7,
        eCopySetsPane = 9,
        eDefaultSettingsPane = 10,
        eCropPane = 11,
        eExternalEditorPane = 12,
        ePerformancePane = 13,
        eHardwareAccelerationPane = 14,
        eDevelopmentPane = 15
    };
    // The value "NoRodiveraWishes" holds in a developer's settings, the same the profiler mode and
    // the developer menu test.
    static constexpr int kDeveloperWishes = 731;

    // Makes the page of a pane with the dialog as parent. The Keyboard and Copy Sets pages are this
    // layer's own; the pages of other layers install theirs (tests install stand-ins). A null
    // maker puts the layer's own page (or none) back.
    using PageMaker = std::function<PreferencesPage *(PreferencesDialog *dialog)>;
    static void setPageMaker(ePrefPane pane, PageMaker maker);

    PreferencesDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags);

    // Shows the page of the pane; an unknown pane (Development without developer mode) is ignored.
    void setCurrentPane(ePrefPane pane);
    PreferencesPage *page(ePrefPane pane) const;
    // The list row of the pane, -1 when it has none.
    int rowOf(ePrefPane pane) const { return m_rows.value(pane, -1); }

public slots:
    void accept() override;
    void reject() override;
    // Every page writes its values; the dialog stays open.
    virtual void apply();

private:
    void init();
    void addPage(ePrefPane pane, const QString &title, int &row);
    void storeRow();

    std::array<PreferencesPage *, eDevelopmentPane + 1> m_pages{};
    ShortcutWidget *m_keyboard = nullptr;
    QMap<ePrefPane, int> m_rows;
};
