/* Starts a program and prints the milliseconds until a given screen pixel shows a given
 * colour (the page's background), i.e. cold start to first paint as the user sees it.
 * Usage: first-paint <x> <y> <rrggbb> <timeout-ms> <program> [args...]   (uses $DISPLAY) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: first-paint x y rrggbb timeout-ms program [args...]\n");
    return 2;
  }
  int x = atoi(argv[1]), y = atoi(argv[2]);
  unsigned long want = strtoul(argv[3], NULL, 16);
  double timeout = atof(argv[4]);
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "first-paint: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[5], argv + 5);
    _exit(127);
  }
  int found = 0;
  double elapsed = 0;
  while ((elapsed = now_ms() - start) < timeout) {
    XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (img) {
      unsigned long p = XGetPixel(img, 0, 0) & 0xffffff;
      XDestroyImage(img);
      int dr = (int)((p >> 16) & 255) - (int)((want >> 16) & 255);
      int dg = (int)((p >> 8) & 255) - (int)((want >> 8) & 255);
      int db = (int)(p & 255) - (int)(want & 255);
      if (abs(dr) <= 3 && abs(dg) <= 3 && abs(db) <= 3) {
        found = 1;
        break;
      }
    }
    usleep(2000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  XCloseDisplay(d);
  if (!found) {
    fprintf(stderr, "first-paint: colour never appeared\n");
    return 1;
  }
  printf("%.1f\n", elapsed);
  return 0;
}
