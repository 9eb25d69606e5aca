#pragma once

#include "AssetPtr.h"

#include <QObject>

#include <map>

class Asset;
class AssetRequestor;

// Collects the consent of everyone who shows an asset before the asset changes under them. A
// pass asks the asset's requestors one at a time, from the highest base priority down (equal
// priorities in the order they registered with the asset), each through assetWantsToChange,
// and waits for each answer; then it calls the asset's requestorsReady, where the asset makes
// the change.
// An answer may come at once or any time later (an image item answers after its next paint).
//
// Everything happens on the GUI thread. A pass takes the asset's requestor lock only while it
// asks and while it takes an answer, never while it waits for one: requestors that went away
// meanwhile are no longer asked, and other threads are not held up by a view that has not
// painted yet. During a pass the ready wait holds a reference on its asset, so the asset (which
// owns the ready wait) stays until the pass is over. A requestor that unregisters from the asset
// or is destroyed while it is being asked counts as having answered Ready: the asset tells the
// pass, which goes on from the GUI thread's event loop.
class ReadyWait : public QObject
{
    Q_OBJECT

public:
    enum ReadyStates {
        NotReady = 0, // not yet: the same requestor answers again later
        ReadyNow = 1, // ready, and requestors of lower base priority need not be asked
        Ready = 2,    // ready; go on with the next requestor
    };

    // The asset owns the ready wait; no reference is taken outside a pass.
    explicit ReadyWait(Asset *asset);
    ~ReadyWait() override;

    // Starts a pass; does nothing while one is in progress. With no requestors the asset hears
    // requestorsReady(0) at once and the ready wait stays inactive.
    void go();
    // The answer of the requestor that is being asked; anyone else is refused.
    void submitState(AssetRequestor *requestor, ReadyStates state);
    // Whether a pass waits for answers.
    bool isActive() const { return m_passActive; }
    // The registration with the asset numbered so went (Asset::requestorRegistration); any
    // thread. When it is the one being asked, the pass goes on as if it had answered Ready.
    void registrationEnded(quint64 registration);

private:
    // Asks the requestor at m_it. Nothing of this object is touched afterwards: the answer may
    // come at once and end this pass, or begin another.
    void askCurrent(const BaseAssetPtr &asset);
    // Moves on after an answer of the requestor at m_it.
    void advance(ReadyStates state);
    // Ends the pass and tells the asset: with the base priority of the requestor that answered
    // ReadyNow, or -1.
    void finish();

    std::multimap<int, AssetRequestor *> m_byPriority;
    std::multimap<int, AssetRequestor *>::iterator m_it;
    Asset *m_waitingAsset;
    BaseAssetPtr m_passAsset; // holds the asset while a pass is active
    bool m_passActive = false;
    bool m_cutSeen = false;
    int m_cutPriority = -1;
    quint64 m_askedRegistration = 0;
};
