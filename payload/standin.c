/* The stand-in for Vorlane's main program in development builds: it does nothing and idles
 * until it is ended, so that the installer has a real program to unpack, start and stop. */
#ifdef _WIN32
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  (void)instance;
  (void)previous;
  (void)command_line;
  (void)show;
  for (;;) Sleep(INFINITE);
}
#else
#include <unistd.h>

int main(void) {
  for (;;) pause();
}
#endif
