#pragma once
// Converting and saving the jobs of vexlo convert: a single picture on the calling thread, a batch
// in three stages.

#include "cli/console.h"
#include "io/conversion_job.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace vexlo::cli {

// One job on the calling thread, converted and saved: no threads, whose start would weigh in a
// conversion of a few milliseconds. An exception the job throws becomes the report's error. No
// report when an interruption came before the saving (interruption.h): then nothing is saved.
std::optional<ConversionReport> ConvertAndSave(Console& console, const ConversionJob& job);

// Worker threads convert (each with its own converter state, decoding each picture into the memory
// of the one before), one saver thread saves, and the thread that runs the batch hands on every
// report in input order as soon as it and all before it are done, so that what is printed does
// not depend on the number of workers. Saving waits for the disk (each file is synced before it
// replaces the old one); in its own thread that wait overlaps the conversions instead of holding
// up a worker. The saver takes whatever has piled up as one group, saved with one sync per file
// system; the folders are synced once at the end.
//
// Ctrl-C and SIGTERM reach the saver thread alone (interruption.h). After the first, no job starts
// converting and no group starts saving; the jobs saved until then are reported, still in input
// order, and the jobs converted but not saved are dropped without a trace.
class BatchPipeline {
  public:
    // Called on the thread that runs the batch, once per job saved, in input order.
    using ReportSink = std::function<void(const ConversionJob& job, const ConversionReport& report)>;

    // workers: converting threads, at most one per job. warnings: say so on the console when the
    // system starts no threads and the batch goes on one picture at a time.
    BatchPipeline(Console& console, int workers, bool warnings);
    BatchPipeline(const BatchPipeline&) = delete;
    BatchPipeline& operator=(const BatchPipeline&) = delete;

    // True when every job reported succeeded.
    bool Run(const std::vector<ConversionJob>& jobs, const ReportSink& sink);

  private:
    struct Converted {
        std::size_t Index;
        ConvertedJob Job;
    };

    void Convert(); // a worker: jobs until none is left
    void Save();    // the saver: groups until the workers are done and nothing is left
    bool RunOneByOne(const ReportSink& sink, const std::system_error& why);

    Console& console_;
    const int workers_;
    const bool warnings_;
    const std::vector<ConversionJob>* jobs_ = nullptr;
    std::atomic<std::size_t> nextJob_ = 0;

    std::mutex mutex_; // guards everything below
    std::condition_variable unsavedChanged_;
    std::condition_variable reportReady_;
    std::deque<Converted> unsaved_;
    std::size_t convertersLeft_ = 0;
    bool saverDone_ = false; // no more reports will come
    std::vector<std::optional<ConversionReport>> reports_;
};

} // namespace vexlo::cli
