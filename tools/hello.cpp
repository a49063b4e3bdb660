// HELLO, the demo collection's program entry: a coloured greeting, then it
// waits for a key or a few seconds, whichever comes first.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main() {
  std::printf("\x1b[2J\x1b[1;1H");
  std::printf("\x1b[1;33;44m  Hello from a program of the demo collection!  \x1b[0m\r\n\r\n");
  std::printf("\x1b[36mIt runs as a child of the viewer, under a pseudo-terminal,\r\n");
  std::printf("while the music goes on playing.\x1b[0m\r\n\r\n");
  std::printf("\x1b[1;32mPress a key (or wait five seconds) to go back.\x1b[0m\r\n");
  std::fflush(stdout);
  termios saved{};
  bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, 5000) > 0) {
    char key;
    if (::read(STDIN_FILENO, &key, 1) < 0) key = 0;
  }
  if (tty) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
