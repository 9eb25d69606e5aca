#pragma once

// The keyword manager as the globals object hands it out: the manager itself (its controllers,
// window and sets panel) lives in the keywords layer above, which src/app makes after the main
// window and installs here. GUI thread only.
class KeywordManagerAccess
{
public:
    virtual ~KeywordManagerAccess() = default;
    // Shows the keyword manager window.
    virtual void showView() = 0;
};
