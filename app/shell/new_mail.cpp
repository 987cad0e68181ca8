/*
 * Turns the rows of the message store into what the desktop shows: a title with the count of new
 * mail, and a notification for the newest message. FindNewMail takes a fresh snapshot from
 * app.messages at each call. The state kept between calls is app.announcedNumber, the mark up to
 * which mail counts as already announced.
 */
#include "new_mail.h"

#include <cstring>
#include <string>

#include "language_ids.h"
#include "message_list.h"
#include "program_state.h"
#include "record_fields.h"
#include "user_record.h"
#include "win_desktop.h"

NewMail FindNewMail() {
  NewMail mail;
  mail.count = app.messages.NewCount();
  if (const MessageRow* newest = app.messages.NewestNew()) {
    mail.newestNumber = newest->number;
    SetFieldText(mail.senderId, app.messages.PartnerId(*newest));
    // Its record is read once, unless the row was painted.
    const RowDetails* details = app.messages.Details(newest->number);
    SetFieldText(mail.subject, details ? details->subject : "");
  }
  return mail;
}

std::string MainDesktopTitle(const char* windowTitle, const char* userId, uint32_t newCount) {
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

// Numbers grow with every message stored: a newer message has a higher one.
bool HasUnannouncedMail() {
  const NewMail mail = FindNewMail();
  return mail.count > 0 && mail.newestNumber > app.announcedNumber;
}

void AnnounceNewMail() {
  const NewMail mail = FindNewMail();
  if (app.notifyNewMail && HasUnannouncedMail()) {
    // An unknown sender (deleted since) is named by the id the message carries.
    std::string sender = PartnerDisplayName(mail.senderId);
    if (sender.empty()) sender = mail.senderId;
    ShowDesktopNotification(sender.c_str(), mail.subject);
  }
  // Moves on even with the setting off, so mail that came meanwhile is not announced once it is on
  // again. The mark never drops here: at 41, a newest number of 38 leaves it at 41.
  if (mail.count > 0 && mail.newestNumber > app.announcedNumber) app.announcedNumber = mail.newestNumber;
  ShowTitle(mail);
}

void ForgetAnnouncedMail() {
  const NewMail mail = FindNewMail();
  // Set without comparing, so the mark can also fall, to 0 when nothing is new.
  app.announcedNumber = mail.newestNumber;
  ShowTitle(mail);
}
