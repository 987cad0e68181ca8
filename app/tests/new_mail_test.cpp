// The new-mail count of the title and the notification, from the list's keys and what the
// program keeps of each copy, while another workstation sends, deletes and reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "new_mail.h"
#include "program_harness.h"
#include "program_state.h"
#include "store_writer.h"

namespace {

// A poll's view of the store: one walk if anyone committed since the last, then the count.
NewMail Counted() {
  EXPECT_EQ(app.EnsureStoreOpen(), B_OK);
  EXPECT_TRUE(app.messages.Fill().ok());
  return FindNewMail();
}

struct Unread {
  const char* name;
  int count;  // AB's unread incoming copies at the start
};

class NewMailTest : public testing::TestWithParam<Unread> {
 protected:
  NewMailTest() : dir_(false), store_(dir_.path()) {
    store_.AddUser("AB", "Abel");
    store_.AddUser("CARL", "Carlsen");
    unread_ = store_.AddIncoming("CARL", "AB", "old", GetParam().count);
    read_ = store_.SendPair("CARL", "AB", "seen", "", 100000).incoming;
    store_.SetStatus(read_, StatusRead);
    store_.SendPair("AB", "CARL", "mine", "", 100000);  // an outgoing copy never counts
    std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", dir_.path().c_str());
    std::snprintf(app.currentUserId, sizeof app.currentUserId, "AB");
  }
  ~NewMailTest() override { app.CloseStore(); }

  ProgramDirectory dir_;
  StoreWriter store_;
  std::vector<uint32_t> unread_;  // newest first
  uint32_t read_ = 0;
};

TEST_P(NewMailTest, CountsWhatAnotherWorkstationSendsAndDeletes) {
  const uint32_t count = static_cast<uint32_t>(GetParam().count);
  NewMail mail = Counted();
  EXPECT_EQ(mail.count, count);
  EXPECT_EQ(mail.newestNumber, unread_.front());
  EXPECT_STREQ(mail.subject, "old 0");

  const PairNumbers fresh = store_.SendPair("CARL", "AB", "fresh");
  mail = Counted();
  EXPECT_EQ(mail.count, count + 1);
  EXPECT_EQ(mail.newestNumber, fresh.incoming);
  EXPECT_STREQ(mail.senderId, "CARL");
  EXPECT_STREQ(mail.subject, "fresh");

  store_.DeleteMessage(fresh.incoming);
  store_.DeleteMessage(unread_.back());
  mail = Counted();
  EXPECT_EQ(mail.count, count - 1);
  EXPECT_EQ(mail.newestNumber, unread_.front());

  // A copy read at another workstation no longer counts at the next poll, however many
  // are unread.
  store_.SetStatus(unread_.front(), StatusRead);
  mail = Counted();
  EXPECT_EQ(mail.count, count - 2);
  EXPECT_EQ(mail.newestNumber, unread_[1]);

  // Another user's count after the store was closed: nothing of AB's is kept.
  app.CloseStore();
  std::snprintf(app.currentUserId, sizeof app.currentUserId, "CARL");
  EXPECT_EQ(Counted().count, 1u);  // AB's "mine"
}

INSTANTIATE_TEST_SUITE_P(Lists, NewMailTest,
                         testing::Values(Unread{"fewUnread", 5},
                                         Unread{"manyUnread", 300}),
                         [](const testing::TestParamInfo<Unread>& info) { return std::string(info.param.name); });

// A copy read at another workstation of the same user no longer counts.
TEST(NewMailElsewhere, ACopyReadAtAnotherWorkstationNoLongerCounts) {
  ProgramDirectory dir(false);
  StoreWriter store(dir.path());
  store.AddUser("AB", "Abel");
  store.AddUser("CARL", "Carlsen");
  const std::vector<uint32_t> unread = store.AddIncoming("CARL", "AB", "old", 3);
  std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", dir.path().c_str());
  std::snprintf(app.currentUserId, sizeof app.currentUserId, "AB");
  EXPECT_EQ(Counted().count, 3u);
  store.SetStatus(unread[0], StatusRead);
  const NewMail mail = Counted();
  EXPECT_EQ(mail.count, 2u);
  EXPECT_EQ(mail.newestNumber, unread[1]);
  app.CloseStore();
}

// Many new copies at once, and a copy known before read at another workstation: the next
// walk of the store counts the new ones and no longer the one read.
TEST(NewMailElsewhere, AWalkForManyNewCopiesAlsoSeesACopyReadElsewhere) {
  ProgramDirectory dir(false);
  StoreWriter store(dir.path());
  store.AddUser("AB", "Abel");
  store.AddUser("CARL", "Carlsen");
  const std::vector<uint32_t> unread = store.AddIncoming("CARL", "AB", "old", 3);
  std::snprintf(app.programDirectory, sizeof app.programDirectory, "%s", dir.path().c_str());
  std::snprintf(app.currentUserId, sizeof app.currentUserId, "AB");
  EXPECT_EQ(Counted().count, 3u);
  store.SetStatus(unread[0], StatusRead);
  const int many = 300;
  const std::vector<uint32_t> fresh = store.AddIncoming("CARL", "AB", "many", many);
  const NewMail mail = Counted();
  EXPECT_EQ(mail.count, 2u + static_cast<uint32_t>(many));
  EXPECT_EQ(mail.newestNumber, fresh.front());
  app.CloseStore();
}

}  // namespace
