#include "cli/batch_pipeline.h"

#include "cli/interruption.h"
#include "io/save_file.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace vexlo::cli {

namespace {

constexpr std::size_t MaximumUnsaved = 16; // bounds the memory of files waiting for the disk

// The report of a job that failed with an exception: the error alone.
ConversionReport FailedReport(const ConversionJob& job, const std::exception& exception) {
    ConversionReport report;
    report.Input = job.Input;
    report.Errors.push_back(job.Input + ": " + exception.what());
    return report;
}

} // namespace

std::optional<ConversionReport> ConvertAndSave(Console& console, const ConversionJob& job) {
    NullPreviewDisplay display;
    ConsoleReporter reporter(console, job.Input);
    ConvertedJob converted;
    try {
        {
            OutputWorkspace workspace;
            converted.Report = ConvertJobOnNewState(job, reporter, display, workspace, converted.Outputs);
        }
        if (InterruptionRequested()) return std::nullopt;
        BatchSaver saver;
        SaveConvertedJobs(std::span(&converted, 1), saver);
    } catch (const std::exception& exception) {
        converted.Report = FailedReport(job, exception);
    }
    console.PictureFinished();
    return std::move(converted.Report);
}

BatchPipeline::BatchPipeline(Console& console, int workers, bool warnings)
    : console_(console), workers_(std::max(1, workers)), warnings_(warnings) {}

void BatchPipeline::Convert() {
    const std::vector<ConversionJob>& jobs = *jobs_;
    PictureMemoryReuse reuse; // each picture decodes into the memory of the one before
    NullPreviewDisplay display;
    std::unique_ptr<ConverterState> state;
    OutputWorkspace workspace; // packs each picture in the memory of the one before
    for (std::size_t i = nextJob_++; i < jobs.size() && !InterruptionRequested(); i = nextJob_++) {
        ConsoleReporter reporter(console_, jobs[i].Input);
        Converted converted{i, {}};
        try {
            if (!state) state = std::make_unique<ConverterState>();
            converted.Job.Report =
                ConvertJob(*state, jobs[i], reporter, display, workspace, converted.Job.Outputs);
        } catch (const std::exception& exception) {
            converted.Job = ConvertedJob{FailedReport(jobs[i], exception), {}};
            state.reset();
        }
        std::unique_lock lock(mutex_);
        unsavedChanged_.wait(lock, [&] { return unsaved_.size() < MaximumUnsaved; });
        unsaved_.push_back(std::move(converted));
        unsavedChanged_.notify_all();
    }
    const std::lock_guard lock(mutex_);
    --convertersLeft_;
    unsavedChanged_.notify_all();
}

void BatchPipeline::Save() {
    AcceptInterruptions(); // the thread that creates the temporary files takes the signals
    struct NoMoreReports {
        BatchPipeline& Pipeline;
        ~NoMoreReports() {
            {
                const std::lock_guard lock(Pipeline.mutex_);
                Pipeline.saverDone_ = true;
            }
            Pipeline.reportReady_.notify_all();
        }
    } noMoreReports{*this};
    BatchSaver saver; // syncs the folders when the batch is done
    std::vector<std::size_t> indexes;
    std::vector<ConvertedJob> group;
    for (;;) {
        indexes.clear();
        group.clear();
        {
            std::unique_lock lock(mutex_);
            unsavedChanged_.wait(lock, [&] { return !unsaved_.empty() || convertersLeft_ == 0; });
            if (unsaved_.empty()) return;
            for (Converted& converted : unsaved_) {
                indexes.push_back(converted.Index);
                group.push_back(std::move(converted.Job));
            }
            unsaved_.clear();
            unsavedChanged_.notify_all();
        }
        if (InterruptionRequested()) continue; // dropped: nothing of it is on the disk
        try {
            SaveConvertedJobs(group, saver);
        } catch (const std::exception& exception) {
            for (std::size_t i = 0; i < group.size(); ++i)
                group[i].Report = FailedReport((*jobs_)[indexes[i]], exception);
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            console_.PictureFinished();
            const std::lock_guard lock(mutex_);
            reports_[indexes[i]] = std::move(group[i].Report);
        }
        reportReady_.notify_all();
    }
}

// The batch without threads, when the system will not start them.
bool BatchPipeline::RunOneByOne(const ReportSink& sink, const std::system_error& why) {
    AcceptInterruptions(); // this thread saves
    if (warnings_)
        console_.PrintMessage(std::string("vexlo: warning: cannot start threads (") + why.what() +
                              "): converting one picture at a time");
    bool allSucceeded = true;
    for (const ConversionJob& job : *jobs_) {
        if (InterruptionRequested()) break;
        const std::optional<ConversionReport> report = ConvertAndSave(console_, job);
        if (!report) break;
        sink(job, *report);
        allSucceeded = report->Succeeded() && allSucceeded;
    }
    return allSucceeded;
}

bool BatchPipeline::Run(const std::vector<ConversionJob>& jobs, const ReportSink& sink) {
    jobs_ = &jobs;
    nextJob_ = 0;
    unsaved_.clear();
    saverDone_ = false;
    reports_.assign(jobs.size(), std::nullopt);
    const std::size_t converterCount = std::min<std::size_t>(static_cast<std::size_t>(workers_), jobs.size());
    convertersLeft_ = converterCount;

    // Only the saver takes the signals: the threads started here inherit this, and it ends after
    // they are joined.
    const InterruptionsHeldBack heldBack;
    std::vector<std::jthread> threads; // joined before the members they use go
    threads.reserve(converterCount + 1);
    try {
        threads.emplace_back([this] { Save(); });
    } catch (const std::system_error& error) {
        return RunOneByOne(sink, error); // nothing runs yet
    }
    std::size_t started = 0;
    try {
        for (; started < converterCount; ++started)
            threads.emplace_back([this] { Convert(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the saver must not wait for the missing ones. With none
        // running, this thread converts.
        {
            const std::lock_guard lock(mutex_);
            convertersLeft_ = std::max<std::size_t>(started, 1);
        }
        unsavedChanged_.notify_all();
        if (started == 0) Convert();
    }

    bool allSucceeded = true;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::optional<ConversionReport> report;
        {
            std::unique_lock lock(mutex_);
            reportReady_.wait(lock, [&] { return reports_[i].has_value() || saverDone_; });
            report = std::move(reports_[i]);
            reports_[i].reset();
        }
        if (!report) continue; // never saved: interrupted
        allSucceeded = allSucceeded && report->Succeeded();
        sink(jobs[i], *report);
    }
    return allSucceeded;
}

} // namespace vexlo::cli
