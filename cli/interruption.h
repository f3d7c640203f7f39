#pragma once
// Ctrl-C (SIGINT) and SIGTERM while vexlo converts pictures (convert, slideshow). The first asks
// the work to stop: no further picture is converted or saved, no disk image is written, the
// pictures saved so far are reported, and the command ends with 128 + the signal's number after
// "interrupted after N of M pictures". The second ends the program at once, with the same line:
// the temporary files of the saves in progress are removed (RemoveTemporaryFiles) and their
// targets stay as they were.
//
// The handler removes temporary files without racing their creation only on the thread that
// creates them: a batch holds the signals back in every thread but its saver.

#include <signal.h>

#include <string>

namespace vexlo::cli {

// Installs the handlers for a run of pictureCount pictures. clearLine: a progress line may stand
// on stderr, to be erased before the line the second signal prints.
void CatchInterruptions(int pictureCount, bool clearLine);

bool InterruptionRequested();
int InterruptedExitCode(); // 128 + the number of the first signal

// Counts a picture whose report is printed: the N of the second signal's line.
void CountReportedPicture();

// "interrupted after N of M pictures" ("of 1 picture").
std::string InterruptedMessage(int reported, int total);

// Holds the two signals back in the calling thread while it lives, and in the threads started
// meanwhile, which inherit it; a signal that comes in then waits for a thread that takes it.
class InterruptionsHeldBack {
  public:
    InterruptionsHeldBack();
    ~InterruptionsHeldBack();
    InterruptionsHeldBack(const InterruptionsHeldBack&) = delete;
    InterruptionsHeldBack& operator=(const InterruptionsHeldBack&) = delete;

  private:
    sigset_t previous_;
};

// Lets the two signals reach the calling thread.
void AcceptInterruptions();

} // namespace vexlo::cli
