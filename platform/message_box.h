// Plain message box, shown before the main window exists and for the few
// failures that use a box instead of the message window.
//
// Caption and text are Shift-JIS; the layer converts them for display.
// The call returns after the box is closed (or at once, when no display
// exists: then the text goes to standard error).
//
// Desktop: a GTK3 message dialog. Headless: the call is recorded and returns
// the answer a test queued (IDOK by default, or the box's default button).
#pragma once
#include <string>

constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_ABORTRETRYIGNORE = 0x2;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_RETRYCANCEL = 0x5;
constexpr int MB_TYPEMASK = 0xF;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int MB_DEFBUTTON3 = 0x200;
constexpr int MB_DEFMASK = 0xF00;
constexpr int MB_SYSTEMMODAL = 0x1000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int plat_message_box(const std::string& caption_sjis, const std::string& text_sjis, int style);
