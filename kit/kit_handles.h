// Kit: the one registry of kit objects (images, movies, sounds, fonts).
//
// Handle numbers are > 0 and are never handed out twice in a run: a released number stays
// dead, so a stale handle is refused instead of reaching a newer object.
#pragma once

enum class KitHandleKind : int {
    Image = 1,
    Movie = 2,
    Sound = 3,
    Font = 4,
};

// Registers object under a new handle; destroy (may be null) is called with object when the
// handle is released or the kit ends. Returns -1 when no number is left.
int KitHandleCreate(KitHandleKind kind, void* object, void (*destroy)(void*));
// The object of a live handle of that kind, or null (invalid, stale, released or another kind).
void* KitHandleGet(int handle, KitHandleKind kind);
// The kind of a live handle; false for an invalid or stale one.
bool KitHandleKindOf(int handle, KitHandleKind* kind);
// Releases a live handle of any kind and destroys its object. False when it was not live.
bool KitHandleRelease(int handle);
// Releases every live handle of the kind (all kinds when kind is null), newest first.
void KitHandleReleaseAll(const KitHandleKind* kind = nullptr);
// Number of live handles (of any kind).
int KitHandleLiveCount();
