// The message window and its typewriter, the backlog store and view with the scroll slider,
// and the choices. What the rest of the game calls.
#pragma once

#include <cstdint>
#include <string>

#include "kit/kit_types.h"

// The message, backlog and choice state back to its value at program start (a new run in the
// same process starts from here); releases nothing, the kit's end does that.
void ResetMessageState();
// The message, its rubies, the speaker and the viewpoint as before the first message.
void ClearMessage();
// The choices' part of it.
void ResetChoiceState();

// ---- The current message ----------------------------------------------------------------------
constexpr int kMessageLineBytes = 53;    // 52 bytes of text and the terminator
constexpr int kRubyLineBytes = 209;      // four ruby bytes over each text byte
constexpr int kSpeakerBytes = 21;

extern char messageLines[3][kMessageLineBytes];
extern char rubyLines[3][kRubyLineBytes];
extern char speakerName[kSpeakerBytes];  // "mess": no name plate
extern char pendingSpeaker[kSpeakerBytes];
// The display's start-up has taken the name plate off ("mess") until the next message, which
// shows pendingSpeaker: the speaker that this stretch of the play goes on with.
extern uint8_t plateOffUntilNextMessage;

extern int typewriterLine;               // the line being revealed (0-2)
extern int typewriterChars;              // bytes of that line shown
extern int messageLastLine;              // the typewriter's target line
extern int messageLastLineLength;        // and its length
extern uint8_t messageComplete;
extern int messageCompleteTime;          // kit clock of the frame the message became complete
extern uint8_t rubyPending;
extern uint8_t rubyShown;
extern uint8_t centredMode;
extern uint8_t centredWhite;
// The background path that a centred message keeps, to be put back by a "normal" message
// with "black". "@@back" sets it as well; the way back to the title empties it.
extern std::string savedBackgroundPath;
extern uint8_t edgeText;
extern uint8_t restoreFromBacklogPending;
extern int viewpoint;                    // 0-3

extern KitColor textColour;
extern KitColor normalTextColour, readTextColour, edgeColour, backlogTextColour;

// The images of one window button: off, on, over, out.
struct ButtonImageSet {
    KitHandle off, on, over, out;
};
// Skip, Load, Save, Auto and Config have one set per viewpoint; Log and Return one set.
extern ButtonImageSet skipButtonSets[4], loadButtonSets[4], saveButtonSets[4], autoButtonSets[4],
    configButtonSets[4];
extern ButtonImageSet logButtonSet, returnButtonSet;
// What each button draws this frame.
extern KitHandle skipButtonImage, loadButtonImage, saveButtonImage, autoButtonImage,
    configButtonImage, logButtonImage, returnButtonImage;

extern KitHandle windowImages[3];
extern KitHandle windowImage;
extern KitHandle clickWaitMarkImage;

// Loads the window, button and backlog view images, makes the colours, and resets the
// viewpoint and the message.
void LoadMessageWindowImages();
// Loads the button sets and sets the current button images.
void LoadWindowButtonImages();
// Per frame: the window, its buttons, the typewriter step, the click-wait mark and the text
// (or the backlog view in scene 2).
void DrawMessageWindow();
// Whether this frame's window shows its seven buttons; they answer the mouse only then.
bool WindowButtonsShown();
// The name plate, the revealed text and the rubies, from design y originY.
void DrawMessageText(int originY);
// Takes the name plate off until the next message (the display's start-up).
void TakePlateOffUntilNextMessage();
// Makes speaker and lines the current message and restarts the typewriter.
void RestoreMessageFromBacklog(const char* speaker, const char lines[3][kMessageLineBytes]);
// Appends up to three pieces (and their rubies) from the message's last line on ("@@mescat").
int AppendMessageLines(const char lines[3][kMessageLineBytes], const char rubies[3][kRubyLineBytes],
                       uint8_t withRuby);
// Viewpoint 0-3: window image, button rows and text style. Other values are refused.
void SetViewpoint(int v);
// windowAlpha from opacityLevel.
void SetWindowOpacity();
// One typewriter step (part of DrawMessageWindow).
void StepTypewriter();

// ---- Backlog ----------------------------------------------------------------------------------
constexpr int kBacklogRecords = 20;
constexpr int kBacklogRows = 12;

struct BacklogRecord {
    BacklogRecord* older;
    BacklogRecord* newer;
    char speaker[kSpeakerBytes];
    char lines[3][kMessageLineBytes];
    int lastLineLength;
    int lineCount;                       // last used line index + 1
};

extern BacklogRecord backlogPool[kBacklogRecords];
extern BacklogRecord* backlogHead;       // the newest record, null when empty
extern int backlogNextIndex;

extern uint8_t backlogViewOpen;
extern char backlogViewRows[kBacklogRows][kMessageLineBytes];
extern int backlogOffset;
extern uint8_t backlogAtOldest;
extern uint8_t savedCentredMode;
extern int savedCentredWhite;
extern KitHandle closeButtonOffImage, closeButtonOnImage, closeButtonImage;

// The vertical scroll slider of the backlog view and the config screen's font list (design
// units).
struct ScrollSlider {
    int x;
    int knobY;
    int width;
    int knobHeight;
    int top;
    int bottom;
    int pageCount;
    int page;                            // 1 = the band at the bottom
    uint8_t dragging;
};
extern ScrollSlider scrollSlider;

void AddBacklogEntry(const char* speaker, const char lines[3][kMessageLineBytes], int lastLineLength,
                     int lineCount);
void ClearBacklog(BacklogRecord* record);
void OpenBacklogView(uint8_t fromWheel);
void RunBacklogViewFrame();
void CloseBacklogView();
uint8_t ShowBacklogPage(int offset);
void DrawBacklogView();
void ClearBacklogView();
void UpdateScrollSlider();
void DrawScrollSlider();
void LoadCloseButtonImages();

// ---- Choices ----------------------------------------------------------------------------------
constexpr int kChoiceTextBytes = 53;

struct ChoiceRecord {
    char text[kChoiceTextBytes];
    char label[kChoiceTextBytes];
};

extern ChoiceRecord choiceRecords[4];
extern int choiceUiActive;
extern char choiceTexts[4][100];
extern KitHandle choiceBoxImages[3];
extern KitHandle choiceImages[6];
extern KitColor choiceTextColour;

// Loads the six choice images and resets the choice screen; a pending choice is dropped.
void LoadChoiceImages();
// The box clicked this frame (1-3), 0 for none.
int PickChoice();
// The option boxes and texts, while a choice is shown.
void DrawChoices();
// Shows the texts of the first three options that are not empty in the boxes and makes them
// answer the mouse. Returns the number of boxes (0: nothing to show, nothing answers).
int ShowChoices();
// The frame loop's choice poll: while a choice is pending, a picked option continues the
// script at its label (or, when the label is missing, after the "@@select" line).
void PollChoice();
// Continues the script at the label of box 1-3 of the pending choice (the poll's pick, or
// the quick resume's replay of it).
void TakeChoice(int option);
