#include "app/shell.h"

#include <cctype>
#include <string>

#include "app/catalogue.h"
#include "app/playlist.h"
#include "app/viewer.h"
#include "display/screen.h"
#include "pc/console.h"
#include "pc/dos_exec.h"
#include "player/player.h"

namespace app {

int16_t ShellChoice = 1;

namespace {

constexpr const char* kCommandProcessor = "C:\\COMMAND.COM";
constexpr uint8_t kEsc = 27;

void WriteButton(int column, const char* text, bool selected) {
  pc::con::GotoXY(column, 4);
  pc::con::TextColor(selected ? 15 : 7);
  pc::con::Write(text);
}

void DrawButtons() {
  bool yes = ShellChoice == 1;
  WriteButton(9, yes ? " YES " : " yes ", yes);
  WriteButton(18, yes ? " no " : " NO ", !yes);
}

void ShellRun() {
  pc::con::Window(1, 1, 80, 25);
  pc::con::TextBackground(0);
  pc::con::TextColor(7);
  display::SetCursorShape('s');
  pc::con::ClrScr();
  pc::dos::SwapRuntimeVectors();
  pc::dos::RunChildProgram(kCommandProcessor, "/C prompt $p$g$e[0m");
  pc::con::ClrScr();
  pc::con::WriteLn("Type 'EXIT' to return to the Velmora Viewer");
  pc::dos::RunChildProgram(kCommandProcessor, "");
  pc::dos::SwapRuntimeVectors();
}

// The question box over the logo screen, empty, in white on magenta.
void OpenQuestionBox() {
  display::SetCursorShape('o');
  display::ShowScreen(display::LogoScreen);
  pc::con::Window(24, 8, 56, 13);
  pc::con::TextBackground(5);
  pc::con::TextColor(15);
  pc::con::ClrScr();
}

void AskStopQuestion() {
  OpenQuestionBox();
  pc::con::WriteLn("  Do you want to stop the MOD?");
  DrawButtons();
  for (;;) {
    uint8_t key = pc::con::ReadKey();
    if (key == 13) break;
    if (key == 'M') ShellChoice = 2;
    if (key == 'K') ShellChoice = 1;
    if (key == 'M' || key == 'K') DrawButtons();
  }
}

// The stop question's box, with the program's name and what it means.
bool AskToRunProgram(std::string_view entry_name) {
  std::string_view name = entry_name.substr(0, entry_name.find_last_not_of(' ') + 1);
  OpenQuestionBox();
  pc::con::Write("  ");
  pc::con::WriteGlyphs(name);  // a name's control characters are drawn, never obeyed
  pc::con::WriteLn(" is a program.");
  pc::con::WriteLn("  It will run on this computer.");
  pc::con::GotoXY(9, 4);
  pc::con::Write("[Y] Run  [N] Back");
  for (;;) {
    uint8_t key = pc::con::ReadKey();
    if (key == 0) {
      pc::con::ReadKey();  // an extended key's scan code is no answer
      continue;
    }
    if (key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n' || key == kEsc) return false;
  }
}

// The whole screen in black again, as the entry left it.
void ClearAfterQuestion() {
  pc::con::Window(1, 1, 80, 25);
  pc::con::TextBackground(0);
  pc::con::TextColor(0);
  pc::con::ClrScr();
}

}  // namespace

bool ProgramMayRun(std::string_view entry_name) {
  bool& allowed = Catalogue.ProgramAllowed[Catalogue.CurrentEntry];
  if (!pc::dos::AskBeforePrograms() || allowed) return true;
  allowed = AskToRunProgram(entry_name);
  ClearAfterQuestion();
  return allowed;
}

void ShellToDos() {
  ShellChoice = 1;
  pc::con::Window(1, 1, 80, 25);
  if (std::toupper(Viewer.DeviceKey) == 'N') {
    ShellRun();
  } else {
    AskStopQuestion();
    if (ShellChoice == 1) {
      player::ModStop();
      ShellRun();
      RestartAfterShell();
    } else {
      ShellRun();
    }
  }
  pc::con::TextBackground(0);
  display::ShowScreen(display::MainScreen);
  ShowCatalogue('a');
}

void RunEntryProgram(std::string_view entry_name) {
  pc::con::ClrScr();
  // The program gets the normal cursor, as the shell does; the main loop
  // hides it again.
  display::SetCursorShape('s');
  pc::dos::SwapRuntimeVectors();
  pc::dos::RunChildProgram(entry_name, "");
  pc::dos::SwapRuntimeVectors();
}

}  // namespace app
