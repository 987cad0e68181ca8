/*
 * Builds a scratch program directory, runs the built program there as a child process and turns
 * its text listings into structs that tests can assert on. A ProgramDirectory comes first, because
 * it places the executable and has tavenadm make the record files; DrivenProgram then forks that
 * executable and talks to it over two pipes, one line per command. The window and list helpers are
 * built on Send, which blocks until the program acknowledges, and hand the returned lines to the
 * parsers. Window handles stay strings, so one read from a "windows" listing can be pasted into a
 * later "list" or "menu" command.
 */
#include "program_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "record_store.h"

namespace fs = std::filesystem;

namespace {

std::string OutputDirectory() {
  const char* out = std::getenv("TAVEN_OUT");
  if (!out) throw std::runtime_error("TAVEN_OUT is not set (run the tests through ctest)");
  return out;
}

// The exit status is dropped and a command that cannot be started yields empty text, so a caller
// can judge success only by the output.
std::string RunCapture(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// The character an escape of the driver's listings stands for: \r, \n, \t, or the
// character itself (\" and \\).
int UnescapedListingChar(int ch) {
  switch (ch) {
    case 'r': return '\r';
    case 'n': return '\n';
    case 't': return '\t';
    default: return ch;
  }
}

// The text of a listing's quoted field that starts at `quote`, its escapes undone.
std::string QuotedText(const std::string& line, size_t quote) {
  std::string text;
  for (size_t i = quote + 1; i < line.size() && line[i] != '"'; ++i) {
    int ch = static_cast<unsigned char>(line[i]);
    // The extra ++i consumes the escaped character, so an escaped quote does not end the field:
    // a\"b" yields a"b. A backslash that is the last character of the line is kept as it stands.
    if (ch == '\\' && i + 1 < line.size()) ch = UnescapedListingChar(static_cast<unsigned char>(line[++i]));
    text += static_cast<char>(ch);
  }
  return text;
}

}  // namespace

ProgramDirectory::ProgramDirectory(bool demo, const std::string& language) {
  // mkdtemp replaces the XXXXXX in place, so the string must be writable and path_ can be built
  // only after the call.
  std::string pattern = (fs::temp_directory_path() / "taven_program_XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
  const fs::path out = OutputDirectory();
  // The program finds its directory through /proc/self/exe, so it is a copy; its
  // libraries and language files may stay where they were built.
  fs::copy_file(out / "TAVENL", path_ + "TAVENL");
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 is a prefix test. Other build products, such as the test binaries, are
    // not linked in.
    if (name.rfind("lib", 0) == 0 || name.rfind("TAVENLL.", 0) == 0 || name.rfind("TAVENLH.", 0) == 0 ||
        name == "TAVENL.HLP")
      fs::create_symlink(entry.path(), path_ + name);
  }
  // Runs after path_ is set, because Admin appends that directory to its command line.
  Admin(demo ? "demo" : "init");
  if (!language.empty()) WriteIni("[Options]\nLanguage=" + language + "\n");
}

ProgramDirectory::~ProgramDirectory() {
  // The error_code overload reports failure without a filesystem_error, which must not leave a
  // destructor. The symlinks are removed, not the build files they point to.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void ProgramDirectory::WriteIni(const std::string& text) const {
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // program starts. It replaces the whole INI: a test that adds one option must repeat the
  // Language line.
  std::ofstream(path_ + "TAVENL.INI") << text;
}

void ProgramDirectory::RemoveFile(const std::string& name) const { fs::remove(path_ + name); }

std::string ProgramDirectory::Admin(const std::string& command, const std::string& user) const {
  // The shell splits this line, so the paths and the user are quoted while `command` is passed
  // bare.
  std::string line = "'" + OutputDirectory() + "/tavenadm' " + command + " '" + path_ + "'";
  if (!user.empty()) line += " '" + user + "'";
  return RunCapture(line + " 2>&1");
}

bool MoveRecordFilesToServer(const ProgramDirectory& dir, const std::string& conninfo,
                             const std::string& prefix, std::string& error) {
  const std::string recutil = "'" + OutputDirectory() + "/recutil' ";
  const std::pair<const char*, const std::string*> files[] = {
      {"STATUS", &StoreKeyDefinitions()}, {"ADR", &DirectoryKeyDefinitions()}};
  for (const auto& [name, keys] : files) {
    const std::string file = dir.path() + name + ".DBD";
    const std::string keyFile = dir.path() + name + ".keys";
    // The stream is a temporary so that the keys are flushed to disk before recutil reads them
    // below.
    std::ofstream(keyFile) << *keys;
    const std::string link = dir.path() + name + ".LNK";
    // The order matters: the copy needs the link as its target. With prefix "t1_" the tables are
    // t1_STATUS and t1_ADR.
    const std::string steps[] = {
        recutil + "create '" + link + "' '" + keyFile + "' --server '" + conninfo + "' " + prefix + name,
        recutil + "copy '" + file + "' '" + link + "'"};
    for (const std::string& step : steps) {
      const int status = std::system((step + " >/dev/null 2>&1").c_str());
      // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "failed: " + step;
        return false;
      }
    }
    // The link takes over the record file's name only after the copy succeeded, so a failed step
    // leaves that .DBD in place. The files are handled one after the other: if ADR fails, STATUS
    // has already been moved.
    if (std::rename(link.c_str(), file.c_str()) != 0) {
      error = "cannot rename " + link;
      return false;
    }
  }
  return true;
}

DrivenProgram::DrivenProgram(const ProgramDirectory& directory, const std::string& session,
                             const std::string& locale)
    : DrivenProgram(directory.path(), session, locale) {}

DrivenProgram::DrivenProgram(const std::string& path, const std::string& session,
                             const std::string& locale) {
  // Both names are from the child's point of view: it reads `in` and writes `out`.
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    // After dup2 the original descriptors are closed. If the child kept in[1], it would hold its
    // own input open and not see end of file when Finish closes the parent's end.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    // The environment is changed after fork, so the test process keeps its own.
    setenv("TAVEN_DISPLAY", "headless", 1);
    setenv("TAVEN_DRIVE", "-", 1);
    unsetenv("TAVEN_SCREEN");
    // The platform's own texts follow the locale: English unless the test asks otherwise.
    setenv("LC_ALL", locale.c_str(), 1);
    if (session.empty()) unsetenv("TAVEN_SESSION");
    else setenv("TAVEN_SESSION", session.c_str(), 1);
    const std::string program = path + "TAVENL";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test process; 127 then shows up as the exit code.
    _exit(127);
  }
  // The parent must drop the child's ends. With out[1] still open here, reading would not reach
  // end of file after the program ends.
  close(in[0]);
  close(out[1]);
  toProgram_ = fdopen(in[1], "w");
  fromProgram_ = fdopen(out[0], "r");
}

DrivenProgram::~DrivenProgram() {
  // Send and Finish set pid_ to -1 once they have reaped the child, so a process id that may since
  // have been reused is not signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (toProgram_) fclose(toProgram_);
  if (fromProgram_) fclose(fromProgram_);
}

std::vector<std::string> DrivenProgram::Send(const std::string& command) {
  std::vector<std::string> lines;
  if (pid_ <= 0) return lines;
  fprintf(toProgram_, "%s\n", command.c_str());
  // Without the flush the command could sit in the stdio buffer while both sides wait for each
  // other.
  fflush(toProgram_);
  char buffer[8192];
  while (fgets(buffer, sizeof buffer, fromProgram_)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
    // "ok" must echo the command exactly, whereas an error line may carry more text after it.
    if (line == "ok " + command || line.rfind("error " + command, 0) == 0) return lines;
  }
  // The program ended before it acknowledged.
  int status = 0;
  waitpid(pid_, &status, 0);
  // Death by a signal is reported as the shell does: SIGKILL, 9, gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  // Lines that arrived before the program ended are still returned, so the last one is then no
  // acknowledgement.
  return lines;
}

// An "error" reply does not stop the sequence. Once the program has ended, the remaining commands
// add nothing.
std::vector<std::string> DrivenProgram::SendAll(const std::vector<std::string>& commands) {
  std::vector<std::string> all;
  for (const std::string& command : commands) {
    std::vector<std::string> lines = Send(command);
    all.insert(all.end(), lines.begin(), lines.end());
  }
  return all;
}

int DrivenProgram::Finish() {
  if (pid_ > 0) {
    fclose(toProgram_);
    // Cleared so that the destructor does not close the stream a second time.
    toProgram_ = nullptr;
    char buffer[8192];
    // Output is drained before waitpid; otherwise a program blocked on a full pipe would never
    // exit.
    while (fgets(buffer, sizeof buffer, fromProgram_)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }
  return exitCode_;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line == text) return true;
  return false;
}

std::vector<WindowLine> ParseWindows(const std::vector<std::string>& lines) {
  std::vector<WindowLine> windows;
  for (const std::string& line : lines) {
    // Acknowledgements and events share the listing; only lines that begin with a handle are
    // windows.
    if (line.rfind("0x", 0) != 0) continue;
    WindowLine w;
    std::istringstream in(line);
    in >> w.handle >> w.className >> w.id;
    in >> std::ws;
    if (in.get() != '"') continue;
    for (int ch; (ch = in.get()) != EOF && ch != '"';) {
      if (ch == '\\') ch = UnescapedListingChar(in.get());
      w.text += static_cast<char>(ch);
    }
    std::string rect, visible, enabled, style, parent;
    in >> rect >> visible >> enabled >> style >> parent;
    std::sscanf(rect.c_str(), "%d,%d,%d,%d", &w.left, &w.top, &w.right, &w.bottom);
    w.visible = visible == "visible";
    w.enabled = enabled == "enabled";
    // "parent=0x5" gives "0x5". Without '=' find returns npos, and npos + 1 wraps to 0, which
    // keeps the whole word.
    w.parent = parent.substr(parent.find('=') + 1);
    windows.push_back(w);
  }
  return windows;
}

// The pointer refers into `windows`, so it is valid only while that vector lives unchanged.
const WindowLine* FindWindowLine(const std::vector<WindowLine>& windows,
                                 const std::string& className, const std::string& text) {
  for (const WindowLine& w : windows)
    if (w.className == className && (text.empty() || w.text == text)) return &w;
  return nullptr;
}

const WindowLine* FindChild(const std::vector<WindowLine>& windows, const std::string& parent, int id) {
  for (const WindowLine& w : windows)
    if (w.parent == parent && w.id == id) return &w;
  return nullptr;
}

std::string TextOfBox(const std::vector<WindowLine>& windows, const std::string& caption) {
  const WindowLine* box = FindWindowLine(windows, "#32770", caption);
  if (!box) return "";
  for (const WindowLine& w : windows)
    if (w.parent == box->handle && w.className == "STATIC" && !w.text.empty()) return w.text;
  return "";
}

ListState ParseList(const std::vector<std::string>& lines) {
  ListState state;
  for (const std::string& line : lines) {
    if (line.rfind("item ", 0) == 0) {
      ListItem item;
      char selected[16] = "";
      // All three fields are required: "item 3 DATA=0x1F selected" gives index 3, data 31. The
      // width 15 leaves room for the terminator in `selected`.
      if (std::sscanf(line.c_str(), "item %d DATA=0x%X %15s", &item.index, &item.data, selected) == 3) {
        item.selected = std::string(selected) == "selected";
        const size_t quote = line.find('"');
        if (quote != std::string::npos) item.text = QuotedText(line, quote);
        state.items.push_back(item);
      }
    } else if (line.rfind("count ", 0) == 0) {
      // Without a count line both values stay -1, which tells a missing listing from an empty list
      // with count 0.
      std::sscanf(line.c_str(), "count %d current %d", &state.count, &state.current);
    }
  }
  return state;
}

std::vector<unsigned> ListRows(DrivenProgram& program, const std::string& list) {
  std::vector<unsigned> rows;
  for (const ListItem& item : ParseList(program.Send("list " + list)).items) rows.push_back(item.data);
  return rows;
}

MenuItemState FindMenuItem(const std::vector<std::string>& lines, int id) {
  MenuItemState state;
  // The trailing space keeps id 10 from matching item 101.
  const std::string prefix = "item " + std::to_string(id) + " ";
  for (const std::string& line : lines) {
    // Leading spaces are skipped, so indented items match too.
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    state.found = true;
    // Including the closing quote ties the match to the flag after the caption, not to a caption
    // containing the word.
    state.checked = line.find("\" checked") != std::string::npos;
    state.grayed = line.size() >= 7 && line.compare(line.size() - 7, 7, " grayed") == 0;
  }
  return state;
}

MainWindows FindMainWindows(DrivenProgram& program) {
  MainWindows found;
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* main = FindWindowLine(windows, "TAVENL");
  if (!main) return found;
  found.main = main->handle;
  if (const WindowLine* list = FindChild(windows, main->handle, IDC_MESSAGE_LIST)) found.list = list->handle;
  return found;
}

std::vector<std::string> TypeLogin(DrivenProgram& program, const std::string& user,
                                   const std::string& password, const std::string& new1,
                                   const std::string& new2) {
  std::vector<std::string> commands;
  for (const std::string& text : {user, password, new1, new2}) {
    // An empty text still gets its Tab, so the later texts land in their own fields. LogInNew with
    // AB and PW sends: type AB, Tab, Tab, type PW, Tab, type PW, Enter.
    if (!text.empty()) commands.push_back("type " + text);
    commands.push_back("key Tab");
  }
  // Drops the Tab after the fourth field, so that Enter is pressed there.
  commands.pop_back();
  commands.push_back("key Enter");
  return program.SendAll(commands);
}

bool LogInNew(DrivenProgram& program, const std::string& user, const std::string& password) {
  TypeLogin(program, user, "", password, password);
  return !FindMainWindows(program).main.empty();
}

void ToggleUserLines(DrivenProgram& program, const std::string& list, const std::vector<std::string>& userIds) {
  const ListState state = ParseList(program.Send("list " + list));
  for (const ListItem& item : state.items) {
    const std::string id = item.text.substr(item.text.find('\t') + 1);
    bool wanted = false;
    for (const std::string& u : userIds) wanted = wanted || u == id;
    if (!wanted) continue;
    // Starting from Home makes the path independent of where the previous toggle left the caret:
    // index 2 becomes Home, Down, Down, Space.
    std::vector<std::string> keys{"key Home"};
    for (int i = 0; i < item.index; ++i) keys.push_back("key Down");
    keys.push_back("key Space");
    program.SendAll(keys);
  }
}

bool SendFromProgram(DrivenProgram& program, const std::string& recipient, const std::string& subject) {
  program.Send("key F5");
  const std::vector<WindowLine> windows = ParseWindows(program.Send("windows"));
  const WindowLine* dialog = FindWindowLine(windows, "#32770", "TavenNote - Compose new message");
  if (!dialog) return false;
  const WindowLine* list = FindChild(windows, dialog->handle, IDC_COMPOSE_RECIPIENTS);
  if (!list) return false;
  ToggleUserLines(program, list->handle, {recipient});
  // Tab leaves the recipient list for the subject field. The replies are not examined, so true
  // does not prove that the message was sent.
  program.SendAll({"key Tab", "type " + subject, "key Alt+S"});
  return true;
}
