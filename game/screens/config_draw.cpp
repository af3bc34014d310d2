// The config screen's drawing: the page, the preview of the message window and its text, the
// font field or list, the shared bottom row; and the hover reset after each presented frame.
#include "game/core/core.h"
#include "game/message/message.h"
#include "game/screens/config_local.h"
#include "game/screens/menu.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

namespace {

// Takes corners in the 1920 by 1080 design space and scales each through ScaleX and ScaleY, so
// every picture drawn here follows the window size.
void DrawStretched(int x1, int y1, int x2, int y2, KitHandle image)
{
    DrawGraphStretched(ScaleX(x1), ScaleY(y1), ScaleX(x2), ScaleY(y2), image, 1);
}

// Draws whatever handle configShown holds for the control (its off, on or over image), so drawing
// never picks a state itself.
void DrawControl(ConfigControl control)
{
    const ConfigControlInfo& c = kConfigControls[control];
    DrawStretched(c.x1, c.y1, c.x2, c.y2, configShown[control]);
}

void DrawStep(ConfigStepRow row, int i)
{
    const ConfigStepRowInfo& r = kConfigStepRows[row];
    // Step i starts i pitches right of the row's x0; for example, i = 2 starts at x0 + 2 *
    // kStepPitch. HandleStep walks the same spacing backwards to turn a click into a level.
    const int x = r.x0 + kStepPitch * i;
    DrawStretched(x, r.y1, x + kStepWidth, r.y2, configStepShown[row][i]);
}

// The three volume rows are drawn here; the opacity row belongs to the text page.
void DrawGraphicsPage()
{
    const ConfigControl controls[] = {CTRL_SIZE1, CTRL_SIZE2, CTRL_SIZE3, CTRL_CURSOR_ON, CTRL_CURSOR_OFF,
                                      CTRL_AUTO_HIDE_ON, CTRL_AUTO_HIDE_OFF, CTRL_MUTE_BGM, CTRL_MUTE_SE,
                                      CTRL_MUTE_MAIN};
    for (ConfigControl c : controls) DrawControl(c);
    for (int i = 0; i < kConfigSteps; ++i) {
        DrawStep(ROW_BGM, i);
        DrawStep(ROW_SE, i);
        DrawStep(ROW_MAIN, i);
    }
    DrawControl(CTRL_DEFAULTS);
}

// The message window as it will look: the backdrop, the window at the chosen opacity and the
// sample text in the chosen font.
void DrawPreview()
{
    DrawStretched(1008, 292, 1824, 769, configPreviewBackdrop);
    // The window is blended at windowAlpha, and the mode is put back at once so the text and the
    // overlay draw unblended.
    SetBlendModeAndParam(1, windowAlpha);
    DrawStretched(1008, 653, 1824, 785, configPreviewWindow);
    SetBlendModeAndParam(0, 0);
    // The preview text is 0.425 of the window scale, so it shrinks and grows with the screen like
    // the images.
    const double sx = 0.425 * xScale, sy = 0.425 * yScale;
    DrawScaledStringWithFont(ScaleX(1052), ScaleY(664), sx, sy, Sjis("サンプル"), menuTextColor, textFont, 0, 0);
    static const char* const kSampleLines[3] = {
        "テキスト表示テスト",
        "１２３４５６７８９０１２３４５６７８９０１２３４５６",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuwvxyz",   // letter order as shipped
    };
    for (int k = 0; k < 3; ++k) {
        // Lines sit 28.6875 design units apart; for example, the third (k = 2) is at 690 + 57.375
        // = 747.375.
        DrawScaledStringWithFont(ScaleX(1090), ScaleY(690 + 28.6875 * k), sx, sy, Sjis(kSampleLines[k]),
                                 menuTextColor, textFont, 0, 0);
    }
    // The overlay goes on last, over the same rectangle as the window, so it covers the sample
    // text.
    DrawStretched(1008, 653, 1824, 785, configPreviewFunctions);
}

void DrawFontListOrName()
{
    // With the list closed, only the stored font name shows in the field.
    if (!fontListOpen) {
        DrawScaledStringWithFont(ScaleX(133), ScaleY(832), xScale, yScale, fontName, menuTextColor, textFont, 0, 0);
        return;
    }
    // Translucent row boxes first, then the names over them; FontListRowName gives "" past the
    // list's end, so a short list leaves empty boxes.
    SetBlendModeAndParam(1, 66);
    for (int r = 0; r < kFontRows; ++r) {
        const int top = kFontRowTop + kFontRowHeight * r;
        DrawRectangle(ScaleX(kFontListX1), ScaleY(top), ScaleX(kFontBoxX2), ScaleY(top + kFontRowHeight),
                      menuTextColor, 1);
    }
    SetBlendModeAndParam(0, 66);
    for (int r = 0; r < kFontRows; ++r) {
        DrawScaledStringWithFont(ScaleX(133), ScaleY(832 + kFontRowHeight * r), xScale, yScale, FontListRowName(r),
                                 menuTextColor, textFont, 0, 0);
    }
    // Drawn last, so the knob sits above the rows.
    DrawScrollSlider();
}

void DrawTextPage()
{
    const ConfigControl controls[] = {CTRL_SKIP_ON, CTRL_SKIP_OFF, CTRL_SPEED1, CTRL_SPEED2, CTRL_SPEED3,
                                      CTRL_SPEED4};
    for (ConfigControl c : controls) DrawControl(c);
    for (int i = 0; i < kConfigSteps; ++i) DrawStep(ROW_OPACITY, i);
    DrawPreview();
    // The field image goes before the name or list so the text lands on top of it.
    DrawControl(CTRL_FONT_FIELD);
    DrawFontListOrName();
}

// A pair of buttons for one flag: the one that matches it on, the other off.
void ShowPair(ConfigControl onButton, ConfigControl offButton, bool flag)
{
    ShowState(onButton, flag);
    ShowState(offButton, !flag);
}

// Off unless selected (a selected control keeps its image).
void OffUnless(ConfigControl control, bool selected)
{
    // A selected control keeps the image it already shows.
    if (!selected) ShowOff(control);
}

}  // namespace

void DrawConfigScreen()
{
    // Page 2 selects the text background and page; any other value draws the graphics page.
    DrawStretched(0, 0, 1920, 1080, configBackgrounds[configPage == 2 ? 1 : 0]);
    if (configPage == 2) DrawTextPage();
    else DrawGraphicsPage();
    // Drawn on both pages after the page itself, so this row is always on top.
    const ConfigControl bottomRow[] = {CTRL_TAB_GRAPHICS, CTRL_TAB_TEXT, CTRL_TITLE, CTRL_GAME_END, CTRL_EXIT};
    for (ConfigControl c : bottomRow) DrawControl(c);
}

void ResetConfigHover()
{
    // After a presented frame, the hovered control goes from its over image back to the one its
    // setting calls for. For 34 and 35 both buttons of the pair are set again. Title and game end
    // stay on only when the scene already switched to them this frame.
    switch (menuHoverId) {
    case 21: ShowOff(CTRL_EXIT); break;
    case 31: ShowState(CTRL_SIZE1, windowSize == 1); break;
    case 32: ShowState(CTRL_SIZE2, windowSize == 2); break;
    case 33: ShowState(CTRL_SIZE3, fullScreen); break;
    case 34:
    case 35: ShowPair(CTRL_CURSOR_ON, CTRL_CURSOR_OFF, mouseDesign); break;
    case 36:
    case 37: ShowPair(CTRL_AUTO_HIDE_ON, CTRL_AUTO_HIDE_OFF, mouseAutoHide); break;
    case 38: ShowOff(CTRL_TAB_GRAPHICS); break;
    case 39: ShowOff(CTRL_TAB_TEXT); break;
    case 41: ShowState(CTRL_MUTE_BGM, bgmLevel == 0); break;
    case 42: ShowState(CTRL_MUTE_SE, seLevel == 0); break;
    case 43: ShowState(CTRL_MUTE_MAIN, mainLevel == 0); break;
    case 44: OffUnless(CTRL_SKIP_ON, skipReadOnly); break;
    case 45: OffUnless(CTRL_SKIP_OFF, !skipReadOnly); break;
    case 46: OffUnless(CTRL_SPEED1, textSpeed == 1); break;
    case 47: OffUnless(CTRL_SPEED2, textSpeed == 2); break;
    case 48: OffUnless(CTRL_SPEED3, textSpeed == 3); break;
    case 53: OffUnless(CTRL_SPEED4, textSpeed == 4); break;
    case 49: OffUnless(CTRL_TITLE, scene == SCENE_TITLE); break;
    case 50: OffUnless(CTRL_GAME_END, scene == SCENE_QUIT); break;
    case 51: OffUnless(CTRL_FONT_FIELD, fontListOpen); break;
    case 52: ShowOff(CTRL_DEFAULTS); break;
    default: break;
    }
    // Cleared so a frame with no hover resets nothing.
    menuHoverId = 0;
    menuHoverPending = 0;
}
