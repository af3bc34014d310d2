#include "support/x_server.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

std::string FindXvfb()
{
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/Xvfb";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// The server's number is one of its own (from the process id), not the lowest free one: a
// server of a test running beside this one that ends just then could otherwise take the
// socket of the next server given its number along with it.
bool PrivateXServer::Start(int width, int height)
{
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) return false;
    for (int tries = 0; tries < 20; tries++) {
        const int number = 200 + static_cast<int>((getpid() * 7 + tries * 13 + starts_++ * 29) % 700);
        if (StartAs(xvfb, number, width, height) && Connectable()) return true;
        Stop();
    }
    return false;
}

void PrivateXServer::Stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool PrivateXServer::StartAs(const std::string& xvfb, int number, int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    display_ = ":" + std::to_string(number);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        // -noreset: a server resets when its last client goes, and refuses connections while it
        // does, so a client coming just after the readiness check could find no display.
        execl(xvfb.c_str(), "Xvfb", display_.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its number when it is ready; it ends without a word when the number is
    // taken.
    char buffer[32] = {};
    ssize_t n = pid_ > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
    close(fds[0]);
    return n > 0;
}

bool PrivateXServer::Connectable() const
{
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XCloseDisplay"));
    void* d = open && closeDisplay ? open(display_.c_str()) : nullptr;
    if (d) closeDisplay(d);
    return d != nullptr;
}
