// Wall time of a whole Process with the default options, driven through Button1Click of a shown
// main window, repaints included. Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. With "best": the time from creating the window to the processed Best picture of the
// photo (window shown, Open, Best picture), each run in a new window.
//   vexlo_window_process_bench [picture] [runs] [best]   (an empty picture argument: the default photo)

#include "window/main_window.h"
#include "window/window_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString picture =
        argc > 1 && argv[1][0] != '\0'
            ? QString::fromLocal8Bit(argv[1])
            : QStringLiteral(VEXLO_FIXTURES "/corpus/photos/astronaut_portrait_512x512.jpg");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    vexlo::FixedAnswerDialogs dialogs(picture, true);
    if (argc > 3 && std::string_view(argv[3]) == "best") {
        std::vector<double> milliseconds;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            vexlo::TForm1 form(dialogs);
            form.show();
            form.findChild<QAction*>(QStringLiteral("Open1"))->trigger();
            form.findChild<QAction*>(QStringLiteral("BestPicture1"))->trigger();
            QApplication::processEvents();
            milliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            if (form.State().ConversionReady != 1) {
                std::fprintf(stderr, "the Best picture was not processed\n");
                return 1;
            }
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        std::printf(
            "%s\nNew window, Open and Best picture, %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n",
            qPrintable(picture), runs, milliseconds[milliseconds.size() / 2], milliseconds.front(),
            milliseconds.back());
        return 0;
    }
    vexlo::TForm1 form(dialogs);
    form.show();
    QApplication::processEvents();
    form.findChild<QAction*>(QStringLiteral("Open1"))->trigger();
    if (!form.State().ProcessEnabled) {
        std::fprintf(stderr, "%s was not loaded\n", qPrintable(picture));
        return 1;
    }
    QApplication::processEvents();

    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        form.Button1Click();
        QApplication::processEvents(); // the event loop resumes: whatever is still queued is painted
        milliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    if (form.State().ConversionReady != 1) {
        std::fprintf(stderr, "the conversion did not finish\n");
        return 1;
    }
    const double firstRun = milliseconds.front();
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%s\n", qPrintable(picture));
    std::printf(
        "Process through Button1Click, default options, %d runs: median %.1f ms, min %.1f ms, max %.1f ms "
        "(first %.1f ms; overlay colour %d)\n",
        runs, milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.back(), firstRun,
        form.State().TemplateOverlayColour);
    return 0;
}
