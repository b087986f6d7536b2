/* SPDX-FileCopyrightText: 2026 The qor developers
 * SPDX-License-Identifier: MIT */
/* Starts a program as Explorer does on a double-click, in a new console of its own, and reads
 * what that console's window shows as it runs. When the window asks for Enter, it checks that
 * the program really waits, then presses Enter there. It prints what it saw and exits with the
 * program's own status (or 99 when the program was not done within two minutes).
 * Usage: double_click PROGRAM [ARGUMENT...] */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#define PROMPT L"press Enter to close this window"

static wchar_t screen[1 << 16];

/* What the console shows, its rows as lines; kept as it was when it cannot be read. */
static void ReadScreen(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  size_t at = 0;
  wchar_t row[1024];
  const SHORT width = info.dwSize.X < 1024 ? info.dwSize.X : 1024;
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    COORD origin = {0, y};
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(output, row, (DWORD)width, origin, &read)) break;
    while (read > 0 && row[read - 1] == L' ') --read;
    if (at + read + 2 >= sizeof screen / sizeof screen[0]) break;
    wmemcpy(screen + at, row, read);
    at += read;
    screen[at++] = L'\n';
  }
  screen[at] = 0;
}

/* Presses Enter in the console, as a user at its window does. */
static void PressEnter(HANDLE input) {
  INPUT_RECORD keys[2];
  memset(keys, 0, sizeof keys);
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  WriteConsoleInputW(input, keys, 2, &written);
}

static HANDLE Open(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                     OPEN_EXISTING, 0, NULL);
}

static void Say(HANDLE out, const wchar_t* text) {
  char bytes[sizeof screen * 2];
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
  DWORD written = 0;
  if (size > 1) WriteFile(out, bytes, (DWORD)size - 1, &written, NULL);
}

int wmain(int argc, wchar_t** argv) {
  /* Written at the end, once attaching to the program's console has changed nothing more. */
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  static wchar_t command[32768];
  if (argc < 2) return 2;
  for (int i = 1; i < argc; ++i) {
    if (wcslen(command) + wcslen(argv[i]) + 4 >= sizeof command / sizeof command[0]) return 2;
    wcscat(command, i > 1 ? L" \"" : L"\"");
    wcscat(command, argv[i]);
    wcscat(command, L"\"");
  }
  /* Explorer starts a console program in a new console. Here the new console is made first,
   * with its handles kept, and the program started in it but held until this process has
   * left the console again: the program then finds nobody else in it, as after a
   * double-click. */
  FreeConsole();
  if (!AllocConsole()) {
    fprintf(stderr, "double_click: cannot make a console (error %lu)\n", GetLastError());
    return 2;
  }
  HANDLE input = Open(L"CONIN$");
  HANDLE output = Open(L"CONOUT$");
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE ||
      !CreateProcessW(NULL, command, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &startup,
                      &process)) {
    fprintf(stderr, "double_click: cannot start the program (error %lu)\n", GetLastError());
    return 2;
  }
  FreeConsole();
  ResumeThread(process.hThread);
  int prompted = 0;
  int waited = 0;
  DWORD status = 99;
  for (int tick = 0; tick < 600; ++tick) {
    if (WaitForSingleObject(process.hProcess, 200) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &status);
      /* What the window showed last, which its handles still reach. */
      ReadScreen(output);
      break;
    }
    ReadScreen(output);
    if (!prompted && wcsstr(screen, PROMPT) != NULL) {
      prompted = 1;
      /* A window that closed now would have shown the report only for a moment. */
      waited = WaitForSingleObject(process.hProcess, 2000) == WAIT_TIMEOUT;
      PressEnter(input);
    }
  }
  if (status == 99) TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(input);
  CloseHandle(output);

  wchar_t line[200];
  swprintf(line, sizeof line / sizeof line[0], L"exit: %lu\nprompted: %ls\nwaited: %ls\n", status,
           prompted ? L"yes" : L"no", waited ? L"yes" : L"no");
  Say(out, line);
  Say(out, L"window:\n");
  Say(out, screen);
  Say(out, L"\n");
  return (int)status;
}
