/* A stand-in for the JAWS process: the program only looks for a process named jfw.exe, so the
   checks under Wine start this one. It waits until it is ended, at most ten minutes. */
#include <windows.h>

int main(void) {
  Sleep(10 * 60 * 1000);
  return 0;
}
