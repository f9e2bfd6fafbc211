// Our own WASI preview 1 host: Wasmtime's C API offers no way to fix the clock and the random
// bytes that its WASI sees, and the sandbox needs nothing beyond three in-memory streams.
#include "wasi.hpp"

#include <wasmtime.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "ov/wasm/wasmtime_error.hpp"

namespace ov::wasm {

namespace {

// The errno values of WASI preview 1.
enum Errno : std::int32_t {
  ok = 0,
  badf = 8,
  fault = 21,
  inval = 28,
  nospc = 51,
  notdir = 54,
  notsock = 57,
  notsup = 58,
  spipe = 70,
};

// The single program argument that args_get hands the module.
constexpr std::string_view argument = "module";
// random_get's bytes count 0, 1, ..., 31 and wrap back to 0; the position lives in the
// WasiContext, so it continues across calls.
constexpr std::uint64_t random_period = 32;

// One host call: its arguments, the caller's memory and its run state.
class Call {
 public:
  // Fetches the RunState stored as the store's data; wasi() returns the WASI state in it, shared
  // by every host call of the run.
  Call(wasmtime_caller_t* caller, const wasmtime_val_t* args, std::size_t nargs)
      : caller_(caller), args_(args), nargs_(nargs) {
    context_ = wasmtime_caller_context(caller);
    state_ = static_cast<RunState*>(wasmtime_context_get_data(context_));
  }

  // An argument beyond nargs reads as 0, and i32 values are reinterpreted as unsigned, so a guest
  // value of -1 reads as 4294967295.
  std::uint32_t u32(std::size_t i) const {
    return i < nargs_ ? static_cast<std::uint32_t>(args_[i].of.i32) : 0;
  }
  std::uint64_t u64(std::size_t i) const {
    return i < nargs_ ? static_cast<std::uint64_t>(args_[i].of.i64) : 0;
  }
  WasiContext& wasi() { return state_->wasi; }

  // Looks up the caller's exported memory; false when it has none.
  bool bind_memory() {
    // The export name is passed with its length, 6 for "memory"; an export of another kind is
    // released and treated as missing. data_ and size_ are taken once, so they describe the memory
    // as it is when the call starts.
    wasmtime_extern_t item;
    if (!wasmtime_caller_export_get(caller_, "memory", 6, &item)) return false;
    if (item.kind != WASMTIME_EXTERN_MEMORY) {
      wasmtime_extern_delete(&item);
      return false;
    }
    data_ = wasmtime_memory_data(context_, &item.of.memory);
    size_ = wasmtime_memory_data_size(context_, &item.of.memory);
    return true;
  }

  // True when [ptr, ptr + len) lies inside the memory.
  bool fits(std::uint64_t ptr, std::uint64_t len) const {
    // Written as two checks so ptr + len is never computed and cannot overflow: with size_ 100,
    // ptr 96 and len 8 the second test is 8 <= 4 and fails.
    return ptr <= size_ && len <= size_ - ptr;
  }
  // No bounds check: callers test fits first.
  std::uint8_t* at(std::uint64_t ptr) { return data_ + ptr; }

  // store and load copy with memcpy, so guest addresses need no alignment, and they return false
  // instead of touching bytes outside the memory.
  template <class T>
  bool store(std::uint64_t ptr, T value) {
    if (!fits(ptr, sizeof value)) return false;
    std::memcpy(data_ + ptr, &value, sizeof value);
    return true;
  }
  template <class T>
  bool load(std::uint64_t ptr, T& value) const {
    if (!fits(ptr, sizeof value)) return false;
    std::memcpy(&value, data_ + ptr, sizeof value);
    return true;
  }

 private:
  wasmtime_caller_t* caller_;
  const wasmtime_val_t* args_;
  std::size_t nargs_;
  wasmtime_context_t* context_ = nullptr;
  RunState* state_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The stream behind a descriptor: 0 stdin, 1 stdout, 2 stderr, -1 none.
int stream_of(WasiContext& wasi, std::uint32_t fd) { return fd < 3 ? wasi.fds[fd] : -1; }

// The errno for a descriptor-taking call on something that is not a directory (or a socket).
std::int32_t not_a(WasiContext& wasi, std::uint32_t fd, std::int32_t what) {
  // A descriptor that maps to no stream, including one closed by fd_close, gives badf; an open
  // stream gets the errno the caller names.
  return stream_of(wasi, fd) < 0 ? badf : what;
}

// Returns the buffer collecting stdout or stderr and sets capacity to its limit; stdin (0) and
// closed descriptors (-1) give nullptr and leave capacity untouched.
std::string* output_of(WasiContext& wasi, int stream, std::uint64_t& capacity) {
  if (stream == 1) {
    capacity = wasi.stdout_capacity;
    return &wasi.stdout_data;
  }
  if (stream == 2) {
    capacity = wasi.stderr_capacity;
    return &wasi.stderr_data;
  }
  return nullptr;
}

// Reports one argument and the buffer size it needs: the 6 characters of "module" plus a
// terminating zero, 7 bytes.
std::int32_t args_sizes_get(Call& c) {
  if (!c.store(c.u32(0), std::uint32_t{1})) return fault;
  if (!c.store(c.u32(1), static_cast<std::uint32_t>(argument.size() + 1))) return fault;
  return ok;
}

std::int32_t args_get(Call& c) {
  const std::uint32_t argv = c.u32(0);
  const std::uint32_t buf = c.u32(1);
  // The whole string buffer is checked before anything is written, and argv[0] is stored as that
  // buffer's own address.
  if (!c.fits(buf, argument.size() + 1) || !c.store(argv, buf)) return fault;
  std::memcpy(c.at(buf), argument.data(), argument.size());
  *c.at(buf + argument.size()) = 0;
  return ok;
}

// The environment is empty: zero variables and zero bytes.
std::int32_t environ_sizes_get(Call& c) {
  if (!c.store(c.u32(0), std::uint32_t{0}) || !c.store(c.u32(1), std::uint32_t{0})) return fault;
  return ok;
}

// With no variables there is nothing to write, so the pointers are never read.
std::int32_t environ_get(Call&) { return ok; }

// Nanoseconds of the monotonic clock.
std::uint64_t monotonic_now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The time of a clock: realtime is fixed, monotonic is real, the CPU-time clocks are not offered.
std::int32_t clock_now(WasiContext& wasi, std::uint32_t id, std::uint64_t& now) {
  // Clock ids 0 to 3 are realtime, monotonic, process and thread CPU time; the CPU clocks give
  // badf and any other id inval.
  switch (id) {
    case 0: now = wasi.wall_clock_ns; return ok;
    case 1: now = monotonic_now(); return ok;
    case 2:
    case 3: return badf;
    default: return inval;
  }
}

// clock_now only validates the id here; a resolution of 1 nanosecond is reported for both offered
// clocks.
std::int32_t clock_res_get(Call& c) {
  std::uint64_t now = 0;
  if (const auto e = clock_now(c.wasi(), c.u32(0), now); e != ok) return e;
  return c.store(c.u32(1), std::uint64_t{1}) ? ok : fault;
}

std::int32_t clock_time_get(Call& c) {
  std::uint64_t now = 0;
  // The i64 precision argument at index 1 is not used; the time pointer is the third argument.
  if (const auto e = clock_now(c.wasi(), c.u32(0), now); e != ok) return e;
  return c.store(c.u32(2), now) ? ok : fault;
}

// Walks the iovecs (pointer and length pairs); false when one lies outside the memory.
template <class F>
bool each_iovec(Call& c, std::uint32_t iovs, std::uint32_t count, F&& f) {
  // Each iovec entry is 8 bytes, a 32-bit buffer pointer then a 32-bit length; entry offsets are
  // computed in 64 bits so a large count cannot wrap.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t buf = 0;
    std::uint32_t len = 0;
    const std::uint64_t entry = std::uint64_t{iovs} + std::uint64_t{i} * 8;
    if (!c.load(entry, buf) || !c.load(entry + 4, len) || !c.fits(buf, len)) return false;
    // The callback returns false to stop early, which still counts as in bounds; only an entry or
    // buffer outside memory makes the walk return false.
    if (!f(buf, len)) break;
  }
  return true;
}

std::int32_t fd_read(Call& c) {
  WasiContext& wasi = c.wasi();
  const int stream = stream_of(wasi, c.u32(0));
  // Only a descriptor currently mapped to stdin can be read, which after fd_renumber need not be
  // 0.
  if (stream != 0) return badf;
  std::uint32_t total = 0;
  const bool in_bounds = each_iovec(c, c.u32(1), c.u32(2), [&](std::uint32_t buf, std::uint32_t len) {
    // Copies what is left of stdin, up to the buffer's length, and advances stdin_pos; at end of
    // input n is 0 and total stays 0, the WASI signal for end of file.
    const std::size_t n = std::min<std::size_t>(len, wasi.stdin_data.size() - wasi.stdin_pos);
    std::memcpy(c.at(buf), wasi.stdin_data.data() + wasi.stdin_pos, n);
    wasi.stdin_pos += n;
    total += static_cast<std::uint32_t>(n);
    // A buffer left partly filled ends the read, so later iovecs are untouched.
    return n == len;
  });
  // Bytes already copied stay in guest memory and stdin_pos stays advanced even when a later iovec
  // faults.
  if (!in_bounds) return fault;
  return c.store(c.u32(3), total) ? ok : fault;
}

std::int32_t fd_write(Call& c) {
  WasiContext& wasi = c.wasi();
  std::uint64_t capacity = 0;
  std::string* out = output_of(wasi, stream_of(wasi, c.u32(0)), capacity);
  if (out == nullptr) return badf;
  std::uint32_t total = 0;
  bool refused = false;
  const bool in_bounds = each_iovec(c, c.u32(1), c.u32(2), [&](std::uint32_t buf, std::uint32_t len) {
    // A pipe never holds more than its capacity: what does not fit is refused.
    const std::uint64_t room = capacity - std::min<std::uint64_t>(capacity, out->size());
    // For capacity 10 with 8 bytes held and a 5-byte iovec, room is 2: two bytes are appended, the
    // walk stops, and 2 is reported as written.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, room));
    out->append(reinterpret_cast<const char*>(c.at(buf)), n);
    total += static_cast<std::uint32_t>(n);
    // nospc is chosen only when not a single byte could be stored; once any byte went in, the
    // short count is returned with ok instead.
    if (n < len) refused = total == 0;
    return n == len;
  });
  if (!in_bounds) return fault;
  if (refused) return nospc;
  return c.store(c.u32(3), total) ? ok : fault;
}

// Closing only unmaps the descriptor; the buffered stream data is kept, and a second close of the
// same descriptor gives badf.
std::int32_t fd_close(Call& c) {
  WasiContext& wasi = c.wasi();
  const std::uint32_t fd = c.u32(0);
  if (stream_of(wasi, fd) < 0) return badf;
  wasi.fds[fd] = -1;
  return ok;
}

std::int32_t fd_renumber(Call& c) {
  WasiContext& wasi = c.wasi();
  const std::uint32_t from = c.u32(0);
  const std::uint32_t to = c.u32(1);
  if (stream_of(wasi, from) < 0 || stream_of(wasi, to) < 0) return badf;
  // The stream formerly behind to is replaced, and from is unmapped unless both name the same
  // descriptor, where the call changes nothing.
  wasi.fds[to] = wasi.fds[from];
  if (from != to) wasi.fds[from] = -1;
  return ok;
}

// Fills the 24-byte fdstat: zero filetype and flags, the rights at offset 8 and zero inheriting
// rights at offset 16.
std::int32_t fd_fdstat_get(Call& c) {
  const int stream = stream_of(c.wasi(), c.u32(0));
  if (stream < 0) return badf;
  // Rights: fd_read (bit 1) or fd_write (bit 6), and poll_fd_readwrite (bit 27).
  const std::uint64_t rights = (stream == 0 ? std::uint64_t{1} << 1 : std::uint64_t{1} << 6) |
                               (std::uint64_t{1} << 27);
  const std::uint64_t ptr = c.u32(1);
  if (!c.fits(ptr, 24)) return fault;
  std::memset(c.at(ptr), 0, 24);  // filetype unknown (a pipe), no flags
  // These stores cannot fail because the 24 bytes were checked above.
  c.store(ptr + 8, rights);
  c.store(ptr + 16, std::uint64_t{0});
  return ok;
}

// Every open stream gets a 64-byte filestat of all zeros.
std::int32_t fd_filestat_get(Call& c) {
  if (stream_of(c.wasi(), c.u32(0)) < 0) return badf;
  const std::uint64_t ptr = c.u32(1);
  if (!c.fits(ptr, 64)) return fault;
  std::memset(c.at(ptr), 0, 64);
  return ok;
}

// Only clearing all flags is accepted; asking for any flag gives notsup.
std::int32_t fd_fdstat_set_flags(Call& c) {
  if (stream_of(c.wasi(), c.u32(0)) < 0) return badf;
  return c.u32(1) == 0 ? ok : notsup;
}

// Any rights change on an open stream is accepted and has no effect.
std::int32_t fd_fdstat_set_rights(Call& c) { return not_a(c.wasi(), c.u32(0), ok); }

// Seeking and positioned access make no sense on a pipe.
std::int32_t fd_pipe_spipe(Call& c) { return not_a(c.wasi(), c.u32(0), spipe); }
// Operations on files and their metadata, which the streams are not.
std::int32_t fd_pipe_notsup(Call& c) { return not_a(c.wasi(), c.u32(0), notsup); }
std::int32_t fd_pipe_inval(Call& c) { return not_a(c.wasi(), c.u32(0), inval); }
// No descriptor is a preopened directory.
std::int32_t fd_no_prestat(Call&) { return badf; }
// Directory operations: the first argument names a directory, and none is open.
std::int32_t dir_first(Call& c) { return not_a(c.wasi(), c.u32(0), notdir); }
// path_symlink names its directory in the third argument.
std::int32_t dir_third(Call& c) { return not_a(c.wasi(), c.u32(2), notdir); }
// No sockets exist, so an open stream gives notsock and anything else badf.
std::int32_t socket_op(Call& c) { return not_a(c.wasi(), c.u32(0), notsock); }

// Fills the buffer with the repeating 0 to 31 pattern: starting at position 30, a 4-byte request
// yields 30, 31, 0, 1 and leaves the position at 2.
std::int32_t random_get(Call& c) {
  WasiContext& wasi = c.wasi();
  const std::uint64_t buf = c.u32(0);
  const std::uint64_t len = c.u32(1);
  if (!c.fits(buf, len)) return fault;
  for (std::uint64_t i = 0; i < len; ++i) {
    *c.at(buf + i) = static_cast<std::uint8_t>(wasi.random_pos % random_period);
    wasi.random_pos = (wasi.random_pos + 1) % random_period;
  }
  return ok;
}

std::int32_t sched_yield(Call&) { return ok; }
// Every signal is refused with notsup.
std::int32_t proc_raise(Call&) { return notsup; }

// One subscription of poll_oneoff, as far as it is read.
struct Subscription {
  // Offsets within the 48-byte subscription record: userdata 0, tag 8, clock id or descriptor 16,
  // timeout 24, flags 40.
  std::uint64_t userdata = 0;
  std::uint8_t tag = 0;  // 0 clock, 1 fd_read, 2 fd_write
  std::uint32_t clock_or_fd = 0;
  std::uint64_t timeout = 0;
  std::uint16_t flags = 0;
};

struct Event {
  // The 32-byte event record that write_event lays out; userdata is copied from the subscription
  // and type repeats its tag.
  std::uint64_t userdata = 0;
  std::uint16_t error = 0;
  std::uint8_t type = 0;
  std::uint64_t nbytes = 0;
  std::uint16_t flags = 0;
};

// Zeroes the whole record first so unused bytes are defined, then stores each field at its offset;
// the stores cannot fail once the 32 bytes fit.
bool write_event(Call& c, std::uint64_t ptr, const Event& e) {
  if (!c.fits(ptr, 32)) return false;
  std::memset(c.at(ptr), 0, 32);
  c.store(ptr, e.userdata);
  c.store(ptr + 8, e.error);
  c.store(ptr + 10, e.type);
  c.store(ptr + 16, e.nbytes);
  c.store(ptr + 24, e.flags);
  return true;
}

// Answers stream subscriptions at once and waits on clock subscriptions only when there are no
// stream subscriptions at all.
std::int32_t poll_oneoff(Call& c) {
  WasiContext& wasi = c.wasi();
  const std::uint64_t in = c.u32(0);
  const std::uint64_t out = c.u32(1);
  const std::uint64_t count = c.u32(2);
  // An empty subscription list is refused with inval before any memory is checked.
  if (count == 0) return inval;
  // count is at most 2^32 - 1, so count * 48 fits in 64 bits, and both arrays are checked whole
  // before any read or write.
  if (!c.fits(in, count * 48) || !c.fits(out, count * 32)) return fault;
  std::vector<Subscription> subs(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t p = in + i * 48;
    auto& s = subs[i];
    // These loads cannot fail after the range check above.
    c.load(p, s.userdata);
    c.load(p + 8, s.tag);
    c.load(p + 16, s.clock_or_fd);
    c.load(p + 24, s.timeout);
    c.load(p + 40, s.flags);
  }

  // Streams are always ready: report them without waiting.
  std::vector<Event> events;
  for (const auto& s : subs) {
    // Clock subscriptions are skipped here; if any stream subscription exists, the clocks get no
    // event at all in this call.
    if (s.tag == 0) continue;
    Event e{s.userdata, 0, s.tag, 0, 0};
    const int stream = stream_of(wasi, s.clock_or_fd);
    std::uint64_t capacity = 0;
    // For stdin, nbytes is how much input remains; when none is left the hang-up flag tells the
    // module input has ended.
    if (s.tag == 1 && stream == 0) {
      e.nbytes = wasi.stdin_data.size() - wasi.stdin_pos;
      if (e.nbytes == 0) e.flags = 1;  // hang-up: end of input
    } else if (s.tag == 2 && output_of(wasi, stream, capacity) != nullptr) {
      const std::string* data = output_of(wasi, stream, capacity);
      e.nbytes = capacity - std::min<std::uint64_t>(capacity, data->size());
    } else {
      // A subscription on the wrong stream for its direction, or on a closed descriptor, gets
      // badf; an unknown tag gets inval.
      e.error = s.tag > 2 ? inval : badf;
    }
    events.push_back(e);
  }

  if (events.empty()) {
    // Only clocks: sleep until the first is due, but never past the run's deadline.
    std::uint64_t shortest = UINT64_MAX;
    // waits[i] is each clock's delay from now, left at its maximum for a subscription whose clock
    // id is rejected.
    std::vector<std::uint64_t> waits(subs.size(), UINT64_MAX);
    for (std::size_t i = 0; i < subs.size(); ++i) {
      const auto& s = subs[i];
      std::uint64_t now = 0;
      // A rejected clock id yields an inval event at once, and then no sleeping happens for any
      // clock in this call.
      if (clock_now(wasi, s.clock_or_fd, now) != ok) {
        events.push_back(Event{s.userdata, inval, 0, 0, 0});
        continue;
      }
      // Flag bit 0 marks an absolute time: a timeout of 500 at now 200 waits 300, and one already
      // passed waits 0; without it the timeout is already relative.
      waits[i] = (s.flags & 1) ? (s.timeout > now ? s.timeout - now : 0) : s.timeout;
      shortest = std::min(shortest, waits[i]);
    }
    if (events.empty()) {
      const auto left = wasi.deadline - std::chrono::steady_clock::now();
      const auto left_ns = std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
      // The sleep is the shortest wait cut to the time left before wasi.deadline, which is 0 once
      // the deadline has passed.
      const std::uint64_t wait = std::min<std::uint64_t>(shortest, static_cast<std::uint64_t>(left_ns));
      if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
      for (std::size_t i = 0; i < subs.size(); ++i) {
        // max(wait, shortest) is always shortest, since wait never exceeds it, so only the clocks
        // due first are reported, even when the deadline shortened the sleep.
        if (waits[i] <= std::max(wait, shortest)) events.push_back(Event{subs[i].userdata, 0, 0, 0, 0});
      }
    }
  }

  // Events are written in order from the out pointer, 32 bytes apart; there are never more than
  // count of them, a range the earlier fits check covered.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!write_event(c, out + i * 32, events[i])) return fault;
  }
  // The number of events written goes to the fourth argument.
  return c.store(c.u32(3), static_cast<std::uint32_t>(events.size())) ? ok : fault;
}

using Handler = std::int32_t (*)(Call&);

// One import: its name, its parameter types ('i' i32, 'I' i64) and its handler; every one but
// proc_exit returns an errno.
struct Import {
  // params holds one character per parameter, which function_type turns into the Wasm signature.
  std::string_view name;
  std::string_view params;
  Handler handler;
};

// Every entry is reached through call_import; the nullptr handler marks proc_exit, the one import
// without an errno result.
constexpr Import imports[] = {
    {"args_get", "ii", args_get},
    {"args_sizes_get", "ii", args_sizes_get},
    {"environ_get", "ii", environ_get},
    {"environ_sizes_get", "ii", environ_sizes_get},
    {"clock_res_get", "ii", clock_res_get},
    {"clock_time_get", "iIi", clock_time_get},
    {"fd_advise", "iIIi", fd_pipe_spipe},
    {"fd_allocate", "iII", fd_pipe_notsup},
    {"fd_close", "i", fd_close},
    {"fd_datasync", "i", fd_pipe_inval},
    {"fd_fdstat_get", "ii", fd_fdstat_get},
    {"fd_fdstat_set_flags", "ii", fd_fdstat_set_flags},
    {"fd_fdstat_set_rights", "iII", fd_fdstat_set_rights},
    {"fd_filestat_get", "ii", fd_filestat_get},
    {"fd_filestat_set_size", "iI", fd_pipe_notsup},
    {"fd_filestat_set_times", "iIIi", fd_pipe_notsup},
    {"fd_pread", "iiiIi", fd_pipe_spipe},
    {"fd_prestat_get", "ii", fd_no_prestat},
    {"fd_prestat_dir_name", "iii", fd_no_prestat},
    {"fd_pwrite", "iiiIi", fd_pipe_spipe},
    {"fd_read", "iiii", fd_read},
    {"fd_readdir", "iiiIi", dir_first},
    {"fd_renumber", "ii", fd_renumber},
    {"fd_seek", "iIii", fd_pipe_spipe},
    {"fd_sync", "i", fd_pipe_inval},
    {"fd_tell", "ii", fd_pipe_spipe},
    {"fd_write", "iiii", fd_write},
    {"path_create_directory", "iii", dir_first},
    {"path_filestat_get", "iiiii", dir_first},
    {"path_filestat_set_times", "iiiiIIi", dir_first},
    {"path_link", "iiiiiii", dir_first},
    {"path_open", "iiiiiIIii", dir_first},
    {"path_readlink", "iiiiii", dir_first},
    {"path_remove_directory", "iii", dir_first},
    {"path_rename", "iiiiii", dir_first},
    {"path_symlink", "iiiii", dir_third},
    {"path_unlink_file", "iii", dir_first},
    {"poll_oneoff", "iiii", poll_oneoff},
    {"proc_exit", "i", nullptr},
    {"proc_raise", "i", proc_raise},
    {"sched_yield", "", sched_yield},
    {"random_get", "ii", random_get},
    {"sock_accept", "iii", socket_op},
    {"sock_recv", "iiiiii", socket_op},
    {"sock_send", "iiiii", socket_op},
    {"sock_shutdown", "ii", socket_op},
};
// Guards the table size, so adding or removing an import must update this count.
static_assert(std::size(imports) == 46);

// Handlers that take no guest pointers need no memory.
bool needs_memory(Handler h) {
  // Defaults to true, so a new handler that reads guest pointers gets memory bound unless it is
  // listed here; environ_get is listed because it reads no pointer.
  return h != fd_close && h != fd_renumber && h != fd_fdstat_set_flags &&
         h != fd_fdstat_set_rights && h != fd_pipe_spipe && h != fd_pipe_notsup &&
         h != fd_pipe_inval && h != fd_no_prestat && h != dir_first && h != dir_third &&
         h != socket_op && h != sched_yield && h != proc_raise && h != environ_get;
}

// The single entry point for every import: env is the Import entry this function was defined with,
// and the handler's errno becomes the one i32 result.
wasm_trap_t* call_import(void* env, wasmtime_caller_t* caller, const wasmtime_val_t* args,
                         std::size_t nargs, wasmtime_val_t* results, std::size_t nresults) {
  const auto* import = static_cast<const Import*>(env);
  Call call(caller, args, nargs);
  // The status keeps the bits of the i32 argument and is stored in exit_code, since the trap
  // carries only its message.
  if (import->handler == nullptr) {
    // proc_exit: the status is recorded and the run unwinds through a trap.
    call.wasi().exit_code = static_cast<std::int32_t>(call.u32(0));
    static constexpr std::string_view exit_text = "the module called proc_exit";
    return wasmtime_trap_new(exit_text.data(), exit_text.size());
  }
  // A module without an exported memory named memory traps instead of getting an errno, but only
  // for imports that take guest pointers.
  if (needs_memory(import->handler) && !call.bind_memory()) {
    static constexpr std::string_view text = "the module exports no memory named \"memory\"";
    return wasmtime_trap_new(text.data(), text.size());
  }
  const std::int32_t errno_value = import->handler(call);
  // nresults is checked so that a call with no result slot gets nothing written.
  if (nresults > 0) {
    results[0].kind = WASMTIME_I32;
    results[0].of.i32 = errno_value;
  }
  return nullptr;
}

// Builds the signature from the params string: 'I' gives i64 and any other character i32; the
// result is one i32 errno or nothing.
wasm_functype_t* function_type(std::string_view params, bool returns_errno) {
  wasm_valtype_vec_t p;
  wasm_valtype_vec_new_uninitialized(&p, params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    p.data[i] = wasm_valtype_new(params[i] == 'I' ? WASM_I64 : WASM_I32);
  }
  wasm_valtype_vec_t r;
  if (returns_errno) {
    wasm_valtype_vec_new_uninitialized(&r, 1);
    r.data[0] = wasm_valtype_new(WASM_I32);
  } else {
    wasm_valtype_vec_new_empty(&r);
  }
  return wasm_functype_new(&p, &r);
}

}  // namespace

// Defines each import under the wasi_snapshot_preview1 module name; env points into the static
// imports table, which lasts for the whole program, so no finalizer is passed.
Result<void> define_wasi(wasmtime_linker* linker) {
  static constexpr std::string_view module = "wasi_snapshot_preview1";
  for (const Import& import : imports) {
    wasm_functype_t* type = function_type(import.params, import.handler != nullptr);
    wasmtime_error_t* error = wasmtime_linker_define_func(
        linker, module.data(), module.size(), import.name.data(), import.name.size(), type,
        call_import, const_cast<Import*>(&import), nullptr);
    // The type is deleted right after defining, whether or not defining succeeded.
    wasm_functype_delete(type);
    // Stops at the first failure; imports defined before it stay in the linker.
    if (error != nullptr) return fail(take_error(error));
  }
  return {};
}

}  // namespace ov::wasm
