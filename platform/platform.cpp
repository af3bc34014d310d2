// POSIX and SDL substitutes for the operating-system calls the game makes.
#include "platform/platform.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <csignal>
#include <fcntl.h>
#include <fnmatch.h>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace {

std::string ToUtf8(const char* sjis)
{
    std::string out(strlen(sjis) * 3 + 4, '\0');
    int n = ConvertStringCodePage(CP_SJIS, sjis, CP_UTF8, out.data(), out.size());
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

// Where a named lock lives: the runtime folder of the user, or the working folder while the
// test automation runs (tests run side by side, each in a folder of its own).
std::string LockPath(const char* name)
{
    if (KitAutomationActive()) return std::string("./.") + name + ".lock";
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime ? runtime : "/tmp";
    return folder + "/marnevo-" + std::to_string(getuid()) + "-" + name + ".lock";
}

std::map<int, int> lockFds;   // lock id -> descriptor
int nextLockId = 1;

// SDL's video subsystem, started on demand for the questions asked before the kit runs.
bool EnsureVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

} // namespace

int CreateNamedLock(const char* name, bool* alreadyExists)
{
    if (alreadyExists) *alreadyExists = false;
    int fd = open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        if (alreadyExists) *alreadyExists = true;
        return -1;
    }
    int id = nextLockId++;
    lockFds[id] = fd;
    return id;
}

void ReleaseNamedLock(int lock)
{
    auto it = lockFds.find(lock);
    if (it == lockFds.end()) return;
    flock(it->second, LOCK_UN);
    close(it->second);
    lockFds.erase(it);
}

namespace {

volatile sig_atomic_t terminationSignal = 0;

void OnTermination(int sig)
{
    if (terminationSignal != 0) {
        // A second signal: end at once.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    terminationSignal = sig;
    // The question and the frame loops see it at their next poll.
    RequestQuit();
}

} // namespace

int AskYesNoCancel(const char* text, const char* caption, const char* fontName)
{
    if (KitAutomationActive()) {
        // A test that names the answer skips the window; else the window runs on injected input.
        if (int answer = KitAutomationQuestionAnswer()) return answer;
    }
    int answer = ShowQuestionWindow(text, caption, fontName);
    if (answer == ANSWER_YES || answer == ANSWER_NO || answer == ANSWER_CANCEL) return answer;
    ReportProblem("the window question could not be shown (%s); starting in a window", LastDisplayError().c_str());
    return ANSWER_NO;
}

bool DisplayAvailable(std::string& why)
{
    const char* named = getenv("SDL_VIDEODRIVER");
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const bool noneNamed = (!x || !*x) && (!wayland || !*wayland);
    if ((!named || !*named) && noneNamed) {
        // Not even tried: SDL's probing would only add lines of its own.
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    if (!EnsureVideo()) {
        why = SDL_GetError();
        return false;
    }
    if (named && *named) return true;
    // Without a display SDL falls back on a driver that shows nothing; the game would then run
    // unseen for good. Only a driver named outright (as the tests do) may be one of those.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0)) return true;
    why = std::string("none of ") + (x && *x ? "DISPLAY=" + std::string(x) : "") +
          (x && *x && wayland && *wayland ? " and " : "") +
          (wayland && *wayland ? "WAYLAND_DISPLAY=" + std::string(wayland) : "") + " could be opened";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

std::string LastDisplayError()
{
    const char* error = SDL_GetError();
    return error && *error ? error : "no reason given";
}

void InstallTerminationHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no restart: a wait for the question box ends on the signal
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int TerminationSignal()
{
    return terminationSignal;
}

static void ScreenSize(bool wholeDesktop, int* w, int* h)
{
    if (KitAutomationScreenSize(w, h)) return;
    *w = 1920;
    *h = 1080;
    if (!EnsureVideo()) return;
    SDL_Rect all{0, 0, 0, 0};
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < (wholeDesktop ? count : std::min(count, 1)); i++) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        if (all.w == 0) all = r;
        else SDL_UnionRect(&all, &r, &all);
    }
    if (all.w > 0 && all.h > 0) {
        *w = all.w;
        *h = all.h;
    }
}

int GetVirtualScreenWidth() { int w, h; ScreenSize(true, &w, &h); return w; }
int GetVirtualScreenHeight() { int w, h; ScreenSize(true, &w, &h); return h; }
int GetPrimaryScreenWidth() { int w, h; ScreenSize(false, &w, &h); return w; }
int GetPrimaryScreenHeight() { int w, h; ScreenSize(false, &w, &h); return h; }

namespace {

// The X server's keyboard state, read through libX11 when it is there (loaded on demand, so
// the game also runs where there is no X at all).
struct XKeyboard {
    void* library = nullptr;
    void* display = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    int (*queryKeymap)(void*, char*) = nullptr;
    unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
};

bool OpenXKeyboard(XKeyboard& x)
{
    if (!x.library) {
        x.library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x.library) return false;
        x.openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x.library, "XOpenDisplay"));
        x.closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x.library, "XCloseDisplay"));
        x.queryKeymap = reinterpret_cast<int (*)(void*, char*)>(dlsym(x.library, "XQueryKeymap"));
        x.keysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x.library, "XKeysymToKeycode"));
    }
    if (!x.openDisplay || !x.closeDisplay || !x.queryKeymap || !x.keysymToKeycode) return false;
    if (!x.display) x.display = x.openDisplay(nullptr);
    return x.display != nullptr;
}

} // namespace

bool IsEnterHeld()
{
    if (KitAutomationActive()) return KitAutomationConsumeEnterHeld();
    static XKeyboard x;
    if (!getenv("DISPLAY") || !OpenXKeyboard(x)) return false;
    char keys[32] = {};
    x.queryKeymap(x.display, keys);
    bool held = false;
    for (unsigned long keysym : {0xFF0DUL /* Return */, 0xFF8DUL /* KP_Enter */}) {
        unsigned char code = x.keysymToKeycode(x.display, keysym);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) held = true;
    }
    if (!held) {
        // The wait is over: the connection is not kept for the run.
        x.closeDisplay(x.display);
        x.display = nullptr;
    }
    return held;
}

void Sleep(int ms)
{
    // Only the frame loops sleep through here: the frame's own work counts toward the sleep.
    WaitFrameMilliseconds(ms);
}

bool CopyFilePlain(const char* from, const char* to)
{
    FILE* in = fopen(ToUtf8(from).c_str(), "rb");
    if (!in) return false;
    std::string target = ToUtf8(to);
    std::string temp = target + ".part";
    FILE* out = fopen(temp.c_str(), "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    char buffer[65536];
    size_t n;
    bool ok = true;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        if (fwrite(buffer, 1, n, out) != n) ok = false;
    ok = ok && !ferror(in);
    fclose(in);
    ok = (fclose(out) == 0) && ok;
    // Written beside the target and renamed, so a failed copy never leaves half a file.
    if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
        remove(temp.c_str());
        return false;
    }
    return true;
}

bool CreateDirectoryPlain(const char* path)
{
    std::string p = ToUtf8(path);
    if (mkdir(p.c_str(), 0755) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathEntryExists(const char* path)
{
    struct stat st;
    return lstat(ToUtf8(path).c_str(), &st) == 0;
}

std::vector<std::string> ListDirectory(const char* folder, const char* pattern)
{
    std::vector<std::string> names;
    std::string dirPath = ToUtf8(folder), pat = ToUtf8(pattern);
    DIR* dir = opendir(dirPath.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        if (fnmatch(pat.c_str(), e->d_name, 0) != 0) continue;
        struct stat st;
        if (stat((dirPath + "/" + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        char sjis[1024];
        if (ConvertStringCodePage(CP_UTF8, e->d_name, CP_SJIS, sjis, sizeof sjis) < 0) continue;
        names.push_back(sjis);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void FreeConsole()
{
    fflush(stdout);
}

int WritePrivateProfileStringA(const char*, const char*, const char*, const char*)
{
    return 0;
}

void ReportProblem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("marnevo: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}

void TraceSjisV(const char* format, va_list args)
{
    char sjis[8192];
    vsnprintf(sjis, sizeof sjis, format, args);
    std::string line = ToUtf8(sjis);
    fputs(line.c_str(), stdout);
    if (KitAutomationActive()) KitAutomationRecordTrace(line);
}

void TraceSjis(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceSjisV(format, args);
    va_end(args);
}

const char* Sjis(const char* utf8Literal)
{
    static std::mutex lock;
    static std::map<const char*, std::string> converted;
    std::lock_guard<std::mutex> guard(lock);
    auto it = converted.find(utf8Literal);
    if (it == converted.end()) {
        std::string out(strlen(utf8Literal) + 1, '\0');
        int n = ConvertStringCodePage(CP_UTF8, utf8Literal, CP_SJIS, out.data(), out.size());
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        it = converted.emplace(utf8Literal, out).first;
    }
    return it->second.c_str();
}
