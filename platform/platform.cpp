// POSIX and SDL substitutes for the operating-system calls the game makes.
#include "platform/platform.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <csignal>
#include <sys/wait.h>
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

int ShowQuestionBox(const char* text, const char* caption)
{
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ANSWER_YES, "Yes"},
        {0, ANSWER_NO, "No"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ANSWER_CANCEL, "Cancel"},
    };
    SDL_MessageBoxData data = {SDL_MESSAGEBOX_INFORMATION, nullptr, caption, text, 3, buttons, nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        ReportProblem("the window question could not be shown (%s)", SDL_GetError());
        return -1;
    }
    return pressed < 0 ? ANSWER_CANCEL : pressed;   // closed: Cancel
}

volatile sig_atomic_t terminationSignal = 0;
volatile pid_t questionChild = 0;   // the process group of the question box, while it shows

void OnTermination(int sig)
{
    if (terminationSignal != 0) {
        // A second signal: end at once.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    terminationSignal = sig;
    if (questionChild > 0) kill(-questionChild, SIGKILL);
    RequestQuit();
}

// Runs the box in a child process (its own process group, with whatever the box starts) and
// waits for its answer; a termination signal kills that group and ends the wait.
int AskInChildProcess(const std::string& text, const std::string& caption)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return questionBox(text.c_str(), caption.c_str());
    // The child opens a display of its own; nothing of SDL's video is shared with it.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return questionBox(text.c_str(), caption.c_str());
    }
    if (child == 0) {
        setpgid(0, 0);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        // The single-instance lock stays with the game alone.
        for (auto& entry : lockFds) close(entry.second);
        close(fds[0]);
        int answer = questionBox(text.c_str(), caption.c_str());
        if (write(fds[1], &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) _exit(1);
        _exit(0);
    }
    setpgid(child, child);
    questionChild = child;
    close(fds[1]);
    int answer = -1;
    size_t got = 0;
    while (got < sizeof answer && terminationSignal == 0) {
        ssize_t n = read(fds[0], reinterpret_cast<char*>(&answer) + got, sizeof answer - got);
        if (n > 0) got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR) break;
    }
    if (terminationSignal != 0) kill(-child, SIGKILL);
    questionChild = 0;
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    if (terminationSignal != 0) return ANSWER_CANCEL;
    return got == sizeof answer ? answer : -1;
}

} // namespace

int (*questionBox)(const char* text, const char* caption) = ShowQuestionBox;

int AskYesNoCancel(const char* text, const char* caption)
{
    if (KitAutomationActive()) {
        int answer = KitAutomationQuestionAnswer();
        return answer ? answer : ANSWER_CANCEL;
    }
    int answer = AskInChildProcess(ToUtf8(text), ToUtf8(caption));
    if (answer == ANSWER_YES || answer == ANSWER_NO || answer == ANSWER_CANCEL) return answer;
    ReportProblem("starting in a window");
    return ANSWER_NO;
}

bool DisplayAvailable(std::string& why)
{
    if (EnsureVideo()) return true;
    why = SDL_GetError();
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
