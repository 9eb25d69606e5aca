#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class PipeFilter;

// An ordered list of pipe filters with a name index; a filter's step is its place in the list.
// Code finds a step by its filter's name, never by number, since plug-ins and the profiler mode
// shift the numbers.
//
// A pipeline is filled while it is built, on one thread: the built-in filters, then the plug-ins'
// while it accepts them, then the steps are numbered. From then on it never changes and every
// thread reads it without a lock. It owns its filters; the program's pipelines are never
// destroyed, so their filters outlive every stack.
class ImagePipeline
{
public:
    // Where addFilter puts a filter; the plug-in interface passes the same values.
    enum Placement : int {
        First = 0,  // before every filter
        Last = 1,   // after every filter
        Before = 2, // immediately before the filter with the given name
        After = 3,  // immediately after the filter with the given name
    };

    // The conversion of the developed picture for the screen, the last step of the main pipeline.
    static constexpr const char *kMonitorStep = "WorkingToMonitor";

    ImagePipeline();
    ~ImagePipeline();
    ImagePipeline(const ImagePipeline &) = delete;
    ImagePipeline &operator=(const ImagePipeline &) = delete;

    // Adds a built-in filter, which the pipeline owns from now on. The name is the anchor of
    // Before and After. False, and the filter deleted, when the anchor is missing or the
    // placement unknown. A name already in the pipeline stops the program ("Filter name
    // collision"): built-in names are unique.
    bool addFilter(PipeFilter *filter, Placement placement, const QString &name);
    // Adds a plug-in's filter, only while the pipeline accepts plug-ins; otherwise, and when the
    // anchor is missing or the filter's name is taken, the filter is refused and deleted (a
    // refusal while plug-ins are accepted is logged with "Plugin filter not added "). Last puts
    // it right before the monitor conversion (kMonitorStep) when the pipeline has one: the
    // outputs copy the step before that conversion, so a filter after it would reach the screen
    // only.
    bool addPluginFilter(std::unique_ptr<PipeFilter> filter, Placement placement, const QString &name);
    void setAcceptsPlugins(bool accepts) { m_acceptsPlugins = accepts; }
    bool acceptsPlugins() const { return m_acceptsPlugins; }

    // Logs the step with the filter's name and sets the filter's step.
    void setFilterStep(PipeFilter *filter, int step);
    // Numbers every step by its place; called once, after the last filter was added.
    void numberSteps();

    int count() const { return int(m_filters.size()); }
    int lastStep() const { return count() - 1; }
    // The filter of a step in 0 .. lastStep().
    PipeFilter *filter(int step) const;
    // The filter of that name, or null.
    PipeFilter *filter(const QString &name) const { return m_byName.value(name, nullptr); }
    bool hasFilter(const QString &name) const { return m_byName.contains(name); }

private:
    // The index the filter goes to, or -1 when it goes nowhere.
    int insertionIndex(Placement placement, const QString &name) const;

    std::vector<std::unique_ptr<PipeFilter>> m_filters;
    QHash<QString, PipeFilter *> m_byName;
    bool m_acceptsPlugins = false;
};
