// Whole-program tests: a real program directory in a temporary folder (the built program,
// its libraries and language files, record files made by tavenadm) and the real TAVENL
// driven headless through a pipe, one command at a time.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "resource_ids.h"

class ProgramDirectory {
 public:
  // An empty directory with the program; `demo` adds tavenadm's demo users and messages,
  // otherwise only the administrator. `language` goes into TAVENL.INI unless empty (then
  // no INI is written).
  explicit ProgramDirectory(bool demo = true, const std::string& language = "ENG");
  ~ProgramDirectory();
  ProgramDirectory(const ProgramDirectory&) = delete;
  ProgramDirectory& operator=(const ProgramDirectory&) = delete;

  const std::string& path() const { return path_; }  // ends with '/'
  void WriteIni(const std::string& text) const;
  void RemoveFile(const std::string& name) const;
  // tavenadm's output for the arguments (the directory is appended).
  std::string Admin(const std::string& command, const std::string& user = "") const;

 private:
  std::string path_;
};

// Both record files of `dir` become links to tables on a PostgreSQL server (`prefix` +
// "STATUS" and `prefix` + "ADR"), their records copied there, as an office moves to a
// server. False, with what failed in `error`, when a step fails.
bool MoveRecordFilesToServer(const ProgramDirectory& dir, const std::string& conninfo,
                             const std::string& prefix, std::string& error);

class DrivenProgram {
 public:
  // `session` set: the run belongs to that desktop session, so a second run with the same
  // session finds the first (single instance); empty: a session of its own.
  // `locale`: the program's LC_ALL, which its platform texts (message box buttons, system
  // menu, help viewer) follow.
  explicit DrivenProgram(const ProgramDirectory& directory, const std::string& session = "",
                         const std::string& locale = "C");
  // The program of the directory at `path` (ending with '/'), e.g. seen through a mount.
  explicit DrivenProgram(const std::string& path, const std::string& session = "",
                         const std::string& locale = "C");
  ~DrivenProgram();
  DrivenProgram(const DrivenProgram&) = delete;
  DrivenProgram& operator=(const DrivenProgram&) = delete;

  // Sends one driver command and returns every line up to and including its
  // acknowledgement ("ok ..." or "error ..."); empty when the program ended first.
  std::vector<std::string> Send(const std::string& command);
  // Sends the commands in order; all lines together.
  std::vector<std::string> SendAll(const std::vector<std::string>& commands);
  // Closes the script and waits; the program's exit code.
  int Finish();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* toProgram_ = nullptr;
  FILE* fromProgram_ = nullptr;
  int exitCode_ = -1;
};

// Lines of `lines` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix);
bool HasLine(const std::vector<std::string>& lines, const std::string& text);

// The window lines of a `windows` listing with this class and, unless empty, this text.
struct WindowLine {
  std::string handle;
  std::string className;
  int id = 0;
  std::string text;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool visible = false;
  bool enabled = false;
  std::string parent;
};
std::vector<WindowLine> ParseWindows(const std::vector<std::string>& lines);
// The first window of the class whose text is `text` (any text when empty); null if none.
const WindowLine* FindWindowLine(const std::vector<WindowLine>& windows,
                                 const std::string& className, const std::string& text = "");
// The child of `parent` with control id `id`; null if none.
const WindowLine* FindChild(const std::vector<WindowLine>& windows, const std::string& parent, int id);
// The text of the dialog with this caption (a message box: its first static text); empty
// when there is none.
std::string TextOfBox(const std::vector<WindowLine>& windows, const std::string& caption);

// A `list` listing.
struct ListItem {
  int index = 0;
  unsigned data = 0;
  bool selected = false;
  std::string text;
};
struct ListState {
  std::vector<ListItem> items;
  int count = -1;
  int current = -1;
};
ListState ParseList(const std::vector<std::string>& lines);
// The item data of every row of list box `list`, in the list's order.
std::vector<unsigned> ListRows(DrivenProgram& program, const std::string& list);

// A command item of a `menu` listing; `found` is false when the id is not in the menu.
struct MenuItemState {
  bool found = false;
  bool checked = false;
  bool grayed = false;
};
MenuItemState FindMenuItem(const std::vector<std::string>& lines, int id);

// The main window and its message list in a running program.
struct MainWindows {
  std::string main;  // empty when there is no main window
  std::string list;
};
MainWindows FindMainWindows(DrivenProgram& program);

// Types the login: user-id, password and the two new passwords, Tab between them, Enter.
std::vector<std::string> TypeLogin(DrivenProgram& program, const std::string& user,
                                   const std::string& password, const std::string& new1 = "",
                                   const std::string& new2 = "");
// Moves the caret over list `list` (which has the focus) and toggles with Space every line
// that ends in a TAB and one of `userIds`; for multiple-selection lists.
void ToggleUserLines(DrivenProgram& program, const std::string& list, const std::vector<std::string>& userIds);

// Composes in a logged-in program and sends `subject` to `recipient`, as its user would:
// F5, the recipient toggled in the list, the subject typed, Alt+S. True when the compose
// dialog opened.
bool SendFromProgram(DrivenProgram& program, const std::string& recipient, const std::string& subject);

// Logs a user without a password in, giving him `password`; true when the main window opened.
bool LogInNew(DrivenProgram& program, const std::string& user, const std::string& password = "PW");
