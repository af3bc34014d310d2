// POSIX and SDL substitutes for the operating-system calls the game makes.
#include "platform/platform.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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

int AskYesNoCancel(const char* text, const char* caption)
{
    if (KitAutomationActive()) {
        int answer = KitAutomationQuestionAnswer();
        return answer ? answer : ANSWER_CANCEL;
    }
    std::string message = ToUtf8(text), title = ToUtf8(caption);
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ANSWER_YES, "Yes"},
        {0, ANSWER_NO, "No"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ANSWER_CANCEL, "Cancel"},
    };
    SDL_MessageBoxData data = {SDL_MESSAGEBOX_INFORMATION, nullptr, title.c_str(), message.c_str(), 3, buttons, nullptr};
    int pressed = -1;
    EnsureVideo();
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) return ANSWER_CANCEL;   // closed: Cancel
    return pressed;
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

bool IsEnterHeld()
{
    if (KitAutomationActive()) return KitAutomationConsumeEnterHeld();
    // Before the kit's window exists no key state can be read: nothing is held.
    return false;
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
