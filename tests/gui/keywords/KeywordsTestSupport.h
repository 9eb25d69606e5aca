#pragma once

// Helpers of the keyword tests: a small tree built in a controller, the attributes of a saved
// keywords file as xmllint reads them, and a controller whose applications are recorded.

#include "CKeyword.h"
#include "CKeywordsController.h"
#include "TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <array>

namespace keywordtest {

// A keyword appended below the parent, straight into the tree (no command).
inline CKeyword *add(CKeyword *parent, const QString &name)
{
    auto *keyword = new CKeyword(name, parent, false);
    parent->addChild(keyword, -1);
    return keyword;
}

// Places (France (Paris), Spain), People, and a child-free Twins: the fixture of most tests.
inline void buildTree(CKeywordsController &controller)
{
    CKeyword *root = controller.getRoot();
    CKeyword *places = add(root, QStringLiteral("Places"));
    CKeyword *france = add(places, QStringLiteral("France"));
    add(france, QStringLiteral("Paris"));
    add(places, QStringLiteral("Spain"));
    add(root, QStringLiteral("People"));
    CKeyword::resetInternalPath(root);
}

// The text of an attribute as xmllint prints it, its character references decoded.
inline QString decodeReferences(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&') {
            out += text.at(i);
            continue;
        }
        const qsizetype end = text.indexOf(u';', i);
        const QString entity = text.mid(i + 1, end - i - 1);
        if (entity.startsWith(QStringLiteral("#x")))
            out += QString::fromUcs4(std::array<char32_t, 1>{char32_t(entity.mid(2).toUInt(nullptr, 16))}.data(), 1);
        else if (entity.startsWith(u'#'))
            out += QString::fromUcs4(std::array<char32_t, 1>{char32_t(entity.mid(1).toUInt())}.data(), 1);
        else
            out += entity == QLatin1String("amp") ? u'&' : entity == QLatin1String("quot") ? u'"'
                   : entity == QLatin1String("lt")  ? u'<' : entity == QLatin1String("gt") ? u'>' : u'\'';
        i = end;
    }
    return out;
}

// The values of one attribute of every keyword element of a file, in document order, as
// xmllint reads them.
inline QStringList attributeValues(const QString &file, const QString &attribute)
{
    const QByteArray out = lumoratest::runTool(
            QStringLiteral("xmllint"),
            {QStringLiteral("--xpath"), QStringLiteral("//*[local-name()='CKeyword']/@") + attribute, file});
    QStringList values;
    const QString text = QString::fromUtf8(out);
    // xmllint prints ` name="value"` per attribute, escaping quotes.
    qsizetype at = 0;
    const QString opening = attribute + QStringLiteral("=\"");
    while ((at = text.indexOf(opening, at)) >= 0) {
        at += opening.size();
        const qsizetype end = text.indexOf(u'"', at);
        values << decodeReferences(text.mid(at, end - at));
        at = end + 1;
    }
    return values;
}

// The depth of every keyword element (the root keyword is 1), in document order.
inline QStringList depths(const QString &file)
{
    QStringList values;
    for (int depth = 1;; ++depth) {
        const QString count = QString::fromUtf8(lumoratest::runTool(
                QStringLiteral("xmllint"),
                {QStringLiteral("--xpath"),
                 QStringLiteral("count(//*[local-name()='CKeyword'][count(ancestor::*[local-name()='CKeyword'])=%1])")
                         .arg(depth - 1),
                 file})).trimmed();
        if (count.toInt() == 0)
            break;
        values << QStringLiteral("%1:%2").arg(depth).arg(count);
    }
    return values;
}

// A controller whose applications are recorded instead of pushed.
class RecordingController : public CKeywordsController
{
public:
    using CKeywordsController::CKeywordsController;
    void applyKeywords(const QString &keywords) override { applied << keywords; }
    QStringList applied;
};

} // namespace keywordtest

#include "CKeywordModel.h"
#include "Commander.h"
#include "GlobalsTestSupport.h"
#include "ScriptedPrompter.h"

#include <QTemporaryDir>
#include <QTreeView>

#include <functional>
#include <optional>

namespace keywordtest {

// The tree below the keyword as text: "Places(France(Paris),Spain),People".
inline QString describeTree(const CKeyword *keyword)
{
    QStringList parts;
    for (int row = 0; row < keyword->childCount(); ++row) {
        const CKeyword *child = keyword->child(row);
        parts << (child->childCount() ? child->name() + u'(' + describeTree(child) + u')' : child->name());
    }
    return parts.join(u',');
}

inline const QString kTree = QStringLiteral("Places(France(Paris),Spain),People");

// Globals on a temporary settings file, a scripted prompter, and a controller over the fixture
// tree whose view is a plain tree view over a keyword model; the command stack is emptied after.
class ControllerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
        globals->setStartingUp(false);
        m_previous = Prompter::install(&m_prompter);
        Commander::the()->clear();
        m_controller.emplace(m_dir.filePath(QStringLiteral("keywords.xml")));
        buildTree(*m_controller);
        m_model.emplace(&*m_controller);
        m_view.setModel(&*m_model);
        m_controller->setView(&m_view);
    }
    void TearDown() override
    {
        Commander::the()->clear();
        m_view.setModel(nullptr);
        m_model.reset();
        m_controller.reset();
        Prompter::install(m_previous);
        m_globals.reset();
    }

    CKeywordsController &controller() { return *m_controller; }
    CKeyword *keyword(const char *path) { return m_controller->findKeyword(QLatin1String(path)); }
    QString tree() { return describeTree(m_controller->getRoot()); }
    // Selects the rows of the keywords in the view, in the order given.
    void select(const QList<const char *> &paths)
    {
        m_view.selectionModel()->clearSelection();
        for (const char *path : paths)
            m_view.selectionModel()->select(m_model->createModelIndex(keyword(path)),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QTemporaryDir m_dir;
    std::optional<lumoratest::ScopedGlobals> m_globals;
    lumoratest::ScriptedPrompter m_prompter;
    Prompter *m_previous = nullptr;
    std::optional<CKeywordsController> m_controller;
    std::optional<CKeywordModel> m_model;
    QTreeView m_view;
};

} // namespace keywordtest
