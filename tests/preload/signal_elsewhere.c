// Preloaded into the program by the process tests: as the program makes the K-th call of a kind
// (OV_SIGNAL_AT="rename:K", any of rename, renameat and renameat2, or "fsync:K"), it sends the
// process the signal OV_SIGNAL as kill(1) does, while another thread is there with every signal let
// through, as a resolver thread that libcurl started for a request is. The call is made once a
// handler has run in that thread (or after five seconds): the signal was the other thread's to
// take, and the call then goes on as the program's handler left it.
//
// With OV_SIGNAL_TAKER=program, no thread of this library's own is there: the kernel hands the
// signal to a thread of the program's that lets it through (the calling thread blocks it while it
// holds the ending signals), such as a look-up thread of libcurl's still running. The call is made
// once the signal has left the process's pending signals and waits in the calling thread, where
// the program's handler passes it (or after five seconds); the file OV_SIGNAL_REPORT is then told
// "passed on" or "not passed on".

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static atomic_int ready;
static atomic_int woken;

static void* other_thread(void* unused) {
  (void)unused;
  sigset_t none;
  sigemptyset(&none);
  ready = 1;
  // Started with every signal blocked: one sent before this waits, and is taken here.
  for (;;) {
    sigsuspend(&none);
    woken = 1;
  }
  return NULL;
}

// Whether this is the call at which the signal is sent: the `count`-th call of `kind`.
static int is_the_call(const char* kind, atomic_int* count) {
  const char* at = getenv("OV_SIGNAL_AT");
  const size_t length = strlen(kind);
  if (at == NULL || strncmp(at, kind, length) != 0 || at[length] != ':') return 0;
  return atomic_fetch_add(count, 1) + 1 == atoi(at + length + 1);
}

// Whether the signal `sig` is in the pending set `field` ("SigPnd:" the thread's own, "ShdPnd:"
// the process's) of the status file of the thread `tid`.
static int pending_in(pid_t tid, const char* field, int sig) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/status", (int)tid);
  char text[4096];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* at = strstr(text, field);
  if (at == NULL) return 0;
  const unsigned long long mask = strtoull(at + strlen(field), NULL, 16);
  return (int)((mask >> (sig - 1)) & 1u);
}

// Sends the signal with no thread of this library's there, and waits until a thread of the
// program's took it and the program's handler passed it to this thread.
static void signal_to_the_program(int sig) {
  const pid_t self = (pid_t)syscall(SYS_gettid);
  kill(getpid(), sig);
  int passed = 0;
  for (int i = 0; i < 5000 && !passed; ++i) {
    passed = !pending_in(self, "ShdPnd:", sig) && pending_in(self, "SigPnd:", sig);
    if (!passed) usleep(1000);
  }
  const char* report = getenv("OV_SIGNAL_REPORT");
  if (report == NULL) return;
  const int fd = open(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const char* told = passed ? "passed on\n" : "not passed on\n";
  (void)!write(fd, told, strlen(told));
  close(fd);
}

static void signal_from_elsewhere(void) {
  const char* number = getenv("OV_SIGNAL");
  if (number == NULL) return;
  const char* taker = getenv("OV_SIGNAL_TAKER");
  if (taker != NULL && strcmp(taker, "program") == 0) {
    signal_to_the_program(atoi(number));
    return;
  }
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t thread;
  const int started = pthread_create(&thread, NULL, other_thread, NULL);
  pthread_sigmask(SIG_SETMASK, &previous, NULL);
  if (started != 0) return;
  while (!ready) usleep(1000);
  kill(getpid(), atoi(number));
  for (int i = 0; i < 5000 && !woken; ++i) usleep(1000);
}

static atomic_int renames;
static atomic_int fsyncs;

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (is_the_call("rename", &renames)) signal_from_elsewhere();
  int (*real)(int, const char*, int, const char*, unsigned) = dlsym(RTLD_NEXT, "renameat2");
  return real(from_dir, from, to_dir, to, flags);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (is_the_call("rename", &renames)) signal_from_elsewhere();
  int (*real)(int, const char*, int, const char*) = dlsym(RTLD_NEXT, "renameat");
  return real(from_dir, from, to_dir, to);
}

int rename(const char* from, const char* to) {
  if (is_the_call("rename", &renames)) signal_from_elsewhere();
  int (*real)(const char*, const char*) = dlsym(RTLD_NEXT, "rename");
  return real(from, to);
}

int fsync(int fd) {
  if (is_the_call("fsync", &fsyncs)) signal_from_elsewhere();
  int (*real)(int) = dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}
