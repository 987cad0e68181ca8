// The pair that sending writes, against the real record manager: what each copy holds,
// and what a disk failing at any point of the four writes leaves behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "message_pair.h"
#include "recman_create.h"
#include "recman_fault_vfs.h"
#include "record_fields.h"
#include "record_store.h"

namespace {

using namespace recman_test;

// Gives each test its own temporary directory with a newly created, opened and empty store, so
// record counts can be compared exactly.
class MessagePairTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallFaultVfs();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // the directory name is only known after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "records_pair_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern + "/";
    std::string error;
    ASSERT_EQ(RecmanCreateFile(StorePath(directory_), StoreKeyDefinitions(), error), 0) << error;
    ASSERT_EQ(RecordOpen(store_, StorePath(directory_)), B_OK);
  }

  void TearDown() override {
    // Disarmed first so that an injected failure cannot hit the close; the store is closed before
    // its directory is removed.
    DisarmFault();
    RecordClose(store_);
    std::filesystem::remove_all(directory_);
  }

  // Leaves the copy type, status, names and numbers as EmptyMessage set them, since
  // WriteMessagePair fills those for each copy.
  static MessageRecord Content(const std::string& subject, const std::string& text) {
    MessageRecord content = EmptyMessage();
    content.sentDate = MakeRecordDate(5, 3, 1994);
    content.sentTime = MakeRecordTime(14, 7, 9);
    SetMessageSubject(content, subject);
    SetMessageText(content, text);
    return content;
  }

  // Every record by number, with its stored length.
  struct Stored {
    MessageRecord record;
    uint16_t length;
  };
  // Walks the store in the order of the number key and returns copies, so callers can change the
  // file while looping over the result.
  std::map<uint32_t, Stored> All() {
    std::map<uint32_t, Stored> all;
    KeyBuffer key;
    Stored s{};
    // The length goes in as the buffer size and comes back as the record's length, so it is set
    // again before each read. Otherwise a short record would limit the space offered for the next
    // one.
    uint16_t length = kStoreBufferSize;
    int16_t status = RecordCall(B_GET_FIRST, store_, &s.record, length, key, kStoreKeyNumber);
    while (ReadSucceeded(status)) {
      s.length = length;
      all[s.record.messageNumber] = s;
      // Cleared so that the tail of a longer record does not remain behind a shorter one.
      s = Stored{};
      length = kStoreBufferSize;
      status = RecordCall(B_GET_NEXT, store_, &s.record, length, key, kStoreKeyNumber);
    }
    // The loop stops on any unsuccessful status, so this tells a complete walk from one cut short
    // by an error.
    EXPECT_EQ(status, B_END_OF_FILE);
    return all;
  }

  std::string directory_;
  PositionBlock store_;
};

struct PairCase {
  const char* name;
  const char* sender;
  const char* recipient;
  std::string subject;
  std::string text;
  std::string storedSubject;  // as both copies hold it
  std::string storedText;
};

// The cases include a sender writing to himself, which must still give two records, fields filled
// exactly to their limits, and longer ones cut from 70 to 63 and from 5000 to 4095 characters.
const PairCase kPairCases[] = {
    {"Plain", "BAKER", "ROSSI", "Lunch?", "At 12:30\r\nin the usual place", "Lunch?",
     "At 12:30\r\nin the usual place"},
    {"ToHimself", "NGUYEN", "NGUYEN", "Reminder", "", "Reminder", ""},
    {"LongestFields", "A", "B", std::string(63, 's'), std::string(4095, 't'), std::string(63, 's'),
     std::string(4095, 't')},
    {"CutToTheFields", "A", "B", std::string(70, 's'), std::string(5000, 't'), std::string(63, 's'),
     std::string(4095, 't')},
};

// MessagePairTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PairContents : public MessagePairTest, public testing::WithParamInterface<PairCase> {};

TEST_P(PairContents, BothCopiesPointAtEachOtherAndCarryTheSameMessage) {
  const PairCase& c = GetParam();
  MessageRecord content = Content(c.subject, c.text);
  // Fields the copies set themselves are not taken from the content.
  content.copyType = 'X';
  content.status = 7;
  content.messageNumber = 99;
  content.partnerNumber = 98;
  SetFieldText(content.ownerId, "NOBODY");
  const PairResult result = WriteMessagePair(store_, c.sender, c.recipient, content);
  ASSERT_EQ(result.status, B_OK);

  const auto all = All();
  ASSERT_EQ(all.size(), 2u);
  // Checked before the at() calls below, which would throw on an unknown number.
  ASSERT_TRUE(all.count(result.numbers.outgoing) && all.count(result.numbers.incoming));
  const MessageRecord& out = all.at(result.numbers.outgoing).record;
  const MessageRecord& in = all.at(result.numbers.incoming).record;
  EXPECT_EQ(out.copyType, kCopyOutgoing);
  EXPECT_EQ(out.status, StatusSent);
  EXPECT_EQ(FieldText(out.ownerId), c.sender);
  EXPECT_EQ(FieldText(out.partnerId), c.recipient);
  EXPECT_EQ(out.partnerNumber, result.numbers.incoming);
  EXPECT_EQ(in.copyType, kCopyIncoming);
  EXPECT_EQ(in.status, StatusNew);
  EXPECT_EQ(FieldText(in.ownerId), c.recipient);
  EXPECT_EQ(FieldText(in.partnerId), c.sender);
  EXPECT_EQ(in.partnerNumber, result.numbers.outgoing);
  for (const MessageRecord* copy : {&out, &in}) {
    EXPECT_EQ(FieldText(copy->subject), c.storedSubject);
    EXPECT_EQ(FieldText(copy->text), c.storedText);
    EXPECT_EQ(copy->sentDate.day, 5);
    EXPECT_EQ(copy->sentDate.month, 3);
    EXPECT_EQ(copy->sentDate.year, 1994);
    EXPECT_EQ(copy->sentTime.hour, 14);
    EXPECT_EQ(copy->sentTime.minute, 7);
    EXPECT_EQ(copy->sentTime.second, 9);
    EXPECT_EQ(copy->sentTime.hundredths, 0);
  }
  // 101 is the stored length of an empty text. The "Plain" text has 28 characters, line break
  // included, so both of its copies take 129 bytes.
  const uint16_t length = static_cast<uint16_t>(101 + c.storedText.size());
  EXPECT_EQ(all.at(result.numbers.outgoing).length, length);
  EXPECT_EQ(all.at(result.numbers.incoming).length, length);
}

INSTANTIATE_TEST_SUITE_P(Table, PairContents, testing::ValuesIn(kPairCases),
                         [](const testing::TestParamInfo<PairCase>& i) { return std::string(i.param.name); });

TEST_F(MessagePairTest, ABlockThatIsNotOpenWritesNothing) {
  // Never passed to RecordOpen. The fixture's own block stays open, so All() can still confirm
  // that the file is empty.
  PositionBlock closed;
  const PairResult result = WriteMessagePair(closed, "A", "B", Content("s", "t"));
  EXPECT_NE(result.status, B_OK);
  EXPECT_EQ(result.failedStep, PairStep::InsertOutgoing);
  EXPECT_EQ(result.numbers.outgoing, 0u);
  EXPECT_TRUE(All().empty());
}

// The disk fails each call in turn. Whatever step failed, the file holds what the steps
// before it wrote, and the result says which step that was.
TEST_F(MessagePairTest, AFailureAtAnyWriteLeavesWhatTheStepsBeforeItWrote) {
  std::map<PairStep, int> failuresAt;
  // Moves the failure one call further each turn. The sweep ends when the fault no longer fires,
  // which means the whole write needed fewer than nth calls.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth) + " fails");
    ArmFault(FaultCall::Any, nth, FaultEffect::Eio);
    const PairResult result = WriteMessagePair(store_, "BAKER", "ROSSI", Content("s", "t"));
    // Read before disarming and before All(), whose own disk calls must neither fail nor count.
    const bool fired = FaultFired();
    DisarmFault();
    const auto all = All();
    if (!fired) {
      EXPECT_EQ(result.status, B_OK);
      break;
    }
    if (result.status == B_OK) {
      // A failure the record manager got past (a retried lock, a read it did again).
      ASSERT_EQ(all.size(), 2u);
      EXPECT_EQ(all.at(result.numbers.outgoing).record.partnerNumber, result.numbers.incoming);
    } else {
      ++failuresAt[result.failedStep];
      switch (result.failedStep) {
        case PairStep::InsertOutgoing:
          EXPECT_TRUE(all.empty());
          break;
        case PairStep::InsertIncoming:
          ASSERT_EQ(all.size(), 1u);
          EXPECT_EQ(all.begin()->first, result.numbers.outgoing);
          // The outgoing copy is written before its partner has a number, so its link is still 0
          // at this point.
          EXPECT_EQ(all.begin()->second.record.partnerNumber, 0u);
          break;
        // Both steps leave the same file: the incoming copy was inserted with the outgoing number
        // already in it, while the link back is written last and is still 0.
        case PairStep::ReadOutgoing:
        case PairStep::LinkOutgoing:
          ASSERT_EQ(all.size(), 2u);
          EXPECT_EQ(all.at(result.numbers.outgoing).record.partnerNumber, 0u);
          EXPECT_EQ(all.at(result.numbers.incoming).record.partnerNumber, result.numbers.outgoing);
          break;
      }
    }
    // The next turn starts from an empty file again.
    KeyBuffer key;
    // Each record is fetched first because the delete acts on the record the position block
    // currently stands on.
    for (const auto& [number, stored] : all) {
      MessageRecord r;
      uint16_t length = kStoreBufferSize;
      key.SetUInt32(number);
      ASSERT_EQ(RecordCall(B_GET_EQUAL, store_, &r, length, key, kStoreKeyNumber), B_OK);
      ASSERT_EQ(RecordCall(B_DELETE, store_, &r, length, key, kStoreKeyNumber), B_OK);
    }
    // Stops the test if the fault were to fire on every turn, since the loop has no other upper
    // limit.
    ASSERT_LT(nth, 500) << "the sweep does not end";
  }
  // Proves that the sweep reached each of the four steps, so no branch of the switch went
  // unexercised. A step that never failed reads as 0 from the map and is reported.
  for (PairStep step : {PairStep::InsertOutgoing, PairStep::InsertIncoming, PairStep::ReadOutgoing,
                        PairStep::LinkOutgoing})
    EXPECT_GT(failuresAt[step], 0) << "no failure at step " << static_cast<int>(step);
}

}  // namespace
