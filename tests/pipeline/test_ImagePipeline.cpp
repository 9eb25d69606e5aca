/*
 * Checks where an image pipeline puts a new filter, how it numbers and finds its filters, and when
 * it deletes them. The tests start from a fresh pipeline holding A, B and C, except for one check
 * of an empty one. Filters go in first and steps are numbered by a separate call afterwards, once
 * the order is final. Built-in and plug-in filters enter by different calls: a name already taken
 * ends the process for the first and is a logged refusal for the second.
 */
#include "MessageCapture.h"
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace pipetest;

namespace {

std::unique_ptr<ImagePipeline> abc()
{
    // The pipeline takes over the raw pointers. Each filter is put last, so the places are A 0, B
    // 1 and C 2.
    auto pipe = std::make_unique<ImagePipeline>();
    for (const char *name : {"A", "B", "C"})
        pipe->addFilter(new StandInFilter(QString::fromLatin1(name)), ImagePipeline::Last, QString());
    return pipe;
}

} // namespace

TEST(ImagePipeline, PlacementsPutTheFilterWhereTheyName)
{
    struct Case {
        ImagePipeline::Placement placement;
        const char *anchor;
        bool added;
        QStringList order;
    };
    // The anchor counts for Before and After alone. Before B, at place 1, puts N at 1 and moves B
    // to 2 and C to 3. A refused filter must leave the three others untouched.
    const Case cases[] = {
        {ImagePipeline::First, "", true, {"N", "A", "B", "C"}},
        {ImagePipeline::Last, "", true, {"A", "B", "C", "N"}},
        {ImagePipeline::Before, "B", true, {"A", "N", "B", "C"}},
        {ImagePipeline::After, "B", true, {"A", "B", "N", "C"}},
        {ImagePipeline::After, "C", true, {"A", "B", "C", "N"}},
        {ImagePipeline::Before, "A", true, {"N", "A", "B", "C"}},
        {ImagePipeline::Before, "Missing", false, {"A", "B", "C"}},
        {ImagePipeline::After, "b", false, {"A", "B", "C"}}, // names are exact
        {ImagePipeline::Placement(7), "", false, {"A", "B", "C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.placement << " " << c.anchor);
        auto pipe = abc();
        int deleted = 0;
        EXPECT_EQ(pipe->addFilter(new CountedFilter("N", &deleted), c.placement, QString::fromLatin1(c.anchor)), c.added);
        EXPECT_EQ(namesOf(*pipe), c.order);
        EXPECT_EQ(pipe->count(), int(c.order.size()));
        // The last step is a place, not a count: 3 once N has joined, 2 when it was refused.
        EXPECT_EQ(pipe->lastStep(), int(c.order.size()) - 1);
        EXPECT_EQ(pipe->hasFilter("N"), c.added);
        EXPECT_EQ(deleted, c.added ? 0 : 1) << "a filter that goes nowhere is not kept";
        // Destroyed here, while the counter can still be read. An added filter goes from 0 to 1
        // deletions; a refused one stays at 1, so it is not deleted twice.
        pipe.reset();
        EXPECT_EQ(deleted, 1) << "the pipeline owns its filters";
    }
}

TEST(ImagePipeline, StepsAreNumberedOnceByPlaceAndLogged)
{
    auto pipe = abc();
    pipe->addFilter(new StandInFilter("N"), ImagePipeline::Before, "B");
    // Capturing starts after the filters are in, because the lines are compared as a whole and an
    // earlier message would break the match.
    lumoratest::MessageCapture log;
    pipe->numberSteps();
    EXPECT_EQ(log.lines(), QStringList({"0: A", "1: N", "2: B", "3: C"}));
    for (int step = 0; step < pipe->count(); ++step)
        EXPECT_EQ(pipe->filter(step)->step(), step);
    // N pushed C from place 2 to 3, and both lookups must give the same object.
    EXPECT_EQ(pipe->filter("C"), pipe->filter(3));
    EXPECT_EQ(pipe->filter("Nothing"), nullptr);
    EXPECT_FALSE(pipe->hasFilter("Nothing"));

    ImagePipeline empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.lastStep(), -1);
}

TEST(ImagePipelineDeathTest, BuiltInNamesAreUnique)
{
    EXPECT_DEATH(
        {
            auto pipe = abc();
            pipe->addFilter(new StandInFilter("B"), ImagePipeline::Last, QString());
        },
        "Filter name collision");
    // Three filters make steps 0 to 2 valid, so 3 is the first one out of range.
    EXPECT_DEATH(abc()->filter(3), "Pipe step out of range");
}

// Plug-in filters join only while the pipeline accepts them; a refused one is deleted, and a
// refusal while they are accepted is logged.
TEST(ImagePipeline, PluginFiltersJoinOnlyWhileAcceptedAndNeverTakeAName)
{
    struct Case {
        const char *name;
        bool accepting;
        ImagePipeline::Placement placement;
        const char *anchor;
        bool added;
        bool logged;
    };
    const Case cases[] = {
        {"P", true, ImagePipeline::After, "A", true, false},
        {"P", false, ImagePipeline::After, "A", false, false},
        {"B", true, ImagePipeline::Last, "", false, true},
        {"P", true, ImagePipeline::Before, "Missing", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.accepting << " " << c.anchor);
        auto pipe = abc();
        pipe->setAcceptsPlugins(c.accepting);
        int deleted = 0;
        lumoratest::MessageCapture log;
        // Ownership moves into the call, so a refused filter is already gone when it returns and
        // the counter can be read on the next line.
        EXPECT_EQ(pipe->addPluginFilter(std::make_unique<CountedFilter>(c.name, &deleted), c.placement, c.anchor),
                  c.added);
        EXPECT_EQ(deleted, c.added ? 0 : 1);
        EXPECT_EQ(pipe->count(), c.added ? 4 : 3);
        EXPECT_EQ(log.contains(QStringLiteral("Plugin filter not added ") + c.name), c.logged);
        EXPECT_EQ(pipe->filter("B")->name(), "B") << "the built-in filter keeps its name";
    }
    // Without a monitor conversion, Last is after every filter.
    auto pipe = abc();
    pipe->setAcceptsPlugins(true);
    int deleted = 0;
    // Stops the test on a refusal, since looking up P by name would then give null and the last
    // line would dereference it.
    ASSERT_TRUE(pipe->addPluginFilter(std::make_unique<CountedFilter>("P", &deleted), ImagePipeline::Last, QString()));
    pipe->numberSteps();
    EXPECT_EQ(pipe->filter("P")->step(), 3);
}
