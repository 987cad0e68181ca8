#include "sdl_keymap.h"

#include "windows.h"

namespace platform::display {
namespace {

// OEM key codes; the window system's header stops at the function and lock keys.
constexpr uint16_t kVkOem1 = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD,
                   kVkOemPeriod = 0xBE, kVkOem2 = 0xBF, kVkOem3 = 0xC0, kVkOem4 = 0xDB,
                   kVkOem5 = 0xDC, kVkOem6 = 0xDD, kVkOem7 = 0xDE, kVkOem102 = 0xE2,
                   kVkLWin = 0x5B, kVkRWin = 0x5C, kVkApps = 0x5D;

struct KeyPair {
  SDL_Keycode sdl;
  uint16_t vk;
};

// Keys without a character, and characters whose key has an OEM code on the US and
// German layouts.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},     {SDLK_TAB, VK_TAB},
    {SDLK_CLEAR, VK_CLEAR},        {SDLK_RETURN, VK_RETURN},
    {SDLK_RETURN2, VK_RETURN},     {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},       {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},      {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},          {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},   {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},        {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},      {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},          {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},              {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},          {SDLK_SELECT, VK_SELECT},
    {SDLK_EXECUTE, VK_EXECUTE},    {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_INSERT, VK_INSERT},      {SDLK_DELETE, VK_DELETE},
    {SDLK_HELP, VK_HELP},          {SDLK_LGUI, kVkLWin},
    {SDLK_RGUI, kVkRWin},          {SDLK_APPLICATION, kVkApps},
    {SDLK_KP_0, VK_NUMPAD0},       {SDLK_KP_1, VK_NUMPAD1},
    {SDLK_KP_2, VK_NUMPAD2},       {SDLK_KP_3, VK_NUMPAD3},
    {SDLK_KP_4, VK_NUMPAD4},       {SDLK_KP_5, VK_NUMPAD5},
    {SDLK_KP_6, VK_NUMPAD6},       {SDLK_KP_7, VK_NUMPAD7},
    {SDLK_KP_8, VK_NUMPAD8},       {SDLK_KP_9, VK_NUMPAD9},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},  {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},   {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_F1, VK_F1},   {SDLK_F2, VK_F2},   {SDLK_F3, VK_F3},   {SDLK_F4, VK_F4},
    {SDLK_F5, VK_F5},   {SDLK_F6, VK_F6},   {SDLK_F7, VK_F7},   {SDLK_F8, VK_F8},
    {SDLK_F9, VK_F9},   {SDLK_F10, VK_F10}, {SDLK_F11, VK_F11}, {SDLK_F12, VK_F12},
    {SDLK_F13, VK_F13}, {SDLK_F14, VK_F14}, {SDLK_F15, VK_F15}, {SDLK_F16, VK_F16},
    // US layout
    {';', kVkOem1},  {'=', kVkOemPlus}, {',', kVkOemComma}, {'-', kVkOemMinus},
    {'.', kVkOemPeriod}, {'/', kVkOem2}, {'`', kVkOem3}, {'[', kVkOem4},
    {'\\', kVkOem5}, {']', kVkOem6}, {'\'', kVkOem7},
    // German layout (SDL names these keys by their Unicode character)
    {0xFC /* ü */, kVkOem1}, {'+', kVkOemPlus}, {'#', kVkOem2}, {0xF6 /* ö */, kVkOem3},
    {0xDF /* ß */, kVkOem4}, {'^', kVkOem5}, {0xB4 /* ´ */, kVkOem6},
    {0xE4 /* ä */, kVkOem7}, {'<', kVkOem102},
};

// Where the character gives no answer, the key's place on a US keyboard does.
struct ScancodePair {
  SDL_Scancode scancode;
  uint16_t vk;
};

constexpr ScancodePair kScancodes[] = {
    {SDL_SCANCODE_SEMICOLON, kVkOem1},  {SDL_SCANCODE_EQUALS, kVkOemPlus},
    {SDL_SCANCODE_COMMA, kVkOemComma},  {SDL_SCANCODE_MINUS, kVkOemMinus},
    {SDL_SCANCODE_PERIOD, kVkOemPeriod}, {SDL_SCANCODE_SLASH, kVkOem2},
    {SDL_SCANCODE_GRAVE, kVkOem3},      {SDL_SCANCODE_LEFTBRACKET, kVkOem4},
    {SDL_SCANCODE_BACKSLASH, kVkOem5},  {SDL_SCANCODE_RIGHTBRACKET, kVkOem6},
    {SDL_SCANCODE_APOSTROPHE, kVkOem7}, {SDL_SCANCODE_NONUSBACKSLASH, kVkOem102},
    {SDL_SCANCODE_NONUSHASH, kVkOem5},
};

}  // namespace

uint16_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode) {
  // Right Alt is AltGr on the layouts that need it for '@' or '{': it must not hold
  // Alt down while it types, so it is no key of its own here.
  if (key == SDLK_RALT || key == SDLK_MODE || scancode == SDL_SCANCODE_RALT) return 0;
  if (key >= 'a' && key <= 'z') return static_cast<uint16_t>('A' + (key - 'a'));
  if (key >= '0' && key <= '9') return static_cast<uint16_t>(key);
  for (const auto& k : kKeys) {
    if (k.sdl == key) return k.vk;
  }
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<uint16_t>('A' + (scancode - SDL_SCANCODE_A));
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<uint16_t>('1' + (scancode - SDL_SCANCODE_1));
  }
  if (scancode == SDL_SCANCODE_0) return '0';
  for (const auto& s : kScancodes) {
    if (s.scancode == scancode) return s.vk;
  }
  return 0;
}

bool TextInputIsTyping(SDL_Keymod modifiers) {
  const bool altGr = (modifiers & KMOD_RALT) != 0 || (modifiers & KMOD_MODE) != 0;
  if (altGr) return true;
  return (modifiers & (KMOD_CTRL | KMOD_LALT)) == 0;
}

}  // namespace platform::display
