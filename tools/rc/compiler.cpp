#include "compiler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "container_format.h"
#include "container_writer.h"
#include "cp1252.h"
#include "images.h"
#include "symbols.h"

namespace taven_rc {
namespace c = platform::container;

namespace {

// Resource types and template flags, the platform's numbers.
constexpr uint16_t kBitmap = 2, kIcon = 3, kMenu = 4, kDialog = 5, kString = 6, kAccelerator = 9,
                   kGroupIcon = 14;
constexpr uint32_t WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_POPUP = 0x80000000,
                   WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000, WS_CAPTION = 0x00C00000,
                   WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000, DS_SETFONT = 0x40;
constexpr uint16_t MF_GRAYED = 0x01, MF_DISABLED = 0x02, MF_CHECKED = 0x08, MF_POPUP = 0x10,
                   MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40, MF_END = 0x80,
                   MF_SEPARATOR = 0x800, MF_HELP = 0x4000;
constexpr uint8_t FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10,
                  kAccelEnd = 0x80;

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Token {
  enum Kind { Ident, Number, String, Punct, Directive, End } kind = End;
  std::string text;   // identifier (as written), punctuation, directive name
  std::string upper;  // identifier in upper case, for keywords
  std::string bytes;  // string value, Windows-1252
  int64_t number = 0;
  int line = 0;
};

std::string Upper(std::string s) {
  for (char& ch : s) ch = c::UpperAscii(ch);
  return s;
}

class Lexer {
 public:
  Lexer(const std::string& text, const std::string& path) : s_(text), path_(path) {}

  std::vector<Token> Run() {
    std::vector<Token> out;
    bool lineStart = true;
    while (pos_ < s_.size()) {
      const char ch = s_[pos_];
      if (ch == '\n') {
        ++line_;
        ++pos_;
        lineStart = true;
        continue;
      }
      if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v') {
        ++pos_;
        continue;
      }
      if (ch == '/' && Peek(1) == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        continue;
      }
      if (ch == '/' && Peek(1) == '*') {
        const int startLine = line_;
        pos_ += 2;
        while (pos_ < s_.size() && !(s_[pos_] == '*' && Peek(1) == '/')) {
          if (s_[pos_] == '\n') ++line_;
          ++pos_;
        }
        if (pos_ >= s_.size()) Fail(startLine, "unterminated comment");
        pos_ += 2;
        continue;
      }
      Token t;
      t.line = line_;
      if (ch == '#' && lineStart) {
        ++pos_;
        size_t start = pos_;
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        t.kind = Token::Directive;
        t.text = s_.substr(start, pos_ - start);
        out.push_back(t);
        lineStart = false;
        continue;
      }
      lineStart = false;
      if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
        size_t start = pos_;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
        t.kind = Token::Ident;
        t.text = s_.substr(start, pos_ - start);
        t.upper = Upper(t.text);
      } else if (std::isdigit(static_cast<unsigned char>(ch))) {
        t.kind = Token::Number;
        t.number = ReadNumber(t.line);
      } else if (ch == '"') {
        t.kind = Token::String;
        t.bytes = ReadString();
      } else if (std::string("{},|()-+~").find(ch) != std::string::npos) {
        t.kind = Token::Punct;
        t.text = std::string(1, ch);
        ++pos_;
      } else {
        Fail(line_, std::string("unexpected character '") + ch + "'");
      }
      out.push_back(t);
    }
    Token end;
    end.line = line_;
    out.push_back(end);
    return out;
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& what) {
    throw Error(path_ + ":" + std::to_string(line) + ": " + what);
  }
  char Peek(size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : 0; }

  int64_t ReadNumber(int line) {
    int64_t v = 0;
    if (s_[pos_] == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      pos_ += 2;
      size_t digits = 0;
      while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
        const char d = s_[pos_++];
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
        if (v > 0xFFFFFFFFLL) Fail(line, "number too large");
        ++digits;
      }
      if (digits == 0) Fail(line, "hex number without digits");
    } else {
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
        v = v * 10 + (s_[pos_++] - '0');
        if (v > 0xFFFFFFFFLL) Fail(line, "number too large");
      }
    }
    if (pos_ < s_.size() && (s_[pos_] == 'L' || s_[pos_] == 'l')) ++pos_;
    if (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
      Fail(line, "bad number");
    return v;
  }

  std::string ReadString() {
    const int line = line_;
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (pos_ >= s_.size() || s_[pos_] == '\n') Fail(line, "unterminated string");
      const unsigned char ch = static_cast<unsigned char>(s_[pos_]);
      if (ch == '"') {
        if (Peek(1) == '"') {  // "" stands for one quote
          out += '"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        return out;
      }
      if (ch == '\\') {
        const char e = Peek(1);
        pos_ += 2;
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          case 'x':
          case 'X': {
            int v = 0, digits = 0;
            while (digits < 2 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
              const char d = s_[pos_++];
              v = v * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
              ++digits;
            }
            if (digits == 0) Fail(line, "\\x needs one or two hex digits");
            out += static_cast<char>(v);
            break;
          }
          default:
            Fail(line, std::string("unknown escape \\") + (e ? std::string(1, e) : std::string()));
        }
        continue;
      }
      if (ch < 0x80) {
        if (ch < 0x20 && ch != '\t') Fail(line, "control character in a string");
        out += static_cast<char>(ch);
        ++pos_;
        continue;
      }
      // UTF-8 sequence -> one 1252 byte.
      int length = ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 0;
      if (length == 0 || ch > 0xF4 || pos_ + length > s_.size()) Fail(line, "invalid UTF-8");
      uint32_t cp = ch & (0x7F >> length);
      for (int i = 1; i < length; ++i) {
        const unsigned char k = static_cast<unsigned char>(s_[pos_ + i]);
        if ((k & 0xC0) != 0x80) Fail(line, "invalid UTF-8");
        cp = (cp << 6) | (k & 0x3F);
      }
      const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail(line, "invalid UTF-8");
      const auto byte = To1252(cp);
      if (!byte) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", cp);
        Fail(line, std::string("character ") + hex + " has no Windows-1252 code (write \\xNN for a raw byte)");
      }
      out += static_cast<char>(*byte);
      pos_ += length;
    }
  }

  const std::string& s_;
  const std::string& path_;
  size_t pos_ = 0;
  int line_ = 1;
};

struct Resource : c::Resource {
  int line = 0;  // where the script defines it, for the message about a second definition
};

void PutByte(std::vector<uint8_t>& v, uint8_t b) { v.push_back(b); }
void PutWord(std::vector<uint8_t>& v, uint32_t w) {
  v.push_back(static_cast<uint8_t>(w));
  v.push_back(static_cast<uint8_t>(w >> 8));
}
void PutDword(std::vector<uint8_t>& v, uint32_t d) {
  PutWord(v, d & 0xFFFF);
  PutWord(v, d >> 16);
}
void PutString(std::vector<uint8_t>& v, const std::string& s) {
  v.insert(v.end(), s.begin(), s.end());
  v.push_back(0);
}

class Parser {
 public:
  Parser(std::vector<Token> tokens, const std::string& path, const std::vector<std::string>& includeDirs,
         Result& result)
      : t_(std::move(tokens)), path_(path), includeDirs_(includeDirs), result_(result) {
    const size_t slash = path.find_last_of('/');
    dir_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (includeDirs_.empty()) includeDirs_.push_back(dir_.empty() ? "." : dir_);
  }

  std::vector<Resource> Run() {
    while (Cur().kind != Token::End) Statement();
    return std::move(resources_);
  }

 private:
  // ---- tokens -------------------------------------------------------------------------
  const Token& Cur() const { return t_[pos_]; }
  const Token& Next() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
  [[noreturn]] void Fail(const std::string& what) { FailAt(Cur().line, what); }
  [[noreturn]] void FailAt(int line, const std::string& what) {
    throw Error(path_ + ":" + std::to_string(line) + ": " + what);
  }
  bool IsKeyword(const char* word) const { return Cur().kind == Token::Ident && Cur().upper == word; }
  bool IsPunct(const char* p) const { return Cur().kind == Token::Punct && Cur().text == p; }
  bool Accept(const char* p) {
    if (!IsPunct(p)) return false;
    ++pos_;
    return true;
  }
  bool AcceptKeyword(const char* word) {
    if (!IsKeyword(word)) return false;
    ++pos_;
    return true;
  }
  void Expect(const char* p) {
    if (!Accept(p)) Fail(std::string("expected '") + p + "'" + Found());
  }
  std::string Found() const {
    const Token& t = Cur();
    switch (t.kind) {
      case Token::Ident: return ", found " + t.text;
      case Token::Number: return ", found " + std::to_string(t.number);
      case Token::String: return ", found a string";
      case Token::Punct: return ", found '" + t.text + "'";
      case Token::Directive: return ", found #" + t.text;
      default: return ", found the end of the script";
    }
  }
  void Begin() {
    if (AcceptKeyword("BEGIN") || Accept("{")) return;
    Fail("expected BEGIN" + Found());
  }
  bool AcceptEnd() {
    if (AcceptKeyword("END") || Accept("}")) return true;
    if (Cur().kind == Token::End) Fail("missing END");
    return false;
  }
  std::string ExpectString(const char* what) {
    if (Cur().kind != Token::String) Fail(std::string("expected ") + what + " in quotes" + Found());
    return Next().bytes;
  }
  void SkipMemoryOptions() {
    static const char* const kOptions[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE",
                                           "DISCARDABLE", "PURE", "IMPURE", "SHARED", "NONSHARED"};
    for (bool again = true; again;) {
      again = false;
      for (const char* o : kOptions)
        if (AcceptKeyword(o)) again = true;
    }
  }

  // ---- expressions --------------------------------------------------------------------
  bool Known(const Token& t, int64_t& value) const {
    if (t.kind != Token::Ident) return false;
    auto d = defines_.find(t.text);
    if (d != defines_.end()) {
      value = d->second;
      return true;
    }
    auto s = Symbols().find(t.upper);
    if (s != Symbols().end() && t.upper == t.text) {
      value = s->second;
      return true;
    }
    return false;
  }

  int64_t Primary() {
    if (Accept("-")) return -Primary();
    if (Accept("~")) return ~Primary() & 0xFFFFFFFFLL;
    if (Accept("(")) {
      const int64_t v = Expression();
      Expect(")");
      return v;
    }
    if (Cur().kind == Token::Number) return Next().number;
    int64_t v;
    if (Known(Cur(), v)) {
      ++pos_;
      return v;
    }
    if (Cur().kind == Token::Ident) Fail("unknown name " + Cur().text);
    Fail("expected a number" + Found());
  }

  // a | b + c, and NOT x clearing bits (styles).
  int64_t Expression(int64_t base = 0, bool haveBase = false) {
    int64_t value = base;
    bool first = !haveBase;
    char op = '|';
    for (;;) {
      const bool clear = AcceptKeyword("NOT");
      const int64_t v = Primary();
      if (clear) value &= ~v;
      else if (first) value = v;
      else if (op == '+') value += v;
      else value |= v;
      first = false;
      if (Accept("|")) op = '|';
      else if (Accept("+")) op = '+';
      else break;
    }
    return value & 0xFFFFFFFFLL;
  }

  uint32_t Style(uint32_t base) { return static_cast<uint32_t>(Expression(base, true)); }

  uint16_t Id(const char* what) {
    const int line = Cur().line;
    const int64_t v = Expression();
    const int64_t s = v > 0x7FFFFFFF ? v - 0x100000000LL : v;
    if (s < -32768 || s > 65535) FailAt(line, std::string(what) + " out of range");
    return static_cast<uint16_t>(s & 0xFFFF);
  }

  int Coordinate() {
    const int line = Cur().line;
    int64_t v = Expression();
    if (v > 0x7FFFFFFF) v -= 0x100000000LL;
    if (v < -32768 || v > 32767) FailAt(line, "coordinate out of range");
    return static_cast<int>(v);
  }

  // ---- statements ---------------------------------------------------------------------
  void Statement() {
    const Token& t = Cur();
    if (t.kind == Token::Directive) return Directive();
    if (IsKeyword("STRINGTABLE")) return StringTable();
    // name-or-id TYPE ...
    Resource r;
    r.line = t.line;
    int64_t number;
    if (t.kind == Token::Number || Known(t, number) || IsPunct("-") || IsPunct("(")) {
      const int64_t v = Expression();
      if (v < 1 || v > 0xFFFF) FailAt(r.line, "resource id must be 1 to 65535");
      r.id = static_cast<uint16_t>(v);
    } else if (t.kind == Token::Ident || t.kind == Token::String) {
      r.name = t.kind == Token::Ident ? t.upper : Upper(t.bytes);
      if (r.name.empty() || r.name.size() > c::kMaxNameLength || r.name[0] == '#' ||
          std::any_of(r.name.begin(), r.name.end(), [](char ch) { return ch <= ' ' || ch > '~'; }))
        FailAt(r.line, "bad resource name");
      ++pos_;
    } else {
      Fail("expected a resource statement" + Found());
    }
    if (Cur().kind != Token::Ident) Fail("expected a resource type" + Found());
    const std::string type = Next().upper;
    SkipMemoryOptions();
    if (type == "MENU") return Menu(std::move(r));
    if (type == "DIALOG") return Dialog(std::move(r));
    if (type == "ACCELERATORS") return Accelerators(std::move(r));
    if (type == "ICON") return Icon(std::move(r));
    if (type == "BITMAP") return Bitmap(std::move(r));
    FailAt(t_[pos_ - 1].line, "unknown resource type " + type);
  }

  void Directive() {
    const Token d = Next();
    if (d.text == "include") return Include(d.line);
    if (d.text != "define") FailAt(d.line, "#" + d.text + " is not supported (only #define and #include)");
    if (Cur().kind != Token::Ident || Cur().line != d.line) FailAt(d.line, "#define needs a name");
    const std::string name = Next().text;
    if (Cur().line != d.line) FailAt(d.line, "#define " + name + " needs a value");
    const int64_t v = Expression();
    if (t_[pos_ - 1].line != d.line) FailAt(d.line, "#define value must stay on its line");
    if (Cur().kind != Token::End && Cur().line == d.line) FailAt(d.line, "unexpected text after #define");
    Define(name, v, path_, d.line);
  }

  void Define(const std::string& name, int64_t value, const std::string& file, int line) {
    auto [it, fresh] = defines_.emplace(name, value);
    if (!fresh && it->second != value)
      throw Error(file + ":" + std::to_string(line) + ": " + name + " defined twice with different values");
  }

  // The one form of #include: a header of "#define NAME number" lines that the program's
  // C++ code includes too, so it can hold nothing that only one of the two understands.
  void Include(int line) {
    if (Cur().kind != Token::String || Cur().line != line) FailAt(line, "#include needs a file name in double quotes");
    const std::string file = Next().bytes;
    if (Cur().kind != Token::End && Cur().line == line) FailAt(line, "unexpected text after #include");
    if (file.empty() || file[0] == '/') FailAt(line, "#include names a file relative to the script");
    namespace fs = std::filesystem;
    const std::string path = dir_ + file;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error) FailAt(line, path + ": cannot open");
    if (std::none_of(includeDirs_.begin(), includeDirs_.end(),
                     [&](const std::string& dir) { return Inside(resolved, dir); }))
      FailAt(line, file + " is outside the include directories");
    if (resolved == fs::weakly_canonical(path_, error)) FailAt(line, file + " is the script itself");
    std::ifstream in(path, std::ios::binary);
    if (!in) FailAt(line, path + ": cannot open");
    std::ostringstream text;
    text << in.rdbuf();
    result_.inputs.push_back(path);
    const std::string header = text.str();
    const std::vector<Token> t = Lexer(header, path).Run();
    auto fail = [&](int at, const std::string& what) { throw Error(path + ":" + std::to_string(at) + ": " + what); };
    for (size_t i = 0; t[i].kind != Token::End; i += 3) {
      const int at = t[i].line;
      if (t[i].kind != Token::Directive || t[i].text != "define")
        fail(at, "a header holds only #define NAME number lines");
      if (t[i + 1].kind != Token::Ident || t[i + 1].line != at) fail(at, "#define needs a name");
      if (t[i + 2].kind != Token::Number || t[i + 2].line != at)
        fail(at, "#define " + t[i + 1].text + " needs a number");
      if (t[i + 3].kind != Token::End && t[i + 3].line == at) fail(at, "unexpected text after #define");
      Define(t[i + 1].text, t[i + 2].number, path, at);
    }
  }

  static bool Inside(const std::filesystem::path& file, const std::string& dir) {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(dir, error);
    if (error) return false;
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
      if (r->empty()) continue;  // the trailing slash of "dir/"
      if (f == file.end() || *f != *r) return false;
    }
    return f != file.end();
  }

  void Add(Resource r) {
    for (const Resource& o : resources_)
      if (o.type == r.type && o.id == r.id && o.name == r.name)
        FailAt(r.line, "resource defined twice (first at line " + std::to_string(o.line) + ")");
    resources_.push_back(std::move(r));
  }

  void StringTable() {
    ++pos_;
    SkipMemoryOptions();
    Begin();
    while (!AcceptEnd()) {
      Resource r;
      r.type = kString;
      r.line = Cur().line;
      const int64_t v = Expression();
      if (v < 1 || v > 0xFFFF) FailAt(r.line, "string id must be 1 to 65535");
      r.id = static_cast<uint16_t>(v);
      Accept(",");
      const std::string s = ExpectString("the string");
      r.data.assign(s.begin(), s.end());
      Add(std::move(r));
    }
  }

  // ---- menus --------------------------------------------------------------------------
  uint16_t MenuOptions() {
    uint16_t flags = 0;
    for (;;) {
      Accept(",");
      if (AcceptKeyword("GRAYED")) flags |= MF_GRAYED;
      else if (AcceptKeyword("INACTIVE")) flags |= MF_DISABLED;
      else if (AcceptKeyword("CHECKED")) flags |= MF_CHECKED;
      else if (AcceptKeyword("MENUBARBREAK")) flags |= MF_MENUBARBREAK;
      else if (AcceptKeyword("MENUBREAK")) flags |= MF_MENUBREAK;
      else if (AcceptKeyword("HELP")) flags |= MF_HELP;
      else return flags;
    }
  }

  void MenuItems(std::vector<uint8_t>& out, int depth) {
    if (depth > 8) Fail("menus nested too deeply");
    const int line = Cur().line;
    Begin();
    size_t lastFlags = std::string::npos;
    while (!AcceptEnd()) {
      if (AcceptKeyword("MENUITEM")) {
        lastFlags = out.size();
        if (AcceptKeyword("SEPARATOR")) {
          PutWord(out, MF_SEPARATOR);
          PutWord(out, 0);
          PutString(out, "");
          continue;
        }
        const std::string text = ExpectString("the item text");
        Expect(",");
        const uint16_t id = Id("menu item id");
        const uint16_t flags = MenuOptions();
        PutWord(out, flags);
        PutWord(out, id);
        PutString(out, text);
      } else if (AcceptKeyword("POPUP")) {
        lastFlags = out.size();
        const std::string text = ExpectString("the popup text");
        const uint16_t flags = MenuOptions();
        PutWord(out, flags | MF_POPUP);
        PutString(out, text);
        MenuItems(out, depth + 1);
      } else {
        Fail("expected MENUITEM, POPUP or END" + Found());
      }
    }
    if (lastFlags == std::string::npos) FailAt(line, "empty menu or popup");
    out[lastFlags] |= MF_END;
  }

  void Menu(Resource r) {
    r.type = kMenu;
    PutWord(r.data, 0);  // version
    PutWord(r.data, 0);  // offset of the items after this header
    MenuItems(r.data, 0);
    Add(std::move(r));
  }

  // ---- dialogs ------------------------------------------------------------------------
  struct Control {
    std::string className;
    std::string text;  // or an ordinal
    bool textIsOrdinal = false;
    uint16_t textOrdinal = 0;
    uint16_t id;
    int x, y, cx, cy;
    uint32_t style;
  };

  static void PutClass(std::vector<uint8_t>& out, const std::string& name) {
    static const char* const kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    const std::string u = Upper(name);
    for (int i = 0; i < 6; ++i)
      if (u == kClasses[i]) return PutByte(out, static_cast<uint8_t>(0x80 + i));
    PutString(out, name);
  }

  void Rect(Control& k, bool size = true) {
    k.x = Coordinate();
    Expect(",");
    k.y = Coordinate();
    if (!size) return;
    Expect(",");
    k.cx = Coordinate();
    Expect(",");
    k.cy = Coordinate();
  }

  Control ParseControl() {
    const std::string kind = Cur().upper;
    const int line = Cur().line;
    ++pos_;
    Control k{};
    const uint32_t base = WS_CHILD | WS_VISIBLE;
    struct Shorthand { const char* name; const char* cls; uint32_t style; bool text; };
    static const Shorthand kShorthands[] = {
        {"LTEXT", "STATIC", 0x00 | WS_GROUP, true},       {"CTEXT", "STATIC", 0x01 | WS_GROUP, true},
        {"RTEXT", "STATIC", 0x02 | WS_GROUP, true},       {"PUSHBUTTON", "BUTTON", 0x00 | WS_TABSTOP, true},
        {"DEFPUSHBUTTON", "BUTTON", 0x01 | WS_TABSTOP, true}, {"CHECKBOX", "BUTTON", 0x02 | WS_TABSTOP, true},
        {"AUTOCHECKBOX", "BUTTON", 0x03 | WS_TABSTOP, true}, {"RADIOBUTTON", "BUTTON", 0x04 | WS_TABSTOP, true},
        {"AUTORADIOBUTTON", "BUTTON", 0x09 | WS_TABSTOP, true}, {"GROUPBOX", "BUTTON", 0x07, true},
        {"EDITTEXT", "EDIT", WS_BORDER | WS_TABSTOP, false},  {"LISTBOX", "LISTBOX", 0x0001 | WS_BORDER, false},
        {"COMBOBOX", "COMBOBOX", 0x0001 | WS_TABSTOP, false}, {"SCROLLBAR", "SCROLLBAR", 0x0000, false},
    };
    if (kind == "CONTROL") {
      k.text = ExpectString("the control text");
      Expect(",");
      k.id = Id("control id");
      Expect(",");
      if (Cur().kind == Token::String) k.className = Next().bytes;
      else if (Cur().kind == Token::Ident) k.className = Next().upper;
      else Fail("expected the control class" + Found());
      if (k.className.empty()) FailAt(line, "empty control class");
      Expect(",");
      k.style = Style(base);
      Expect(",");
      Rect(k);
      return k;
    }
    if (kind == "ICON") {
      k.className = "STATIC";
      if (Cur().kind == Token::String) {
        k.text = Upper(Next().bytes);
      } else if (int64_t known; Cur().kind == Token::Number || Known(Cur(), known)) {
        k.textIsOrdinal = true;
        k.textOrdinal = Id("icon id");
      } else if (Cur().kind == Token::Ident) {
        k.text = Next().upper;
      } else {
        Fail("expected the icon's name or id" + Found());
      }
      Expect(",");
      k.id = Id("control id");
      Expect(",");
      Rect(k, false);
      k.cx = k.cy = 0;
      k.style = base | 0x03;  // SS_ICON
      if (Accept(",")) {
        k.cx = Coordinate();
        Expect(",");
        k.cy = Coordinate();
        if (Accept(",")) k.style = Style(k.style);
      }
      return k;
    }
    for (const Shorthand& s : kShorthands) {
      if (kind != s.name) continue;
      k.className = s.cls;
      if (s.text) {
        k.text = ExpectString("the control text");
        Expect(",");
      }
      k.id = Id("control id");
      Expect(",");
      Rect(k);
      k.style = base | s.style;
      if (Accept(",")) k.style = Style(k.style);
      return k;
    }
    FailAt(line, "unknown control " + kind);
  }

  void Dialog(Resource r) {
    r.type = kDialog;
    Control frame{};
    Rect(frame);
    uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    std::string caption, className, menu, face;
    bool menuOrdinal = false, haveFont = false, haveCaption = false;
    uint16_t menuId = 0, points = 0;
    for (;;) {
      if (AcceptKeyword("STYLE")) {
        style = Style(0);
      } else if (AcceptKeyword("CAPTION")) {
        caption = ExpectString("the caption");
        haveCaption = true;
      } else if (AcceptKeyword("FONT")) {
        const int line = Cur().line;
        const int64_t p = Expression();
        if (p < 1 || p > 72) FailAt(line, "font size out of range");
        points = static_cast<uint16_t>(p);
        Expect(",");
        face = ExpectString("the font name");
        haveFont = true;
      } else if (AcceptKeyword("CLASS")) {
        className = ExpectString("the class name");
      } else if (AcceptKeyword("MENU")) {
        int64_t v;
        if (Cur().kind == Token::Number || Known(Cur(), v)) {
          menuOrdinal = true;
          menuId = Id("menu id");
        } else if (Cur().kind == Token::Ident) {
          menu = Next().upper;
        } else {
          menu = Upper(ExpectString("the menu name"));
        }
      } else {
        break;
      }
    }
    if (haveCaption) style |= WS_CAPTION;
    if (haveFont) style |= DS_SETFONT;
    else style &= ~DS_SETFONT;
    std::vector<Control> controls;
    Begin();
    while (!AcceptEnd()) {
      if (Cur().kind != Token::Ident) Fail("expected a control or END" + Found());
      controls.push_back(ParseControl());
      if (controls.size() > 255) Fail("more than 255 controls in one dialog");
    }
    PutDword(r.data, style);
    PutByte(r.data, static_cast<uint8_t>(controls.size()));
    PutWord(r.data, static_cast<uint16_t>(frame.x));
    PutWord(r.data, static_cast<uint16_t>(frame.y));
    PutWord(r.data, static_cast<uint16_t>(frame.cx));
    PutWord(r.data, static_cast<uint16_t>(frame.cy));
    if (menuOrdinal) {
      PutByte(r.data, 0xFF);
      PutWord(r.data, menuId);
    } else {
      PutString(r.data, menu);
    }
    PutString(r.data, className);
    PutString(r.data, caption);
    if (haveFont) {
      PutWord(r.data, points);
      PutString(r.data, face);
    }
    for (const Control& k : controls) {
      PutWord(r.data, static_cast<uint16_t>(k.x));
      PutWord(r.data, static_cast<uint16_t>(k.y));
      PutWord(r.data, static_cast<uint16_t>(k.cx));
      PutWord(r.data, static_cast<uint16_t>(k.cy));
      PutWord(r.data, k.id);
      PutDword(r.data, k.style);
      PutClass(r.data, k.className);
      if (k.textIsOrdinal) {
        PutByte(r.data, 0xFF);
        PutWord(r.data, k.textOrdinal);
      } else {
        PutString(r.data, k.text);
      }
      PutByte(r.data, 0);  // no creation data
    }
    Add(std::move(r));
  }

  // ---- accelerators -------------------------------------------------------------------
  void Accelerators(Resource r) {
    r.type = kAccelerator;
    Begin();
    size_t last = std::string::npos;
    while (!AcceptEnd()) {
      const int line = Cur().line;
      bool quoted = false;
      uint32_t key = 0;
      if (Cur().kind == Token::String) {
        const std::string s = Next().bytes;
        quoted = true;
        if (s.size() == 2 && s[0] == '^') {
          const char ch = c::UpperAscii(s[1]);
          if (ch < '@' || ch > '_') FailAt(line, "^ needs a letter");
          key = static_cast<uint32_t>(ch - '@');
        } else if (s.size() == 1) {
          key = static_cast<unsigned char>(s[0]);
        } else {
          FailAt(line, "an accelerator key in quotes is one character or ^ and a letter");
        }
      } else {
        const int64_t v = Expression();
        if (v < 0 || v > 0xFFFF) FailAt(line, "key out of range");
        key = static_cast<uint32_t>(v);
      }
      Expect(",");
      const uint16_t cmd = Id("command id");
      uint8_t flags = 0;
      bool ascii = false;
      while (Accept(",")) {
        if (AcceptKeyword("VIRTKEY")) flags |= FVIRTKEY;
        else if (AcceptKeyword("ASCII")) ascii = true;
        else if (AcceptKeyword("NOINVERT")) flags |= FNOINVERT;
        else if (AcceptKeyword("ALT")) flags |= FALT;
        else if (AcceptKeyword("SHIFT")) flags |= FSHIFT;
        else if (AcceptKeyword("CONTROL")) flags |= FCONTROL;
        else Fail("expected VIRTKEY, ASCII, NOINVERT, ALT, SHIFT or CONTROL" + Found());
      }
      if (ascii && (flags & FVIRTKEY)) FailAt(line, "VIRTKEY and ASCII together");
      if (!(flags & FVIRTKEY) && (flags & (FSHIFT | FCONTROL)))
        FailAt(line, "SHIFT and CONTROL need VIRTKEY");
      if ((flags & FVIRTKEY) && quoted) {
        if (key >= 'a' && key <= 'z') key -= 32;  // virtual keys of letters are capitals
        if (key < 0x20) FailAt(line, "^ keys are ASCII, not VIRTKEY");
      }
      last = r.data.size();
      PutByte(r.data, flags);
      PutWord(r.data, key);
      PutWord(r.data, cmd);
    }
    if (last == std::string::npos) FailAt(r.line, "empty accelerator table");
    r.data[last] |= kAccelEnd;
    Add(std::move(r));
  }

  // ---- images -------------------------------------------------------------------------
  std::string ImagePath() {
    const std::string file = ExpectString("the image file name");
    if (file.empty()) Fail("empty file name");
    const std::string path = file[0] == '/' ? file : dir_ + file;
    result_.inputs.push_back(path);
    return path;
  }

  void Icon(Resource r) {
    const std::string path = ImagePath();
    Picture p;
    std::string error;
    if (!LoadPicture(path, p, error)) FailAt(r.line, error);
    if (p.width != 32 || p.height != 32)
      FailAt(r.line, path + ": an icon is 32 x 32 pixels, this picture is " + std::to_string(p.width) + " x " +
                         std::to_string(p.height));
    int colours = 0, bits = 0;
    Resource image;
    image.type = kIcon;
    image.id = ++iconImages_;
    image.line = r.line;
    image.data = IconDib(p, colours, bits);
    r.type = kGroupIcon;
    PutWord(r.data, 0);  // reserved
    PutWord(r.data, 1);  // icons
    PutWord(r.data, 1);  // one image
    PutByte(r.data, 32);
    PutByte(r.data, 32);
    PutByte(r.data, static_cast<uint8_t>(colours));
    PutByte(r.data, 0);
    PutWord(r.data, 1);  // planes
    PutWord(r.data, static_cast<uint32_t>(bits));
    PutDword(r.data, static_cast<uint32_t>(image.data.size()));
    PutWord(r.data, image.id);
    Add(std::move(r));
    Add(std::move(image));
  }

  void Bitmap(Resource r) {
    r.type = kBitmap;
    const std::string path = ImagePath();
    Picture p;
    std::string error;
    if (!LoadPicture(path, p, error)) FailAt(r.line, error);
    if (std::find(p.transparent.begin(), p.transparent.end(), true) != p.transparent.end())
      FailAt(r.line, path + ": a bitmap has no transparent pixels");
    r.data = BitmapDib(p);
    Add(std::move(r));
  }

  std::vector<Token> t_;
  size_t pos_ = 0;
  std::string path_;
  std::string dir_;
  std::vector<std::string> includeDirs_;
  Result& result_;
  std::map<std::string, int64_t> defines_;
  std::vector<Resource> resources_;
  uint16_t iconImages_ = 0;
};

}  // namespace

Result CompileScript(const std::string& text, const std::string& path, const std::vector<std::string>& includeDirs) {
  Result result;
  try {
    Lexer lexer(text, path);
    Parser parser(lexer.Run(), path, includeDirs, result);
    std::vector<Resource> resources = parser.Run();
    if (resources.size() > c::kMaxEntries) throw Error(path + ": too many resources");
    std::vector<c::Resource> entries;
    entries.reserve(resources.size());
    for (Resource& r : resources) entries.push_back(std::move(static_cast<c::Resource&>(r)));
    result.container = c::WriteContainer(std::move(entries));
    if (result.container.size() > c::kMaxFileSize) throw Error(path + ": resources too large");
  } catch (const Error& e) {
    result.container.clear();
    result.errors.push_back(e.what());
  }
  return result;
}

Result CompileFile(const std::string& path, const std::vector<std::string>& includeDirs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Result r;
    r.errors.push_back(path + ": cannot open");
    return r;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return CompileScript(text.str(), path, includeDirs);
}

std::string EmbeddingSource(const std::vector<uint8_t>& container, const std::string& scriptName, bool library) {
  std::string s;
  s += "// Resources compiled by taven_rc from " + scriptName + ". Generated; do not edit.\n";
  s += "#include <cstddef>\n\n";
  s += "namespace platform {\n";
  s += "void RegisterEmbeddedResources(const unsigned char* data, std::size_t size, const void* anchor,\n";
  s += "                               bool library);\n";
  s += "}\n\nnamespace {\n\n";
  s += "alignas(8) const unsigned char kResources[" + std::to_string(container.size()) + "] = {";
  char hex[8];
  for (size_t i = 0; i < container.size(); ++i) {
    if (i % 16 == 0) s += "\n   ";
    std::snprintf(hex, sizeof hex, " 0x%02x,", container[i]);
    s += hex;
  }
  s += "\n};\n\n";
  s += "struct Registration {\n";
  s += "  Registration() {\n";
  s += "    platform::RegisterEmbeddedResources(kResources, sizeof kResources, kResources, ";
  s += library ? "true" : "false";
  s += ");\n  }\n} registration;\n\n}  // namespace\n";
  return s;
}

}  // namespace taven_rc
