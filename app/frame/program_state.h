// The whole state of one running program in one value: what start-up found, the windows,
// the two long-lived record files and what the main window and its dialogs keep from one
// message to the next. The fields carry the system's own names.
#pragma once

#include <cstdint>
#include <string>

#include "message_filter.h"
#include "message_store.h"
#include "record_store.h"
#include "user_record.h"
#include "windows.h"

constexpr int kProgramDirectorySize = 260;

// The caption of every record manager failure and of most other warnings.
inline constexpr char kWarningCaption[] = "TavenMail Light";

// A poll comes every second while the store stays broken, and the timer runs on under
// its own box: a failure is shown once, not again while one of the poll's boxes is open,
// and not again with the same status until a poll has succeeded.
struct PollFailures {
  unsigned count = 0;    // failures reported by polls so far
  bool boxOpen = false;
  bool failing = false;  // the last poll failed, with `status`
  int16_t status = 0;
  unsigned countAtStart = 0;  // `count` when the poll under way began
};

// The message the view dialog shows, and the one its Delete button asked for. A poll may
// refill the list while the dialog is open, so the selection no longer names it.
struct ViewedMessage {
  DWORD number = 0;
  bool deleteAsked = false;
  DWORD toDelete = 0;
};

// Letters typed into the message list in quick succession, and when the last came: the
// start of a partner's name that the list moves to.
struct TypeAhead {
  std::string typed;
  DWORD lastKey = 0;
};

// What Find keeps from one command to the next: the words as the user typed them (for the
// dialog, Find next and the boxes), and whether the text index of a file made before it
// is being built, a slice at each tick of its timer; once built, the search waits for the
// dialog the user may have opened meanwhile to close.
struct FindState {
  std::string typed;
  bool preparing = false;
  bool built = false;
};

struct ProgramState {
  HINSTANCE programInstance{};
  char programDirectory[kProgramDirectorySize] = "";  // ends with the path separator, or empty
  HINSTANCE languageLibrary{};                        // every menu, dialog, text and icon
  int16_t pollCycle = 0;                              // the "Cycle" setting
  bool notifyNewMail = true;                          // the "Notify" setting
  char currentUserId[kUserIdLength + 1] = "";         // set once, by the login

  HWND mainWindow{};
  HWND messageList{};    // control IDC_MESSAGE_LIST
  HWND toolbarWindow{};  // control 120
  HWND statusBarWindow{};

  // STATUS.DBD, the logged-in user's messages; ADR.DBD for everything but the login. Each
  // opens on first use and closes when the main window goes.
  MessageStore messages;
  PositionBlock directoryPosition;
  bool directoryOpen = false;

  uint16_t currentFilter = FilterAll;  // command id 110..115 of the checked "Display" item
  TypeAhead typeAhead;                 // letters typed into the message list
  FindState find;
  uint16_t pollTicks = 0;              // timer ticks since the last poll
  // A row's record could not be read while painting: its box is open.
  bool rowFailureShown = false;
  // The longest one slice of a poll's walk keeps the window from its messages.
  int pollSliceMs = 30;
  PollFailures pollFailures;
  // A record manager call waits for another workstation: the status bar says so.
  bool waitingForWorkstation = false;
  // The newest new message announced so far; a poll that grows the list for another reason
  // (an outgoing copy read, under "all") must not announce it again.
  uint32_t announcedNumber = 0;
  ViewedMessage viewed;
  // The user-id was deleted while logged in: the session is ending.
  bool userGone = false;

  // The message store of currentUserId in programDirectory, opened unless it is open;
  // the open's status (0 when it was open). A failed open leaves it closed, so the next
  // use tries again.
  int16_t EnsureStoreOpen();
  int16_t EnsureDirectoryOpen();
  // Close the file if it is open; its block and flag are then as at start (closing the
  // store forgets its rows too).
  void CloseStore();
  void CloseDirectory();
};

extern ProgramState app;
