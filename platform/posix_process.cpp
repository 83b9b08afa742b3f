// The process: how the door ends, and what signals do to it.
//
// The signals a DOS door never had to think about are settled here once:
// - SIGINT, SIGQUIT (Ctrl-C, Ctrl-\): nothing; Ctrl-C and Ctrl-Break never
//   end the door. SIGPIPE: nothing, a write to a reader that went away fails
//   instead. SIGXFSZ: nothing, a file-size limit gives a short write, as a
//   full disk does. SIGTSTP: nothing, the door is not stopped from the
//   keyboard. These get a handler that does nothing rather than being
//   ignored, because an ignored signal stays ignored in every program the
//   door runs (the sysop's shell would then not stop on Ctrl-C), while a
//   handler falls back to the default there.
// - SIGTTIN, SIGTTOU: ignored (a handler would make the kernel retry a
//   background terminal write for ever). A door in the background of its
//   terminal so reads no local keys and writes its output instead of being
//   stopped without a word.
// - SIGHUP (the terminal or the line went away) and SIGTERM (the BBS or the
//   system stops the node): the call is to end as a lost carrier ends it,
//   with the caller logged off and the host's files written back, which an
//   exit here would lose. The handler only notes the request
//   (request_ending: a flag and a byte on a pipe that wakes the waits); the
//   call notices it where it notices a lost carrier. A second signal while
//   the door ends changes nothing. SA_RESTART, so that no file or terminal
//   call of the door fails because the signal came in the middle of it;
//   the waits wake through the pipe.
// - SIGSEGV, SIGBUS, SIGILL (216), SIGFPE (200), SIGABRT (204: the C library
//   aborts above all on a heap it finds corrupted, DOS's invalid pointer
//   operation): the failure handler gets the failure number and the code
//   address, on a stack of its own so that a stack overflow gets there too.
//   Without a handler, or when a second fatal signal comes while the first
//   is handled, the exit hooks run and the door ends with 99.
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/posix.h"

namespace platform {

namespace {

constexpr int abnormal_end = 99;
constexpr uint16_t failure_bad_memory_access = 216;
constexpr uint16_t failure_division_by_zero = 200;
constexpr uint16_t failure_invalid_pointer = 204;

struct process_state {
  volatile sig_atomic_t failing = 0;  // a fatal signal is being handled
  bool signals_set = false;
  bool at_exit_registered = false;
};
process_state process_signals;

// The failure path logs, shows and pauses; it gets room for that.
alignas(64) char failure_stack[256 * 1024];

uint16_t failure_number_of(int signal_number) {
  switch (signal_number) {
    case SIGFPE: return failure_division_by_zero;
    case SIGABRT: return failure_invalid_pointer;
    default: return failure_bad_memory_access;
  }
}

uintptr_t code_address_of(const siginfo_t* info, const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc) {
#if defined(__linux__) && defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__linux__) && defined(__i386__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__linux__) && defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#elif defined(__APPLE__) && defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext->__ss.__rip);
#elif defined(__APPLE__) && defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext->__ss.__pc);
#endif
  }
  // Where the context cannot be read, the faulting instruction is still
  // known for these two.
  if (info && (info->si_signo == SIGILL || info->si_signo == SIGFPE))
    return reinterpret_cast<uintptr_t>(info->si_addr);
  return 0;
}

[[noreturn]] void hooks_and_abnormal_end() {
  run_exit_hooks();
  _exit(abnormal_end);
}

void on_fatal_signal(int signal_number, siginfo_t* info, void* context) {
  if (process_signals.failing) hooks_and_abnormal_end();
  process_signals.failing = 1;
  if (failure_handler handler = current_failure_handler())
    handler(failure_number_of(signal_number), code_address_of(info, context));
  // The handler ends the program; one that returns gets the plain end.
  hooks_and_abnormal_end();
}

void on_ending_signal(int) { request_ending(); }

void do_nothing(int) {}

void set_handler(int signal_number, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void set_up_signals() {
  if (process_signals.signals_set) return;
  process_signals.signals_set = true;

  stack_t stack{};
  stack.ss_sp = failure_stack;
  stack.ss_size = sizeof failure_stack;
  sigaltstack(&stack, nullptr);

  make_ending_pipe();
  for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP}) set_handler(s, do_nothing);
  for (int s : {SIGTTIN, SIGTTOU}) set_handler(s, SIG_IGN, 0);
  for (int s : {SIGHUP, SIGTERM}) set_handler(s, on_ending_signal);

  struct sigaction fatal{};
  fatal.sa_sigaction = on_fatal_signal;
  // SA_NODEFER: a fault inside the failure path comes back here (and ends
  // the door) instead of killing it with the signal blocked.
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&fatal.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(s, &fatal, nullptr);
}

void run_exit_hooks_at_exit() { run_exit_hooks(); }

class posix_process : public process {
 public:
  [[noreturn]] void exit(int code) override {
    run_exit_hooks();
    if (console* out = active().screen_out) out->flush();
    std::fflush(nullptr);
    std::exit(code);
  }
};

}  // namespace

std::unique_ptr<process> make_posix_process() {
  set_up_signals();
  // A return from main, or an exit the door did not make itself, puts the
  // terminal back too.
  if (!process_signals.at_exit_registered) {
    process_signals.at_exit_registered = true;
    std::atexit(run_exit_hooks_at_exit);
  }
  return std::make_unique<posix_process>();
}

}  // namespace platform
