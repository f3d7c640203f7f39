// Start-up of the desktop program: the main window, the hidden About window, the event loop.

#include "io/imaging/qt_imaging.h"
#include "io/save_file.h"
#include "window/about_window.h"
#include "window/main_window.h"
#include "window/texts.h"
#include "window/window_dialogs.h"

#include <QApplication>
#include <QIcon>

#include <exception>

int main(int argc, char** argv) {
    vexlo::InstallImaging(vexlo::QtImaging());
    vexlo::FailWritesOverFileSizeLimit();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QLatin1String(vexlo::ApplicationName));
    QApplication::setOrganizationName(QLatin1String(vexlo::ApplicationName)); // the settings' folder
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/emblem.png")));
    vexlo::DesktopDialogs dialogs;
    try {
        vexlo::TForm1 Form1(dialogs);
        vexlo::TForm2 Form2(&Form1);
        Form1.UseAboutWindow(Form2);
        Form1.show();
        // "vexlo-converter photo.jpg" opens the photo at once.
        if (const QStringList arguments = QApplication::arguments(); arguments.size() > 1)
            Form1.OpenFile(arguments.at(1));
        QApplication::exec();
    } catch (const std::exception& error) {
        dialogs.ShowErrorBox(nullptr, QString::fromUtf8(error.what()));
    } catch (...) {
        dialogs.ShowErrorBox(nullptr, QString());
    }
    return 0;
}
