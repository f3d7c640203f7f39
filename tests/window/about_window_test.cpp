// The About window and the artwork.

#include "colour/palette.h"
#include "scripted_dialogs.h"
#include "window/about_window.h"
#include "window/main_window.h"
#include "window/picture_box.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

using vexlo::PictureBox;
using vexlo::TForm1;
using vexlo::TForm2;

namespace {

// Where the picture uses a colour outside the 16 of the C64 (as "x,y"), or empty.
QString FirstNonC64Colour(const QImage& picture) {
    // Scans row by row from the top, so the place reported is the first in reading order; an empty
    // QString means every pixel is one of the palette's colours.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // QImage::pixel returns ARGB, so the alpha byte is masked off before the value is
            // looked up among the 24-bit palette entries.
            const vexlo::RGB24 colour = picture.pixel(x, y) & 0x00FFFFFFu;
            if (std::find(vexlo::C64Palette.begin(), vexlo::C64Palette.end(), colour) ==
                vexlo::C64Palette.end())
                return QStringLiteral("%1,%2").arg(x).arg(y);
        }
    return {};
}

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot whose name ends in _data
// fills the table of rows, and the slot of the same name without it runs once for each row.
class AboutWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void aboutIsModalCentredAndReused();
    void artworkIsDrawnInTheC64Colours_data();
    void artworkIsDrawnInTheC64Colours();
    void desktopIconIsTheEmblem();
    void webArtworkIsWhatTheBuildDraws_data();
    void webArtworkIsWhatTheBuildDraws();
    void maskableIconsKeepTheEmblemInTheSafeCircle_data();
    void maskableIconsKeepTheEmblemInTheSafeCircle();
    void windowsShowTheArtwork();
};

void AboutWindowTest::aboutIsModalCentredAndReused() {
    vexlo::testing::ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    TForm2 about(&form);
    form.UseAboutWindow(about);
    form.show();
    QVERIFY(!about.isVisible());

    // What the open About window looks like, read while it runs modally; it is then closed with OK.
    struct Seen {
        bool Visible = false;
        QWidget* ModalWidget = nullptr;
        QString Title, Name, SecondLine, Button;
        QSize Size;
        QPoint Centre;
        QFont NameFont;
    };
    // Two rounds on the one TForm2: the second shows that the dialog opens again with the same
    // look and placement after the first was closed with OK.
    for (int time = 0; time < 2; ++time) {
        Seen seen;
        // The About action runs the dialog modally and does not return until it closes, so its
        // look is read from a zero-delay timer, which fires inside the dialog's own event loop;
        // the click on OK at the end is what lets trigger() return.
        QTimer::singleShot(0, &about, [&] {
            seen = {about.isVisible(),
                    QApplication::activeModalWidget(),
                    about.windowTitle(),
                    about.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                    about.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
                    about.findChild<QPushButton*>(QStringLiteral("Button1"))->text(),
                    about.size(),
                    about.frameGeometry().center(),
                    about.findChild<QLabel*>(QStringLiteral("Label1"))->font()};
            about.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        form.findChild<QAction*>(QStringLiteral("About1"))->trigger();

        QVERIFY(seen.Visible);
        QCOMPARE(seen.ModalWidget, &about); // the main window takes no input meanwhile
        QCOMPARE(seen.Title, QStringLiteral("About"));
        // Wide enough for the window manager's title bar to show the title whole, the contents
        // in its middle.
        QCOMPARE(seen.Size.height(), 186);
        const QFontMetrics titleFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
        // The width must reach 220 pixels and also leave 150 pixels beside the title's width in
        // the system title font; for a title 60 pixels wide that is max(220, 210) = 220.
        QVERIFY(seen.Size.width() >= std::max(220, titleFont.horizontalAdvance(seen.Title) + 150));
        for (const char* name : {"Image1", "Label1", "Label2", "Button1"}) {
            const QRect place = about.findChild<QWidget*>(QLatin1String(name))->geometry();
            // Each named control must be centred across the dialog's width to within 2 pixels.
            QVERIFY2(std::abs(place.center().x() - seen.Size.width() / 2) <= 2, name);
        }
        QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // A Manhattan distance of at most 2 between the two frame centres places the dialog over
        // the middle of the main window.
        QVERIFY((seen.Centre - form.frameGeometry().center()).manhattanLength() <= 2);
        QCOMPARE(seen.Name, QStringLiteral("Quorb Converter"));
        QVERIFY(seen.NameFont.bold());
        QCOMPARE(QFontInfo(seen.NameFont).pixelSize(), 13);
        QVERIFY(!seen.SecondLine.isEmpty());
        QCOMPARE(seen.Button, QStringLiteral("OK"));
        QVERIFY(!about.isVisible());
        // OK closes the dialog as accepted, not rejected.
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }
    QVERIFY(dialogs.Errors.isEmpty());
}

void AboutWindowTest::artworkIsDrawnInTheC64Colours_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QSize>("size");
    QTest::newRow("banner") << ":/artwork/banner.png" << QSize(858, 94);
    QTest::newRow("emblem") << ":/artwork/emblem.png" << QSize(100, 100);
}

void AboutWindowTest::artworkIsDrawnInTheC64Colours() {
    QFETCH(QString, resource);
    QFETCH(QSize, size);
    // A QImage built from a ":/" path reads the picture compiled into the program's resources.
    const QImage picture(resource);
    QCOMPARE(picture.size(), size);
    QCOMPARE(FirstNonC64Colour(picture), QString());
}

// The desktop entry's icon is a copy kept in the sources; it must match what the build draws.
void AboutWindowTest::desktopIconIsTheEmblem() {
    const QImage installed(QStringLiteral(VEXLO_SOURCE_DIR "/window/resources/emblem.png"));
    const QImage drawn(QStringLiteral(":/artwork/emblem.png"));
    QVERIFY(!installed.isNull());
    // Both pictures are converted to RGB32 before the comparison, so only the colours count and
    // not the pixel format each file is stored in.
    QCOMPARE(installed.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
}

// The web build has no Qt and takes copies of the artwork and of the web app's icons kept in
// web/artwork/: each must match what this build draws.
void AboutWindowTest::webArtworkIsWhatTheBuildDraws_data() {
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("drawn");
    QTest::newRow("banner") << "banner.png"
                            << ":/artwork/banner.png";
    QTest::newRow("emblem") << "emblem.png"
                            << ":/artwork/emblem.png";
    // The icons are not resources: their reference is the file the build writes under
    // VEXLO_WEB_ICON_DIR, while the banner and emblem rows compare against the resources.
    for (const char* icon : {"icon-48.png", "icon-96.png", "icon-192.png", "icon-512.png",
                             "icon-maskable-192.png", "icon-maskable-512.png"})
        QTest::newRow(icon) << icon << QStringLiteral(VEXLO_WEB_ICON_DIR "/%1").arg(QLatin1String(icon));
}

void AboutWindowTest::webArtworkIsWhatTheBuildDraws() {
    QFETCH(QString, copy);
    QFETCH(QString, drawn);
    const QImage kept(QStringLiteral(VEXLO_SOURCE_DIR "/web/artwork/") + copy);
    const QImage built(drawn);
    // A null image means the file could not be read; the message names which one.
    QVERIFY2(!kept.isNull(), qPrintable(copy));
    QVERIFY2(!built.isNull(), qPrintable(drawn));
    QCOMPARE(kept.convertToFormat(QImage::Format_RGB32), built.convertToFormat(QImage::Format_RGB32));
}

void AboutWindowTest::maskableIconsKeepTheEmblemInTheSafeCircle_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("192") << 192;
    QTest::newRow("512") << 512;
}

// A system may cut a maskable icon to any shape that holds the centred circle of 80 % of its side:
// outside that circle there is only the screen's colour, and inside it the whole V and the cursor.
void AboutWindowTest::maskableIconsKeepTheEmblemInTheSafeCircle() {
    QFETCH(int, size);
    const QImage icon = QImage(QStringLiteral(VEXLO_WEB_ICON_DIR "/icon-maskable-%1.png").arg(size))
                            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(icon.size(), QSize(size, size));
    // The top-left corner lies outside the safe circle, so its colour is taken as the screen
    // colour, and it must equal the emblem's pixel at 10,50.
    const QRgb screen = icon.pixel(0, 0);
    QCOMPARE(
        screen,
        QImage(QStringLiteral(":/artwork/emblem.png")).convertToFormat(QImage::Format_RGB32).pixel(10, 50));
    // For size 192 the centre is 96 and the radius 76.8; pixel 0,0 has its middle at 0.5,0.5, 95.5
    // from the centre on each axis, so it lies outside.
    const double radius = 0.4 * size;
    const double centre = size / 2.0;
    int drawnInside = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances are measured from each pixel's middle, half a pixel in from its corner.
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const bool inside = dx * dx + dy * dy <= radius * radius;
            if (!inside && icon.pixel(x, y) != screen)
                QFAIL(
                    qPrintable(QStringLiteral("pixel %1,%2 outside the safe circle is drawn").arg(x).arg(y)));
            drawnInside += inside && icon.pixel(x, y) != screen;
        }
    // More than a tenth of all pixels must differ from the screen colour inside the circle; for
    // size 192 that means more than 3686.
    QVERIFY(drawnInside > size * size / 10); // the V is there
    QCOMPARE(FirstNonC64Colour(icon), QString());
}

void AboutWindowTest::windowsShowTheArtwork() {
    vexlo::testing::ScriptedDialogs dialogs;
    TForm1 form(dialogs);
    TForm2 about(&form);
    // The artwork is read back from the PictureBox controls as each window's constructor set them
    // up, without showing either window.
    const QImage banner = form.findChild<PictureBox*>(QStringLiteral("titlelogo"))->Picture();
    const QImage emblem = about.findChild<PictureBox*>(QStringLiteral("Image1"))->Picture();
    QCOMPARE(banner.convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(":/artwork/banner.png")).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(emblem.convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(":/artwork/emblem.png")).convertToFormat(QImage::Format_RGB32));
}

// QTEST_MAIN supplies the main that creates the application and runs every slot; the moc include
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
