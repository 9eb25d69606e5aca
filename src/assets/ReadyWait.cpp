#include "ReadyWait.h"

#include "AssetHub.h"
#include "AssetRequestor.h"
#include "MAssert.h"

#include <iterator>
#include <optional>
#include <vector>

namespace {

void checkGuiThread()
{
    M_ASSERT(GuiRequestor::isGuiThread(), "A ready wait runs on the GUI thread only");
}

} // namespace

ReadyWait::ReadyWait(Asset *asset) : m_it(m_byPriority.end()), m_waitingAsset(asset) {}

ReadyWait::~ReadyWait() = default;

void ReadyWait::go()
{
    checkGuiThread();
    if (m_passActive)
        return;
    // Holds the asset, and with it this ready wait, until we return: a requestor may answer,
    // and the pass end, inside the question.
    const BaseAssetPtr asset(m_waitingAsset);
    std::optional<AssetCallbackList> callbacks(std::in_place, asset);
    std::vector<AssetRequestor *> live;
    while (callbacks->next())
        live.push_back(callbacks->requestor());
    if (live.empty()) {
        callbacks.reset();
        m_waitingAsset->requestorsReady(0);
        return;
    }

    // Inserted before any equal key, so that walking the map backwards asks requestors of equal
    // priority in the order of the list.
    m_byPriority.clear();
    for (AssetRequestor *requestor : live) {
        const int priority = requestor->basePriority();
        m_byPriority.emplace_hint(m_byPriority.lower_bound(priority), priority, requestor);
    }
    m_it = std::prev(m_byPriority.end());
    m_passActive = true;
    m_cutSeen = false;
    m_cutPriority = -1;
    m_passAsset = asset;
    m_waitingAsset->setReadyWaitInPass(this);
    // Asked while the requestor lock is held, so the requestor cannot go meanwhile.
    askCurrent(asset);
}

void ReadyWait::askCurrent(const BaseAssetPtr &asset)
{
    m_askedRegistration = m_waitingAsset->requestorRegistration(m_it->second);
    m_it->second->assetWantsToChange(asset, this);
}

void ReadyWait::submitState(AssetRequestor *requestor, ReadyStates state)
{
    checkGuiThread();
    M_ASSERT(m_passActive && m_it != m_byPriority.end() && m_it->second == requestor, "Who is this yahoo calling us back");
    M_ASSERT(state == NotReady || state == ReadyNow || state == Ready, "An answer is NotReady, ReadyNow or Ready");
    advance(state);
}

void ReadyWait::registrationEnded(quint64 registration)
{
    // Queued even on the GUI thread: the requestor may be leaving from inside the question, and
    // the pass must not move on under its feet.
    QMetaObject::invokeMethod(
        this,
        [this, registration] {
            if (m_passActive && registration == m_askedRegistration)
                advance(Ready);
        },
        Qt::QueuedConnection);
}

void ReadyWait::advance(ReadyStates state)
{
    const BaseAssetPtr asset = m_passAsset;
    // A fresh view of the requestors: those removed since the pass began are not asked.
    std::optional<AssetCallbackList> callbacks(std::in_place, asset);
    if (state == NotReady)
        return;
    if (state == ReadyNow) {
        m_cutSeen = true;
        m_cutPriority = m_it->first;
    }
    if (m_it == m_byPriority.begin()) {
        callbacks.reset();
        finish();
        return;
    }
    --m_it;
    while (m_it != m_byPriority.begin() && !callbacks->contains(m_it->second))
        --m_it;
    if ((m_cutSeen && m_it->first < m_cutPriority) || !callbacks->contains(m_it->second)) {
        callbacks.reset();
        finish();
        return;
    }
    askCurrent(asset);
}

void ReadyWait::finish()
{
    // The pass is over before the asset hears of it, so that the asset may start the next one
    // from requestorsReady. The caller still holds the asset.
    const int cut = m_cutPriority;
    m_passActive = false;
    m_byPriority.clear();
    m_it = m_byPriority.end();
    m_askedRegistration = 0;
    m_waitingAsset->setReadyWaitInPass(nullptr);
    m_passAsset.clear();
    m_waitingAsset->requestorsReady(cut);
}
