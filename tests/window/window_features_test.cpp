// The window's additions to the original layout: the picture size, Live, zoom, dropping files,
// shortcuts, Export PNG, remembered folders, the slider readouts, dragging the crop, the command
// line and the layout's fit. Driven as a user would, answers to the dialogs given in advance.

#include "../support/crafted_files.h"
#include "core/crop.h"
#include "io/imaging/qt_imaging.h"
#include "io/picture_loader.h"
#include "scaling/picture_fit.h"
#include "scripted_dialogs.h"
#include "window/command_line.h"
#include "window/live_process.h"
#include "window/main_window.h"
#include "window/picture_box.h"
#include "window/picture_size_control.h"
#include "window/texts.h"
#include "window/window_dialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <optional>

using vexlo::ConversionOptions;
using vexlo::DitherMode;
using vexlo::PictureBox;
using vexlo::TForm1;
using vexlo::testing::ScriptedDialogs;

namespace {

QString Corpus(const QString& relative) {
    return QStringLiteral(VEXLO_FIXTURES "/corpus/") + relative;
}

const QString Astronaut = Corpus(QStringLiteral("photos/astronaut_portrait_512x512.jpg"));
const QString Coffee = Corpus(QStringLiteral("jpeg/baseline_jfif_420_coffee.jpg")); // 600 x 400
const QString Emblem = Corpus(QStringLiteral("photos/debian_emblem_red_flat_24bit_256x256.bmp"));
const QString Landscape = Corpus(QStringLiteral("photos/mate_dune_landscape_1680x1050.jpg"));

const QString ProcessedText = QStringLiteral("Processed                  ");

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

vexlo::Picture Decoded(const QString& path) {
    const auto type = vexlo::SniffPictureFile(path.toStdString(), vexlo::PictureTypeTest::Content);
    return vexlo::DecodePictureFile(path.toStdString(), type.value()).value().Picture;
}

struct Window {
    ScriptedDialogs Dialogs;
    TForm1 Form{Dialogs};

    template <class Control> Control* Find(const QString& name) {
        auto* control = Form.findChild<Control*>(name);
        if (!control) qFatal("no control %s", qPrintable(name));
        return control;
    }
    void Trigger(const QString& action) { Find<QAction>(action)->trigger(); }
    void Open(const QString& path) {
        Dialogs.Answer(path);
        Trigger(QStringLiteral("Open1"));
    }
    void SaveWith(const QString& action, const QString& path) {
        Dialogs.Answer(path);
        Trigger(action);
    }
    QScrollBar* Bar(const char* name) { return Find<QScrollBar>(QLatin1String(name)); }
    QSlider* Slider(int number) { return Find<QSlider>(QStringLiteral("TrackBar%1").arg(number)); }
    QString Status() { return Find<QLabel>(QStringLiteral("StatusPanel"))->text(); }
    QPoint Crop() { return {-Form.State().CropX, -Form.State().CropY}; }
};

// Runs a command line of the window's (it starts with "vexlo") with the real vexlo in a shell.
bool RunVexlo(const QString& commandLine, const QString& extra) {
    QString line = commandLine;
    line.replace(0, 5, QStringLiteral("'" VEXLO_CLI "'"));
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line + QLatin1Char(' ') + extra});
    if (!shell.waitForFinished(60000)) return false;
    if (shell.exitCode() != 0) qWarning("%s", shell.readAllStandardError().constData());
    return shell.exitCode() == 0;
}

} // namespace

class WindowFeaturesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void pictureSizeGivesVexlosBytes_data();
    void pictureSizeGivesVexlosBytes();
    void sizeChangeKeepsTheSpotInTheMiddle();
    void sizeControlChoicesAndWheel();
    void draggingTheCropMovesThePicture();
    void liveCoalescesChangesIntoOneRun();
    void liveRunsBesideTheWindow();
    void saveDuringALiveRunTakesTheSettingsShown_data();
    void saveDuringALiveRunTakesTheSettingsShown();
    void closingDuringALiveRun();
    void changeWithoutLiveSaysThePreviewsAreOld();
    void zoomEnlargesThePictures();
    void zoomsOfferedFitTheScreen_data();
    void zoomsOfferedFitTheScreen();
    void droppedFileOpens();
    void shortcuts();
    void dialogsStartInTheLastFolder();
    void saveDialogsSuggestThePicturesName_data();
    void saveDialogsSuggestThePicturesName();
    void acceptedDialogLeavesNoCompletionOpen();
    void slidersShowTheirValue();
    void commandLines_data();
    void commandLines();
    void bestPictureGivesVexlosDefault();
    void openEndsTheFinishedConversion();
    void sizeChangeCentresAnUnmovedCrop();
    void layoutKeepsOffTheEdge();
    void largerWindowKeepsTheClientCentred();

  private:
    QTemporaryDir settingsFolder_;
};

void WindowFeaturesTest::initTestCase() {
    // A run under a font set (tests/CMakeLists.txt) whose fonts are not installed is skipped.
    if (const QString fonts = qEnvironmentVariable("VEXLO_FONT_SET_FOLDER");
        !fonts.isEmpty() && !QDir(fonts).exists()) {
        qInfo("%s is not installed: skipped", qPrintable(fonts));
        std::exit(77);
    }
    vexlo::InstallImaging(vexlo::QtImaging());
    QVERIFY(settingsFolder_.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
}

// The window at a picture size, with a crop moved and options set, saves what vexlo convert saves
// with the window's own command line: the .prg and the final picture as a 3x PNG.
std::uint32_t Colourful(int x, int y) {
    return static_cast<std::uint32_t>((x * 7 % 256) << 16 | (y * 5 % 256) << 8 | (x * y + x) % 256);
}

// A 4000 x 1 strip, which fill scales to 672000 x 168 pixels.
QString Strip() {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("strip.jpg"));
    if (!QFile::exists(path)) {
        const vexlo::testing::Bytes bytes = vexlo::testing::RgbJpeg(4000, 1, Colourful);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    return path;
}

void WindowFeaturesTest::pictureSizeGivesVexlosBytes_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QPoint>("scroll"); // scroll bar positions after the size is chosen
    QTest::addColumn<bool>("customOptions");
    QTest::newRow("coffee whole") << Coffee << 0 << QPoint(0, 0) << false;
    QTest::newRow("coffee 40%") << Coffee << 40 << QPoint(-37, 0) << true;
    QTest::newRow("coffee fill") << Coffee << 100 << QPoint(-60, 0) << false;
    QTest::newRow("landscape 75%") << Landscape << 75 << QPoint(-20, 0) << true;
    QTest::newRow("emblem enlarged to fill") << Emblem << 100 << QPoint(0, 0) << true;
    // Only the part around the crop is made: the crop far from where it was at first.
    QTest::newRow("strip at fill") << Strip() << 100 << QPoint(-400000, 0) << false;
    QTest::newRow("strip at 30%") << Strip() << 30 << QPoint(-150000, 0) << true;
}

void WindowFeaturesTest::pictureSizeGivesVexlosBytes() {
    QFETCH(QString, picture);
    QFETCH(int, percent);
    QFETCH(QPoint, scroll);
    QFETCH(bool, customOptions);
    QTemporaryDir folder;
    Window window;
    window.Open(picture);
    window.Form.SetPictureSizePercent(percent);
    window.Bar("ScrollBar1")->setValue(scroll.x());
    window.Bar("ScrollBar2")->setValue(scroll.y());
    QCOMPARE(QPoint(window.Form.State().CropX, window.Form.State().CropY), scroll);
    // A scaled picture is held around the crop, never more than three windows each way.
    QVERIFY(window.Form.State().SourcePicture.Pixels.size() <= std::size_t{3 * 144 * 3 * 168});
    if (customOptions) {
        window.Find<QRadioButton>(QStringLiteral("RadioButton1"))->click();
        window.Find<QCheckBox>(QStringLiteral("CheckBox2"))->click();
        window.Slider(1)->setValue(-40);
        window.Slider(4)->setValue(25);
        window.Slider(5)->setValue(60);
    }
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    QCOMPARE(window.Status(), ProcessedText);
    window.SaveWith(QStringLiteral("SavePrg1"), folder.filePath(QStringLiteral("window.prg")));
    window.SaveWith(QStringLiteral("ExportPng3x"), folder.filePath(QStringLiteral("window.png")));
    QVERIFY(window.Dialogs.Errors.isEmpty());

    const QString commandLine = window.Form.CommandLine();
    // Fill is vexlo's own picture size: only the other sizes are named.
    QVERIFY2(commandLine.contains(QStringLiteral("--fit ")) == (percent != 100), qPrintable(commandLine));
    QVERIFY(RunVexlo(commandLine, QStringLiteral("-q -o '%1' --png-final='%2' --scale 3")
                                      .arg(folder.filePath(QStringLiteral("vexlo.prg")),
                                           folder.filePath(QStringLiteral("vexlo.png")))));
    const QByteArray prg = FileBytes(folder.filePath(QStringLiteral("window.prg")));
    QCOMPARE(prg.size(), 30722);
    QVERIFY(prg == FileBytes(folder.filePath(QStringLiteral("vexlo.prg"))));
    const QByteArray png = FileBytes(folder.filePath(QStringLiteral("window.png")));
    QVERIFY(!png.isEmpty());
    QCOMPARE(QImage::fromData(png),
             QImage::fromData(FileBytes(folder.filePath(QStringLiteral("vexlo.png")))));
    QVERIFY(png == FileBytes(folder.filePath(QStringLiteral("vexlo.png"))));
    QCOMPARE(QImage::fromData(png).size(), QSize(3 * 144, 3 * 168));
}

// From the actual size to fill, to 40 % and back: each time the spot of the photo in the middle of
// the crop stays there, the scroll ranges are those of the scaled picture and the crop shows it.
void WindowFeaturesTest::sizeChangeKeepsTheSpotInTheMiddle() {
    Window window;
    window.Open(Coffee);
    window.Bar("ScrollBar1")->setValue(-300);
    window.Bar("ScrollBar2")->setValue(-150);
    const vexlo::Picture actual = Decoded(Coffee);

    vexlo::FittedSize scaled{600, 400};
    for (const std::optional<int> percent : {std::optional(100), std::optional(40), std::optional<int>()}) {
        const vexlo::FittedSize next =
            percent ? vexlo::FitSize(600, 400, *percent) : vexlo::FittedSize{600, 400};
        const vexlo::CropOffset expected =
            vexlo::CropAfterSizeChange(scaled, {window.Crop().x(), window.Crop().y()}, next);
        window.Form.SetPictureSizePercent(percent);
        QCOMPARE(window.Crop(), QPoint(expected.Left, expected.Top));
        QCOMPARE(window.Bar("ScrollBar1")->value(), -expected.Left);
        QCOMPARE(window.Bar("ScrollBar2")->value(), -expected.Top);
        const vexlo::Picture canvas = percent ? vexlo::ScaleOntoCanvas(actual, *percent).value() : actual;
        QCOMPARE(window.Bar("ScrollBar1")->minimum(), 144 - canvas.Width);
        QCOMPARE(window.Bar("ScrollBar2")->minimum(), std::min(0, 168 - canvas.Height));
        const QImage crop = window.Find<PictureBox>(QStringLiteral("Image1"))->Picture();
        for (int y = 0; y < 168; y += 7)
            for (int x = 0; x < 144; x += 5)
                QCOMPARE(crop.pixel(x, y) & 0xFFFFFFu,
                         canvas.Pixels[static_cast<std::size_t>((expected.Top + y) * canvas.Width +
                                                                expected.Left + x)]);
        scaled = next;
    }
    // Back at the actual size, the middle is where it was across (within the rounding of two
    // scalings); down, the scaled pictures were no taller than the crop, which held it at the top.
    QVERIFY(std::abs(window.Crop().x() - 300) <= 3);
}

void WindowFeaturesTest::sizeControlChoicesAndWheel() {
    Window window;
    auto* control = window.Find<vexlo::PictureSizeControl>(QStringLiteral("PictureSizeControl"));
    QVERIFY(!control->isEnabled()); // nothing to scale before a picture is loaded
    window.Open(Coffee);
    QVERIFY(control->isEnabled());
    QCOMPARE(window.Form.PictureSizePercent(), std::nullopt);

    auto* choice = control->Choice();
    const auto choose = [&](int entry) {
        choice->setCurrentIndex(entry);
        emit choice->activated(entry);
    };
    choose(1);
    QCOMPARE(window.Form.PictureSizePercent(), std::optional(100));
    QCOMPARE(window.Form.State().PictureWidth, 252); // cover of 600 x 400: 252 x 168
    choose(2);
    QCOMPARE(window.Form.PictureSizePercent(), std::optional(0));
    QCOMPARE(window.Form.State().PictureWidth, 144);
    control->PercentBox()->setValue(30);
    QCOMPARE(window.Form.PictureSizePercent(), std::optional(30));
    QCOMPARE(choice->currentIndex(), 3);

    // The wheel over the crop: up makes the picture larger, past fill to the actual size.
    auto* crop = window.Find<PictureBox>(QStringLiteral("Image1"));
    const auto wheel = [&](int notches) {
        QWheelEvent event(QPointF(10, 10), crop->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(crop, &event);
    };
    wheel(2);
    QCOMPARE(window.Form.PictureSizePercent(), std::optional(50));
    wheel(5);
    QCOMPARE(window.Form.PictureSizePercent(), std::optional(100));
    wheel(1);
    QCOMPARE(window.Form.PictureSizePercent(), std::nullopt);
    QCOMPARE(window.Form.State().PictureWidth, 600);
    wheel(-1);
    QCOMPARE(window.Form.PictureSizePercent(), std::optional(100));
}

// Dragging inside the crop moves the picture with the mouse; the scroll bars follow. At 2x a
// picture pixel is two screen pixels.
void WindowFeaturesTest::draggingTheCropMovesThePicture() {
    Window window;
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    window.Open(Coffee);
    window.Bar("ScrollBar1")->setValue(-200);
    window.Bar("ScrollBar2")->setValue(-100);
    auto* crop = window.Find<PictureBox>(QStringLiteral("Image1"));
    QTest::mousePress(crop, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(crop, QPoint(130, 90)); // the picture goes right and up: the crop left and down
    QTest::mouseRelease(crop, Qt::LeftButton, {}, QPoint(130, 90));
    QCOMPARE(window.Crop(), QPoint(170, 110));
    QCOMPARE(window.Bar("ScrollBar1")->value(), -170);
    QCOMPARE(window.Bar("ScrollBar2")->value(), -110);

    window.Form.SetZoom(2);
    QTest::mousePress(crop, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(crop, QPoint(80, 100));
    QTest::mouseRelease(crop, Qt::LeftButton, {}, QPoint(80, 100));
    QCOMPARE(window.Crop(), QPoint(180, 110));
}

// With Live ticked, a burst of changes in one turn of the event loop makes one Process run, with
// the settings as they are at its end: the previews equal those of a Process run by hand.
void WindowFeaturesTest::liveCoalescesChangesIntoOneRun() {
    Window window;
    window.Open(Astronaut);
    QSignalSpy statusTexts(&window.Form, &TForm1::StatusTextChanged);
    window.Find<QCheckBox>(QStringLiteral("LiveCheckBox"))->setChecked(true);
    for (int value = -100; value <= 60; value += 4)
        window.Slider(4)->setValue(value); // a drag of the brightness slider
    window.Slider(1)->setValue(30);
    window.Find<QRadioButton>(QStringLiteral("RadioButton4"))->click();
    window.Bar("ScrollBar1")->setValue(-50);
    window.Form.SetPictureSizePercent(70);
    QCOMPARE(statusTexts.count(), 0); // nothing runs before the event loop does
    auto* live = window.Find<vexlo::LiveProcess>(QStringLiteral("LiveProcess"));
    QVERIFY(live->Pending());
    QTRY_VERIFY(!live->Pending());
    QCOMPARE(live->Runs(), 1);
    QCOMPARE(statusTexts.count(static_cast<QList<QVariant>>(QList<QVariant>{ProcessedText})), 1);
    QCOMPARE(window.Status(), ProcessedText);
    const auto& state = window.Form.State();
    QCOMPARE(state.ConversionReady, 1u);

    Window byHand;
    byHand.Open(Astronaut);
    byHand.Form.SetPictureSizePercent(70);
    byHand.Bar("ScrollBar1")->setValue(window.Bar("ScrollBar1")->value());
    byHand.Bar("ScrollBar2")->setValue(window.Bar("ScrollBar2")->value());
    byHand.Slider(4)->setValue(60);
    byHand.Slider(1)->setValue(30);
    byHand.Find<QRadioButton>(QStringLiteral("RadioButton4"))->click();
    byHand.Find<QPushButton>(QStringLiteral("Button1"))->click();
    for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"})
        QVERIFY2(window.Find<PictureBox>(QLatin1String(name))->Picture() ==
                     byHand.Find<PictureBox>(QLatin1String(name))->Picture(),
                 name);

    // Unticked, a change waits for Process.
    window.Find<QCheckBox>(QStringLiteral("LiveCheckBox"))->setChecked(false);
    statusTexts.clear();
    window.Slider(2)->setValue(10);
    QTest::qWait(20);
    QCOMPARE(statusTexts.count(static_cast<QList<QVariant>>(QList<QVariant>{ProcessedText})), 0);
}

// A fitted Live run goes to a thread of its own: the window takes changes while it runs, and when
// it ends one more run follows with the settings as they are by then. The previews end as a Process
// by hand of those settings shows them.
void WindowFeaturesTest::liveRunsBesideTheWindow() {
    Window window;
    window.Open(Astronaut);
    window.Find<QRadioButton>(QStringLiteral("RadioButton5"))->click(); // fitted
    window.Find<QComboBox>(QStringLiteral("ComboBox1"))->setCurrentIndex(1);
    auto* live = window.Find<vexlo::LiveProcess>(QStringLiteral("LiveProcess"));
    int started = 0;
    connect(live, &vexlo::LiveProcess::Started, this, [&] {
        if (++started > 1) return;
        // The run is under way on its thread; its result can only come back through the event loop.
        QVERIFY(live->Pending());
        for (int value = 10; value <= 90; value += 20)
            window.Slider(4)->setValue(value);
        window.Slider(1)->setValue(-20);
        QCOMPARE(live->Runs(), 0);
    });
    window.Find<QCheckBox>(QStringLiteral("LiveCheckBox"))->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!live->Pending(), 20000);
    QCOMPARE(started, 2);
    QCOMPARE(live->Runs(), 2);
    QCOMPARE(window.Status(), ProcessedText);

    Window byHand;
    byHand.Open(Astronaut);
    byHand.Find<QRadioButton>(QStringLiteral("RadioButton5"))->click();
    byHand.Find<QComboBox>(QStringLiteral("ComboBox1"))->setCurrentIndex(1);
    byHand.Slider(4)->setValue(90);
    byHand.Slider(1)->setValue(-20);
    byHand.Find<QPushButton>(QStringLiteral("Button1"))->click();
    for (const char* name : {"Image2", "Image3", "Image4", "Image5"})
        QVERIFY2(window.Find<PictureBox>(QLatin1String(name))->Picture() ==
                     byHand.Find<PictureBox>(QLatin1String(name))->Picture(),
                 name);
    QVERIFY(window.Form.State().RawBuffer == byHand.Form.State().RawBuffer);
}

// With Live ticked, a save never takes a conversion of older settings: it waits for the run under
// way, and converts the settings shown if they changed since that run started.
void WindowFeaturesTest::saveDuringALiveRunTakesTheSettingsShown_data() {
    QTest::addColumn<bool>("changeDuringRun");
    QTest::newRow("the run under way has the settings shown") << false;
    QTest::newRow("the settings changed since it started") << true;
}

void WindowFeaturesTest::saveDuringALiveRunTakesTheSettingsShown() {
    QFETCH(bool, changeDuringRun);
    QTemporaryDir folder;
    Window window;
    window.Open(Astronaut);
    window.Find<QRadioButton>(QStringLiteral("RadioButton5"))->click(); // fitted
    window.Find<QCheckBox>(QStringLiteral("LiveCheckBox"))->setChecked(true);
    auto* live = window.Find<vexlo::LiveProcess>(QStringLiteral("LiveProcess"));
    QTRY_VERIFY_WITH_TIMEOUT(!live->Pending(), 20000);
    const QString saved = folder.filePath(QStringLiteral("live.prg"));
    bool savedDuringRun = false;
    connect(live, &vexlo::LiveProcess::Started, this, [&] {
        if (savedDuringRun) return;
        savedDuringRun = true;
        if (changeDuringRun) window.Slider(2)->setValue(-40);
        window.SaveWith(QStringLiteral("SavePrg1"), saved);
    });
    window.Slider(4)->setValue(50);
    QTRY_VERIFY(savedDuringRun);
    QTRY_VERIFY_WITH_TIMEOUT(!live->Pending(), 20000);

    Window byHand;
    byHand.Open(Astronaut);
    byHand.Find<QRadioButton>(QStringLiteral("RadioButton5"))->click();
    byHand.Slider(4)->setValue(50);
    if (changeDuringRun) byHand.Slider(2)->setValue(-40);
    byHand.Find<QPushButton>(QStringLiteral("Button1"))->click();
    const QString expected = folder.filePath(QStringLiteral("by-hand.prg"));
    byHand.SaveWith(QStringLiteral("SavePrg1"), expected);
    QVERIFY(!FileBytes(expected).isEmpty());
    QVERIFY(FileBytes(saved) == FileBytes(expected));
}

// Closing the window while its Live thread converts ends the run first: nothing is left touching
// the window.
void WindowFeaturesTest::closingDuringALiveRun() {
    auto window = std::make_unique<Window>();
    window->Open(Astronaut);
    window->Find<QRadioButton>(QStringLiteral("RadioButton5"))->click();
    auto* live = window->Find<vexlo::LiveProcess>(QStringLiteral("LiveProcess"));
    bool closed = false;
    connect(live, &vexlo::LiveProcess::Started, this, [&] {
        QTimer::singleShot(0, this, [&] {
            window.reset();
            closed = true;
        });
    });
    window->Find<QCheckBox>(QStringLiteral("LiveCheckBox"))->setChecked(true);
    QTRY_VERIFY(closed);
    QTest::qWait(200); // a result of the run would arrive meanwhile
}

void WindowFeaturesTest::changeWithoutLiveSaysThePreviewsAreOld() {
    Window window;
    window.Open(Emblem);
    window.Slider(3)->setValue(20); // nothing processed yet: the previews are black, nothing is old
    QVERIFY(window.Status().startsWith(QStringLiteral("Loaded ")));
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    QCOMPARE(window.Status(), ProcessedText);
    window.Slider(3)->setValue(40);
    QCOMPARE(window.Status(), QStringLiteral("Changed: the previews show the last Process"));
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    QCOMPARE(window.Status(), ProcessedText);
    window.Bar("ScrollBar1")->setValue(-3);
    QCOMPARE(window.Status(), QStringLiteral("Changed: the previews show the last Process"));
}

// Zoom repeats every pixel: the five pictures and the window grow, and 1x is the first layout.
void WindowFeaturesTest::zoomEnlargesThePictures() {
    Window window;
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    window.Open(Astronaut);
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    QHash<QWidget*, QRect> original;
    for (QWidget* control : window.Form.findChildren<QWidget*>())
        original.insert(control, control->geometry());
    auto* client = window.Find<QWidget>(QStringLiteral("ClientArea"));

    for (const int zoom : {2, 3}) {
        window.Trigger(QStringLiteral("Zoom%1x").arg(zoom));
        QCOMPARE(window.Form.Zoom(), zoom);
        QCOMPARE(client->size(), QSize(860 + 5 * 144 * (zoom - 1), 444 + 168 * (zoom - 1)));
        QVERIFY(window.Form.centralWidget()->width() >= client->width());
        int left = -1;
        for (const char* name : {"Image1", "Image2", "Image4", "Image5", "Image3"}) {
            auto* image = window.Find<PictureBox>(QLatin1String(name));
            QCOMPARE(image->size(), QSize(144 * zoom, 168 * zoom));
            const int x = image->mapTo(client, QPoint()).x();
            QVERIFY2(x > left + 144 * zoom - 1 || left < 0, name); // side by side, no overlap
            left = x;
        }
        // The banner and the row of controls under the pictures stay centred.
        for (const char* name : {"titlelogo", "Button1", "Panel3", "Panel9", "Button2"}) {
            auto* control = window.Find<QWidget>(QLatin1String(name));
            QCOMPARE(control->geometry().center().x() - original.value(control).center().x(),
                     5 * 144 * (zoom - 1) / 2);
        }
        const QImage shown = window.Find<PictureBox>(QStringLiteral("Image3"))->grab().toImage();
        const QImage picture = window.Find<PictureBox>(QStringLiteral("Image3"))->Picture();
        for (int y = 0; y < 168 * zoom; y += 5)
            for (int x = 0; x < 144 * zoom; x += 3)
                QCOMPARE(shown.pixel(x, y), picture.pixel(x / zoom, y / zoom));
    }
    window.Trigger(QStringLiteral("Zoom1x"));
    QCOMPARE(client->size(), QSize(860, 444));
    auto* statusBar = window.Find<QWidget>(QStringLiteral("StatusBar1")); // lays its panels out later
    for (QWidget* control : window.Form.findChildren<QWidget*>())
        if (client->isAncestorOf(control) && !statusBar->isAncestorOf(control))
            QVERIFY2(control->geometry() == original.value(control), qPrintable(control->objectName()));
}

// On each screen (tests/window/screens.json) the menu offers the zooms whose window fits its
// available area and greys out, saying why, those that would not; the window stays on the screen.
void WindowFeaturesTest::zoomsOfferedFitTheScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("largest");
    QTest::newRow("2560 x 1440") << "Wide" << 3;   // 3x is 2300 pixels wide
    QTest::newRow("1920 x 1080") << "FullHd" << 2; // 2x is 1580
    QTest::newRow("1366 x 768") << "Laptop" << 1;
}

void WindowFeaturesTest::zoomsOfferedFitTheScreen() {
    QFETCH(QString, screen);
    QFETCH(int, largest);
    QScreen* target = nullptr;
    for (QScreen* each : QGuiApplication::screens())
        if (each->name() == screen) target = each;
    if (!target) QSKIP("the offscreen platform was started without tests/window/screens.json");
    Window window;
    window.Form.setScreen(target);
    window.Form.move(target->availableGeometry().topLeft() +
                     QPoint(400, 300)); // off centre: a zoom must move it
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    QTRY_COMPARE(window.Form.screen(), target);
    for (int zoom = 1; zoom <= 3; ++zoom) {
        auto* action = window.Find<QAction>(QStringLiteral("Zoom%1x").arg(zoom));
        QCOMPARE(action->isEnabled(), zoom <= largest);
        QCOMPARE(action->text().endsWith(QStringLiteral(" (larger than the screen)")), zoom > largest);
    }
    // Its key does nothing either.
    if (largest < 3) {
        QTest::keyClick(&window.Form, static_cast<Qt::Key>(Qt::Key_3), Qt::ControlModifier);
        QCOMPARE(window.Form.Zoom(), 1);
    }
    window.Trigger(QStringLiteral("Zoom%1x").arg(largest));
    QCOMPARE(window.Form.Zoom(), largest);
    QTRY_VERIFY2(target->availableGeometry().contains(window.Form.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                .arg(window.Form.frameGeometry().x())
                                .arg(window.Form.frameGeometry().y())
                                .arg(window.Form.frameGeometry().width())
                                .arg(window.Form.frameGeometry().height())));
}

void WindowFeaturesTest::droppedFileOpens() {
    Window window;
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(Coffee)});
    QDragEnterEvent enter(QPoint(400, 200), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window.Form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(400, 200), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window.Form, &drop);
    QCOMPARE(window.Status(), QStringLiteral("Loaded ") + Coffee);
    QCOMPARE(window.Form.State().PictureWidth, 600);
    QVERIFY(window.Dialogs.Requests.empty()); // no dialog

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(QPoint(400, 200), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(&window.Form, &refused);
    QVERIFY(!refused.isAccepted());
}

void WindowFeaturesTest::shortcuts() {
    Window window;
    const auto keys = [&](const char* action) {
        return window.Find<QAction>(QLatin1String(action))->shortcuts();
    };
    QCOMPARE(keys("Open1"), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+O"))});
    QCOMPARE(keys("SavePrg1"), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+S"))});
    QCOMPARE(keys("SaveRaw1"), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+S"))});
    QCOMPARE(keys("Exit1"), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Q"))});
    QCOMPARE(keys("Process1"), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Return")),
                                                    QKeySequence(QStringLiteral("F5"))}));

    // F5 on the window processes.
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    window.Form.activateWindow();
    window.Open(Emblem);
    QTest::keyClick(&window.Form, Qt::Key_F5);
    QCOMPARE(window.Status(), ProcessedText);
}

// The open and save dialogs start in the folder they were last used in, also in a new window.
void WindowFeaturesTest::dialogsStartInTheLastFolder() {
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("picture.prg"));
    {
        Window window;
        window.Open(Emblem);
        window.Find<QPushButton>(QStringLiteral("Button1"))->click();
        window.SaveWith(QStringLiteral("SavePrg1"), saved);
        QVERIFY(QFile::exists(saved));
    }
    Window window;
    window.Dialogs.Answer(std::nullopt);
    window.Trigger(QStringLiteral("Open1"));
    QCOMPARE(window.Find<QFileDialog>(QStringLiteral("OpenDialog1"))->directory().absolutePath(),
             QFileInfo(Emblem).absolutePath());
    window.Open(Emblem);
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    window.Dialogs.Answer(std::nullopt);
    window.Trigger(QStringLiteral("SaveRaw1"));
    QCOMPARE(window.Find<QFileDialog>(QStringLiteral("SaveDialog1"))->directory().absolutePath(),
             QFileInfo(saved).absolutePath());
}

// Each save suggests the opened picture's name with its file's ending, in the folder saved to last
// (at first the picture's own), whatever was saved before under another name.
void WindowFeaturesTest::saveDialogsSuggestThePicturesName_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("prg") << "SavePrg1"
                         << "coffee.prg"
                         << "C64 prg file (*.prg)";
    QTest::newRow("packed prg") << "SavePackedPrg1"
                                << "coffee-packed.prg"
                                << "Packed C64 prg file (*.prg)";
    QTest::newRow("raw") << "SaveRaw1"
                         << "coffee.raw"
                         << "Raw Data file (*.raw)";
    QTest::newRow("png") << "ExportPng2x"
                         << "coffee-final.png"
                         << "PNG picture (*.png)";
}

void WindowFeaturesTest::saveDialogsSuggestThePicturesName() {
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QSettings().clear();
    QTemporaryDir photos, saves;
    const QString photo = photos.filePath(QStringLiteral("coffee.jpg"));
    QVERIFY(QFile::copy(Coffee, photo));
    Window window;
    window.Open(Emblem);
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    window.Dialogs.Answer(std::nullopt);
    window.Trigger(action);
    const QString ending = name.mid(QStringLiteral("coffee").size());
    QCOMPARE(window.Dialogs.Requests.back().FileNameField,
             QStringLiteral("debian_emblem_red_flat_24bit_256x256") + ending);
    QCOMPARE(window.Find<QFileDialog>(QStringLiteral("SaveDialog1"))->directory().absolutePath(),
             QFileInfo(Emblem).absolutePath()); // nothing saved yet: the picture's folder
    window.SaveWith(action, saves.filePath(QStringLiteral("final.any")));

    window.Open(photo);
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    window.Dialogs.Answer(std::nullopt);
    window.Trigger(action);
    const vexlo::testing::FileDialogRequest& request = window.Dialogs.Requests.back();
    QCOMPARE(request.Mode, QFileDialog::AcceptSave);
    QCOMPARE(request.FileNameField, name);
    QCOMPARE(request.NameFilters, QStringList{filter});
    QCOMPARE(request.DefaultSuffix, QString()); // the name is used as typed
    QCOMPARE(window.Find<QFileDialog>(QStringLiteral("SaveDialog1"))->directory().absolutePath(),
             QDir(saves.path()).absolutePath());
}

// Qt's dialog leaves the name completion's popup up after a typed name is accepted: the window's
// dialogs close it.
void WindowFeaturesTest::acceptedDialogLeavesNoCompletionOpen() {
    QTemporaryDir folder;
    for (const char* name : {"photo-one.jpg", "photo-two.jpg"})
        QVERIFY(QFile::copy(Coffee, folder.filePath(QLatin1String(name))));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(folder.path());
    QPointer<QWidget> popup;
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field || !field->completer()) return dialog.reject();
        popup = field->completer()->popup();
        // The folder is read in the background: type again until the completion has it.
        shown = QTest::qWaitFor(
            [&] {
                field->clear();
                QTest::keyClicks(field, QStringLiteral("photo-"));
                return popup->isVisible();
            },
            10000);
        field->setText(QStringLiteral("photo-one.jpg"));
        static_cast<QDialog&>(dialog).accept(); // QFileDialog's own, which QDialog's makes public
    });
    vexlo::DesktopDialogs dialogs;
    const std::optional<QString> chosen = dialogs.RunFileDialog(dialog);
    QVERIFY(popup);
    if (!shown) QSKIP("this platform shows no completion popup");
    QVERIFY(chosen.has_value());
    QVERIFY(!popup->isVisible());
}

void WindowFeaturesTest::slidersShowTheirValue() {
    Window window;
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    for (int number = 1; number <= 5; ++number) {
        QSlider* slider = window.Slider(number);
        auto* readout = window.Find<QLabel>(QStringLiteral("TrackBar%1Value").arg(number));
        QCOMPARE(readout->text(), QStringLiteral("0"));
        slider->setValue(-37 * number);
        QCOMPARE(readout->text(), QString::number(-37 * number));
        QCOMPARE(slider->toolTip(), QString::number(-37 * number));
        QTest::mouseDClick(slider, Qt::LeftButton, {}, QPoint(5, slider->height() / 2));
        QCOMPARE(slider->value(), 0);
        QCOMPARE(readout->text(), QStringLiteral("0"));
    }
    QCOMPARE(window.Form.OptionsFromControls(), ConversionOptions{});
}

void WindowFeaturesTest::commandLines_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("percent"); // -1: the actual size
    QTest::addColumn<QPoint>("crop");
    QTest::addColumn<ConversionOptions>("options");
    QTest::addColumn<QString>("expected");
    ConversionOptions tones;
    tones.RedOffset = -12;
    tones.Contrast = 256;
    tones.DitherMode = DitherMode::Custom;
    ConversionOptions flags;
    flags.YuvDistance = false;
    flags.SkipYuvColourReduction = true;
    flags.PreviewOnly = true;
    flags.DitherMode = DitherMode::None;
    ConversionOptions best;
    best.DitherMode = DitherMode::Fitted;
    best.Palette = vexlo::PaletteChoice::Colodore;
    // A 600 x 400 picture: 252 x 168 at fill (crop centred at 54,0), 144 x 168 whole.
    QTest::newRow("first settings") << "photo.jpg" << -1 << QPoint(0, 0) << ConversionOptions{}
                                    << "vexlo convert photo.jpg --preset original";
    QTest::newRow("crop") << "/p/photo.jpg" << -1 << QPoint(3, 40) << ConversionOptions{}
                          << "vexlo convert /p/photo.jpg --preset original --crop 3,40";
    QTest::newRow("best picture") << "a.jpg" << 100 << QPoint(54, 0) << best << "vexlo convert a.jpg";
    QTest::newRow("best, crop moved")
        << "a.jpg" << 100 << QPoint(0, 0) << best << "vexlo convert a.jpg --crop 0,0";
    QTest::newRow("fill at the corner")
        << "a.jpg" << 100 << QPoint(0, 0) << ConversionOptions{}
        << "vexlo convert a.jpg --crop 0,0 --dither ordered2 --palette classic";
    QTest::newRow("whole") << "a.jpg" << 0 << QPoint(0, 0) << tones
                           << "vexlo convert a.jpg --fit contain --dither custom --palette classic --red=-12 "
                              "--contrast=256";
    QTest::newRow("between, quoted name")
        << "my photo's.jpg" << 35 << QPoint(7, 0) << flags
        << "vexlo convert 'my photo'\\''s.jpg' --fit 35 --crop 7,0 --dither none "
           "--palette classic --rgb-distance --skip-yuv-reduction --preview-only";
    QTest::newRow("fitted in colodore colours, actual size")
        << "a.jpg" << -1 << QPoint(0, 0) << best << "vexlo convert a.jpg --fit actual --crop 0,0";
}

void WindowFeaturesTest::commandLines() {
    QFETCH(QString, path);
    QFETCH(int, percent);
    QFETCH(QPoint, crop);
    QFETCH(ConversionOptions, options);
    QFETCH(QString, expected);
    const vexlo::PicturePercent size = percent < 0 ? std::nullopt : std::optional(percent);
    const vexlo::WindowConversion conversion{path,     size,     vexlo::CanvasAt(600, 400, size),
                                             crop.x(), crop.y(), options};
    QCOMPARE(vexlo::EquivalentCommandLine(conversion), expected);
}

// Best picture on a just opened photo: the best preset at once, processed; what it saves is what
// vexlo convert makes of the photo by default, and the command line the window shows says so.
void WindowFeaturesTest::bestPictureGivesVexlosDefault() {
    QTemporaryDir folder;
    Window window;
    window.Open(Astronaut); // the photo the web page test opens too
    window.Find<QPushButton>(QStringLiteral("BestPictureButton"))->click();
    QCOMPARE(window.Status(), ProcessedText);
    QCOMPARE(window.Form.OptionsFromControls().DitherMode, DitherMode::Fitted);
    QCOMPARE(window.Form.OptionsFromControls().Palette, vexlo::PaletteChoice::Colodore);
    QCOMPARE(window.Form.PictureSizePercent(), std::optional(100));
    QCOMPARE(window.Crop(), QPoint(12, 0));
    QCOMPARE(window.Form.CommandLine(), QStringLiteral("vexlo convert ") + Astronaut);
    window.SaveWith(QStringLiteral("SavePrg1"), folder.filePath(QStringLiteral("window.prg")));
    QVERIFY(RunVexlo(window.Form.CommandLine(),
                     QStringLiteral("-q -o '%1'").arg(folder.filePath(QStringLiteral("vexlo.prg")))));
    const QByteArray prg = FileBytes(folder.filePath(QStringLiteral("window.prg")));
    QCOMPARE(prg.size(), 30722);
    QVERIFY(prg == FileBytes(folder.filePath(QStringLiteral("vexlo.prg"))));

    // The menu item and its key do the same after the crop was moved: centred again.
    window.Bar("ScrollBar1")->setValue(0);
    QCOMPARE(window.Crop(), QPoint(0, 0));
    QCOMPARE(window.Find<QAction>(QStringLiteral("BestPicture1"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_B));
    window.Trigger(QStringLiteral("BestPicture1"));
    QCOMPARE(window.Crop(), QPoint(12, 0));
    // Defaults keeps its meaning: the first settings, picture size and crop untouched.
    window.Find<QPushButton>(QStringLiteral("Button2"))->click();
    QCOMPARE(window.Form.OptionsFromControls(), ConversionOptions{});
    QCOMPARE(window.Form.PictureSizePercent(), std::optional(100));
}

// After a Process of one photo, Open of another blanks the previews; Save then has nothing to save
// until the next Process, instead of writing the first photo's picture under the new name.
void WindowFeaturesTest::openEndsTheFinishedConversion() {
    QTemporaryDir folder;
    Window window;
    window.Open(Coffee);
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    QCOMPARE(window.Status(), ProcessedText);
    window.Open(Astronaut);
    const QString target = folder.filePath(QStringLiteral("astronaut.prg"));
    const std::size_t dialogsBefore = window.Dialogs.Requests.size();
    for (const char* save : {"SavePrg1", "SaveRaw1", "SavePackedPrg1", "ExportPng1x"}) {
        window.Trigger(QLatin1String(save));
        QCOMPARE(window.Status(), QString::fromLatin1(vexlo::NothingToSaveStatus));
    }
    QCOMPARE(window.Dialogs.Requests.size(), dialogsBefore); // no dialog asked for a name
    window.Find<QPushButton>(QStringLiteral("Button1"))->click();
    window.SaveWith(QStringLiteral("SavePrg1"), target);
    QVERIFY(QFile::exists(target));
}

// A crop not moved since the Open is centred by a change of picture size, as vexlo --fit centres
// it; a moved one keeps its spot (sizeChangeKeepsTheSpotInTheMiddle).
void WindowFeaturesTest::sizeChangeCentresAnUnmovedCrop() {
    Window window;
    window.Open(Coffee);
    QCOMPARE(window.Crop(), QPoint(0, 0)); // the first settings: the picture's top-left corner
    window.Form.SetPictureSizePercent(100);
    QCOMPARE(window.Crop(), QPoint(54, 0));
    window.Form.SetPictureSizePercent(std::nullopt);
    QCOMPARE(window.Crop(), QPoint(228, 116));
    window.Form.SetPictureSizePercent(0);
    QCOMPARE(window.Crop(), QPoint(0, 0));
}

// At 1x every control stays two pixels off the right edge (the banner's picture ends at it), and
// each option's caption has room inside its panel.
void WindowFeaturesTest::layoutKeepsOffTheEdge() {
    Window window;
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    auto* client = window.Find<QWidget>(QStringLiteral("ClientArea"));
    QCOMPARE(client->size(), QSize(860, 444));
    for (QWidget* control : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->objectName() == QLatin1String("titlelogo") ||
            control->objectName() == QLatin1String("StatusBar1"))
            continue;
        QVERIFY2(control->geometry().right() <= 857, qPrintable(control->objectName()));
    }
    // Under whichever font the desktop gives (the font sets of tests/CMakeLists.txt), every caption
    // is shown whole, the option panels side by side.
    qInfo("window font: %s", qPrintable(QFontInfo(window.Form.font()).family()));
    for (const char* name : {"CheckBox2", "CheckBox4", "CheckBox3", "RadioButton1", "RadioButton2",
                             "RadioButton3", "RadioButton4", "RadioButton5"}) {
        auto* option = window.Find<QAbstractButton>(QLatin1String(name));
        QVERIFY2(option->sizeHint().width() <= option->width(), name);
        QVERIFY2(option->geometry().right() < option->parentWidget()->width() - 2, name);
    }
    QVERIFY(window.Find<QAbstractButton>(QStringLiteral("LiveCheckBox"))->sizeHint().width() <=
            window.Find<QAbstractButton>(QStringLiteral("LiveCheckBox"))->width());
    for (const char* name :
         {"Button1", "Button2", "BestPictureButton"}) { // a push button's hint has a minimum
        auto* button = window.Find<QAbstractButton>(QLatin1String(name));
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(), name);
    }
    int right = -1;
    for (const char* name : {"Panel3", "Panel7", "Panel8", "Panel9"}) {
        const QRect panel = window.Find<QWidget>(QLatin1String(name))->geometry();
        QVERIFY2(panel.left() > right, name);
        right = panel.right();
    }
    for (const char* name : {"PictureSizeControl", "ComboBox1"})
        QCOMPARE(window.Find<QWidget>(QLatin1String(name))->geometry().left(),
                 window.Find<QWidget>(QStringLiteral("Panel7"))->geometry().left());
    QVERIFY(window.Slider(1)->width() >= 256); // a pixel per step or two
    // Each colour marker is level with the middle of its slider.
    for (int number = 1; number <= 3; ++number) {
        const QRect marker = window.Find<QWidget>(QStringLiteral("Panel%1").arg(9 + number))->geometry();
        const QRect slider = window.Slider(number)->geometry();
        QVERIFY(std::abs(marker.center().y() - slider.center().y()) <= 1);
    }
}

// A window made larger keeps the client area in its middle.
void WindowFeaturesTest::largerWindowKeepsTheClientCentred() {
    Window window;
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    window.Form.resize(1200, 800);
    QTRY_COMPARE(window.Form.centralWidget()->width(), 1200);
    auto* client = window.Find<QWidget>(QStringLiteral("ClientArea"));
    QCOMPARE(client->size(), QSize(860, 444));
    const QRect around = window.Form.centralWidget()->rect();
    QVERIFY(std::abs(client->geometry().center().x() - around.center().x()) <= 1);
    QVERIFY(std::abs(client->geometry().center().y() - around.center().y()) <= 1);
}

QTEST_MAIN(WindowFeaturesTest)
#include "window_features_test.moc"
