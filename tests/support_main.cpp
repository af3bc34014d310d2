// Shared main of every test program: tests run headless, and what a test made in /tmp goes
// when it ends.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "support/temp_folders.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

class TempFolderCleaner : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { RemoveTestTempFolders(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { RemoveTestTempFolders(); }
};

// Every test stands for a fresh program, whether it runs in a process of its own (ctest) or
// after others in one (the test program run whole, in any order): the game's state starts
// from its values at program start; SDL, which a run leaves started, is shut as at exit; and
// the working folder and the environment are given back as the program found them.
class FreshProgram : public ::testing::EmptyTestEventListener {
public:
    FreshProgram()
    {
        char* folder = getcwd(nullptr, 0);
        if (folder) startFolder_ = folder;
        free(folder);
        for (char** entry = environ; *entry; ++entry) startEnvironment_.emplace_back(*entry);
    }

private:
    void OnTestStart(const ::testing::TestInfo&) override { ResetGameState(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        SDL_Quit();
        if (!startFolder_.empty() && chdir(startFolder_.c_str()) != 0) perror(startFolder_.c_str());
        clearenv();
        for (const std::string& entry : startEnvironment_) {
            size_t eq = entry.find('=');
            if (eq != std::string::npos) setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
        }
    }

    std::string startFolder_;
    std::vector<std::string> startEnvironment_;
};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// In the sanitizer build no library is unloaded while a test program runs. SDL loads the GL
// driver (libEGL, libEGL_mesa, swrast_dri ...) when the kit starts and unloads it when the kit
// ends; what the driver leaks is found by LeakSanitizer only at exit, when its code is gone, so
// the report could not say which library leaked and tests/lsan.supp could not pass over it by
// name. Every dlclose, SDL's and the drivers' own, pins its library first and then goes on as
// usual.
extern "C" int dlclose(void* handle)
{
    static auto next = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0])
        dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return next ? next(handle) : -1;
}

// AddressSanitizer's settings when ASAN_OPTIONS gives none. Its record of dynamic thread-local
// blocks goes stale here (a block of the main thread is listed with a range of terabytes) and
// the leak check's thread walk then crashes at exit. Without the record the blocks are still
// reached, as heap, through the thread's own table of them.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// LeakSanitizer's settings when LSAN_OPTIONS gives none: the system libraries' own leaks that it
// passes over (each with its reason in the file); a test's leak fails the test program.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" MARNEVO_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempFolderCleaner);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgram);   // after the drivers are set
    return RUN_ALL_TESTS();
}
