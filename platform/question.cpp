// The start-up question: a small window of the game's own, drawn by the kit with the game's
// font, so that its text reads the same on every locale and display. The kit's window is made
// for it at the question's size and kept for the game, which sets its own size, mode and title
// right after the answer.
#include "platform/platform.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace {

constexpr int kButtonCount = 3;
const int kButtonAnswers[kButtonCount] = {ANSWER_YES, ANSWER_NO, ANSWER_CANCEL};
const char* const kButtonLabels[kButtonCount] = {"Yes", "No", "Cancel"};

constexpr int kFontSize = 18;
constexpr int kMinWidth = 400;
constexpr int kHeight = 150;
constexpr int kMargin = 24;
constexpr int kTextTop = 36;
constexpr int kButtonWidth = 96, kButtonHeight = 30, kButtonGap = 10;
constexpr int kButtonTop = kHeight - kMargin / 2 - kButtonHeight - 8;
constexpr int kPollMs = 15;

constexpr int kKeyTab = 0x0F;
constexpr int kKeySpace = 0x39;
constexpr int kKeyPadEnter = 0x9C;

struct Rect {
    int x1, y1, x2, y2;
    bool Contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

struct QuestionLayout {
    int width = kMinWidth;
    int textX = kMargin;
    Rect buttons[kButtonCount];
};

QuestionLayout Layout(KitHandle font, const char* text)
{
    QuestionLayout layout;
    int textWidth = std::max(0, GetFormattedStringWidth(font, text));
    layout.width = std::max(kMinWidth, textWidth + 2 * kMargin);
    layout.textX = (layout.width - textWidth) / 2;
    // Right-aligned in a row, Yes first, as a message box places them.
    int x = layout.width - kMargin - kButtonCount * kButtonWidth - (kButtonCount - 1) * kButtonGap;
    for (Rect& b : layout.buttons) {
        b = {x, kButtonTop, x + kButtonWidth, kButtonTop + kButtonHeight};
        x += kButtonWidth + kButtonGap;
    }
    return layout;
}

void DrawQuestion(const QuestionLayout& layout, KitHandle font, const char* text, int focus, int hover,
                  int pressed)
{
    const KitColor black = MakeColorValue(0, 0, 0);
    SetDrawTarget(kBackBuffer);
    SetBlendModeAndParam(0, 255);
    SetDrawTintRGB(255, 255, 255);
    ClearDrawTarget();
    DrawRectangle(0, 0, layout.width, kHeight, MakeColorValue(240, 240, 240), 1);
    DrawRectangle(0, kButtonTop - 12, layout.width, kHeight, MakeColorValue(225, 225, 225), 1);
    DrawScaledStringWithFont(layout.textX, kTextTop, 1.0, 1.0, text, black, font, black, 0);
    for (int i = 0; i < kButtonCount; i++) {
        const Rect& b = layout.buttons[i];
        const bool down = i == pressed && i == hover;
        KitColor border = i == focus ? MakeColorValue(0, 102, 204) : MakeColorValue(150, 150, 150);
        KitColor face = down ? MakeColorValue(200, 220, 240) : i == hover ? MakeColorValue(229, 241, 251)
                                                                         : MakeColorValue(253, 253, 253);
        DrawRectangle(b.x1, b.y1, b.x2, b.y2, border, 1);
        const int inset = i == focus ? 2 : 1;
        DrawRectangle(b.x1 + inset, b.y1 + inset, b.x2 - inset, b.y2 - inset, face, 1);
        int labelWidth = std::max(0, GetFormattedStringWidth(font, kButtonLabels[i]));
        DrawScaledStringWithFont(b.x1 + (kButtonWidth - labelWidth) / 2, b.y1 + (kButtonHeight - kFontSize) / 2 - 1,
                                 1.0, 1.0, kButtonLabels[i], black, font, black, 0);
    }
    PresentScreen();
}

int ButtonAt(const QuestionLayout& layout, int x, int y)
{
    for (int i = 0; i < kButtonCount; i++)
        if (layout.buttons[i].Contains(x, y)) return i;
    return -1;
}

// Runs the question in the kit's window until it is answered; Cancel when the window is closed
// or the program is asked to end.
int RunQuestion(const QuestionLayout& layout, KitHandle font, const char* text)
{
    int focus = 0;       // Yes has the focus first
    int pressed = -1;    // the button the left button went down on
    char previous[256] = {};
    int previousButtons = 0;
    bool first = true;
    for (;;) {
        if (ProcessWindowMessages() != 0) return ANSWER_CANCEL;
        char keys[256];
        GetKeyboardState256(keys);
        int mouseX = -1, mouseY = -1;
        GetMousePosition(&mouseX, &mouseY);
        const int buttons = GetMouseButtons();
        if (first) {
            // What is already down when the window appears answers nothing until let go.
            std::memcpy(previous, keys, sizeof previous);
            previousButtons = buttons;
            first = false;
        }
        auto pressedNow = [&](int key) { return keys[key] && !previous[key]; };
        const bool shift = keys[KEY_LSHIFT] || keys[KEY_RSHIFT];
        int answer = 0;
        if (pressedNow(KEY_ESCAPE)) answer = ANSWER_CANCEL;
        if (pressedNow(KEY_RETURN) || pressedNow(kKeyPadEnter) || pressedNow(kKeySpace))
            answer = kButtonAnswers[focus];
        if (pressedNow(kKeyTab)) focus = (focus + (shift ? kButtonCount - 1 : 1)) % kButtonCount;
        if (pressedNow(KEY_RIGHT) || pressedNow(KEY_DOWN)) focus = (focus + 1) % kButtonCount;
        if (pressedNow(KEY_LEFT) || pressedNow(KEY_UP)) focus = (focus + kButtonCount - 1) % kButtonCount;

        // A click is a press and a release on the same button; the press gives it the focus.
        const int hover = ButtonAt(layout, mouseX, mouseY);
        const bool leftDown = buttons & MOUSE_LEFT, leftWasDown = previousButtons & MOUSE_LEFT;
        if (leftDown && !leftWasDown) {
            pressed = hover;
            if (hover >= 0) focus = hover;
        } else if (!leftDown && leftWasDown) {
            if (pressed >= 0 && pressed == hover) answer = kButtonAnswers[pressed];
            pressed = -1;
        }
        std::memcpy(previous, keys, sizeof previous);
        previousButtons = buttons;
        if (answer != 0) return answer;
        // A frame that shows what is already on screen is neither drawn nor presented again.
        DrawQuestion(layout, font, text, focus, hover, leftDown ? pressed : -1);
        WaitFrameMilliseconds(kPollMs);
    }
}

} // namespace

int ShowQuestionWindow(const char* text, const char* caption, const char* fontName)
{
    KitHandle font = CreateFontToHandle(fontName ? fontName : "", kFontSize, -1, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1);
    if (font <= 0) font = kDefaultFont;
    const QuestionLayout layout = Layout(font, text);
    SetScreenMode(layout.width, kHeight, 32, 60);
    ChangeWindowMode(1);
    SetWindowTitle(caption);
    if (StartLibrary() != 0) {
        if (font != kDefaultFont) ReleaseFontHandle(font);
        return -1;
    }
    if (SDL_Window* window = KitWindow()) SDL_RaiseWindow(window);
    // The question answers its keys and clicks whether or not the window manager has given
    // it the focus yet; the game sets its own choice when it starts.
    SetRunWhenInactive(1);
    int answer = RunQuestion(layout, font, text);
    SetRunWhenInactive(0);
    if (font != kDefaultFont) ReleaseFontHandle(font);
    // The window is the game's from here: the game gives it its title, size and mode.
    return answer;
}
