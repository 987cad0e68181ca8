// What the desktop shows of the logged-in user's new mail: the main window's OS title names
// the user and the number of new incoming messages, and a poll that brings new mail puts a
// notification naming the newest one's sender and subject on the desktop.
#pragma once

#include <cstdint>
#include <string>

#include "message_record.h"

struct NewMail {
  uint32_t count = 0;            // incoming copies of currentUserId with status new
  uint32_t newestNumber = 0;     // messageNumber of the newest of them; 0 when none
  char senderId[9] = "";
  char subject[64] = "";
};

// From the message store's rows; the newest's subject from its record, read once.
NewMail FindNewMail();

// "TavenNote – BAKER (3 new)": the window title, the user and, when there are any, the
// number of new incoming messages (Windows-1252: the dash is 0x96).
std::string MainDesktopTitle(const char* windowTitle, const char* userId, uint32_t newCount);

// Sets the main window's OS title from the store.
void UpdateMainDesktopTitle();

// Whether an incoming message newer than any announced so far waits unread.
bool HasUnannouncedMail();

// After a poll that brought new mail: the notification of the newest new message, unless
// it was shown before or the setting is off; then the title.
void AnnounceNewMail();

// At the main window's start: what is new now was seen on the list, not announced.
void ForgetAnnouncedMail();
