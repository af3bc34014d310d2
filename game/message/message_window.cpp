// The message window: the current message, its typewriter, the window and button images, the
// text with name plate and rubies, and the viewpoint.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/message/message_local.h"
#include "game/script/script.h"
#include "game/settings/settings.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "kit/kit.h"
#include "platform/platform.h"

// The three message lines of the current message, in code page 932 bytes; an empty first line
// means no message, and the window then draws nothing but still steps the typewriter.
char messageLines[3][kMessageLineBytes];
// Ruby text for each message line, four ruby bytes placed over each text byte, so a line shown to
// n bytes shows its ruby to 4n bytes.
char rubyLines[3][kRubyLineBytes];
// "mess" stands for no speaker: DrawMessageText draws no name plate while the name equals it.
char speakerName[kSpeakerBytes] = "mess";
char pendingSpeaker[kSpeakerBytes] = "mess";
uint8_t plateOffUntilNextMessage;

// Typewriter position: the line being revealed (0-2) and how many of its bytes show; both are
// clamped wherever they are read.
int typewriterLine;
int typewriterChars;
// Where the typewriter stops: the last filled line and its byte length, set by AppendMessageLines.
int messageLastLine;
int messageLastLineLength;
uint8_t messageComplete;
// Set only on the first frame the message completes, so repeated MarkComplete calls keep the
// original time.
int messageCompleteTime;
// rubyPending is copied into rubyShown by RestoreMessageFromBacklog; rubyShown alone decides
// whether DrawMessageText draws rubies.
uint8_t rubyPending;
uint8_t rubyShown;
uint8_t centredMode;
uint8_t centredWhite;
std::string savedBackgroundPath;
uint8_t edgeText;
uint8_t restoreFromBacklogPending;
// Viewpoint 0-3, the index into each button's four image sets and into windowImages for 0-2.
int viewpoint;

KitColor textColour;
KitColor normalTextColour, readTextColour, edgeColour, backlogTextColour;

ButtonImageSet skipButtonSets[4], loadButtonSets[4], saveButtonSets[4], autoButtonSets[4], configButtonSets[4];
ButtonImageSet logButtonSet, returnButtonSet;
KitHandle skipButtonImage = -1, loadButtonImage = -1, saveButtonImage = -1, autoButtonImage = -1,
          configButtonImage = -1, logButtonImage = -1, returnButtonImage = -1;

KitHandle windowImages[3] = {-1, -1, -1};
KitHandle windowImage = -1;
KitHandle clickWaitMarkImage = -1;

KitHandle logBackImage = -1, sliderOffImage = -1, sliderOnImage = -1, bottomOffImage = -1, bottomOnImage = -1,
          upperOffImage = -1, upperOnImage = -1;

namespace {

// A live image handle (not -1, not released).
bool IsImageLoaded(KitHandle image)
{
    // A handle of 0 or below never counts as loaded, so the -1 left by ReleaseImage and the
    // initial -1 both make LoadImageOnce load again.
    return image > 0 && QueryGraphSize(image, nullptr, nullptr) == 0;
}

// "./01/<name>_<state><suffix>.png" for the Off, On, Over and Out images.
std::string SetPath(const char* name, int state, const char* suffix)
{
    // state indexes this table, so it must be 0-3; LoadSet passes 0-3 in the order off, on, over,
    // out, matching these names.
    static const char* const kStates[4] = {"Off", "On", "Over", "Out"};
    return std::string("./01/") + name + "_" + kStates[state] + suffix + ".png";
}

void LoadSet(ButtonImageSet& set, const char* name, const char* suffix)
{
    KitHandle* handles[4] = {&set.off, &set.on, &set.over, &set.out};
    for (int i = 0; i < 4; i++) LoadImageOnce(*handles[i], SetPath(name, i, suffix).c_str());
}

// A button with its own images for viewpoint 1; viewpoints 2 and 3 share those of viewpoint 0.
void LoadViewpointSets(ButtonImageSet sets[4], const char* name, bool ownSecondSet)
{
    // Viewpoint 0's set always comes from the files without a suffix; only sets[1] may use the "2"
    // files, and the other viewpoints take copies of these handles.
    LoadSet(sets[0], name, "");
    if (ownSecondSet)
        LoadSet(sets[1], name, "2");
    else
        sets[1] = sets[0];
    sets[2] = sets[0];
    sets[3] = sets[0];
}

// The window's buttons: one set per viewpoint (the first two of their own or shared), or a
// single set.
struct WindowButton {
    ButtonImageSet* sets;
    const char* name;
    bool viewpointSets, ownSecondSet;
};

// PredecodeWindowImages and LoadWindowButtonImages both walk this table, so a button added here is
// decoded ahead and loaded by both without further changes.
const WindowButton kWindowButtons[] = {
    {skipButtonSets, "Skip", true, true},       {loadButtonSets, "Load", true, true},
    {saveButtonSets, "Save", true, true},       {autoButtonSets, "Auto", true, true},
    {configButtonSets, "Config", true, false},  {&logButtonSet, "Log", false, false},
    {&returnButtonSet, "Return", false, false},
};

struct WindowImage {
    KitHandle* image;
    const char* path;
};

const WindowImage kWindowImages[] = {
    {&clickWaitMarkImage, "./01/Click_Wait.png"},   {&windowImages[0], "./01/Window_Message.png"},
    {&windowImages[1], "./01/Window_Message2.png"}, {&windowImages[2], "06/messageWindow3.png"},
    {&sliderOffImage, "./01/Slider_Off.png"},       {&sliderOnImage, "./01/Slider_On.png"},
    {&bottomOffImage, "./01/Bottom_Off.png"},       {&bottomOnImage, "./01/Bottom_On.png"},
    {&upperOffImage, "./01/Upper_Off.png"},         {&upperOnImage, "./01/Upper_On.png"},
};

// The window's files decoded side by side before their loads take them, when none is loaded yet.
void PredecodeWindowImages()
{
    // Only the click-wait mark is checked: when it is live the window images are taken as already
    // loaded and nothing is decoded ahead.
    if (IsImageLoaded(clickWaitMarkImage)) return;
    std::vector<std::string> paths;
    for (const WindowImage& w : kWindowImages) paths.push_back(w.path);
    for (const WindowButton& b : kWindowButtons)
        for (int second = 0; second < (b.ownSecondSet ? 2 : 1); second++)
            for (int state = 0; state < 4; state++) paths.push_back(SetPath(b.name, state, second ? "2" : ""));
    // The pointer list is built only after paths is complete, because pushing more strings could
    // move them and leave earlier c_str pointers dangling.
    std::vector<const char*> names;
    for (const std::string& p : paths) names.push_back(p.c_str());
    PredecodeImageFiles(names.data(), static_cast<int>(names.size()));
}

struct ButtonPlace {
    const KitHandle* image;
    int x1, y1, x2, y2;
};

// Button rectangles in the 1920-wide layout the window is drawn in, mapped to the screen by ScaleX
// and ScaleY when drawn.
const ButtonPlace kButtonPlaces[] = {
    {&skipButtonImage, 1691, 844, 1877, 884},   {&configButtonImage, 1691, 900, 1877, 940},
    {&saveButtonImage, 1460, 844, 1646, 884},   {&loadButtonImage, 1460, 900, 1646, 940},
    {&autoButtonImage, 1460, 956, 1646, 996},   {&logButtonImage, 1691, 956, 1778, 996},
    {&returnButtonImage, 1790, 956, 1877, 996},
};

// One step of the typewriter while skipping. Returns false when the skip ended here.
void SkipStep()
{
    // Skipping continues if Ctrl is held, if skip-read-only is off, or if the current line is at
    // or before readLine; only unread text under skip-read-only stops it.
    bool follow = ctrlSkip || !skipReadOnly || scriptStore.currentLine <= readLine;
    if (!follow) {
        // Skipping by the Skip button stops at text not read before; it types from the next frame.
        skipMode = 0;
        skipButtonImage = skipButtonSets[viewpoint].off;
        return;
    }
    // While skipping, the whole message shows at once by jumping the typewriter to its end.
    typewriterLine = messageLastLine;
    typewriterChars = messageLastLineLength;
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    // The click wait clears only when the mouse is outside the click-free band and no sequence
    // wait runs, so skipping does not advance past a message during a wait.
    if (!IsInClickFreeBand(x, y) && sequenceWait == 0) clickWait = 0;
}

// Reveals the next character; returns true when the message is complete.
bool RevealStep()
{
    // Out-of-range positions are clamped first so that the messageLines index below stays inside
    // the three lines.
    if (typewriterLine < 0 || typewriterLine > 2) typewriterLine = typewriterLine < 0 ? 0 : 2;
    if (typewriterChars < 0) typewriterChars = 0;
    if (!(typewriterLine < messageLastLine || typewriterChars < messageLastLineLength)) return true;
    const char* line = messageLines[typewriterLine];
    // A position at or past the buffer's last byte reads as a terminator, so reading never runs
    // off the line.
    unsigned char c = typewriterChars < kMessageLineBytes - 1 ? static_cast<unsigned char>(line[typewriterChars]) : 0;
    if (c == 0) {
        // At the end of an earlier line the typewriter moves to the start of the next and reports
        // not complete, spending one step on the line change.
        if (typewriterLine < messageLastLine) {
            typewriterLine++;
            typewriterChars = 0;
            return false;
        }
        return true;
    }
    // A two-byte character shows whole; a lone lead byte at the end stops at the terminator.
    typewriterChars += CharBytes(CP_SJIS, line + typewriterChars);
    return false;
}

void MarkComplete(bool drawMark)
{
    // The timestamp is taken only on the transition into completion, so the time measures from
    // when the text first finished.
    if (!messageComplete) messageCompleteTime = GetMilliseconds();
    messageComplete = 1;
    if (drawMark && !centredMode && !(usaHudOn && effectId == 2))
        DrawGraphStretched(ScaleX(1340), ScaleY(1000), ScaleX(1396), ScaleY(1054), clickWaitMarkImage, 1);
}

// The typewriter step of a frame; drawMark is false when the window draws nothing.
void TypewriterStep(bool drawMark)
{
    // Order matters: skipping takes priority, then a pending backlog restore, and only then the
    // normal one-character reveal.
    if (skipMode) {
        SkipStep();
        return;
    }
    if (restoreFromBacklogPending) {
        restoreFromBacklogPending = 0;
        if (backlogHead) {
            int line = backlogHead->lineCount - 1;
            typewriterLine = line < 0 ? 0 : (line > 2 ? 2 : line);
            typewriterChars = backlogHead->lastLineLength;
        }
        // The restore frame reveals nothing more; normal typing resumes on the next frame.
        return;
    }
    if (drawMark) SetBlendModeAndParam(0, 0);
    if (RevealStep()) MarkComplete(drawMark);
}

void AppendBounded(char* dst, size_t size, const char* src)
{
    // The existing length is bounded by size - 1, so an unterminated buffer still yields a valid
    // append offset.
    size_t used = strnlen(dst, size - 1);
    CopyTextBounded(dst + used, size - used, src);
}

} // namespace

void ReleaseImage(KitHandle& image)
{
    if (image > 0) ReleaseHandle(image);
    image = -1;
}

void LoadImageOnce(KitHandle& image, const char* path)
{
    if (IsImageLoaded(image)) return;
    image = LoadImageToGraph(path, 0);
}

void LoadImagesOnce(KitHandle* images, const char* const* paths, int count)
{
    // Only the images still to load are decoded ahead: pixels decoded for an image already
    // loaded would sit unused until the kit ends.
    std::vector<const char*> missing;
    for (int i = 0; i < count; i++)
        if (!IsImageLoaded(images[i])) missing.push_back(paths[i]);
    // Decoding only the missing files keeps pixels for already-live images out of the decode
    // cache; LoadImageOnce then skips those same images.
    PredecodeImageFiles(missing.data(), static_cast<int>(missing.size()));
    for (int i = 0; i < count; i++) LoadImageOnce(images[i], paths[i]);
}

bool IsCurrentLineRead()
{
    return skipReadOnly && scriptStore.currentLine <= readLine;
}

void LoadMessageWindowImages()
{
    // Viewpoint 0 is chosen before the window image is picked from windowImages and before the
    // button sets are chosen below.
    viewpoint = 0;
    normalTextColour = MakeColorValue(255, 255, 255);
    edgeColour = MakeColorValue(0, 0, 0);
    backlogTextColour = MakeColorValue(155, 155, 155);
    readTextColour = MakeColorValue(136, 255, 255);

    // Decoding runs ahead of the individual loads so that they take already decoded pixels.
    PredecodeWindowImages();
    for (const WindowImage& w : kWindowImages) LoadImageOnce(*w.image, w.path);
    windowImage = windowImages[viewpoint];
    LoadWindowButtonImages();
    LoadCloseButtonImages();

    // The message lines are emptied after loading, so the first draw shows no text and the window
    // does not draw until a message arrives.
    memset(messageLines, 0, sizeof messageLines);
    rubyPending = 0;
    rubyShown = 0;
}

void LoadWindowButtonImages()
{
    for (const WindowButton& b : kWindowButtons) {
        if (b.viewpointSets)
            LoadViewpointSets(b.sets, b.name, b.ownSecondSet);
        else
            LoadSet(*b.sets, b.name, "");
    }

    skipButtonImage = skipButtonSets[viewpoint].off;
    saveButtonImage = saveButtonSets[viewpoint].off;
    loadButtonImage = loadButtonSets[viewpoint].off;
    configButtonImage = configButtonSets[viewpoint].off;
    // The auto button keeps showing its on image if auto mode was already on when the images are
    // reloaded.
    autoButtonImage = autoMode ? autoButtonSets[viewpoint].on : autoButtonSets[viewpoint].off;
    logButtonImage = logButtonSet.off;
    returnButtonImage = returnButtonSet.off;
}

void StepTypewriter()
{
    TypewriterStep(false);
}

bool WindowButtonsShown()
{
    // Checked in the same order as DrawMessageWindow: the open backlog view, then a hidden window
    // or centred text, then an empty message without the heads-up display.
    if (scene == SCENE_BACKLOG && backlogViewOpen) return false;
    if (windowHidden || centredMode) return false;
    if (messageLines[0][0] == 0 && !usaHudOn) return false;
    // Under the heads-up display the buttons stand on its message panel, once it is open.
    return !usaHudOn || IsUsaMessagePanelReady();
}

void DrawMessageWindow()
{
    if (scene == SCENE_BACKLOG && backlogViewOpen) {
        DrawBacklogView();
        return;
    }
    // The colour is picked before the hidden-window return, so read text takes the read colour on
    // the frame it is drawn.
    textColour = IsCurrentLineRead() ? readTextColour : normalTextColour;
    // A hidden window also stops the typewriter, so the message does not advance while hidden.
    if (windowHidden) return;
    if (messageLines[0][0] == 0 && !usaHudOn) {
        // Nothing is drawn, but the message still completes so that a click can advance it.
        TypewriterStep(false);
        return;
    }
    if (!centredMode) {
        // Viewpoint 3 draws no window image, only the text and buttons over the scene.
        if (viewpoint != 3) {
            SetBlendModeAndParam(1, windowAlpha);
            DrawGraphStretched(ScaleX(0), ScaleY(770), ScaleX(1920), ScaleY(1090), windowImage, 1);
        }
        if (WindowButtonsShown()) {
            SetBlendModeAndParam(0, 0);
            for (const ButtonPlace& b : kButtonPlaces)
                DrawGraphStretched(ScaleX(b.x1), ScaleY(b.y1), ScaleX(b.x2), ScaleY(b.y2), *b.image, 1);
        }
    }
    TypewriterStep(true);
    // Centred text starts at y 540 of the layout and window text at 870.
    DrawMessageText(centredMode ? 540 : 870);
}

void DrawMessageText(int originY)
{
    int shownLine = typewriterLine < 0 ? 0 : (typewriterLine > 2 ? 2 : typewriterLine);
    // shownChars is bounded by the last byte index, so writing the terminator below stays inside
    // the copy.
    int shownChars = typewriterChars < 0 ? 0 : (typewriterChars > kMessageLineBytes - 1 ? kMessageLineBytes - 1 : typewriterChars);
    char text[3][kMessageLineBytes];
    char ruby[3][kRubyLineBytes];
    // Only lines up to the shown one are copied and terminated; later lines are neither copied nor
    // drawn.
    for (int i = 0; i <= shownLine; i++) {
        memcpy(text[i], messageLines[i], kMessageLineBytes);
        memcpy(ruby[i], rubyLines[i], kRubyLineBytes);
        text[i][kMessageLineBytes - 1] = 0;
        ruby[i][kRubyLineBytes - 1] = 0;
    }
    text[shownLine][shownChars] = 0;
    // Four ruby bytes per text byte: 5 shown text bytes cut the ruby at byte 20, and a cut at or
    // past the ruby buffer's end leaves the ruby whole.
    int rubyChars = 4 * shownChars;
    if (rubyChars < kRubyLineBytes) ruby[shownLine][rubyChars] = 0;

    double sx = TextScaleX(), sy = TextScaleY();
    if (strncmp(speakerName, "mess", kSpeakerBytes) != 0 && !centredMode && !(usaHudOn && effectId == 2)) {
        if (edgeText)
            DrawScaledStringWithFont(ScaleX(116), ScaleY(800), sx, sy, speakerName, textColour, edgeTextFont, edgeColour, 0);
        else
            DrawScaledStringWithFont(ScaleX(116), ScaleY(800), sx, sy, speakerName, textColour, textFont, edgeColour, 0);
    }

    KitColor colour, rubyColour;
    KitHandle font, rubyFontUsed;
    // Centred white text uses the edge colour with the plain fonts; plain fonts are also used
    // without edge text outside centred mode and viewpoint 1; every other case uses the edge
    // fonts.
    if (centredWhite) {
        colour = rubyColour = edgeColour;
        font = textFont;
        rubyFontUsed = rubyFont;
    } else if (!edgeText && !centredMode && viewpoint != 1) {
        colour = rubyColour = textColour;
        font = textFont;
        rubyFontUsed = rubyFont;
    } else {
        colour = rubyColour = textColour;
        font = edgeTextFont;
        rubyFontUsed = rubyEdgeFont;
    }
    // The ruby raise follows the window height, for example 1080 gives 21 pixels above the text
    // line.
    int rubyRaise = static_cast<int>(windowHeight * 14 / 720);
    for (int i = 0; i <= shownLine; i++) {
        int y = static_cast<int>((originY + 67.5 * i) * yScale);
        DrawScaledStringWithFont(ScaleX(206), y, sx, sy, text[i], colour, font, edgeColour, 0);
        // Rubies at the text's own scale, so that four ruby bytes stand over each text byte.
        if (rubyShown)
            DrawScaledStringWithFont(ScaleX(206), y - rubyRaise, sx, sy, ruby[i], rubyColour, rubyFontUsed, edgeColour, 0);
    }
}

void TakePlateOffUntilNextMessage()
{
    // Setting the speaker to "mess" hides the name plate from the next draw; the flag is cleared
    // by RestoreMessageFromBacklog and ClearMessage.
    CopyTextBounded(speakerName, kSpeakerBytes, "mess");
    plateOffUntilNextMessage = 1;
}

void RestoreMessageFromBacklog(const char* speaker, const char lines[3][kMessageLineBytes])
{
    // The restored text types again from the start unless textSpeed is 1, which shows it whole at
    // once.
    typewriterChars = 0;
    typewriterLine = 0;
    for (int i = 0; i < 3; i++) CopyTextBounded(messageLines[i], kMessageLineBytes, lines[i]);
    CopyTextBounded(speakerName, kSpeakerBytes, speaker);
    plateOffUntilNextMessage = 0;
    rubyShown = rubyPending;
    if (textSpeed == 1) {
        // The jump uses messageLastLine and messageLastLineLength as they stand; this method does
        // not recompute them from the restored lines.
        typewriterLine = messageLastLine;
        typewriterChars = messageLastLineLength;
    }
}

int AppendMessageLines(const char lines[3][kMessageLineBytes], const char rubies[3][kRubyLineBytes], uint8_t withRuby)
{
    int start = messageLastLine < 0 ? 0 : messageLastLine;
    for (int i = 0; i < 3; i++) {
        int t = start + i;
        if (t > 2 || strncmp(lines[i], "emp", kMessageLineBytes) == 0) break;
        AppendBounded(messageLines[t], kMessageLineBytes, lines[i]);
        if (withRuby && rubies) AppendBounded(rubyLines[t], kRubyLineBytes, rubies[i]);
        messageLastLine = t;
    }
    messageLastLineLength = static_cast<int>(strlen(messageLines[messageLastLine < 0 ? 0 : messageLastLine]));
    // The newest backlog record mirrors the window after every append, so the backlog view and a
    // later restore see the full text.
    if (backlogHead) {
        memcpy(backlogHead->lines, messageLines, sizeof backlogHead->lines);
        backlogHead->lastLineLength = messageLastLineLength;
        backlogHead->lineCount = messageLastLine + 1;
    }
    // A new append always reopens the message: it is not complete and waits for a click.
    messageComplete = 0;
    clickWait = 1;
    if (textSpeed == 1) {
        typewriterLine = messageLastLine;
        typewriterChars = messageLastLineLength;
    }
    return 1;
}

void SetViewpoint(int v)
{
    // Out-of-range viewpoints are ignored, leaving viewpoint and images unchanged.
    if (v < 0 || v > 3) {
        TRACE("視点%dなんてないよ\n", v);
        return;
    }
    viewpoint = v;
    TRACE("今の視点は%dだね\n", v);
    // The skip and auto buttons keep their on or off state across the switch; the other buttons
    // return to off.
    skipButtonImage = skipMode ? skipButtonSets[v].on : skipButtonSets[v].off;
    autoButtonImage = autoMode ? autoButtonSets[v].on : autoButtonSets[v].off;
    saveButtonImage = saveButtonSets[v].off;
    loadButtonImage = loadButtonSets[v].off;
    configButtonImage = configButtonSets[v].off;
    // Viewpoint 3 keeps the previous window image, which DrawMessageWindow does not draw for that
    // viewpoint.
    if (v != 3) windowImage = windowImages[v];
}

void SetWindowOpacity()
{
    // An out-of-range level falls back to 5; levels 1-9 scale by 25.5 and truncate, so 5 gives 127
    // and 4 gives 102.
    if (opacityLevel < 0 || opacityLevel > 10) opacityLevel = 5;
    if (opacityLevel == 10)
        windowAlpha = 255;
    else if (opacityLevel == 0)
        windowAlpha = 0;
    else
        windowAlpha = static_cast<int>(opacityLevel * 25.5);
}

void ClearMessage()
{
    // Clears the text, rubies, speaker and typewriter, and resets the viewpoint to 0; button and
    // window images are left as they are.
    memset(messageLines, 0, sizeof messageLines);
    memset(rubyLines, 0, sizeof rubyLines);
    strcpy(speakerName, "mess");
    strcpy(pendingSpeaker, "mess");
    plateOffUntilNextMessage = 0;
    typewriterLine = 0;
    typewriterChars = 0;
    messageLastLine = 0;
    messageLastLineLength = 0;
    messageComplete = 0;
    messageCompleteTime = 0;
    rubyPending = 0;
    rubyShown = 0;
    restoreFromBacklogPending = 0;
    viewpoint = 0;
}

void ResetMessageState()
{
    // Every backlog record is emptied and the head is cleared, so AppendMessageLines writes to no
    // record until a new head exists.
    for (BacklogRecord& record : backlogPool) record = BacklogRecord{};
    backlogHead = nullptr;
    backlogNextIndex = 0;
    backlogViewOpen = 0;
    memset(backlogViewRows, 0, sizeof backlogViewRows);
    backlogOffset = 0;
    backlogAtOldest = 0;
    savedCentredMode = 0;
    savedCentredWhite = 0;
    closeButtonOffImage = closeButtonOnImage = closeButtonImage = -1;
    scrollSlider = ScrollSlider{};

    ResetChoiceState();

    // The message itself is cleared through ClearMessage before the window's own modes, colours
    // and images are zeroed.
    ClearMessage();
    centredMode = 0;
    centredWhite = 0;
    savedBackgroundPath.clear();
    edgeText = 0;
    textColour = KitColor{};
    normalTextColour = readTextColour = edgeColour = backlogTextColour = KitColor{};
    for (ButtonImageSet (*sets)[4] : {&skipButtonSets, &loadButtonSets, &saveButtonSets, &autoButtonSets,
                                      &configButtonSets}) {
        for (ButtonImageSet& set : *sets) set = ButtonImageSet{};
    }
    logButtonSet = returnButtonSet = ButtonImageSet{};
    // The handles are set to -1 without ReleaseImage, so the next LoadMessageWindowImages loads
    // each of them again through LoadImageOnce.
    for (KitHandle& image : windowImages) image = -1;
    windowImage = -1;
    clickWaitMarkImage = -1;
}
