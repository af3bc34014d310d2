// The sanitizer build's settings, linked into the game and into every test program, so that the
// game run by hand and the tests pass over the same system-library leaks (tests/lsan.supp).
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

// In the sanitizer build no library is unloaded while the program runs. SDL loads the GL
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
// blocks goes stale in the test programs (a block of the main thread is listed with a range of terabytes) and
// the leak check's thread walk then crashes at exit. Without the record the blocks are still
// reached, as heap, through the thread's own table of them.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// LeakSanitizer's settings when LSAN_OPTIONS gives none: the system libraries' own leaks that it
// passes over (each with its reason in the file); a leak of our own code is
// still reported and fails the program.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" MARNEVO_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif
