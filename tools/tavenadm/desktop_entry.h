// tavenadm desktop: puts TavenNote on a workstation's desktop: a freedesktop menu entry
// that starts the program of a shared program directory, the program's icon for it, and on
// request the same entry in the session's autostart.
#pragma once

#include <ostream>
#include <string>

// Where the files go: XDG_DATA_HOME (else HOME/.local/share) for the menu entry and the
// icon, XDG_CONFIG_HOME (else HOME/.config) for autostart. Empty when neither is known.
struct DesktopPlaces {
  std::string data;
  std::string config;
};
DesktopPlaces DesktopPlacesFromEnvironment();

// The entry's text for the program in `programDirectory` (absolute, ending in '/'), with
// the icon `icon` (a name of the icon theme, or a path). The path is quoted for Exec and escaped for the entry's values,
// so that no character of it (a blank, a quote, '$', '%', a backslash) changes the command.
std::string DesktopEntryText(const std::string& programDirectory, const std::string& icon);

// Writes DATA/applications/tavennote.desktop, the icon "tavennote" in the sizes menus and
// docks use (DATA/icons/hicolor/NxN/apps/tavennote.png, N 16 to 256, each scaled from the
// 32 x 32 picture by whole pixels, so it stays crisp), and with `autostart` CONFIG/autostart/tavennote.desktop, replacing earlier ones; says
// what it wrote on `out`. Refuses a directory without TAVENL and a path the entry cannot
// hold (a control character such as a line break).
int AdminDesktop(const std::string& directory, bool autostart, const DesktopPlaces& places,
                 std::ostream& out, std::ostream& err);
