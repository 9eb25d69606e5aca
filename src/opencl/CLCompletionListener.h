#pragma once

// A task that hands OpenCL work to the manager and must hear when it completed (the pipeline's
// tile). It is called once per completion, on the OpenCL runtime's thread, with the manager's
// lending lock and the completion's wait list held: it may release events and give images back,
// but must not call the manager's lending operations.
class CLCompletionListener
{
public:
    virtual ~CLCompletionListener() = default;
    virtual void clCompleteCallback() = 0;
};
