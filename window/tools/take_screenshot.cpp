// Opens a picture in the main window, processes it with the default options and saves a picture of
// the window, as a user would see it.
//   vexlo_window_screenshot <picture> <output.png> [scroll x] [scroll y] [zoom]
// The scroll positions (0 or below) move the picture under the crop before the Process; the zoom
// (1 to 3) enlarges the pictures as View > Zoom does.

#include "io/imaging/qt_imaging.h"
#include "window/main_window.h"
#include "window/window_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    vexlo::InstallImaging(vexlo::QtImaging());
    QApplication application(argc, argv);
    if (argc != 3 && argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: vexlo_window_screenshot <picture> <output.png> [scroll x] [scroll y] [zoom]\n");
        return 2;
    }
    vexlo::FixedAnswerDialogs dialogs(QString::fromLocal8Bit(argv[1]), false);
    vexlo::TForm1 form(dialogs);
    form.move(0, 0);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.findChild<QAction*>(QStringLiteral("Open1"))->trigger();
    if (argc == 6) form.SetZoom(std::atoi(argv[5]));
    if (argc >= 5) {
        form.findChild<QScrollBar*>(QStringLiteral("ScrollBar1"))->setValue(std::atoi(argv[3]));
        form.findChild<QScrollBar*>(QStringLiteral("ScrollBar2"))->setValue(std::atoi(argv[4]));
    }
    form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    QTest::qWait(200);

    // The offscreen platform has no window frame to grab: the window's own picture then.
    const QPixmap shot = QGuiApplication::platformName() == QLatin1String("offscreen")
                             ? form.grab()
                             : form.screen()->grabWindow(form.winId());
    if (!shot.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
