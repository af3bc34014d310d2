// A private Xvfb for one test: the tests that need a real X server (reading a window back
// through X, losing the display) start one of their own and end it with the test.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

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

// The path of the openbox window manager; empty when it is not installed (deps.sh installs it).
std::string FindOpenbox();

// A private Xvfb that SDL opens its windows on: DISPLAY and SDL_VIDEODRIVER name it while it runs
// and are put back after; SDL's video ends before the server does.
class PrivateXDisplay {
public:
    bool Start(int width, int height);
    // Starts openbox on the server (after Start); true once it manages the screen. It ends with
    // the display, before the server. Without a configuration it runs on its defaults; with one
    // (the text of an openbox rc.xml) it runs on that.
    bool StartWindowManager(const char* configuration = nullptr);
    ~PrivateXDisplay();

private:
    void Keep(const char* name, const char* value);

    PrivateXServer server_;
    pid_t windowManager_ = -1;
    std::string configurationFile_;   // removed with the display
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

// The pixels of an SDL window as the X server holds them, RGBA, read through the Xlib that SDL
// has loaded (the test programs do not link it); false when the window is not an X window.
bool ReadWindowThroughX(SDL_Window* window, int& width, int& height, std::vector<uint8_t>& rgba);

// The picture of the screen rectangle (x, y, width, height) of the display named by DISPLAY,
// RGBA, read on a connection of its own; false when it cannot be read.
bool ReadScreenThroughX(int x, int y, int width, int height, std::vector<uint8_t>& rgba);

// Asks the window manager to maximise the SDL window as its maximise box does (SDL's own
// maximise marks the window maximised at once, so the program hears of no change); false when
// the window is not an X window.
bool MaximiseThroughWindowManager(SDL_Window* window);

// The place and size on the screen of what frames an SDL window: the window manager's frame (the
// window's ancestor just below the root), or the window itself where none frames it; read on a
// connection of its own. False when it cannot be read.
bool ReadFrameThroughX(SDL_Window* window, SDL_Rect& frame);

// Input made on the X server of DISPLAY as a mouse and a keyboard make it (the XTEST extension),
// on a connection of its own: it reaches the window that X gives it to (the focused one for keys,
// the one under the pointer for the buttons), through the window manager as a player's would.
class XTestInput {
public:
    bool Open();
    ~XTestInput();
    // Gives the SDL window the keyboard focus (reverting to the pointer's window when it goes).
    bool Focus(SDL_Window* window);
    // A key by its X key symbol, down or up.
    void Key(unsigned long keysym, bool down);
    // The pointer to (x, y) of the screen.
    void MoveTo(int x, int y);
    // A mouse button (1 left, 3 right), down or up.
    void Button(unsigned button, bool down);

private:
    void* xlib_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
};

// Watches an SDL window's own structure events on a connection of its own: whether it is
// mapped, and each size the server gives it, in the order they come.
class XWindowWatch {
public:
    struct Change {
        bool mapped;         // the window was mapped when it took this size
        int width, height;
    };
    bool Start(SDL_Window* window);
    // The size changes seen since Start (reading what has come so far).
    const std::vector<Change>& Changes();
    ~XWindowWatch();

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    bool mapped_ = false;
    int width_ = 0, height_ = 0;
    std::vector<Change> changes_;
};
