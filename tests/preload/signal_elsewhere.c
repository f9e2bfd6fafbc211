// Preloaded into the program by the process tests: as the program makes the K-th call of a kind
// (OV_SIGNAL_AT="rename:K", any of rename, renameat and renameat2; "fsync:K"; or "connect:K", of
// an internet socket alone, as the program connects to the platform), it sends the process the
// signal OV_SIGNAL as kill(1) does, while another thread is there with every signal let through,
// as a resolver thread that libcurl started for a request is. The call is made once a
// handler has run in that thread (or after five seconds): the signal was the other thread's to
// take, and the call then goes on as the program's handler left it.
//
// With OV_SIGNAL_TAKER=program, no thread of this library's own is there: the kernel hands the
// signal to a thread of the program's that lets it through (the calling thread blocks it while it
// holds the ending signals), such as a look-up thread of libcurl's still running. The call is made
// once the signal has left the process's pending signals and waits in the calling thread, where
// the program's handler passes it (or after five seconds); the file OV_SIGNAL_REPORT is then told
// "passed on" or "not passed on".
//
// At "sigpending:K" the signal is sent as the program looks for the signals that wait: just before
// the call, which then finds it still waiting for the process, and taken by another thread right
// after it. Without OV_SIGNAL_TAKER that thread is this library's own, which lets the signal
// through only once the call has been made, so the call finds it waiting where no thread of the
// program's lets it through; with OV_SIGNAL_TAKER=program it is a thread of the program's, which
// may take it before the call looks. The call returns once the signal has left the process's
// pending signals (or after five seconds), and OV_SIGNAL_REPORT is told "seen" or "unseen" (whether
// the call found it), then " taken" or " not taken" (whether another thread took it).
//
// At "sigpending-after:K" the signal is sent just after the call, which does not find it, with no
// thread of this library's there: it waits blocked in the calling thread, or a thread of the
// program's that lets it through takes it. OV_SIGNAL_REPORT is told "after" first.
//
// With OV_SIGNAL_HANDLER_DELAY_MS=N, the program's handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT
// start N milliseconds late in every thread but the main one, as on a loaded machine; sigaction
// tells the program its own handlers as it installed them.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static atomic_int ready;
static atomic_int woken;
// Whether the other thread may take a signal yet; 0 until the call has looked (at "sigpending").
static atomic_int let_through = 1;

static void* other_thread(void* unused) {
  (void)unused;
  sigset_t none;
  sigemptyset(&none);
  ready = 1;
  while (!let_through) usleep(100);
  // Started with every signal blocked: one sent before this waits, and is taken here.
  for (;;) {
    sigsuspend(&none);
    woken = 1;
  }
  return NULL;
}

// Starts the other thread, with every signal blocked until it waits for one.
static int start_other_thread(void) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t thread;
  const int started = pthread_create(&thread, NULL, other_thread, NULL);
  pthread_sigmask(SIG_SETMASK, &previous, NULL);
  if (started != 0) return 0;
  while (!ready) usleep(1000);
  return 1;
}

static int is_program_taker(void) {
  const char* taker = getenv("OV_SIGNAL_TAKER");
  return taker != NULL && strcmp(taker, "program") == 0;
}

// Appends `text` to the file OV_SIGNAL_REPORT, where one is named.
static void report(const char* text) {
  const char* path = getenv("OV_SIGNAL_REPORT");
  if (path == NULL) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!write(fd, text, strlen(text));
  close(fd);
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
  report(passed ? "passed on\n" : "not passed on\n");
}

static void signal_from_elsewhere(void) {
  const char* number = getenv("OV_SIGNAL");
  if (number == NULL) return;
  if (is_program_taker()) {
    signal_to_the_program(atoi(number));
    return;
  }
  if (!start_other_thread()) return;
  kill(getpid(), atoi(number));
  for (int i = 0; i < 5000 && !woken; ++i) usleep(1000);
}

// Makes the call `look` (the program asking which signals wait) with the signal sent just before
// it and taken by another thread just after it, as "sigpending:K" tells above.
static int signal_as_the_program_looks(sigset_t* set, int (*look)(sigset_t*)) {
  const char* number = getenv("OV_SIGNAL");
  if (number == NULL) return look(set);
  const int sig = atoi(number);
  const int own_thread = !is_program_taker();
  if (own_thread) {
    let_through = 0;
    if (!start_other_thread()) return look(set);
  }
  kill(getpid(), sig);
  const int result = look(set);
  const int seen = result == 0 && sigismember(set, sig) == 1;
  let_through = 1;
  int taken = 0;
  for (int i = 0; i < 5000 && !taken; ++i) {
    taken = !pending_in((pid_t)syscall(SYS_gettid), "ShdPnd:", sig);
    if (!taken) usleep(1000);
  }
  report(seen ? "seen" : "unseen");
  report(taken ? " taken\n" : " not taken\n");
  return result;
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

static atomic_int connects;

int connect(int fd, const struct sockaddr* address, socklen_t length) {
  const int internet =
      address != NULL && (address->sa_family == AF_INET || address->sa_family == AF_INET6);
  if (internet && is_the_call("connect", &connects)) signal_from_elsewhere();
  int (*real)(int, const struct sockaddr*, socklen_t) = dlsym(RTLD_NEXT, "connect");
  return real(fd, address, length);
}

static atomic_int sigpendings;
static int (*real_sigpending)(sigset_t*);
static int (*real_sigaction)(int, const struct sigaction*, struct sigaction*);
static long handler_delay_ms = -1;  // -1: the program's handlers are not wrapped

// Looked up once, at load: sigaction is called from handlers too, where dlsym may not be.
__attribute__((constructor)) static void look_up_the_real_calls(void) {
  real_sigpending = (int (*)(sigset_t*))dlsym(RTLD_NEXT, "sigpending");
  real_sigaction = (int (*)(int, const struct sigaction*, struct sigaction*))dlsym(RTLD_NEXT,
                                                                                  "sigaction");
  const char* delay = getenv("OV_SIGNAL_HANDLER_DELAY_MS");
  if (delay != NULL) handler_delay_ms = atol(delay);
}

int sigpending(sigset_t* set) {
  if (is_the_call("sigpending", &sigpendings)) {
    return signal_as_the_program_looks(set, real_sigpending);
  }
  const int result = real_sigpending(set);
  const char* number = getenv("OV_SIGNAL");
  if (is_the_call("sigpending-after", &sigpendings) && number != NULL) {
    report("after\n");
    kill(getpid(), atoi(number));
  }
  return result;
}

// The program's own handlers of the ending signals, which start late outside the main thread.
static int is_ending(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
}
static struct sigaction program_actions[NSIG];
static atomic_int wrapped_now[NSIG];  // whether the handler installed is the wrapper

static void start_late(int sig, siginfo_t* info, void* context) {
  if (syscall(SYS_gettid) != getpid()) {
    const struct timespec wait = {handler_delay_ms / 1000, (handler_delay_ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
  }
  const struct sigaction* action = &program_actions[sig];
  if (action->sa_flags & SA_SIGINFO) {
    action->sa_sigaction(sig, info, context);
  } else {
    action->sa_handler(sig);
  }
}

int sigaction(int sig, const struct sigaction* action, struct sigaction* old) {
  if (handler_delay_ms < 0 || !is_ending(sig)) return real_sigaction(sig, action, old);
  const int was_wrapped = wrapped_now[sig];
  const struct sigaction was_program = program_actions[sig];
  struct sigaction wrapper;
  const struct sigaction* given = action;
  const int wraps =
      action != NULL && action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN;
  if (wraps) {
    wrapper = *action;
    wrapper.sa_flags |= SA_SIGINFO;
    wrapper.sa_sigaction = start_late;
    program_actions[sig] = *action;
    given = &wrapper;
  }
  const int result = real_sigaction(sig, given, old);
  if (result != 0) {
    if (wraps) program_actions[sig] = was_program;
    return result;
  }
  if (action != NULL) wrapped_now[sig] = wraps;
  // The program is told its own handler, never the wrapper.
  if (old != NULL && was_wrapped) *old = was_program;
  return result;
}
