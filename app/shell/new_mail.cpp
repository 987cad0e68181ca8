#include "new_mail.h"

#include <cstring>

#include "directory.h"
#include "language_ids.h"
#include "message_list.h"
#include "program_state.h"
#include "user_record.h"
#include "win_desktop.h"

NewMail FindNewMail() {
  NewMail mail;
  if (app.EnsureStoreOpen() != B_OK) return mail;
  WalkOwnMessages([&mail](MessageRecord& record) {
    if (record.copyType == kCopyIncoming && record.status == StatusNew) {
      if (mail.count == 0) {
        TerminateMessageFields(record);
        mail.newestNumber = record.messageNumber;
        std::memcpy(mail.senderId, record.partnerId, sizeof mail.senderId);
        std::memcpy(mail.subject, record.subject, sizeof mail.subject);
      }
      ++mail.count;
    }
  });
  return mail;
}

std::string MainDesktopTitle(const char* windowTitle, const char* userId, uint16_t newCount) {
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

void AnnounceNewMail() {
  const NewMail mail = FindNewMail();
  if (app.notifyNewMail && mail.count > 0 && mail.newestNumber != app.announcedNumber) {
    char sender[kDisplayNameSize] = "";
    // An unknown sender (deleted since) is named by the id the message carries.
    if (LookupDisplayName(app.mainWindow, mail.senderId, sender, false) != B_OK || !sender[0])
      std::strncpy(sender, mail.senderId, sizeof sender - 1);
    ShowDesktopNotification(sender, mail.subject);
  }
  if (mail.count > 0) app.announcedNumber = mail.newestNumber;
  ShowTitle(mail);
}

void ForgetAnnouncedMail() {
  const NewMail mail = FindNewMail();
  app.announcedNumber = mail.newestNumber;
  ShowTitle(mail);
}
