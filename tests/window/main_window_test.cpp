// The main window driven as a user would: actions and buttons found by object name, dialogs
// answered in advance, results read from the controls and the preview pictures.

#include "c64/packed_program.h"
#include "io/imaging/qt_imaging.h"
#include "io/picture_loader.h"
#include "scripted_dialogs.h"
#include "window/main_window.h"
#include "window/picture_box.h"
#include "window/texts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using vexlo::ConversionOptions;
using vexlo::DitherMode;
using vexlo::PaletteChoice;
using vexlo::PictureBox;
using vexlo::TForm1;
using vexlo::testing::ScriptedDialogs;

namespace {

// What openPicture expects an Open to do: load the picture, only say in the status line that the
// file is not a picture, or show one error box; in the last two cases the rest of the window stays
// as it was.
enum class OpenOutcome { Loaded, NotAPicture, ErrorBox };

// Paths are built under the fixtures folder that VEXLO_FIXTURES names when the test is compiled.
QString Corpus(const QString& relative) {
    return QStringLiteral(VEXLO_FIXTURES "/corpus/") + relative;
}

const QString Astronaut = QStringLiteral("photos/astronaut_portrait_512x512.jpg");
const QString Coffee = QStringLiteral("jpeg/baseline_jfif_420_coffee.jpg"); // 600 x 400
const QString Emblem = QStringLiteral("photos/debian_emblem_red_flat_24bit_256x256.bmp");
// Opening this file ends in an error box, not in the not-a-picture status line (see
// openPicture_data).
const QString BrokenBmp = QStringLiteral("bmp/bad/not_bmp_text_starts_BM.bmp");

// The trailing spaces are part of the status text and are compared exactly.
const QString ProcessedText = QStringLiteral("Processed                  ");
const QString PreviewOnlyText = QStringLiteral("C64 color conversion only  ");
const QString NothingToSaveText =
    QStringLiteral("Nothing to save yet: Process the picture first (without Preview Only)");

QString NotAPictureText(const QString& path) {
    return QStringLiteral("Not loaded: ") + path + QStringLiteral(" is not a JPEG, BMP or PNG picture");
}

// Only opaque black, 0xFF000000, counts: any colour or a different alpha makes the image not
// black, while an empty image counts as black.
bool IsBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0xFF000000u) return false;
    return true;
}

// The picture as the loader decodes it, for comparing the crop against.
vexlo::Picture Decoded(const QString& path) {
    // Both results are taken with value() unchecked, so this helper is only for files that the
    // window loads.
    const auto type = vexlo::SniffPictureFile(path.toStdString(), vexlo::PictureTypeTest::Window);
    auto decoded = vexlo::DecodePictureFile(path.toStdString(), type.value());
    return decoded.value().Picture;
}

QRgb PixelOf(const vexlo::Picture& picture, int x, int y) {
    // Pixels holds 24-bit colours row after row, Width to a row; the opaque alpha is added so that
    // the value compares with QImage::pixel. x and y must lie inside the picture.
    return 0xFF000000u | picture.Pixels[static_cast<std::size_t>(y * picture.Width + x)];
}

// Where the preview differs from the plane's picture (as "x,y"), or empty.
QString FirstDifference(const QImage& preview, const vexlo::Plane& plane) {
    // Only the PictureColumns by PictureRows shown positions are compared, each through
    // PlaneIndex; entries of the plane past the picture are never looked at.
    for (int y = 0; y < vexlo::PictureRows; ++y)
        for (int x = 0; x < vexlo::PictureColumns; ++x)
            if (preview.pixel(x, y) != (0xFF000000u | static_cast<QRgb>(plane[vexlo::PlaneIndex(x, y)])))
                return QStringLiteral("%1,%2").arg(x).arg(y);
    return {};
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh main window with its dialogs, and the ways a user works it.
struct Window {
    ScriptedDialogs Dialogs;
    TForm1 Form{Dialogs};

    template <class Control> Control* Find(const char* name) {
        auto* control = Form.findChild<Control*>(QLatin1String(name));
        // When a control name is wrong, qFatal stops the whole test program, not just the current
        // test.
        if (!control) qFatal("no control %s", name);
        return control;
    }
    void Trigger(const char* action) { Find<QAction>(action)->trigger(); }
    void Click(const char* button) { Find<QAbstractButton>(button)->click(); }
    void Open(const QString& path) {
        // The answer is queued before the action, since the dialog is answered in advance and
        // Open1 asks for it at once.
        Dialogs.Answer(path);
        Trigger("Open1");
    }
    // Button1 is Process; clicking a disabled button does nothing.
    void Process() { Click("Button1"); }
    QImage Preview(const char* name) { return Find<PictureBox>(name)->Picture(); }
    QString Status() { return Find<QLabel>("StatusPanel")->text(); }
    QScrollBar* HorizontalBar() { return Find<QScrollBar>("ScrollBar1"); }
    QScrollBar* VerticalBar() { return Find<QScrollBar>("ScrollBar2"); }
};

// Everything that an Open which loads nothing must leave as it was.
struct WindowSnapshot {
    QString Status;
    QList<QImage> Previews;
    QList<int> ScrollBars; // enabled, minimum, maximum, position of each
    bool ProcessEnabled = false;
    int PictureWidth = 0, PictureHeight = 0, CropX = 0, CropY = 0;

    // Reads every field from the live window; Previews and ScrollBars are filled in a fixed order
    // so that two snapshots compare element by element.
    explicit WindowSnapshot(Window& window) {
        Status = window.Status();
        for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"})
            Previews << window.Preview(name);
        for (QScrollBar* bar : {window.HorizontalBar(), window.VerticalBar()})
            ScrollBars << bar->isEnabled() << bar->minimum() << bar->maximum() << bar->value();
        ProcessEnabled = window.Find<QPushButton>("Button1")->isEnabled();
        const auto& state = window.Form.State();
        PictureWidth = state.PictureWidth;
        PictureHeight = state.PictureHeight;
        CropX = state.CropX;
        CropY = state.CropY;
    }
    // The defaulted comparison covers every field, the previews pixel for pixel through QImage's
    // own equality.
    bool operator==(const WindowSnapshot&) const = default;
};

// Writes down what each watched control showed when it was last painted.
class PaintRecorder final : public QObject {
  public:
    QHash<QObject*, QVariant> LastPainted;

    void Watch(QWidget* widget) { widget->installEventFilter(this); }

  protected:
    // Returning false lets every event, paints included, reach the widget as usual; the filter
    // only notes the value the widget holds at the moment it paints, overwriting any earlier note.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        if (auto* picture = qobject_cast<PictureBox*>(watched))
            LastPainted[watched] = picture->Picture();
        else if (auto* label = qobject_cast<QLabel*>(watched))
            LastPainted[watched] = label->text();
        else if (auto* progress = qobject_cast<QProgressBar*>(watched))
            LastPainted[watched] = progress->value();
        return false;
    }
};

} // namespace

// Qt Test columns need these types known to the meta-type system.
Q_DECLARE_METATYPE(DitherMode)
Q_DECLARE_METATYPE(OpenOutcome)

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void startUpState();
    void captions_data();
    void captions();
    void menuAccessKeysAreUnique();
    void manualNamesEveryMenuItem();
    void defaultsRestoreEveryOption();
    void ditherRadioGroup_data();
    void ditherRadioGroup();
    void paletteChoice();
    void openDialogSetUp();
    void openPicture_data();
    void openPicture();
    void failedOrCancelledFirstOpen();
    void laterErrorReplacesAnEarlierFailureInTheStatusLine();
    void damagedPictureWarnsInTheStatusLine();
    void scrollBarsMoveTheCrop();
    void smallerPictureStartsOnBlack();
    void fullProcessWithCustomDither();
    void fullProcessWithFittedDither();
    void screenIsUpToDateWhenProcessReturns();
    void previewOnlyAfterFullRun();
    void failedSaveShowsErrorBox();
    void savePackedPrg();
    void saveCommandsSayWhatTheyDid();
    void saveNeverReplacesAPicture();
    void displayOperationsPaintUnscaled_data();
    void displayOperationsPaintUnscaled();
    void errorInCommandShowsErrorBox();
    void exitEndsTheEventLoop(); // last: it ends the application's event loop

  private:
    // Kept for the life of the test object, so the settings path stays valid through every test.
    QTemporaryDir settingsFolder_;
};

// Qt's picture functions, as the window's main installs them.
void MainWindowTest::initTestCase() {
    vexlo::InstallImaging(vexlo::QtImaging());
    // The dialogs' folders are remembered in the settings: a temporary place, not the user's.
    QVERIFY(settingsFolder_.isValid());
    // Without the INI format as the default, QSettings on some platforms uses native storage that
    // setPath does not redirect, so the user's own settings would be read and written.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
}

void MainWindowTest::startUpState() {
    Window window;
    QCOMPARE(window.Form.windowTitle(), QStringLiteral("Vexlo Converter"));
    // The size of the central area of a window that has just been constructed and never shown.
    QCOMPARE(window.Form.centralWidget()->size(), QSize(860, 444));
    QCOMPARE(QFontInfo(window.Form.font()).pixelSize(), 11);

    QVERIFY(!window.Find<QPushButton>("Button1")->isEnabled());
    QVERIFY(window.Find<QPushButton>("Button2")->isEnabled());
    // A fresh window's controls read back as the default-constructed options.
    QCOMPARE(window.Form.OptionsFromControls(), ConversionOptions{});
    // With no picture loaded, both bars are disabled with the range 0 to 0, and they move one
    // pixel per arrow and per page.
    for (QScrollBar* bar : {window.HorizontalBar(), window.VerticalBar()}) {
        QVERIFY(!bar->isEnabled());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 1);
    }
    for (const char* name : {"TrackBar1", "TrackBar2", "TrackBar3", "TrackBar4", "TrackBar5"}) {
        QCOMPARE(window.Find<QSlider>(name)->minimum(), -256);
        QCOMPARE(window.Find<QSlider>(name)->maximum(), 256);
    }
    auto* progress = window.Find<QProgressBar>("ProgressBar1");
    QCOMPARE(progress->minimum(), 0);
    // The progress bar runs from 0 to 168 and stands at 0 when idle.
    QCOMPARE(progress->maximum(), 168);
    QCOMPARE(progress->value(), 0);
    QCOMPARE(window.Status(), QString());

    // Each of the five previews is 144 by 168, both as a control and as its picture, and starts
    // all black.
    for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"}) {
        QCOMPARE(window.Find<PictureBox>(name)->size(), QSize(144, 168));
        QCOMPARE(window.Preview(name).size(), QSize(144, 168));
        QVERIFY2(IsBlack(window.Preview(name)), name);
    }

    // A disabled Process does nothing.
    window.Process();
    // No dialog was asked for, and the status line is still empty.
    QVERIFY(window.Dialogs.Requests.empty());
    QCOMPARE(window.Status(), QString());
}

void MainWindowTest::captions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Pairs of object name and expected text; the ampersands mark the access keys of the actions
    // and the menu.
    const QList<QPair<const char*, const char*>> captions = {
        {"Button1", "Process"},
        {"Button2", "Defaults"},
        {"RadioButton1", "Custom Dither"},
        {"RadioButton2", "Ordered Dither 1"},
        {"RadioButton3", "Ordered Dither 2"},
        {"RadioButton4", "None"},
        {"RadioButton5", "Fitted"},
        {"CheckBox2", "YUV Distance"},
        {"CheckBox4", "Skip YUV Color reduction"},
        {"CheckBox3", "Preview Only"},
        {"Label1", "Image converted to C64 Cols"},
        {"Label2", "HI-res FLI Layer"},
        {"Label3", "Sprite Overlay"},
        {"Label4", "Final Processed C64 Image"},
        {"Label5", "B"},
        {"Label6", "C"},
        {"Open1", "&Open"},
        {"SavePrg1", "&Save Prg"},
        {"SavePackedPrg1", "Save Pac&ked Prg"},
        {"SaveRaw1", "Save &Raw"},
        {"Exit1", "&Exit"},
        {"About1", "&About"},
        {"File1", "&File"},
    };
    // Each row is named after its object, so a failure names the control.
    for (const auto& [name, caption] : captions)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption);
}

void MainWindowTest::captions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Window window;
    // findChild with QObject* finds actions and menus as well as widgets.
    QObject* control = window.Form.findChild<QObject*>(name);
    QVERIFY(control);
    // A QMenu shows its title rather than a text property, so a menu is compared by title and
    // skips the shortcut check.
    if (auto* menu = qobject_cast<QMenu*>(control)) {
        QCOMPARE(menu->title(), caption);
        return;
    }
    // Buttons, labels and actions all have a text property; reading it through the meta-object
    // lets one comparison serve them all.
    QCOMPARE(control->property("text").toString(), caption);
    // The desktop's usual keys; Save Packed Prg and About have none.
    const QHash<QString, QKeySequence> shortcuts = {
        {QStringLiteral("Open1"), QKeySequence(QStringLiteral("Ctrl+O"))},
        {QStringLiteral("SavePrg1"), QKeySequence(QStringLiteral("Ctrl+S"))},
        {QStringLiteral("SaveRaw1"), QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        {QStringLiteral("Exit1"), QKeySequence(QStringLiteral("Ctrl+Q"))}};
    // shortcuts.value gives an empty QKeySequence for names it lacks, so every other action must
    // have no shortcut at all; widgets skip this check.
    if (auto* action = qobject_cast<QAction*>(control)) QCOMPARE(action->shortcut(), shortcuts.value(name));
}

// Alt and a letter, then a letter in the open menu, must each lead to one item.
void MainWindowTest::menuAccessKeysAreUnique() {
    Window window;
    // The first list is the menu bar's own entries; each QMenu found under the window then adds
    // the list of its items.
    std::vector<QList<QAction*>> menus{window.Form.menuBar()->actions()};
    for (QMenu* menu : window.Form.findChildren<QMenu*>())
        menus.push_back(menu->actions());
    QVERIFY(menus.size() >= 4); // the bar, File, Export PNG and View
    for (const QList<QAction*>& items : menus) {
        QHash<QChar, QString> taken;
        for (const QAction* item : items) {
            if (item->isSeparator()) continue;
            const QString text = item->text();
            // Only the first ampersand is read, and it must have a character after it.
            const qsizetype mark = text.indexOf(QLatin1Char('&'));
            QVERIFY2(mark >= 0 && mark + 1 < text.size(),
                     qPrintable(text + QStringLiteral(" has no access key")));
            // Keys are compared without case; taken maps each key to the item that holds it, so a
            // clash names both items.
            const QChar key = text.at(mark + 1).toLower();
            QVERIFY2(!taken.contains(key), qPrintable(taken.value(key) + QStringLiteral(" and ") + text));
            taken.insert(key, text);
        }
    }
}

// The manual page vexlo-converter(1) keeps in step with the menus: it names every item (as
// "File > Open"), and every item it names is there.
void MainWindowTest::manualNamesEveryMenuItem() {
    QFile file(QStringLiteral(VEXLO_SOURCE_DIR "/docs/vexlo-converter.1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The manual writes hyphens as backslash-hyphen, in the roff manner; they are turned back into
    // plain hyphens before the search.
    const QString manual =
        QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // Menu texts lose their access-key ampersands and the ZoomTooLargeSuffix text, so that they
    // compare with the manual's wording.
    const auto plain = [](QString text) {
        text.remove(QLatin1Char('&'));
        text.remove(QLatin1String(vexlo::ZoomTooLargeSuffix));
        return text;
    };
    Window window;
    QStringList items;
    for (QAction* top : window.Form.menuBar()->actions()) {
        // A menu-bar entry without a menu is an item in its own right and is listed by its own
        // text.
        if (!top->menu()) {
            items << plain(top->text());
            continue;
        }
        // Each item becomes "Menu > Item", for example "File > Open" from "&File" and "&Open";
        // separators are skipped.
        for (QAction* item : top->menu()->actions())
            if (!item->isSeparator())
                items << plain(top->text()) + QStringLiteral(" > ") + plain(item->text());
    }
    QVERIFY(items.size() >= 10);
    for (const QString& item : items)
        QVERIFY2(manual.contains(item), qPrintable(item + QStringLiteral(" is not in the manual")));
    // The items the manual's headings name.
    const QRegularExpression named(QStringLiteral("(File|View) > [A-Za-z0-9]+( [A-Za-z0-9]+)*"));
    int headings = 0;
    for (const QString& line : manual.split(QLatin1Char('\n'))) {
        // Only lines that start with .B, the bold request the headings use, are searched.
        if (!line.startsWith(QLatin1String(".B"))) continue;
        // headings grows in the loop's step, once for each match found.
        for (QRegularExpressionMatchIterator each = named.globalMatch(line); each.hasNext(); ++headings) {
            const QString item = each.next().captured();
            QVERIFY2(items.contains(item), qPrintable(item + QStringLiteral(" is no menu item")));
        }
    }
    // At least eight headings must have matched, each naming a real item.
    QVERIFY(headings >= 8);
}

void MainWindowTest::defaultsRestoreEveryOption() {
    Window window;
    window.Open(Corpus(Emblem));
    window.Process();
    // The five sliders get 17, -34, 68, -136 and 272; the last lies beyond the range of -256 to
    // 256, so the slider holds 256.
    int position = 17;
    for (const char* name : {"TrackBar1", "TrackBar2", "TrackBar3", "TrackBar4", "TrackBar5"}) {
        window.Find<QSlider>(name)->setValue(position);
        position = -position * 2;
    }
    window.Click("CheckBox2");
    window.Click("CheckBox3");
    window.Click("CheckBox4");
    window.Click("RadioButton1");
    window.Find<QComboBox>("ComboBox1")->setCurrentIndex(2);
    // The changed controls must really differ from the defaults, or the check after Defaults would
    // show nothing.
    QVERIFY(window.Form.OptionsFromControls() != ConversionOptions{});
    // The snapshot is taken after the changes: Defaults may touch only the option controls.
    const WindowSnapshot before(window);

    window.Click("Button2");

    QCOMPARE(window.Form.OptionsFromControls(), ConversionOptions{});
    // The default controls are YUV Distance on, Preview Only and Skip YUV Color reduction off,
    // Ordered Dither 2 and Classic Palette.
    QVERIFY(window.Find<QCheckBox>("CheckBox2")->isChecked());
    QVERIFY(!window.Find<QCheckBox>("CheckBox3")->isChecked());
    QVERIFY(!window.Find<QCheckBox>("CheckBox4")->isChecked());
    QVERIFY(window.Find<QRadioButton>("RadioButton3")->isChecked());
    QCOMPARE(window.Find<QComboBox>("ComboBox1")->currentText(), QStringLiteral("Classic Palette"));
    QVERIFY(WindowSnapshot(window) == before); // previews, status and crop untouched
    // ConversionReady stays 1: the processed result is still there to save after Defaults.
    QCOMPARE(window.Form.State().ConversionReady, 1u);
}

void MainWindowTest::ditherRadioGroup_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<DitherMode>("mode");
    QTest::newRow("Custom Dither") << "RadioButton1" << DitherMode::Custom;
    QTest::newRow("Ordered Dither 1") << "RadioButton2" << DitherMode::Ordered1;
    QTest::newRow("Ordered Dither 2") << "RadioButton3" << DitherMode::Ordered2;
    QTest::newRow("None") << "RadioButton4" << DitherMode::None;
    QTest::newRow("Fitted") << "RadioButton5" << DitherMode::Fitted;
}

void MainWindowTest::ditherRadioGroup() {
    QFETCH(QString, button);
    QFETCH(DitherMode, mode);
    Window window;
    // Start from a selection other than the one under test.
    window.Click(button == QLatin1String("RadioButton4") ? "RadioButton1" : "RadioButton4");
    // Clicks the button under test, its name turned into the char pointer that Click takes.
    window.Click(button.toLatin1().constData());
    // Afterwards exactly one of the five is checked: the one clicked.
    for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4", "RadioButton5"})
        QCOMPARE(window.Find<QRadioButton>(name)->isChecked(), button == QLatin1String(name));
    QCOMPARE(window.Form.OptionsFromControls().DitherMode, mode);
    // The YUV options are greyed out with the fitted dither alone, which they do not change.
    for (const char* name : {"CheckBox2", "CheckBox4"})
        QCOMPARE(window.Find<QCheckBox>(name)->isEnabled(), mode != DitherMode::Fitted);
}

void MainWindowTest::paletteChoice() {
    Window window;
    auto* palettes = window.Find<QComboBox>("ComboBox1");
    const QStringList names = {QStringLiteral("Classic Palette"), QStringLiteral("Colodore Palette"),
                               QStringLiteral("Pepto Palette")};
    QCOMPARE(palettes->count(), names.size());
    // The palette list's order matches these choices, so index 1 is Colodore, as
    // fullProcessWithFittedDither relies on.
    const PaletteChoice choices[] = {PaletteChoice::Classic, PaletteChoice::Colodore, PaletteChoice::Pepto};
    for (int i = 0; i < palettes->count(); ++i) {
        QCOMPARE(palettes->itemText(i), names[i]);
        palettes->setCurrentIndex(i);
        QCOMPARE(window.Form.OptionsFromControls().Palette, choices[i]);
    }
}

// The fitted dither in colodore colours: every preview shows its plane, and the C64 colour picture
// is the final picture, which is what the C64 shows.
void MainWindowTest::fullProcessWithFittedDither() {
    Window window;
    window.Open(Corpus(Astronaut));
    window.Click("RadioButton5");
    // Index 1 is Colodore Palette (see paletteChoice).
    window.Find<QComboBox>("ComboBox1")->setCurrentIndex(1);
    window.Process();
    const auto& state = window.Form.State();
    QCOMPARE(window.Status(), ProcessedText);
    QCOMPARE(state.ConversionReady, 1u);
    // With the fitted dither the C64 colour plane and the final plane are equal entry for entry.
    QVERIFY(state.C64ColourPlane == state.FinalPlane);
    QCOMPARE(FirstDifference(window.Preview("Image2"), state.C64ColourPlane), QString());
    QCOMPARE(FirstDifference(window.Preview("Image3"), state.FinalPlane), QString());
    QCOMPARE(FirstDifference(window.Preview("Image4"), state.HiresLayerPlane), QString());
    QCOMPARE(FirstDifference(window.Preview("Image5"), state.OverlayLayerPlane), QString());
    // ColourCodeOf must find a code of 0 or more in the Colodore palette for each final entry.
    for (int i = 0; i < vexlo::PicturePixels; ++i)
        QVERIFY(vexlo::ColourCodeOf(static_cast<vexlo::RGB24>(state.FinalPlane[i]),
                                    PaletteChoice::Colodore) >= 0);
}

void MainWindowTest::openDialogSetUp() {
    Window window;
    const WindowSnapshot atStart(window);
    // std::nullopt answers as if Cancel were pressed.
    window.Dialogs.Answer(std::nullopt);
    window.Trigger("Open1");
    // The user typed a name last time; the next Open presets the field again.
    window.Form.findChild<QFileDialog*>(QStringLiteral("OpenDialog1"))
        ->selectFile(QStringLiteral("other.jpg"));
    window.Dialogs.Answer(std::nullopt);
    window.Trigger("Open1");

    // Both Opens asked for a dialog and both were set up alike: the name set by selectFile was
    // replaced by the preset field again.
    QCOMPARE(window.Dialogs.Requests.size(), std::size_t{2});
    for (const auto& request : window.Dialogs.Requests) {
        QCOMPARE(request.Mode, QFileDialog::AcceptOpen);
        QCOMPARE(request.FileMode, QFileDialog::ExistingFile);
        QCOMPARE(request.FileNameField, QStringLiteral("*.jpg;*.bmp"));
        QCOMPARE(request.DefaultSuffix, QStringLiteral("jpg"));
        QCOMPARE(request.NameFilters, QStringList({QStringLiteral("Pictures (*.jpg *.jpeg *.bmp *.png)"),
                                                   QStringLiteral("All files (*)")}));
    }
    QVERIFY(WindowSnapshot(window) == atStart); // cancelled: nothing changes
}

void MainWindowTest::openPicture_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("copyAs"); // the name the file is given first, or empty
    QTest::addColumn<OpenOutcome>("outcome");
    QTest::addColumn<QSize>("size");
    // Sizes are those of the decoded picture after any turn: the coffee files with an orientation
    // tag come out 400 wide and 600 high, the others 600 by 400.
    QTest::newRow("JFIF JPEG") << Astronaut << QString() << OpenOutcome::Loaded << QSize(512, 512);
    QTest::newRow("BMP") << "bmp/good/photo_24bit_bottomup_chelsea.bmp" << QString() << OpenOutcome::Loaded
                         << QSize(451, 300);
    // copyAs gives the file a name that does not match its contents, so the type must be found
    // from the bytes.
    QTest::newRow("JFIF named .bmp") << Coffee << "coffee.bmp" << OpenOutcome::Loaded << QSize(600, 400);
    QTest::newRow("BMP named .jpg") << "bmp/good/photo_8bit_palette_chelsea.bmp"
                                    << "chelsea.jpg" << OpenOutcome::Loaded << QSize(451, 300);
    // What the first bytes pass over is recognised by content (it used to be passed over silently).
    QTest::newRow("Exif-first JPEG") << "jpeg/exif_app1_first_camera_coffee.jpg" << QString()
                                     << OpenOutcome::Loaded << QSize(600, 400);
    QTest::newRow("Exif-first JPEG turned upright")
        << "jpeg/exif_orientation6_coffee.jpg" << QString() << OpenOutcome::Loaded << QSize(400, 600);
    // A photo re-saved by ImageMagick, Pillow or a phone app: the first bytes claim it, its tag turns it.
    QTest::newRow("JFIF JPEG turned upright")
        << "jpeg/jfif_exif_orientation6_coffee.jpg" << QString() << OpenOutcome::Loaded << QSize(400, 600);
    QTest::newRow("Adobe CMYK JPEG") << "jpeg/cmyk_adobe_coffee.jpg" << QString() << OpenOutcome::Loaded
                                     << QSize(600, 400);
    QTest::newRow("greyscale JPEG") << "jpeg/greyscale_coffee.jpg" << QString() << OpenOutcome::Loaded
                                    << QSize(600, 400);
    QTest::newRow("PNG named .jpg") << "other/png_named_as.jpg" << QString() << OpenOutcome::Loaded
                                    << QSize(400, 328);
    // A size is checked only for loaded pictures; the failures pass an empty QSize.
    QTest::newRow("broken BMP") << BrokenBmp << QString() << OpenOutcome::ErrorBox << QSize();
    QTest::newRow("text starting with B")
        << "other/text_starts_with_B.txt" << QString() << OpenOutcome::ErrorBox << QSize();
    QTest::newRow("empty file") << "other/empty.jpg" << QString() << OpenOutcome::NotAPicture << QSize();
    // An empty file name means the test writes its own text file, under the copyAs name in a
    // temporary folder.
    QTest::newRow("text file") << ""
                               << "notes.jpg" << OpenOutcome::NotAPicture << QSize();
}

void MainWindowTest::openPicture() {
    QFETCH(QString, file);
    QFETCH(QString, copyAs);
    QFETCH(OpenOutcome, outcome);
    QFETCH(QSize, size);
    // The folder lives until the test ends, so the copied or written file is still there for the
    // Open.
    QTemporaryDir folder;
    QString path = Corpus(file);
    if (file.isEmpty()) { // a text file of its own
        QFile text(folder.filePath(copyAs));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Dear diary,\n");
        path = text.fileName();
    } else if (!copyAs.isEmpty()) {
        QVERIFY(QFile::copy(path, folder.filePath(copyAs)));
        path = folder.filePath(copyAs);
    }

    // A converted, scrolled picture that a failed or ignored Open must leave alone.
    Window window;
    // Emblem is 256 by 256, so the bars reach -112 and -88, and the values -50 and -40 lie inside
    // them.
    window.Open(Corpus(Emblem));
    window.Process();
    window.HorizontalBar()->setValue(-50);
    window.VerticalBar()->setValue(-40);
    QVERIFY(!IsBlack(window.Preview("Image3")));
    const WindowSnapshot before(window);

    // The Open under test; Open queues its answer.
    window.Open(path);

    switch (outcome) {
    case OpenOutcome::NotAPicture: { // nothing changes but the status line, which says so
        QVERIFY(window.Dialogs.Errors.isEmpty());
        QCOMPARE(window.Status(), NotAPictureText(path));
        // Only the status line may differ, so before's status is copied in and then the rest is
        // compared.
        WindowSnapshot after(window);
        after.Status = before.Status;
        QVERIFY(after == before);
        break;
    }
    case OpenOutcome::ErrorBox:
        QCOMPARE(window.Dialogs.Errors.size(), 1);
        // The error message starts with the path of the file.
        QVERIFY2(window.Dialogs.Errors.first().startsWith(path), qPrintable(window.Dialogs.Errors.first()));
        QVERIFY(WindowSnapshot(window) == before);
        break;
    case OpenOutcome::Loaded: {
        QVERIFY(window.Dialogs.Errors.isEmpty());
        QCOMPARE(window.Status(), QStringLiteral("Loaded ") + path);
        QVERIFY(window.Find<QPushButton>("Button1")->isEnabled());
        // The horizontal minimum is 144 less the width and the vertical one 168 less the height:
        // for 512 by 512 that is -368 and -344. The maximum and the starting value are 0, the
        // top-left corner.
        QCOMPARE(window.HorizontalBar()->minimum(), 144 - size.width());
        QCOMPARE(window.VerticalBar()->minimum(), 168 - size.height());
        for (QScrollBar* bar : {window.HorizontalBar(), window.VerticalBar()}) {
            QVERIFY(bar->isEnabled());
            QCOMPARE(bar->maximum(), 0);
            QCOMPARE(bar->value(), 0);
        }
        // The crop is compared pixel for pixel with the decoder's own picture, from its top-left
        // corner.
        const vexlo::Picture picture = Decoded(path);
        QCOMPARE(QSize(picture.Width, picture.Height), size);
        const QImage crop = window.Preview("Image1");
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 144; ++x)
                if (crop.pixel(x, y) != PixelOf(picture, x, y))
                    QFAIL(qPrintable(QStringLiteral("crop %1,%2").arg(x).arg(y)));
        // The new picture clears the four result previews to black.
        for (const char* name : {"Image2", "Image3", "Image4", "Image5"})
            QVERIFY2(IsBlack(window.Preview(name)), name);
        QCOMPARE(window.Find<QProgressBar>("ProgressBar1")->value(), 0);
        // The earlier result is no longer on screen, so it is no longer saved under the new name.
        QCOMPARE(window.Form.State().ConversionReady, 0u);
        break;
    }
    }
}

void MainWindowTest::failedOrCancelledFirstOpen() {
    Window window;
    // The untouched window, which a cancel and a failed Open must both leave as it is.
    const WindowSnapshot atStart(window);
    window.Dialogs.Answer(std::nullopt);
    window.Trigger("Open1");
    window.Open(Corpus(BrokenBmp));
    QCOMPARE(window.Dialogs.Errors.size(), 1);
    QVERIFY(WindowSnapshot(window) == atStart);
    // Nothing has loaded, so Process stays disabled.
    QVERIFY(!window.Find<QPushButton>("Button1")->isEnabled());
}

// After a file that did not load, the status line does not keep saying so beside a later error.
void MainWindowTest::laterErrorReplacesAnEarlierFailureInTheStatusLine() {
    QTemporaryDir folder;
    const QString notes = folder.filePath(QStringLiteral("notes.jpg"));
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Dear diary\n");
    file.close();
    Window window;
    // The text file named .jpg only puts its message in the status line; the broken BMP that
    // follows shows an error box.
    window.Open(notes);
    QCOMPARE(window.Status(), NotAPictureText(notes));
    window.Open(Corpus(BrokenBmp));
    QCOMPARE(window.Dialogs.Errors.size(), 1);
    // The status line then shows the first line of the error box's message, with nothing left of
    // the first failure.
    QCOMPARE(window.Status(), window.Dialogs.Errors.first().section(QLatin1Char('\n'), 0, 0));
}

// A truncated JPEG loads with the warning vexlo prints for it.
void MainWindowTest::damagedPictureWarnsInTheStatusLine() {
    Window window;
    const QString path = Corpus(QStringLiteral("jpeg/truncated_50pct_coffee.jpg"));
    window.Open(path);
    QVERIFY(window.Dialogs.Errors.isEmpty());
    // The status names the file, then its first warning with a count of the others.
    QCOMPARE(window.Status(),
             QStringLiteral("Loaded ") + path +
                 QStringLiteral(": truncated file: the missing part is grey (Premature end of JPEG "
                                "file) (and 1 more warnings)"));
    QVERIFY(window.Find<QPushButton>("Button1")->isEnabled());
}

void MainWindowTest::scrollBarsMoveTheCrop() {
    Window window;
    const QString path = Corpus(Coffee);
    window.Open(path);
    const vexlo::Picture picture = Decoded(path);
    // For 600 by 400: 144 - 600 = -456 and 168 - 400 = -232.
    QCOMPARE(window.HorizontalBar()->minimum(), -456);
    QCOMPARE(window.VerticalBar()->minimum(), -232);

    // True when the crop shows the picture from column left and row top on; the reference comes
    // from the decoder, not from the window.
    const auto cropShows = [&](int left, int top) {
        const QImage crop = window.Preview("Image1");
        for (int y = 0; y < 168; ++y)
            for (int x = 0; x < 144; ++x)
                if (crop.pixel(x, y) != PixelOf(picture, left + x, top + y)) return false;
        return true;
    };

    // A bar's value is the crop's offset negated: -200 and -100 show the picture from column 200
    // and row 100.
    window.HorizontalBar()->setValue(-200);
    window.VerticalBar()->setValue(-100);
    QVERIFY(cropShows(200, 100));
    QCOMPARE(window.Form.State().CropX, -200);
    QCOMPARE(window.Form.State().CropY, -100);

    // One pixel per arrow click and per click in the trough.
    window.HorizontalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step added moves the value from -200 to -199, so the crop now starts at column 199.
    QCOMPARE(window.HorizontalBar()->value(), -199);
    window.VerticalBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    // pageStep is 1, so a page step down the vertical bar moves it from -100 to -101, which is row
    // 101.
    QCOMPARE(window.VerticalBar()->value(), -101);
    QVERIFY(cropShows(199, 101));

    // Thumbs at the far left and top: the right and bottom edges of the picture.
    window.HorizontalBar()->setValue(window.HorizontalBar()->minimum());
    window.VerticalBar()->setValue(window.VerticalBar()->minimum());
    // At the minimum the crop starts at 456 and 232, so its last column and row, 599 and 399, are
    // the picture's last.
    QVERIFY(cropShows(456, 232));

    // Reloading returns to the top-left corner.
    window.Open(path);
    // Opening the same file again sets both bars back to 0.
    QCOMPARE(window.HorizontalBar()->value(), 0);
    QCOMPARE(window.VerticalBar()->value(), 0);
    QVERIFY(cropShows(0, 0));
}

// Open clears the crop first: the rest of the previous picture used to stay beside a smaller one
// and be converted with it.
void MainWindowTest::smallerPictureStartsOnBlack() {
    Window window;
    window.Open(Corpus(Coffee));
    window.HorizontalBar()->setValue(-200);
    window.VerticalBar()->setValue(-100);
    // The large coffee picture fills the crop before the small one is opened.
    QVERIFY(!IsBlack(window.Preview("Image1")));

    const QString small = Corpus(QStringLiteral("bmp/good/pal4rle.bmp")); // 127 x 64
    window.Open(small);
    const vexlo::Picture picture = Decoded(small);
    QCOMPARE(QSize(picture.Width, picture.Height), QSize(127, 64));
    // A picture narrower than 144 and lower than 168 leaves nothing to scroll: 144 - 127 and 168 -
    // 64 are positive, yet both bars stay at 0 to 0.
    for (QScrollBar* bar : {window.HorizontalBar(), window.VerticalBar()}) {
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(bar->value(), 0);
    }
    const QImage crop = window.Preview("Image1");
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 144; ++x) {
            // Inside the 127 by 64 picture the crop shows its pixels; everywhere else it is opaque
            // black.
            const QRgb expected = x < 127 && y < 64 ? PixelOf(picture, x, y) : 0xFF000000u;
            if (crop.pixel(x, y) != expected) QFAIL(qPrintable(QStringLiteral("crop %1,%2").arg(x).arg(y)));
        }

    // So it converts as in a window that opened it first (and as vexlo converts it).
    window.Process();
    Window fresh;
    fresh.Open(small);
    fresh.Process();
    // The raw results of the reused window and of the fresh one must match byte for byte.
    QVERIFY(window.Form.State().RawBuffer == fresh.Form.State().RawBuffer);
}

void MainWindowTest::fullProcessWithCustomDither() {
    Window window;
    window.Open(Corpus(Astronaut));
    window.Click("RadioButton1");
    // Set up after the Open, the spy catches only the StatusTextChanged signals of the run, each
    // with the text as its first argument.
    QSignalSpy statusTexts(&window.Form, &TForm1::StatusTextChanged);

    window.Process();

    const auto& state = window.Form.State();
    // The texts in the order the run sets them, trailing spaces included: three steps, one check
    // for each colour from 0 to 15, the render with the chosen overlay colour, then Processed.
    QStringList expected = {QStringLiteral("Seperating R,G,B channels                  "),
                            QStringLiteral("Dithering image using C64 colors              "),
                            QStringLiteral("Mapping to closest c64 colors")};
    for (int colour = 0; colour < 16; ++colour)
        expected << QStringLiteral("HIFLI Conversion overlay error check %1").arg(colour);
    // The overlay colour is read back from the state, where the run left its choice.
    expected << QStringLiteral("Rendering HiFli Image using Sprite overlay col %1")
                    .arg(state.TemplateOverlayColour)
             << ProcessedText;
    QStringList seen;
    for (const QList<QVariant>& signal : statusTexts)
        seen << signal.first().toString();
    QCOMPARE(seen, expected);
    QCOMPARE(window.Status(), ProcessedText);
    // The progress bar is back at 0 when a run ends.
    QCOMPARE(window.Find<QProgressBar>("ProgressBar1")->value(), 0);
    QCOMPARE(state.ConversionReady, 1u);

    QCOMPARE(FirstDifference(window.Preview("Image2"), state.C64ColourPlane), QString());
    QCOMPARE(FirstDifference(window.Preview("Image3"), state.FinalPlane), QString());
    QCOMPARE(FirstDifference(window.Preview("Image4"), state.HiresLayerPlane), QString());
    QCOMPARE(FirstDifference(window.Preview("Image5"), state.OverlayLayerPlane), QString());
    QVERIFY(!IsBlack(window.Preview("Image3")));
}

// Repaints are paced to the screen's frame rate, but none is lost: when a run returns, before the
// event loop runs again, every control shows on screen what it holds.
void MainWindowTest::screenIsUpToDateWhenProcessReturns() {
    Window window;
    // The window must be shown and exposed, or no paint events happen at all.
    window.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.Form));
    window.Open(Corpus(Astronaut));
    // A short wait lets the Open's paints be handled before any watching starts.
    QTest::qWait(50);
    // Installed after the Open, the recorder notes only paints made during Process.
    PaintRecorder painted;
    for (const char* name : {"Image2", "Image3", "Image4", "Image5"})
        painted.Watch(window.Find<PictureBox>(name));
    painted.Watch(window.Find<QLabel>("StatusPanel"));
    auto* progress = window.Find<QProgressBar>("ProgressBar1");
    painted.Watch(progress);
    const int progressBefore = progress->value(); // what the screen shows until it is painted again

    window.Process();

    // These checks run straight after Process returns, with no event processing in between, so
    // every watched picture must have painted during the run: one never painted gives an empty
    // QVariant and fails, and so does the status label.
    for (const char* name : {"Image2", "Image3", "Image4", "Image5"})
        QVERIFY2(painted.LastPainted.value(window.Find<PictureBox>(name)).value<QImage>() ==
                     window.Preview(name),
                 name);
    QCOMPARE(painted.LastPainted.value(window.Find<QLabel>("StatusPanel")).toString(), ProcessedText);
    // The progress bar may go unpainted if its value ends where it was; the screen then still
    // shows progressBefore, which must equal its value.
    QCOMPARE(painted.LastPainted.value(progress, progressBefore).toInt(), progress->value());
}

void MainWindowTest::previewOnlyAfterFullRun() {
    QTemporaryDir folder;
    Window window;
    window.Open(Corpus(Astronaut));
    window.Process();
    window.Dialogs.Answer(folder.filePath(QStringLiteral("full.raw")));
    // The raw data of the full run, the reference for the saves below.
    window.Trigger("SaveRaw1");
    const QByteArray fullRun = FileBytes(folder.filePath(QStringLiteral("full.raw")));
    // A raw file is 16384 bytes.
    QCOMPARE(fullRun.size(), 16384);

    window.Click("CheckBox3");
    window.Click("RadioButton4"); // the colour planes change; the saved result must not
    window.Process();

    QCOMPARE(window.Status(), PreviewOnlyText);
    QCOMPARE(FirstDifference(window.Preview("Image2"), window.Form.State().C64ColourPlane), QString());
    QVERIFY(!IsBlack(window.Preview("Image2")));
    // Preview Only shows the colour conversion alone: the other three previews are black.
    for (const char* name : {"Image3", "Image4", "Image5"})
        QVERIFY2(IsBlack(window.Preview(name)), name);

    // Names are used as typed: no extension added; the dialog asks before it replaces a file.
    const QString rawPath = folder.filePath(QStringLiteral("again"));
    // The Save Prg target is the existing full.raw, which holds raw data and no picture, so it may
    // be replaced.
    const QString prgPath = folder.filePath(QStringLiteral("full.raw"));
    window.Dialogs.Answer(rawPath);
    window.Trigger("SaveRaw1");
    window.Dialogs.Answer(prgPath);
    window.Trigger("SavePrg1");
    QVERIFY(window.Dialogs.Errors.isEmpty());
    // The raw save still writes the full run's result: the Preview Only run did not change what is
    // saved.
    QCOMPARE(FileBytes(rawPath), fullRun);
    QVERIFY(!QFile::exists(rawPath + QStringLiteral(".raw")));
    const QByteArray prg = FileBytes(prgPath);
    // A Prg is 30722 bytes and ends with the 16384 raw bytes.
    QCOMPARE(prg.size(), 30722);
    QCOMPARE(prg.right(16384), fullRun);

    QCOMPARE(window.Dialogs.Requests.size(), std::size_t{4}); // Open, then three saves
    // The three save requests in order, Save Raw twice and then Save Prg; each has one filter, no
    // default suffix and asks before replacing.
    const QStringList filters[] = {{QStringLiteral("Raw Data file (*.raw)")},
                                   {QStringLiteral("Raw Data file (*.raw)")},
                                   {QStringLiteral("C64 prg file (*.prg)")}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& request = window.Dialogs.Requests[i + 1];
        QCOMPARE(request.Mode, QFileDialog::AcceptSave);
        QCOMPARE(request.NameFilters, filters[i]);
        QCOMPARE(request.DefaultSuffix, QString());
        QVERIFY(request.ConfirmsOverwrite);
    }
    QCOMPARE(window.Status(), QStringLiteral("Saved ") + prgPath);
}

void MainWindowTest::failedSaveShowsErrorBox() {
    QTemporaryDir folder;
    Window window;
    window.Open(Corpus(Emblem));
    window.Process();

    // A file in a folder that does not exist cannot be written.
    const QString missingFolder = folder.filePath(QStringLiteral("missing/picture.prg"));
    window.Dialogs.Answer(missingFolder);
    window.Trigger("SavePrg1");
    QCOMPARE(window.Dialogs.Errors.size(), 1);
    // The error box names the path first.
    QVERIFY2(window.Dialogs.Errors.first().startsWith(missingFolder),
             qPrintable(window.Dialogs.Errors.first()));

    window.Dialogs.Answer(std::nullopt); // cancelled: nothing written, nothing said
    window.Trigger("SaveRaw1");
    // Still one error: the cancelled save added none.
    QCOMPARE(window.Dialogs.Errors.size(), 1);
    // The folder is empty, so the failed save created neither the folder nor the file.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // Neither the failed nor the cancelled save changed the status line.
    QCOMPARE(window.Status(), ProcessedText);
}

// Save Packed Prg writes the program Save Prg writes, packed, with the same dialog habits.
void MainWindowTest::savePackedPrg() {
    QTemporaryDir folder;
    Window window;
    window.Open(Corpus(Astronaut));
    window.Process();
    const QString plainPath = folder.filePath(QStringLiteral("plain.prg"));
    const QString packedPath = folder.filePath(QStringLiteral("packed"));
    window.Dialogs.Answer(plainPath);
    window.Trigger("SavePrg1");
    window.Dialogs.Answer(packedPath);
    window.Trigger("SavePackedPrg1");
    QVERIFY(window.Dialogs.Errors.isEmpty());

    const QByteArray plain = FileBytes(plainPath);
    QCOMPARE(plain.size(), 30722);
    // The 30722 bytes read are copied into a PrgFile from its first byte.
    auto plainFile = std::make_unique<vexlo::PrgFile>();
    std::copy(plain.begin(), plain.end(), plainFile->begin());
    // MakePackedPrg run on the plain program gives the bytes the packed save must have written.
    const std::vector<std::uint8_t> expected = vexlo::MakePackedPrg(*plainFile);
    const QByteArray packed = FileBytes(packedPath); // the name as typed
    QCOMPARE(packed, QByteArray(reinterpret_cast<const char*>(expected.data()),
                                static_cast<qsizetype>(expected.size())));
    // Packing must more than halve the file: under 15361 bytes.
    QVERIFY(packed.size() < plain.size() / 2);

    QCOMPARE(window.Dialogs.Requests.size(), std::size_t{3}); // Open, Save Prg, Save Packed Prg
    const auto& request = window.Dialogs.Requests.back();
    QCOMPARE(request.Mode, QFileDialog::AcceptSave);
    // One filter and no default suffix, so "packed" is saved under exactly that name.
    QCOMPARE(request.NameFilters, QStringList{QStringLiteral("Packed C64 prg file (*.prg)")});
    QCOMPARE(request.DefaultSuffix, QString());
    QVERIFY(request.ConfirmsOverwrite);
    QCOMPARE(window.Status(), QStringLiteral("Saved ") + packedPath);
}

// Each save command says what it did: the file it saved, or that there is nothing to save yet
// (before a full Process they used to do nothing at all, and a save said nothing either).
void MainWindowTest::saveCommandsSayWhatTheyDid() {
    QTemporaryDir folder;
    Window window;
    for (const char* save : {"SavePrg1", "SavePackedPrg1", "SaveRaw1"}) {
        // The status is set to something else before each try, so the message must be written each
        // time, not left over.
        window.Form.SetStatusText("before");
        window.Trigger(save);
        // With no picture loaded, each save says there is nothing to save and opens no dialog.
        QCOMPARE(window.Status(), NothingToSaveText);
    }
    window.Open(Corpus(Emblem));
    // A Preview Only run leaves no result to save.
    window.Click("CheckBox3"); // Preview Only: still nothing to save
    window.Process();
    window.Trigger("SaveRaw1");
    QCOMPARE(window.Status(), NothingToSaveText);
    // Only the Open's dialog was asked for.
    QCOMPARE(window.Dialogs.Requests.size(), std::size_t{1}); // the Open: no save dialog yet
    QVERIFY(window.Dialogs.Errors.isEmpty());

    // Unticking Preview Only and processing again gives a result to save.
    window.Click("CheckBox3");
    window.Process();
    const struct {
        const char* action;
        const char* name;
    } saves[] = {{"SavePrg1", "a.prg"}, {"SavePackedPrg1", "b.prg"}, {"SaveRaw1", "c"}};
    for (const auto& save : saves) {
        const QString path = folder.filePath(QLatin1String(save.name));
        window.Dialogs.Answer(path);
        window.Trigger(save.action);
        // Each save reports the path it wrote, and the file exists.
        QCOMPARE(window.Status(), QStringLiteral("Saved ") + path);
        QVERIFY(QFile::exists(path));
    }
    QVERIFY(window.Dialogs.Errors.isEmpty());
}

// A file that holds a picture is never replaced, whatever the dialog's answer to its question: an
// error box says why and nothing is written (the check vexlo makes of its outputs). Other files are.
void MainWindowTest::saveNeverReplacesAPicture() {
    QTemporaryDir folder;
    Window window;
    window.Open(Corpus(Astronaut));
    window.Process();
    // Each case names an action, a corpus file and the kind of picture the error must name; the
    // target is always photo.prg, so the kind is found from the bytes, and the PNG named .jpg is
    // reported as PNG.
    const struct {
        const char* action;
        QString original; // copied into the folder as the target
        const char* kind;
    } cases[] = {{"SavePrg1", Astronaut, "JPEG"},
                 {"SavePackedPrg1", QStringLiteral("other/png_named_as.jpg"), "PNG"},
                 {"SaveRaw1", Emblem, "BMP"},
                 {"SavePrg1", QStringLiteral("jpeg/exif_app1_first_camera_coffee.jpg"), "JPEG"}};
    for (const auto& c : cases) {
        const QString target = folder.filePath(QStringLiteral("photo.prg"));
        // The earlier copy is removed first, since QFile::copy does not overwrite an existing
        // file.
        QFile::remove(target);
        QVERIFY(QFile::copy(Corpus(c.original), target));
        const QByteArray before = FileBytes(target);
        // Errors are cleared for each case, so the comparison checks that this save gave exactly
        // one message.
        window.Dialogs.Errors.clear();
        window.Dialogs.Answer(target);
        window.Trigger(c.action);
        // The message gives the target path, says it is not replaced and names the kind of picture
        // inside.
        QCOMPARE(window.Dialogs.Errors,
                 QStringList{target + QStringLiteral(": not replaced: the file holds a %1 picture")
                                          .arg(QLatin1String(c.kind))});
        // The file's bytes are unchanged and the status still says Processed.
        QCOMPARE(FileBytes(target), before);
        QCOMPARE(window.Status(), ProcessedText);
    }
    // Only photo.prg is in the folder: no save left another file beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("photo.prg")});

    const QString notes = folder.filePath(QStringLiteral("notes.raw"));
    QFile text(notes);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    window.Dialogs.Answer(notes);
    window.Trigger("SaveRaw1");
    // A text file is replaced with the 16384 raw bytes.
    QCOMPARE(FileBytes(notes).size(), 16384);
    QCOMPARE(window.Status(), QStringLiteral("Saved ") + notes);
}

void MainWindowTest::displayOperationsPaintUnscaled_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("image");
    // Each row pairs an index into the operations array below with the preview that operation must
    // paint.
    QTest::newRow("ShowC64Image") << 0 << "Image2";
    QTest::newRow("ShowFinalImage") << 1 << "Image3";
    QTest::newRow("ShowHiresLayer") << 2 << "Image4";
    QTest::newRow("ShowOverlayLayer") << 3 << "Image5";
}

void MainWindowTest::displayOperationsPaintUnscaled() {
    QFETCH(int, operation);
    QFETCH(QString, image);
    Window window;
    // The visible entries set include the corners 0,0 and 143,167, so the preview must be neither
    // scaled nor shifted.
    auto plane = std::make_unique<vexlo::Plane>();
    (*plane)[vexlo::PlaneIndex(0, 0)] = 0x7E352B;     // C64 red, bytes in their places
    (*plane)[vexlo::PlaneIndex(143, 167)] = 0xA3A3A3; // the last pixel
    (*plane)[vexlo::PlaneIndex(9, 1)] = 0x6EB7C1;
    (*plane)[vexlo::PicturePixels] = 0xFFFFFF; // the tail is never shown
    // Lambdas rather than pointers to the members: GCC 12 with -fsanitize=undefined calls the
    // wrong override through a pointer to a virtual member that overrides a second base's.
    using Operation = void (*)(TForm1&, const vexlo::Plane&);
    const Operation operations[] = {
        [](TForm1& form, const vexlo::Plane& plane) { form.ShowC64Image(plane); },
        [](TForm1& form, const vexlo::Plane& plane) { form.ShowFinalImage(plane); },
        [](TForm1& form, const vexlo::Plane& plane) { form.ShowHiresLayer(plane); },
        [](TForm1& form, const vexlo::Plane& plane) { form.ShowOverlayLayer(plane); },
    };
    // Runs the one operation that this row names.
    operations[operation](window.Form, *plane);

    const QImage preview = window.Preview(image.toLatin1().constData());
    QCOMPARE(preview.size(), QSize(144, 168));
    // QImage::pixel adds the opaque alpha: 0x7E352B reads back as 0xFF7E352B.
    QCOMPARE(preview.pixel(0, 0), 0xFF7E352Bu);
    QCOMPARE(preview.pixel(143, 167), 0xFFA3A3A3u);
    QCOMPARE(preview.pixel(9, 1), 0xFF6EB7C1u);
    // Every other shown position matches the plane as well.
    QCOMPARE(FirstDifference(preview, *plane), QString());
    // Each operation paints its own preview only; the other four stay black.
    for (const char* other : {"Image1", "Image2", "Image3", "Image4", "Image5"})
        if (image != QLatin1String(other)) QVERIFY2(IsBlack(window.Preview(other)), other);
}

void MainWindowTest::errorInCommandShowsErrorBox() {
    Window window;
    // Fail makes the next dialog request fail with this message, and the error box shows exactly
    // that text.
    window.Dialogs.Fail("cannot read the folder");
    window.Trigger("Open1");
    QCOMPARE(window.Dialogs.Errors, QStringList{QStringLiteral("cannot read the folder")});

    // The window goes on.
    window.Open(Corpus(Emblem));
    // A later Open works as usual after the error.
    QCOMPARE(window.Status(), QStringLiteral("Loaded ") + Corpus(Emblem));
}

void MainWindowTest::exitEndsTheEventLoop() {
    Window window;
    window.Form.show();
    // The zero-delay timer fires only once exec below has started the loop, so Exit runs inside
    // it.
    QTimer::singleShot(0, &window.Form, [&] { window.Trigger("Exit1"); });
    QTimer giveUp; // in case Exit does nothing
    giveUp.setSingleShot(true);
    // If Exit has not ended the loop after 5 seconds, the loop ends with 1 and the comparison with
    // 0 fails instead of the test hanging.
    connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(5000);
    // exec returns the code the loop ended with, and Exit must end it with 0.
    QCOMPARE(QCoreApplication::exec(), 0);
}

// QTEST_MAIN supplies the main that creates the application and runs every slot; the moc include
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
