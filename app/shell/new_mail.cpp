#include "new_mail.h"

#include <cstring>

#include "directory.h"
#include "language_ids.h"
#include "message_list.h"
#include "program_values.h"
#include "user_record.h"
#include "win_desktop.h"

bool notifyNewMail = true;

// The newest new message announced so far; a poll that grows the list for another reason
// (an outgoing copy read, under "all") must not announce it again.
static uint32_t announcedNumber;

NewMail FindNewMail() {
  NewMail mail;
  if (EnsureStoreOpen() != B_OK) return mail;
  // User-id, its NUL, then 0xFF: before every record of this owner in the descending order.
  KeyBuffer key;
  std::memset(key.bytes, 0xFF, 100);
  std::memcpy(key.bytes, currentUserId, std::strlen(currentUserId) + 1);
  static MessageRecord record;  // 4 KB: off the stack
  uint16_t length = kStoreBufferSize;
  int16_t status = RecordCall(B_GET_GE, storePosition, &record, length, key, kStoreKeyList);
  while (ReadSucceeded(status) && std::strncmp(key.bytes, currentUserId, kUserIdLength + 1) == 0) {
    if (record.copyType == kCopyIncoming && record.status == StatusNew) {
      if (mail.count == 0) {
        TerminateMessageFields(record);
        mail.newestNumber = record.messageNumber;
        std::memcpy(mail.senderId, record.partnerId, sizeof mail.senderId);
        std::memcpy(mail.subject, record.subject, sizeof mail.subject);
      }
      ++mail.count;
    }
    length = kStoreBufferSize;
    status = RecordCall(B_GET_NEXT, storePosition, &record, length, key, kStoreKeyList);
  }
  return mail;
}

std::string MainDesktopTitle(const char* windowTitle, const char* userId, uint16_t newCount) {
  std::string title = std::string(windowTitle) + " \x96 " + userId;
  if (newCount > 0) title += " (" + std::to_string(newCount) + " new)";
  return title;
}

static void ShowTitle(const NewMail& mail) {
  char title[100] = "";
  GetWindowText(mainWindow, title, sizeof title);
  SetDesktopTitle(mainWindow, MainDesktopTitle(title, currentUserId, mail.count).c_str());
}

void UpdateMainDesktopTitle() { ShowTitle(FindNewMail()); }

void AnnounceNewMail() {
  const NewMail mail = FindNewMail();
  if (notifyNewMail && mail.count > 0 && mail.newestNumber != announcedNumber) {
    char sender[kDisplayNameSize] = "";
    // An unknown sender (deleted since) is named by the id the message carries.
    if (LookupDisplayName(mainWindow, mail.senderId, sender, false) != B_OK || !sender[0])
      std::strncpy(sender, mail.senderId, sizeof sender - 1);
    ShowDesktopNotification(sender, mail.subject);
  }
  if (mail.count > 0) announcedNumber = mail.newestNumber;
  ShowTitle(mail);
}

void ForgetAnnouncedMail() {
  const NewMail mail = FindNewMail();
  announcedNumber = mail.newestNumber;
  ShowTitle(mail);
}
