#pragma once

// Test helpers of the preferences pages that show in the dialog: the dialog opened at a page,
// its Tab chain and its screenshot.

#include "Globals.h"
#include "PreferencesDialog.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace preferencestest {

// Opens the dialog at the pane, walks Tab from the page list and expects the page's inputs in
// the order given, then the dialog's buttons; saves the page's screenshot as the name. The pages
// take their icons from the program's system home.
inline void expectTabChainAndScreenshot(PreferencesDialog::ePrefPane pane, const QStringList &inputs, const QString &name)
{
    globals->setFolders(globals->getUserHome(), MString(lumoratest::defaultSystemHome()));
    PreferencesDialog dialog(nullptr, nullptr, false, {});
    dialog.setCurrentPane(pane);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(QApplication::focusWidget(), dialog.m_listBox);
    QStringList visited;
    for (qsizetype i = 0; i < inputs.size() + 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    const QStringList buttons{QStringLiteral("m_okButton"), QStringLiteral("m_cancelButton"),
                              QStringLiteral("m_applyButton")};
    EXPECT_EQ(visited, inputs + buttons);
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(&dialog, name).isEmpty());
}

} // namespace preferencestest
