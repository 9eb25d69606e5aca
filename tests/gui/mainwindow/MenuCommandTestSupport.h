#pragma once

// Helpers of the menu command tests: the command stack's message labels as a recording double,
// and the catalog and main window of the tool bar tests with those labels installed.

#include "TopToolBarTestSupport.h"

#include "Commander.h"
#include "CommanderNeighbours.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace mainwindowtest {

// The command stack's two message labels, recording each message as "small|text|seconds" or
// "large|text|seconds". Installed for the object's lifetime; the labels go with it.
class MessageLabels
{
public:
    MessageLabels() : m_log(std::make_shared<QStringList>())
    {
        CommanderNeighbours::installed().makeMessageWidget = [log = m_log](const QFont &, TransientMessageWidget::Place place) {
            return std::unique_ptr<TransientMessageWidget>(
                new Label(log, place == TransientMessageWidget::Place::Centre ? "large" : "small"));
        };
        Commander::the()->createMessageWidgets();
    }
    ~MessageLabels()
    {
        CommanderNeighbours::installed().makeMessageWidget = {};
        Commander::the()->createMessageWidgets();
    }
    MessageLabels(const MessageLabels &) = delete;
    MessageLabels &operator=(const MessageLabels &) = delete;

    // What was shown since the last call.
    QStringList take() { return std::exchange(*m_log, QStringList()); }

private:
    class Label : public TransientMessageWidget
    {
    public:
        Label(std::shared_ptr<QStringList> log, const char *size) : m_log(std::move(log)), m_size(size) {}
        void showMessage(const QString &text, double seconds) override
        {
            *m_log << QStringLiteral("%1|%2|%3").arg(QLatin1String(m_size), text).arg(seconds);
        }
        void placeOver(QObject *) override {}

    private:
        std::shared_ptr<QStringList> m_log;
        const char *m_size;
    };

    std::shared_ptr<QStringList> m_log;
};

// The tool bar tests' catalog and main window, with the message labels recording.
class LabelledWindowTest : public toolbartest::ToolBarCatalogTest
{
protected:
    void SetUp() override
    {
        ToolBarCatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_labels.emplace();
    }
    void TearDown() override
    {
        m_labels.reset();
        ToolBarCatalogTest::TearDown();
    }

    std::optional<MessageLabels> m_labels;
};

} // namespace mainwindowtest
