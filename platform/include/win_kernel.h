// KERNEL of the windowing platform: modules and libraries, resources, profile strings,
// local and global memory, and the string helpers the program uses.
#pragma once

#include <cstdarg>

#include "win_types.h"

// ---------------------------------------------------------------------------------------
// Modules and libraries
//
// A module is the program itself (its embedded resources), a shared library that embeds
// resources, or a resource container loaded by file name. Module handles are 32 or more;
// LoadLibrary answers a value below 32 on failure, as the platform did.

// Values LoadLibrary answers on failure.
constexpr WORD LOADLIBRARY_OUT_OF_MEMORY = 0;
constexpr WORD LOADLIBRARY_FILE_NOT_FOUND = 2;
constexpr WORD LOADLIBRARY_ACCESS_DENIED = 5;
constexpr WORD LOADLIBRARY_OUT_OF_HANDLES = 8;
constexpr WORD LOADLIBRARY_NOT_A_MODULE = 11;

// Full path of the module's file (the program: /proc/self/exe resolved). Copies at most
// size - 1 characters and a NUL; answers the number of characters copied, 0 on failure.
// A null module means the program.
PLATFORM_API int GetModuleFileName(HINSTANCE module, LPSTR fileName, int size);
// The module whose name (file name without folder, "lib" prefix and extension, compared
// without regard to case) is moduleName; null asks for the program's own module.
PLATFORM_API HINSTANCE GetModuleHandle(LPCSTR moduleName);
// Loads a resource container by file name. Loading the same file again counts one more
// user and answers the same handle.
PLATFORM_API HINSTANCE LoadLibrary(LPCSTR fileName);
PLATFORM_API void FreeLibrary(HINSTANCE module);
// Containers carry data only: GetProcAddress answers an entry of a shared library module
// by name and nothing for containers.
PLATFORM_API FARPROC GetProcAddress(HINSTANCE module, LPCSTR procName);

// ---------------------------------------------------------------------------------------
// Resources

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// Icons of the system (LoadIcon with a null instance).
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

// Names are MAKEINTRESOURCE(id), "#id" or a name such as "LIGHT" (without regard to case).
// A null instance means the program's own module.
PLATFORM_API HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type);
// A private copy of the resource's data: the caller may change it (the toolbar maps the
// colour table of a bitmap in place), and the next load starts from the stored bytes.
PLATFORM_API HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
PLATFORM_API void* LockResource(HGLOBAL resource);
PLATFORM_API BOOL FreeResource(HGLOBAL resource);
PLATFORM_API DWORD SizeofResource(HINSTANCE module, HRSRC resource);

// Copies at most size - 1 characters (Windows-1252) and a NUL; answers the number of
// characters copied, 0 when the string is missing (the buffer then holds an empty text).
PLATFORM_API int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size);

// A bitmap resource (a packed DIB) as a device bitmap. Null when missing or unusable.
PLATFORM_API HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name);
// An icon resource (RT_GROUP_ICON naming its RT_ICON image). A null module gives the
// system icons IDI_*.
PLATFORM_API HICON LoadIcon(HINSTANCE module, LPCSTR name);

// ---------------------------------------------------------------------------------------
// Profile strings (read only; the program never writes its configuration)

// Section and key names are compared without regard to case; the value is trimmed and cut
// to size - 1 characters. A missing file, section or key gives the default. With a null key
// the buffer receives every key of the section, each ending in a NUL, then one more NUL;
// with a null section, the names of all sections the same way. Answers the number of
// characters copied, not counting the final NUL.
PLATFORM_API int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                         int size, LPCSTR fileName);
// The leading digits of the value, with an optional sign; 0 for a value without digits;
// the default when file, section or key are missing.
PLATFORM_API UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);

// ---------------------------------------------------------------------------------------
// Local and global memory. Handles are 16-bit; the data is reached through Lock, whatever
// the flags (a fixed block's handle is not its address here).

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_NOCOMPACT = 0x0010;
constexpr UINT LMEM_NODISCARD = 0x0020;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LMEM_MODIFY = 0x0080;
constexpr UINT LMEM_DISCARDABLE = 0x0F00;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_NOT_BANKED = 0x1000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_NOTIFY = 0x4000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

PLATFORM_API HLOCAL LocalAlloc(UINT flags, UINT bytes);
PLATFORM_API void* LocalLock(HLOCAL mem);
PLATFORM_API BOOL LocalUnlock(HLOCAL mem);  // nonzero while the block stays locked
PLATFORM_API HLOCAL LocalFree(HLOCAL mem);  // null on success, the handle on failure
// A locked block moves only when flags carry LMEM_MOVEABLE; LMEM_MODIFY changes flags only.
PLATFORM_API HLOCAL LocalReAlloc(HLOCAL mem, UINT bytes, UINT flags);
PLATFORM_API UINT LocalSize(HLOCAL mem);

PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
PLATFORM_API void* GlobalLock(HGLOBAL mem);
PLATFORM_API BOOL GlobalUnlock(HGLOBAL mem);
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL mem);
PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags);
PLATFORM_API DWORD GlobalSize(HGLOBAL mem);

// ---------------------------------------------------------------------------------------
// Strings (Windows-1252)

PLATFORM_API LPSTR lstrcpy(LPSTR dest, LPCSTR src);
PLATFORM_API LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int size);  // at most size - 1 characters and a NUL
PLATFORM_API LPSTR lstrcat(LPSTR dest, LPCSTR src);
PLATFORM_API int lstrlen(LPCSTR s);
PLATFORM_API int lstrcmp(LPCSTR a, LPCSTR b);
PLATFORM_API int lstrcmpi(LPCSTR a, LPCSTR b);  // Windows-1252 letters without regard to case

// %[-][0][width][.precision][l](d|i|u|x|X|c|s) and %%; the output stops at 1023
// characters and a NUL, as the platform's 1024-byte limit. Answers the length written.
PLATFORM_API int wsprintf(LPSTR buffer, LPCSTR format, ...);
PLATFORM_API int wvsprintf(LPSTR buffer, LPCSTR format, va_list args);
