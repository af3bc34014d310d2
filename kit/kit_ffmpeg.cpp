// Loads FFmpeg's shared libraries on first use and fills the function table.
#include "kit/kit_ffmpeg.h"
#include "kit/kit_automation.h"

#include <dlfcn.h>
#include <SDL.h>

namespace {

// The sonames of the FFmpeg the kit was compiled against (its headers give the struct layouts,
// so another major version would not do), in KitFfmpegLibrary order.
const char* libraryNames[static_cast<int>(KitFfmpegLibrary::Count)] = {
    KIT_LIBAVUTIL_SONAME, KIT_LIBSWRESAMPLE_SONAME, KIT_LIBSWSCALE_SONAME, KIT_LIBAVCODEC_SONAME,
    KIT_LIBAVFORMAT_SONAME};

// Movies are opened on the game thread only.
enum class LoadState { NotTried, Loaded, Failed } loadState = LoadState::NotTried;

void* handles[static_cast<int>(KitFfmpegLibrary::Count)] = {};

bool LoadLibraries()
{
    for (int i = 0; i < static_cast<int>(KitFfmpegLibrary::Count); i++) {
        handles[i] = dlopen(libraryNames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            SDL_Log("movies cannot be played: %s", dlerror());
            return false;
        }
    }
    // After a failure the libraries stay loaded for the rest of the run, also when a function is
    // missing: the table may already point into them.
#define KIT_FFMPEG_RESOLVE(library, name)                                                          \
    kit_ffmpeg::name = reinterpret_cast<decltype(kit_ffmpeg::name)>(                                \
        dlsym(handles[static_cast<int>(KitFfmpegLibrary::library)], #name));                        \
    if (!kit_ffmpeg::name) {                                                                        \
        SDL_Log("movies cannot be played: %s has no %s", libraryNames[static_cast<int>(KitFfmpegLibrary::library)], #name); \
        return false;                                                                               \
    }
    KIT_FFMPEG_FUNCTIONS(KIT_FFMPEG_RESOLVE)
#undef KIT_FFMPEG_RESOLVE
    return true;
}

}  // namespace

bool KitFfmpegLoad()
{
    if (loadState == LoadState::NotTried) loadState = LoadLibraries() ? LoadState::Loaded : LoadState::Failed;
    return loadState == LoadState::Loaded;
}

void KitFfmpegUnload()
{
    if (loadState != LoadState::Loaded) return;
#define KIT_FFMPEG_FORGET(library, name) kit_ffmpeg::name = nullptr;
    KIT_FFMPEG_FUNCTIONS(KIT_FFMPEG_FORGET)
#undef KIT_FFMPEG_FORGET
    // Each library after the ones that use it.
    for (int i = static_cast<int>(KitFfmpegLibrary::Count); i-- > 0;) {
        if (handles[i]) dlclose(handles[i]);
        handles[i] = nullptr;
    }
    loadState = LoadState::NotTried;
}

void KitAutomationSetMovieLibrary(const char* fileName)
{
    libraryNames[static_cast<int>(KitFfmpegLibrary::Format)] = fileName ? fileName : KIT_LIBAVFORMAT_SONAME;
    if (loadState == LoadState::Failed) loadState = LoadState::NotTried;
}

bool KitAutomationMovieLibrariesLoaded() { return loadState == LoadState::Loaded; }
