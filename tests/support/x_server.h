// A private Xvfb for one test: the tests that need a real X server (reading a window back
// through X, losing the display) start one of their own and end it with the test.
#pragma once

#include <string>
#include <sys/types.h>

// The path of the Xvfb program; empty when it is not installed (deps.sh installs it).
std::string FindXvfb();

class PrivateXServer {
public:
    // Starts a server with one screen of the given size; true once it takes connections.
    bool Start(int width, int height);
    // Ends the server (it removes its lock and socket as it ends); nothing when none runs.
    void Stop();
    ~PrivateXServer() { Stop(); }

    // ":<number>", the value DISPLAY takes for it.
    const std::string& Display() const { return display_; }

private:
    bool StartAs(const std::string& xvfb, int number, int width, int height);
    bool Connectable() const;

    pid_t pid_ = -1;
    int starts_ = 0;
    std::string display_;
};
