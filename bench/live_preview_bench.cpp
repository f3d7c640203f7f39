// Latency of the Live preview: from a tone slider's change of value to the final preview painted
// with it, through the window's own coalescing, its Live thread and its repaint pacing. A 4000 x 2667
// photo (the corpus landscape enlarged, saved as JPEG) is opened at the "Fill" size with Live ticked
// and the dither and palette chosen; the brightness slider then steps through its range as a drag
// would, the next step once the last one's final preview is painted. Runs on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise.
//   vexlo_live_preview_bench [steps] [dither] [palette]   (vexlo's names: ordered2 classic by default)

#include "core/option_table.h"
#include "window/live_process.h"
#include "window/main_window.h"
#include "window/picture_box.h"
#include "window/window_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Writes down when the watched widget was last painted.
class PaintClock final : public QObject {
  public:
    PaintClock(QWidget* widget, const QElapsedTimer& clock) : clock_(clock) {
        widget->installEventFilter(this);
    }
    qint64 LastPaint = -1; // nanoseconds on the clock

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) LastPaint = clock_.nsecsElapsed();
        return false;
    }

  private:
    const QElapsedTimer& clock_;
};

// CPU time of this thread: the latency that the other programs on the machine do not stretch.
qint64 ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

double Percentile(std::vector<double> values, double part) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(part * static_cast<double>(values.size())));
    return values[index];
}

template <class Value, std::size_t Count>
std::optional<Value> Named(const std::pair<std::string_view, Value> (&names)[Count], std::string_view name) {
    for (const auto& [word, value] : names)
        if (word == name) return value;
    return std::nullopt;
}

std::string LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "unknown";
    return file.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const std::optional<vexlo::DitherMode> dither =
        Named(vexlo::DitherNames,
              argc > 2 ? argv[2] : vexlo::NameOf(vexlo::DitherNames, vexlo::DitherMode::Ordered2));
    const std::optional<vexlo::PaletteChoice> palette =
        Named(vexlo::PaletteNames,
              argc > 3 ? argv[3] : vexlo::NameOf(vexlo::PaletteNames, vexlo::PaletteChoice::Classic));
    if (!dither || !palette) {
        std::fprintf(stderr, "usage: vexlo_live_preview_bench [steps] [dither] [palette] (vexlo's names)\n");
        return 2;
    }

    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("photo-4000x2667.jpg"));
    const QImage source(QStringLiteral(VEXLO_FIXTURES "/corpus/photos/mate_dune_landscape_1680x1050.jpg"));
    if (source.isNull() ||
        !source.scaled(4000, 2667, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(photo, "JPEG", 90)) {
        std::fprintf(stderr, "cannot make the 4000 x 2667 photo\n");
        return 1;
    }

    vexlo::FixedAnswerDialogs dialogs(photo, true);
    vexlo::TForm1 form(dialogs);
    form.show();
    QApplication::processEvents();
    form.findChild<QAction*>(QStringLiteral("Open1"))->trigger();
    if (!form.State().ProcessEnabled) {
        std::fprintf(stderr, "%s was not loaded\n", qPrintable(photo));
        return 1;
    }
    form.SetPictureSizePercent(100);
    // The window's dither buttons, in the order of DitherMode.
    form.findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(static_cast<int>(*dither) + 1))
        ->click();
    form.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentIndex(static_cast<int>(*palette));
    if (form.OptionsFromControls().DitherMode != *dither || form.OptionsFromControls().Palette != *palette) {
        std::fprintf(stderr, "the window did not take the dither and palette\n");
        return 1;
    }
    form.findChild<QCheckBox*>(QStringLiteral("LiveCheckBox"))->setChecked(true);
    auto* live = form.findChild<vexlo::LiveProcess*>(QStringLiteral("LiveProcess"));
    while (live->Pending())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QElapsedTimer clock;
    clock.start();
    PaintClock finalPainted(form.findChild<vexlo::PictureBox*>(QStringLiteral("Image3")), clock);
    auto* slider = form.findChild<QSlider*>(QStringLiteral("TrackBar4"));
    std::vector<double> milliseconds, untilRun, cpuMilliseconds;
    double longestTurn = 0; // CPU time of the longest turn of the event loop: how long input may wait
    qint64 runStarted = -1;
    QObject::connect(live, &vexlo::LiveProcess::Started, [&] { runStarted = clock.nsecsElapsed(); });
    for (int step = 0; step < steps; ++step) {
        const int value = -200 + (step * 7) % 400;
        const qint64 changed = clock.nsecsElapsed();
        const qint64 cpuAtChange = ThreadCpuNanoseconds();
        slider->setValue(value == slider->value() ? value + 1 : value);
        while (finalPainted.LastPaint < changed) {
            const qint64 before = ThreadCpuNanoseconds();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longestTurn = std::max(longestTurn, static_cast<double>(ThreadCpuNanoseconds() - before) / 1e6);
        }
        milliseconds.push_back(static_cast<double>(finalPainted.LastPaint - changed) / 1e6);
        cpuMilliseconds.push_back(static_cast<double>(ThreadCpuNanoseconds() - cpuAtChange) / 1e6);
        untilRun.push_back(static_cast<double>(runStarted - changed) / 1e6);
        QApplication::processEvents(); // what is left of this turn, as between two mouse moves
    }
    // The conversion alone, on the same crop with the same brightness values and no window: what
    // the latency is made of apart from the window's own work.
    auto alone = std::make_unique<vexlo::ConverterState>(form.State());
    std::vector<double> processMilliseconds, twoThreadMilliseconds;
    vexlo::NullProgressReporter noReports;
    vexlo::NullPreviewDisplay noPreviews;
    vexlo::ConversionOptions options = form.OptionsFromControls();
    for (int step = 0; step < steps; ++step) {
        options.Brightness = -200 + (step * 7) % 400;
        const qint64 start = ThreadCpuNanoseconds();
        vexlo::RunProcess(*alone, options, noReports, noPreviews);
        processMilliseconds.push_back(static_cast<double>(ThreadCpuNanoseconds() - start) / 1e6);
    }
    alone->Worker.Start(); // as the Live thread's state has it: wall-clock time, the two threads together
    for (int step = 0; step < steps; ++step) {
        options.Brightness = -200 + (step * 7) % 400;
        const qint64 start = clock.nsecsElapsed();
        vexlo::RunProcess(*alone, options, noReports, noPreviews);
        twoThreadMilliseconds.push_back(static_cast<double>(clock.nsecsElapsed() - start) / 1e6);
    }

    std::printf("%s at Fill, Live, %s in %s: brightness change to final preview painted, %d changes: "
                "median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                qPrintable(photo.section(QLatin1Char('/'), -1)),
                vexlo::NameOf(vexlo::DitherNames, *dither).data(),
                vexlo::NameOf(vexlo::PaletteNames, *palette).data(), steps, Percentile(milliseconds, 0.5),
                Percentile(milliseconds, 0.95), Percentile(milliseconds, 1.0));
    std::printf("of which until the run starts: median %.2f ms, p95 %.2f ms\n", Percentile(untilRun, 0.5),
                Percentile(untilRun, 0.95));
    std::printf(
        "CPU time of the window's thread for the same: median %.2f ms, p95 %.2f ms; its longest turn of "
        "the event loop %.2f ms (load average %s)\n",
        Percentile(cpuMilliseconds, 0.5), Percentile(cpuMilliseconds, 0.95), longestTurn,
        LoadAverage().c_str());
    std::printf(
        "RunProcess alone with the same values, CPU time: median %.2f ms, p95 %.2f ms; with the second "
        "thread, wall-clock time: median %.2f ms, p95 %.2f ms\n",
        Percentile(processMilliseconds, 0.5), Percentile(processMilliseconds, 0.95),
        Percentile(twoThreadMilliseconds, 0.5), Percentile(twoThreadMilliseconds, 0.95));
    return 0;
}
