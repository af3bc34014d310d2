// The kit's handle registry: one table for images, movies, sounds and fonts.
//
// Numbers come from a counter that only grows, so a released number is never handed out again
// in the run; 2^31 - 1 creations are more than any run makes.
#include "kit/kit_handles.h"
#include "kit/kit_internal.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct HandleEntry {
    KitHandleKind kind;
    void* object;
    void (*destroy)(void*);
};

struct HandleRegistry {
    std::mutex lock;   // the mixer thread may look sounds up while the game releases others
    std::unordered_map<int, HandleEntry> live;
    int next = 1;
};

HandleRegistry& Registry()
{
    static HandleRegistry registry;
    return registry;
}

}  // namespace

int KitHandleCreate(KitHandleKind kind, void* object, void (*destroy)(void*))
{
    HandleRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.next == INT_MAX) return -1;
    int handle = r.next++;
    r.live.emplace(handle, HandleEntry{kind, object, destroy});
    return handle;
}

void* KitHandleGet(int handle, KitHandleKind kind)
{
    if (handle <= 0) return nullptr;
    HandleRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.live.find(handle);
    if (it == r.live.end() || it->second.kind != kind) return nullptr;
    return it->second.object;
}

bool KitHandleKindOf(int handle, KitHandleKind* kind)
{
    if (handle <= 0) return false;
    HandleRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.live.find(handle);
    if (it == r.live.end()) return false;
    if (kind) *kind = it->second.kind;
    return true;
}

bool KitHandleRelease(int handle)
{
    if (handle <= 0) return false;
    // Draws of the frame still to be run that use the object are run while it exists.
    KitFrameBeforeHandleChange(handle);
    HandleEntry entry;
    {
        HandleRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.live.find(handle);
        if (it == r.live.end()) return false;
        entry = it->second;
        r.live.erase(it);
    }
    // Destroyed outside the lock: a destroy function may itself release or look up handles.
    if (entry.destroy) entry.destroy(entry.object);
    return true;
}

void KitHandleReleaseAll(const KitHandleKind* kind)
{
    std::vector<int> handles;
    {
        HandleRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (const auto& [handle, entry] : r.live)
            if (!kind || entry.kind == *kind) handles.push_back(handle);
    }
    std::sort(handles.rbegin(), handles.rend());
    for (int handle : handles) KitHandleRelease(handle);
}

int KitHandleLiveCount()
{
    HandleRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return static_cast<int>(r.live.size());
}
