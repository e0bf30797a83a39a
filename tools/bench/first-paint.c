/* Starts a program under $DISPLAY and prints, for each watched screen pixel, the milliseconds
 * from the start until that pixel first shows its colour (±3 per channel): the first paint of
 * the page's background, a pixel of the mascot once the splash is drawn complete, ...
 * Optionally saves the screen every STEP ms from the first frame that differs from the
 * display's initial content (the window's first frame), as raw pixels (frame-NNN.bgrx).
 * At the end it stops the program and waits until every process it started has ended (the
 * probe adopts orphaned descendants, such as web processes, and reaps them), so that a run
 * never overlaps the next one.
 *
 * Usage: first-paint TIMEOUT-MS FRAMES FRAMES-DIR STEP-MS X,Y,RRGGBB [X,Y,RRGGBB ...] -- PROGRAM [ARGS...]
 *   FRAMES 0 (and FRAMES-DIR "-") saves no frame. The first watched point also marks the
 *   window's first frame: the moment its pixel first differs from what the display showed.
 * Output: "frame <n> <ms after the window's first frame>" for each saved frame, "window <ms>", then one "<x>,<y> <ms>" line per watched point (-1 when never seen),
 * and "light <0|1>": whether the first watched point ever showed a light colour (a flash). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_POINTS 8

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static unsigned long pixel_at(Display* d, Window root, int x, int y) {
  XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xffffffffUL;
  unsigned long p = XGetPixel(img, 0, 0) & 0xffffff;
  XDestroyImage(img);
  return p;
}

static int close_to(unsigned long p, unsigned long want) {
  int dr = (int)((p >> 16) & 255) - (int)((want >> 16) & 255);
  int dg = (int)((p >> 8) & 255) - (int)((want >> 8) & 255);
  int db = (int)(p & 255) - (int)(want & 255);
  return abs(dr) <= 3 && abs(dg) <= 3 && abs(db) <= 3;
}

/* Saves the screen as it is: raw 32-bit pixels (B, G, R, unused), row after row, so that a
 * capture every 100 ms costs the machine as little as possible; the caller converts them. */
static int save_frame(Display* d, Window root, const char* dir, int index, int w, int h) {
  XImage* img = XGetImage(d, root, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  if (!img) return -1;
  char path[4096];
  snprintf(path, sizeof path, "%s/frame-%03d.bgrx", dir, index);
  FILE* f = fopen(path, "wb");
  int ok = f && img->bits_per_pixel == 32;
  for (int y = 0; ok && y < h; y++) ok = fwrite(img->data + (size_t)y * img->bytes_per_line, 4, (size_t)w, f) == (size_t)w;
  if (f) fclose(f);
  XDestroyImage(img);
  return ok ? 0 : -1;
}

/* Sends `sig` to every process whose parent is this one (the program and adopted orphans). */
static void signal_children(int sig) {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  pid_t self = getpid();
  struct dirent* e;
  while ((e = readdir(proc))) {
    char* end;
    long pid = strtol(e->d_name, &end, 10);
    if (*end || pid <= 0) continue;
    char path[64], buf[512];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) continue;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char* close = strrchr(buf, ')');
    if (!close) continue;
    char state;
    long ppid;
    if (sscanf(close + 2, "%c %ld", &state, &ppid) == 2 && ppid == self) kill((pid_t)pid, sig);
  }
  closedir(proc);
}

/* Stops the program, then waits until no descendant is left (orphans come to this process). */
static void stop_all(pid_t pid) {
  kill(pid, SIGTERM);
  double start = now_ms();
  int killed = 0;
  for (;;) {
    pid_t r;
    while ((r = waitpid(-1, NULL, WNOHANG)) > 0) {
    }
    if (r < 0 && errno == ECHILD) return;
    double waited = now_ms() - start;
    if (waited > 5000 && !killed) {
      signal_children(SIGKILL);
      killed = 1;
    } else if (!killed) {
      signal_children(SIGTERM);
    }
    if (waited > 15000) {
      fprintf(stderr, "first-paint: processes still running after 15 s\n");
      return;
    }
    usleep(20000);
  }
}

int main(int argc, char** argv) {
  int sep = 0;
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "--") == 0) {
      sep = i;
      break;
    }
  if (argc < 8 || sep < 6 || sep + 1 >= argc) {
    fprintf(stderr, "usage: first-paint TIMEOUT-MS FRAMES FRAMES-DIR STEP-MS X,Y,RRGGBB... -- PROGRAM [ARGS...]\n");
    return 2;
  }
  double timeout = atof(argv[1]);
  int frames = atoi(argv[2]);
  const char* dir = argv[3];
  double step = atof(argv[4]);
  int n = 0;
  int px[MAX_POINTS], py[MAX_POINTS];
  unsigned long want[MAX_POINTS];
  double seen[MAX_POINTS];
  for (int i = 5; i < sep && n < MAX_POINTS; i++, n++) {
    if (sscanf(argv[i], "%d,%d,%lx", &px[n], &py[n], &want[n]) != 3) {
      fprintf(stderr, "first-paint: bad point %s\n", argv[i]);
      return 2;
    }
    seen[n] = -1;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "first-paint: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  /* Descendants whose parent ends are given to this process, so it can wait for them. */
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  unsigned long initial = pixel_at(d, root, px[0], py[0]);

  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[sep + 1], argv + sep + 1);
    _exit(127);
  }
  double window = -1, next_frame = 0;
  int saved = 0, light = 0, remaining = n;
  double elapsed;
  while ((elapsed = now_ms() - start) < timeout) {
    for (int i = 0; i < n; i++) {
      unsigned long p = pixel_at(d, root, px[i], py[i]);
      if (i == 0 && window < 0 && p != initial) window = elapsed;
      if (i == 0 && window >= 0) {
        int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if ((r * 299 + g * 587 + b * 114) / 1000 > 96) light = 1;
      }
      if (seen[i] < 0 && close_to(p, want[i])) {
        seen[i] = elapsed;
        remaining--;
      }
    }
    if (frames > 0 && window >= 0 && saved < frames && elapsed >= window + next_frame) {
      double taken = now_ms() - start - window;
      if (save_frame(d, root, dir, saved, sw, sh) == 0) printf("frame %d %.1f\n", saved++, taken);
      next_frame += step;
    }
    if (remaining == 0 && (frames == 0 || saved >= frames)) break;
    usleep(1000);
  }
  stop_all(pid);
  XCloseDisplay(d);
  printf("window %.1f\n", window);
  for (int i = 0; i < n; i++) printf("%d,%d %.1f\n", px[i], py[i], seen[i]);
  printf("light %d\n", light);
  return remaining == 0 ? 0 : 1;
}
