#pragma once
// The emulated PC under the viewer: one machine per process, reached through
// plain functions. The program's thread drives it; a front end (host/) shows
// its screen, feeds its keyboard and plays its sound.
#include <cstdint>
#include <string>

namespace pc {

// A place in the program that can stop it with a run-time error, reported as
// segment:offset like the DOS run-time library did.
struct CodeSite {
  uint16_t segment;
  uint16_t offset;
};

// Thrown on the program's thread to end the run; whoever started the program
// catches it, restores the host and then prints `report`.
struct ProgramExit {
  int code;
  std::string report;
};

[[noreturn]] void ExitProgram(int code);
[[noreturn]] void RunError(int number, CodeSite site);
std::string RunErrorReport(int number, CodeSite site);

// DOS error numbers that the program reports.
enum DosError : int {
  kDosOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kHeapOverflow = 203,
};

// What a front end offers the machine. All calls come from the program's thread.
namespace dos {
struct ChildRequest;
}

class Host {
 public:
  virtual ~Host() = default;
  // The program blocks on a key read and the queue is empty: return once a key
  // may have arrived (or end the run by throwing ProgramExit).
  virtual void WaitForKey() = 0;
  // The program polls for a key and none is queued.
  virtual void PollKeys() {}
  // A new frame was published (see PublishFrame).
  virtual void FrameReady() {}
  // A child program runs (in real time) and no key is queued; `quiet_ms` is
  // how long it has printed nothing. Returns false when the run should end
  // now (the child is then ended). Interactive front ends just wait for keys.
  virtual bool FeedChild(uint64_t quiet_ms) {
    (void)quiet_ms;
    return true;
  }
  virtual void Bell() {}
  // A child program could not be started (where there are no processes, as in
  // a web page, the front end says so).
  virtual void ChildNotStarted() {}
  // Runs what the emulated DOS asks for and returns when it ends. Where there
  // are no processes (a web page) nothing starts.
  virtual void RunChild(const dos::ChildRequest& request) {
    (void)request;
    ChildNotStarted();
  }
};

void SetHost(Host* host);
Host& CurrentHost();

// Things that must not outlive the program (timer hooks, sound), run on
// every way out by whoever ran the program.
void RegisterShutdown(void (*shutdown)());
void RunShutdown();

// Puts the whole machine back to power-on state (tests, and each run).
void ResetMachine();

}  // namespace pc
