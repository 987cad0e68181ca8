/*
 * Finds the current user's new incoming messages and shows them in the desktop title and in a
 * notification. The title functions recount at each call, from numbers the caller already has or
 * from a walk through the store. app.messageKinds keeps what is known about each number between
 * calls, and app.announcedNumber keeps one message from being announced twice.
 */
#include "new_mail.h"

#include <cstring>
#include <vector>

#include "directory.h"
#include "language_ids.h"
#include "message_list.h"
#include "program_state.h"
#include "user_record.h"
#include "win_desktop.h"

NewMail FindNewMail() {
  if (app.EnsureStoreOpen() != B_OK) return NewMail{};
  std::vector<uint32_t> numbers;
  WalkOwnMessageNumbers([&numbers](uint32_t number) { numbers.push_back(number); });
  return FindNewMail(numbers);
}

NewMail FindNewMail(const std::vector<uint32_t>& numbers) {
  NewMail mail;
  if (app.EnsureStoreOpen() != B_OK) return mail;
  // Must precede the loop, which asks about these same numbers.
  app.messageKinds.Refresh(numbers);
  for (const uint32_t number : numbers) {
    if (!app.messageKinds.IsNewIncoming(number)) continue;
    // The first new message counts as the newest, so the numbers must come newest first. With 41,
    // 38, 35 and 41 already read, the result is 38 and a count of 2.
    if (mail.count++ == 0) mail.newestNumber = number;
  }
  if (mail.count == 0) return mail;
  // The newest one's sender and subject for the notification.
  const auto buffer = NewMessageBuffer();
  if (ReadOwnMessageHead(mail.newestNumber, *buffer)) {
    std::memcpy(mail.senderId, buffer->partnerId, sizeof mail.senderId);
    std::memcpy(mail.subject, buffer->subject, sizeof mail.subject);
  }
  return mail;
}

std::string MainDesktopTitle(const char* windowTitle, const char* userId, uint32_t newCount) {
  // \x96 is the en dash in Windows-1252. Two new messages add " (2 new)"; none adds nothing.
  std::string title = std::string(windowTitle) + " \x96 " + userId;
  if (newCount > 0) title += " (" + std::to_string(newCount) + " new)";
  return title;
}

static void ShowTitle(const NewMail& mail) {
  char title[100] = "";
  GetWindowText(app.mainWindow, title, sizeof title);
  SetDesktopTitle(app.mainWindow, MainDesktopTitle(title, app.currentUserId, mail.count).c_str());
}

void UpdateMainDesktopTitle() { ShowTitle(FindNewMail()); }

void UpdateMainDesktopTitle(const std::vector<uint32_t>& numbers) { ShowTitle(FindNewMail(numbers)); }

void AnnounceNewMail() {
  const NewMail mail = FindNewMail();
  if (app.notifyNewMail && mail.count > 0 && mail.newestNumber != app.announcedNumber) {
    char sender[kDisplayNameSize] = "";
    // An unknown sender (deleted since) is named by the id the message carries.
    if (LookupDisplayName(app.mainWindow, mail.senderId, sender, false) != B_OK || !sender[0])
      std::strncpy(sender, mail.senderId, sizeof sender - 1);
    ShowDesktopNotification(sender, mail.subject);
  }
  // Remembered even with notifications off. With no new mail the last number stays.
  if (mail.count > 0) app.announcedNumber = mail.newestNumber;
  ShowTitle(mail);
}

void ForgetAnnouncedMail() {
  const NewMail mail = FindNewMail();
  // Taken over without a notification.
  app.announcedNumber = mail.newestNumber;
  ShowTitle(mail);
}
