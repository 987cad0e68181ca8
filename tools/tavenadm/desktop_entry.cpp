/*
 * Puts the program icon in several sizes and a menu entry below the user's data folder, and on
 * request the same entry below the config folder. AdminDesktop checks the program directory and
 * the target places before it writes anything; then IconPng renders each icon, DesktopEntryText
 * builds the entry, and WriteWhole puts each file in place. The files are written one after
 * another, so a failure leaves the earlier ones there. The helpers hand their reason up in an
 * `error` string, which AdminDesktop prints.
 */
#include "desktop_entry.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "images.h"
#include "program_icon.h"
#include "tavenadm.h"

namespace fs = std::filesystem;

namespace {

constexpr char kEntryName[] = "tavennote.desktop";
// Both the base name of the PNG files and the entry's Icon value; the desktop finds the icon only
// while the two agree.
constexpr char kIconName[] = "tavennote";
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// A value of the entry: the backslash is the format's escape (control characters, its
// other escapes, are refused before).
std::string EscapeValue(const std::string& text) {
  // The extra backslash goes in ahead of the character itself, so a\b becomes a\\b.
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// One argument of Exec: in double quotes, with ", `, $ and \ escaped inside them, and %
// doubled (a field code otherwise); then escaped as any value.
std::string ExecArgument(const std::string& argument) {
  // Two layers of escaping, which a reader of the entry undoes in reverse order. A $ becomes \$ in
  // the quotes and then \\$ in the value; a backslash in the path ends up as four.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeValue(quoted);
}

// The bytes are compared unsigned: as signed chars, the UTF-8 bytes from 0x80 up would be negative
// and count as control characters.
bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Written beside the target, then renamed over it: a reader never sees half a file.
bool WriteWhole(const fs::path& target, const std::string& bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot create " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  // In the target's own folder, so that the rename stays within one file system.
  const fs::path temporary = target.string() + ".new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << bytes;
    // Closed before the test, because a full disk may show only when the buffered bytes are
    // flushed.
    file.close();
    if (!file) {
      error = "cannot write " + temporary.string();
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    error = "cannot write " + target.string() + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

// The program icon `side` pixels square, each pixel the picture's nearest (never smoothed).
bool IconPng(int side, std::string& bytes, std::string& error) {
  taven_rc::Picture picture;
  if (!taven_rc::ParsePixelArt(kProgramIconArt, "the program icon", picture, error)) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Integer division picks the source pixel: for a picture 32 wide, x = 5 reads column 2 at
      // side 64 and column 10 at side 16.
      const size_t i = size_t(y * picture.height / side) * size_t(picture.width) + size_t(x * picture.width / side);
      const uint32_t p = picture.pixels[i];
      // A `transparent` list shorter than the pixels leaves the rest opaque.
      const bool clear = i < picture.transparent.size() && picture.transparent[i];
      rgba.insert(rgba.end(), {png_byte(p >> 16), png_byte(p >> 8), png_byte(p), png_byte(clear ? 0 : 255)});
    }
  // The first call gets no buffer and only reports the size needed; the second one encodes into
  // it.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    error = "cannot encode the icon";
    return false;
  }
  bytes.resize(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) {
    error = "cannot encode the icon";
    return false;
  }
  bytes.resize(size);
  return true;
}

}  // namespace

// Each place falls back on its own, and a variable that is set but empty counts as unset, since
// its first character is not '/'.
DesktopPlaces DesktopPlacesFromEnvironment() {
  DesktopPlaces places;
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored, as if unset.
  if (data && data[0] == '/') places.data = data;
  else if (home && home[0] == '/') places.data = std::string(home) + "/.local/share";
  if (config && config[0] == '/') places.config = config;
  else if (home && home[0] == '/') places.config = std::string(home) + "/.config";
  return places;
}

std::string DesktopEntryText(const std::string& programDirectory, const std::string& iconPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=TavenNote\n"
         "GenericName=Office messages\n"
         "Comment=Messages between the workstations of the office\n"
         "Exec=" + ExecArgument(programDirectory + "TAVENL") + "\n"
         "Path=" + EscapeValue(programDirectory) + "\n"
         "Icon=" + EscapeValue(iconPath) + "\n"
         "Terminal=false\n"
         "Categories=Office;Network;\n"
         "StartupWMClass=TAVENL\n";
}

int AdminDesktop(const std::string& directory, bool autostart, const DesktopPlaces& places,
                 std::ostream& out, std::ostream& err) {
  std::error_code ec;
  // The desktop starts the entry from a working directory of its own, so a relative argument must
  // be made absolute here.
  std::string program = fs::absolute(directory, ec).lexically_normal().string();
  if (ec) {
    err << "tavenadm: " << directory << ": " << ec.message() << "\n";
    return kAdminFailed;
  }
  if (program.empty() || program.back() != '/') program += '/';
  if (HasControlCharacter(program)) {
    err << "tavenadm: the directory's path holds a control character, which a desktop entry "
           "cannot name; move the program directory\n";
    return kAdminFailed;
  }
  if (!fs::is_regular_file(program + "TAVENL", ec) || ::access((program + "TAVENL").c_str(), X_OK) != 0) {
    err << "tavenadm: " << program << "TAVENL is not there: name the program directory "
           "that holds TAVENL\n";
    return kAdminFailed;
  }
  if (places.data.empty() || (autostart && places.config.empty())) {
    err << "tavenadm: neither XDG_DATA_HOME/XDG_CONFIG_HOME nor HOME is set, so there is no "
           "desktop to write to\n";
    return kAdminFailed;
  }
  std::string error;
  // Icons first, so that a menu entry, once it appears, names an icon that is already there.
  for (const int size : kIconSizes) {
    std::string icon;
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const fs::path iconPath =
        fs::path(places.data) / "icons/hicolor" / folder / "apps" / (std::string(kIconName) + ".png");
    if (!IconPng(size, icon, error) || !WriteWhole(iconPath, icon, error)) {
      err << "tavenadm: " << error << "\n";
      return kAdminFailed;
    }
    out << "wrote " << iconPath.string() << "\n";
  }
  const std::string entry = DesktopEntryText(program, kIconName);
  std::vector<fs::path> targets{fs::path(places.data) / "applications" / kEntryName};
  if (autostart) targets.push_back(fs::path(places.config) / "autostart" / kEntryName);
  for (const fs::path& target : targets) {
    if (!WriteWhole(target, entry, error)) {
      err << "tavenadm: " << error << "\n";
      return kAdminFailed;
    }
    out << "wrote " << target.string() << "\n";
  }
  return kAdminOk;
}
