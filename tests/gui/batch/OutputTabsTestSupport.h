#pragma once

// A user home for the output tabs' tests: the presets home with the build tree's system home (its
// icons and profiles), the global rename formats, a scripted prompter, and a tab widget that
// holds the page under test.

#include "PresetsTestSupport.h"
#include "ScriptedPrompter.h"

#include "RenameFormats.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <memory>

namespace outputtabstest {

// From the focus on the first widget, Tab visits the others in their order.
inline void expectTabOrder(const QList<QWidget *> &order)
{
    order.first()->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        EXPECT_EQ(focused, order[i]) << "after " << order[i - 1]->objectName().toStdString() << " came "
                                     << (focused ? focused->objectName().toStdString() : std::string("nothing"));
    }
}

class OutputTabsTest : public presetstest::PresetsHomeTest
{
protected:
    void SetUp() override
    {
        PresetsHomeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_globals->setFolders(MString(m_home), MString(lumoratest::defaultSystemHome()));
        RenameFormats::createForGlobals(*m_globals);
    }

    RenameFormats &formats() const { return *m_globals->getRenameFormats(); }

    // The entries of a combo box, in order.
    template <typename Combo>
    static QStringList entries(const Combo *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    lumoratest::ScriptedPrompter m_prompter;
    QTabWidget m_tabs;
};

} // namespace outputtabstest
