// The real program answering messages: Reply and Forward from the list and from the view
// dialog in both languages, the reply received at the other end, and a language library
// without the commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "container.h"
#include "container_writer.h"
#include "program_harness.h"
#include "record_fields.h"
#include "store_writer.h"
#include "windows.h"

namespace {

using Lines = std::vector<std::string>;

// What differs between the two libraries.
struct Language {
  // Used three ways: as the extension of the TAVENLL library, as the Language= value in the ini
  // file, and as the suffix of the parameterized test names.
  const char* code;
  // Both captions are matched against the window list to find a dialog, so they must equal the
  // library's text exactly.
  const char* composeCaption;
  const char* viewCaption;
  const char* replyIntro;  // with the date, then the name
  // Takes three values in this order: the sender's name, the date, the original subject.
  const char* forwardHeader;
  // A whole harness command including "key ", while the two button keys below hold only the chord
  // and get "key " put in front where they are sent.
  const char* sendKey;
  const char* replyButtonKey;
  const char* forwardButtonKey;
  // Written as the menu dump prints it: the separator before the shortcut is a backslash followed
  // by t, not a tab character.
  const char* replyItem;
  const char* forwardItem;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it, a
// failure would show the raw bytes of the struct. It must stay in the namespace of Language.
void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }

const Language kEnglish{"ENG",
                        "TavenNote - Compose new message",
                        "TavenNote - View message",
                        "On %s, %s wrote:",
                        "-------- Forwarded message --------\r\nFrom: %s\r\nDate: %s\r\nSubject: %s",
                        "key Alt+S",
                        "Alt+R",
                        "Alt+F",
                        "&Reply...\\tCtrl+R",
                        "&Forward...\\tCtrl+L"};
const Language kGerman{"DEU",
                       "TavenNote - Neue Nachricht verfassen",
                       "TavenNote - Nachricht lesen",
                       "Am %s schrieb %s:",
                       "-------- Weitergeleitete Nachricht --------\r\nVon: %s\r\nDatum: %s\r\nBetreff: %s",
                       "key Alt+S",
                       "Alt+A",
                       "Alt+W",
                       "&Antworten...\\tStrg+R",
                       "&Weiterleiten...\\tStrg+L"};

// `format` with its "%s" replaced in order.
std::string Fill(std::string format, const Lines& values) {
  // Each pass replaces the first "%s" still left, so "On %s, %s wrote:" with {D, "Brown, Ben"}
  // becomes "On D, %s wrote:" and then "On D, Brown, Ben wrote:". A value that itself held "%s"
  // would be filled by the next one.
  for (const std::string& v : values) {
    const size_t at = format.find("%s");
    // Surplus values are ignored; with too few values, the remaining "%s" stay in the text.
    if (at == std::string::npos) break;
    format.replace(at, 2, v);
  }
  return format;
}

// The month names of the library `code` in the output folder, as the program shows them.
std::string DateText(const std::string& code, const MessageRecord& record) {
  // The expected date takes its month name from the same language library the program reads, so no
  // month names are repeated in the tests.
  const HINSTANCE library = LoadLibrary((std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL." + code).c_str());
  // The callback runs while the library is still loaded. The buffer starts zeroed and holds at
  // most 15 characters of a month name plus the terminator.
  const std::string text = FormatMessageDateTime(record.sentDate, record.sentTime, [&](int month) {
    char name[16] = "";
    LoadString(library, MonthNameStringId(month), name, sizeof name);
    return std::string(name);
  });
  // In the 16-bit convention a LoadLibrary result below 32 is an error code, not a handle, so it
  // must not be freed. Freeing comes after the text is built because the callback uses the handle.
  if (WORD(library) >= 32) FreeLibrary(library);
  return text;
}

// Gives each test its own program directory and a store in it with three users. Tests put messages
// into the store, start a DrivenProgram on the directory, and then check both the windows and the
// store.
class AnswerTest : public testing::Test {
 protected:
  AnswerTest() : dir_(false), store_(dir_.path()) {
    store_.AddUser("ANNA", "Adams", "Anna");
    store_.AddUser("BEN", "Brown", "Ben");
    store_.AddUser("CARL", "Clark", "Carl");
  }

  // A snapshot of the Compose dialog. The defaults describe a closed dialog, so `open` has to be
  // checked before an empty `chosen` or a false `sendEnabled` means anything.
  struct ComposeFields {
    bool open = false;
    // Kept so that a test can look up the dialog's controls again in a later window list.
    std::string handle;
    std::vector<std::string> chosen;  // the selected recipient lines
    std::string subject, text;
    bool sendEnabled = false;
  };

  // Reads the dialog without opening or changing it: one "windows" command supplies the captions,
  // texts and enabled states, and a "list" command supplies the recipients. A test calls it again
  // after sending keys, since an earlier result does not update.
  ComposeFields Compose(DrivenProgram& program, const Language& language) {
    ComposeFields f;
    const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
    const WindowLine* dialog = FindWindowLine(windows, "#32770", language.composeCaption);
    if (!dialog) return f;
    f.open = true;
    f.handle = dialog->handle;
    const WindowLine* list = FindChild(windows, dialog->handle, IDC_COMPOSE_RECIPIENTS);
    const WindowLine* subject = FindChild(windows, dialog->handle, IDC_COMPOSE_SUBJECT);
    const WindowLine* text = FindChild(windows, dialog->handle, IDC_COMPOSE_TEXT);
    const WindowLine* send = FindChild(windows, dialog->handle, IDOK);
    // With a control missing, the dialog still counts as open but the other fields keep their
    // defaults, so the caller's checks on subject or text fail instead of a null pointer being
    // read.
    if (!list || !subject || !text || !send) return f;
    f.subject = subject->text;
    f.text = text->text;
    f.sendEnabled = send->enabled;
    for (const ListItem& item : ParseList(program.Send("list " + list->handle)).items)
      if (item.selected) f.chosen.push_back(item.text);
    return f;
  }

  // Must be declared before store_, whose constructor takes this directory's path; members are
  // initialized in declaration order.
  ProgramDirectory dir_;
  StoreWriter store_;
};

class BothLanguages : public AnswerTest, public testing::WithParamInterface<Language> {
 protected:
  // Runs before the test body, so the language is already in the ini file when the body starts the
  // program.
  BothLanguages() { dir_.WriteIni(std::string("[Options]\nLanguage=") + GetParam().code + "\n"); }
};

// Follows one reply from end to end: Anna's menu, the filled dialog, the records in the store
// after sending, and finally Ben's own view of what arrived.
TEST_P(BothLanguages, AReplyFromTheListIsFilledSentAndReceived) {
  const Language& l = GetParam();
  // The pair is one message stored twice, as Ben's outgoing and Anna's incoming copy. The incoming
  // one is read back because its date and time go into the expected quote.
  const PairNumbers pair = store_.SendPair("BEN", "ANNA", "Question", "Are you in?\r\nSay so.");
  MessageRecord original;
  ASSERT_TRUE(store_.ReadMessage(pair.incoming, original));
  {
    // The block destroys Anna's program before Ben's is started on the same directory.
    DrivenProgram program(dir_);
    ASSERT_TRUE(LogInNew(program, "ANNA"));
    const MainWindows w = FindMainWindows(program);
    // The items end the Message popup, after a line.
    const Lines menu = program.Send("menu " + w.main);
    // A starts-with test: rfind with position 0 can match only at the beginning. The space after
    // 104 keeps a longer number such as 1040 from matching.
    const auto del = std::find_if(menu.begin(), menu.end(), [](const std::string& line) {
      return line.rfind("  item 104 ", 0) == 0;
    });
    // Guards the reads of del[1] to del[4]. It also fails when item 104 is not found, as the
    // distance is then 0.
    ASSERT_GT(std::distance(del, menu.end()), 4);
    EXPECT_EQ(del[1], "  separator");
    EXPECT_EQ(del[2], "  item 130 \"" + std::string(l.replyItem) + "\" - -");
    EXPECT_EQ(del[3], "  item 131 \"" + std::string(l.forwardItem) + "\" - -");
    EXPECT_EQ(del[4], "  separator") << "Find's items follow";
    program.Send("key Ctrl+R");
    const ComposeFields f = Compose(program, l);
    ASSERT_TRUE(f.open);
    EXPECT_EQ(f.chosen, Lines{"Brown, Ben\tBEN"});
    EXPECT_EQ(f.subject, "Re: Question");
    // The two leading line breaks leave room for the answer. Every quoted line gets "> ", and the
    // last one ends in CR LF although the original text did not.
    const std::string quote = "\r\n\r\n" + Fill(l.replyIntro, {DateText(l.code, original), "Brown, Ben"}) +
                              "\r\n> Are you in?\r\n> Say so.\r\n";
    EXPECT_EQ(f.text, quote);
    EXPECT_TRUE(f.sendEnabled);
    // The caret waits in the text, above the quote.
    program.SendAll({"type Yes, I am.", l.sendKey});
    EXPECT_FALSE(Compose(program, l).open);
    // Two records are expected: Ben's outgoing copy of the question at index 0 and the received
    // reply at index 1.
    const std::vector<MessageRecord> bens = store_.MessagesOf("BEN");
    ASSERT_EQ(bens.size(), 2u);
    EXPECT_EQ(FieldText(bens[1].subject), "Re: Question");
    EXPECT_EQ(FieldText(bens[1].text), "Yes, I am." + quote);
    EXPECT_EQ(FieldText(bens[1].partnerId), "ANNA");
    EXPECT_EQ(bens[1].copyType, kCopyIncoming);
    // The received question and the outgoing copy of her reply make two.
    EXPECT_EQ(ParseList(program.Send("list " + w.list)).count, 2) << "her own copy listed";
  }
  // Ben reads the reply.
  DrivenProgram ben(dir_);
  ASSERT_TRUE(LogInNew(ben, "BEN"));
  // Ben has two rows by now, so the subject check below also shows that F6 opened the reply and
  // not his older "Question".
  ben.Send("key F6");
  const std::vector<WindowLine> windows = ParseWindows(ben.Send("windows"));
  const WindowLine* view = FindWindowLine(windows, "#32770", l.viewCaption);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_SUBJECT)->text, "Re: Question");
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_TEXT)->text.substr(0, 10), "Yes, I am.");
}

TEST_P(BothLanguages, AForwardFromTheListChoosesNobodyAndCarriesTheHeader) {
  const Language& l = GetParam();
  const PairNumbers pair = store_.SendPair("BEN", "ANNA", "Plan", "Step one\r\nStep two");
  MessageRecord original;
  ASSERT_TRUE(store_.ReadMessage(pair.incoming, original));
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key Ctrl+L");
  const ComposeFields f = Compose(program, l);
  ASSERT_TRUE(f.open);
  EXPECT_TRUE(f.chosen.empty());
  EXPECT_EQ(f.subject, "Fw: Plan");
  // Unlike a reply, the original lines carry no "> ", and no line break is added at the end.
  const std::string text =
      "\r\n\r\n" + Fill(l.forwardHeader, {"Brown, Ben", DateText(l.code, original), "Plan"}) +
      "\r\n\r\nStep one\r\nStep two";
  EXPECT_EQ(f.text, text);
  EXPECT_FALSE(f.sendEnabled) << "no recipient yet";
  // The focus is on the recipients; Carl is chosen and the message goes.
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  // The dialog has stayed open since Compose read it, so its handle is still good for finding the
  // recipient list.
  const ListState list = ParseList(program.Send("list " + FindChild(windows, f.handle, IDC_COMPOSE_RECIPIENTS)->handle));
  // Moves by keyboard from the top of the list: an item with index 2 gives Home, Down, Down, and
  // then Space selects it. If Carl were not listed, Space would fall on the first row and the
  // count of Carl's messages would fail.
  Lines keys{"key Home"};
  for (const ListItem& item : list.items)
    if (item.text == "Clark, Carl\tCARL")
      for (int i = 0; i < item.index; ++i) keys.push_back("key Down");
  // Tabbing into the text puts the caret above the header instead of selecting it all.
  for (const char* key : {"key Space", "key Tab", "key Tab", "type FYI", l.sendKey}) keys.push_back(key);
  // The first Tab leaves the recipients and the second reaches the text, passing the subject on
  // the way.
  program.SendAll(keys);
  const std::vector<MessageRecord> carls = store_.MessagesOf("CARL");
  ASSERT_EQ(carls.size(), 1u);
  EXPECT_EQ(FieldText(carls[0].subject), "Fw: Plan");
  EXPECT_EQ(FieldText(carls[0].text), "FYI" + text);
}

TEST_P(BothLanguages, TheViewDialogOffersReplyAndForward) {
  const Language& l = GetParam();
  // The subject already starts with "Re: ", so the test can tell that a reply adds no second one
  // while a forward still puts "Fw: " in front.
  store_.SendPair("BEN", "ANNA", "Re: Lunch", "Noon?");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key F6");
  std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* view = FindWindowLine(windows, "#32770", l.viewCaption);
  ASSERT_NE(view, nullptr);
  // Five buttons in one row inside the dialog, none over another.
  std::vector<const WindowLine*> row;
  // The ids are listed from left to right, because each button is compared with the one before it.
  for (int id : {IDCANCEL, IDC_VIEW_REPLY, IDC_VIEW_FORWARD, IDC_VIEW_DELETE, IDC_HELP_BUTTON}) {
    const WindowLine* button = FindChild(windows, view->handle, id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_TRUE(button->visible && button->enabled) << id;
    EXPECT_GE(button->left, view->left) << id;
    EXPECT_LE(button->right, view->right) << id;
    if (!row.empty()) {
      EXPECT_EQ(button->top, row.back()->top) << id;
      // Strictly greater, so neighbours may not even share an edge coordinate.
      EXPECT_GT(button->left, row.back()->right) << id;
    }
    row.push_back(button);
  }
  // In the dialog's font, as its own buttons.
  const auto font = [&](const WindowLine* w) {
    // WM_GETFONT answers with the font handle; keeping only the "result" lines makes the answers
    // of two controls comparable.
    return LinesStartingWith(program.Send("send " + w->handle + " " + std::to_string(WM_GETFONT) + " 0 0"), "result");
  };
  EXPECT_EQ(font(row[1]), font(row[0]));
  EXPECT_EQ(font(row[2]), font(row[0]));
  // A result of 0 would mean the system font. Without this check, three buttons with no font set
  // would pass the two comparisons above.
  EXPECT_NE(font(row[0]), Lines{"result 0"});
  program.Send(std::string("key ") + l.replyButtonKey);
  // Replacing the vector invalidates `view` and the pointers in `row`, so the checks of position
  // and font have to come before this.
  windows = ParseWindows(program.Send("windows"));
  EXPECT_EQ(FindWindowLine(windows, "#32770", l.viewCaption), nullptr) << "the view closed";
  const ComposeFields f = Compose(program, l);
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.chosen, Lines{"Brown, Ben\tBEN"});
  EXPECT_EQ(f.subject, "Re: Lunch") << "no Re: Re:";
  // Compose has to be closed first, so that the next F6 reaches the main window and opens the view
  // again.
  program.Send("key Escape");

  program.SendAll({"key F6", std::string("key ") + l.forwardButtonKey});
  const ComposeFields forward = Compose(program, l);
  ASSERT_TRUE(forward.open);
  EXPECT_TRUE(forward.chosen.empty());
  // The existing "Re: " is kept behind the new prefix.
  EXPECT_EQ(forward.subject, "Fw: Re: Lunch");
}

// Runs each TEST_P of the suite once per language. The generated suffix is ENG or DEU, which suits
// GoogleTest's rule that such names hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, BothLanguages, testing::Values(kEnglish, kGerman),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.code); });

// A reply to the user's own outgoing copy goes to its recipient again, and the quote names
// the user as its sender.
TEST_F(AnswerTest, AReplyToAnOutgoingCopyGoesToItsRecipient) {
  // Anna is the sender here, so the outgoing copy is the one in her list and the one whose date
  // the quote shows.
  const PairNumbers pair = store_.SendPair("ANNA", "CARL", "Minutes", "Attached below.");
  MessageRecord original;
  ASSERT_TRUE(store_.ReadMessage(pair.outgoing, original));
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key Ctrl+R");
  const ComposeFields f = Compose(program, kEnglish);
  ASSERT_TRUE(f.open);
  EXPECT_EQ(f.chosen, Lines{"Clark, Carl\tCARL"});
  EXPECT_EQ(f.text, "\r\n\r\nOn " + DateText("ENG", original) + ", Adams, Anna wrote:\r\n> Attached below.\r\n");
}

// The sender left the directory: nobody is chosen, the quote names his user-id, and the
// keyboard stays on the recipients.
TEST_F(AnswerTest, AReplyToSomeoneDeletedSinceChoosesNobody) {
  const PairNumbers pair = store_.SendPair("BEN", "ANNA", "Bye", "Last day.");
  MessageRecord original;
  ASSERT_TRUE(store_.ReadMessage(pair.incoming, original));
  // Done before the program starts, so Ben is already gone when it reads the directory, while his
  // message to Anna remains.
  store_.DeleteUser("BEN");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key Ctrl+R");
  const ComposeFields f = Compose(program, kEnglish);
  ASSERT_TRUE(f.open);
  EXPECT_TRUE(f.chosen.empty());
  EXPECT_FALSE(f.sendEnabled);
  // With the user record gone there is no last and first name to show, so "BEN" stands where
  // "Brown, Ben" would.
  const std::string text = "\r\n\r\nOn " + DateText("ENG", original) + ", BEN wrote:\r\n> Last day.\r\n";
  EXPECT_EQ(f.text, text);
  program.Send("type x");
  EXPECT_EQ(Compose(program, kEnglish).text, text) << "typing went to the recipients";
}

// The selected copy was deleted at another workstation after the list was filled: the
// store finds it gone, and neither key opens Compose nor shows a box.
TEST_F(AnswerTest, ACopyDeletedElsewhereMeanwhileIsNotAnswered) {
  const PairNumbers pair = store_.SendPair("BEN", "ANNA", "Gone soon", "Delete me.");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  // Confirms that the running program has listed the copy before it is deleted behind its back;
  // otherwise the test would only cover an empty list.
  ASSERT_EQ(ListRows(program, w.list), std::vector<unsigned>{pair.incoming});
  store_.DeleteMessage(pair.incoming);
  for (const char* key : {"key Ctrl+R", "key Ctrl+L"}) {
    program.Send(key);
    const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
    // No caption is given, so any window of class #32770 counts. Message boxes share that class
    // with dialogs, which lets one check rule out both.
    EXPECT_EQ(FindWindowLine(windows, "#32770"), nullptr) << key;
  }
}

TEST_F(AnswerTest, ALongSubjectAndTextAreCutToTheFields) {
  // Each line has 22 characters, so the loop stops at 182 lines or 4004 characters. Quoting adds 2
  // per line, 4368 in all before the intro, which is well past the 4095 checked below.
  std::string text;
  while (text.size() < 4000) text += "a line of the report\r\n";
  store_.SendPair("BEN", "ANNA", std::string(63, 's'), text);
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  program.Send("key Ctrl+R");
  const ComposeFields f = Compose(program, kEnglish);
  ASSERT_TRUE(f.open);
  // "Re: " takes 4 of the 63 characters, leaving 59 of the original subject.
  EXPECT_EQ(f.subject, "Re: " + std::string(59, 's'));
  // Cut at the limit, or one before it where the limit would split a line's CR LF.
  EXPECT_GE(f.text.size(), 4094u);
  EXPECT_LE(f.text.size(), 4095u);
  // A cut between CR and LF would leave a lone CR at the end; in that case the text is one
  // shorter, 4094.
  EXPECT_NE(f.text.back(), '\r');
  program.Send("key Alt+S");
  const std::vector<MessageRecord> bens = store_.MessagesOf("BEN");
  ASSERT_EQ(bens.size(), 2u);
  EXPECT_EQ(FieldText(bens[1].text), f.text) << "sent as shown";
}

// No message is stored, so Anna's list is empty and nothing can be selected. The menu items and
// the shortcut keys are checked separately, since a grayed item alone does not prove that its key
// is ignored.
TEST_F(AnswerTest, WithoutASelectionTheKeysDoNothing) {
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  const Lines menu = program.Send("menu " + w.main);
  EXPECT_TRUE(FindMenuItem(menu, CMD_REPLY).grayed);
  EXPECT_TRUE(FindMenuItem(menu, CMD_FORWARD).grayed);
  program.SendAll({"key Ctrl+R", "key Ctrl+L"});
  EXPECT_FALSE(Compose(program, kEnglish).open);
}

// A library built before these commands: TAVENLL.ENG without any of their resources.
TEST_F(AnswerTest, ALibraryWithoutTheCommandsOffersNoneOfThem) {
  {
    // Builds the older library from the real English one: every resource is copied except those of
    // the two commands, and the result is written to the test's own directory.
    std::ifstream in(std::string(std::getenv("TAVEN_OUT")) + "/TAVENLL.ENG", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    platform::ResourceContainer container;
    ASSERT_TRUE(container.Open(bytes.data(), bytes.size()));
    std::vector<platform::container::Resource> kept;
    for (size_t i = 0; i < container.Count(); ++i) {
      const auto& e = container.At(static_cast<int>(i));
      // Only unnamed resources are matched by id, whatever their type. The count check after the
      // loop catches an id that hits too many or too few.
      const bool added = e.name.empty() && (e.id == IDM_MESSAGE_ADDITIONS || e.id == IDA_MESSAGE_ADDITIONS ||
                                            e.id == CMD_REPLY || e.id == CMD_FORWARD ||
                                            (e.id >= IDS_REPLY_BUTTON && e.id <= IDS_FORWARD_SUBJECT));
      if (added) continue;
      const uint8_t* data = container.Data(static_cast<int>(i));
      // The bytes are copied, so `kept` does not depend on the container's memory. A named
      // resource is stored with id 0.
      kept.push_back({e.type, e.name.empty() ? e.id : uint16_t(0), e.name, std::vector<uint8_t>(data, data + e.size)});
    }
    // The commands own 11 resources. This number and the condition above must change together when
    // one is added or removed.
    ASSERT_EQ(kept.size() + 11, container.Count()) << "every resource of the commands left out";
    const std::vector<uint8_t> old = platform::container::WriteContainer(kept);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program starts.
    std::ofstream(dir_.path() + "TAVENLL.OLD", std::ios::binary)
        .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  }
  // The language code is the library's extension, so OLD selects the TAVENLL.OLD just written.
  dir_.WriteIni("[Options]\nLanguage=OLD\n");
  store_.SendPair("BEN", "ANNA", "Question", "Are you in?");
  DrivenProgram program(dir_);
  ASSERT_TRUE(LogInNew(program, "ANNA"));
  const MainWindows w = FindMainWindows(program);
  const Lines menu = program.Send("menu " + w.main);
  // Finding Delete proves that the menu was read, so the two missing items below mean something.
  EXPECT_TRUE(FindMenuItem(menu, CMD_DELETE).found);
  EXPECT_FALSE(FindMenuItem(menu, CMD_REPLY).found);
  EXPECT_FALSE(FindMenuItem(menu, CMD_FORWARD).found);
  program.SendAll({"key Ctrl+R", "key Ctrl+L"});
  EXPECT_FALSE(Compose(program, kEnglish).open);
  // The view dialog keeps its three buttons where the library puts them.
  program.Send("key F6");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  // The English captions still apply because the library is the English one with only the
  // commands' resources left out.
  const WindowLine* view = FindWindowLine(windows, "#32770", kEnglish.viewCaption);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_REPLY), nullptr);
  EXPECT_EQ(FindChild(windows, view->handle, IDC_VIEW_FORWARD), nullptr);
  const WindowLine* ok = FindChild(windows, view->handle, IDCANCEL);
  const WindowLine* del = FindChild(windows, view->handle, IDC_VIEW_DELETE);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(del, nullptr);
  // A horizontal dialog unit is a quarter of the font's average character width, here 7 pixels: 66
  // * 7 / 4 is 115 in integer arithmetic. The tolerance of 1 accepts 114 to 116 and so absorbs
  // rounding of the two positions.
  EXPECT_NEAR(del->left - ok->left, 66 * 7 / 4, 1) << "the resource's 66 dialog units apart";
  // Everything else works: compose opens.
  program.SendAll({"key Escape", "key F5"});
  EXPECT_TRUE(Compose(program, kEnglish).open);
}

// The help of each language has the topic, reached from the contents and the keys.
TEST(AnswerHelp, BothHelpFilesDescribeReplyAndForward) {
  // The shortcut is searched in the form each help file uses, Ctrl in English and Strg in German.
  for (const auto& [file, keys] : {std::pair{"TAVENLH.ENG", "- Ctrl+R: "}, std::pair{"TAVENLH.DEU", "- Strg+R: "}}) {
    std::ifstream in(std::string(std::getenv("TAVEN_OUT")) + "/" + file);
    const std::string help{std::istreambuf_iterator<char>(in), {}};
    // The leading line break ties the match to the start of a line, and the space after 30 keeps a
    // topic such as 300 from matching.
    EXPECT_NE(help.find("\n@topic 30 "), std::string::npos) << file;
    EXPECT_NE(help.find("\n- [[30|"), std::string::npos) << file << ": in the contents";
    EXPECT_NE(help.find(keys), std::string::npos) << file << ": among the keys";
  }
}

}  // namespace
