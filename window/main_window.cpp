#include "window/main_window.h"

#include "core/crop.h"
#include "core/presets.h"
#include "io/picture_loader.h"
#include "io/save_commands.h"
#include "window/about_window.h"
#include "window/command_line.h"
#include "window/crop_gestures.h"
#include "window/live_process.h"
#include "window/picture_box.h"
#include "window/picture_size_control.h"
#include "window/sized_picture.h"
#include "window/slider_readout.h"
#include "window/texts.h"
#include "window/window_dialogs.h"
#include "window/window_font.h"
#include "window/window_settings.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace vexlo {
namespace {

constexpr int ClientWidth = 860;
constexpr int ClientHeight = 444;
constexpr int MaximumZoom = 3;
constexpr int OptionPanelMargin = 3;       // an option's caption ends a pixel clear of its panel's frame
constexpr int ProgressRange = PictureRows; // 0..168; a stage never shows the maximum
constexpr qint64 FrameNanoseconds = 16'000'000;
// Ends the name the save dialog suggests for a packed program, so that it keeps off the plain one.
constexpr char PackedPrgNameEnding[] = "-packed.prg";

template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QFrame* MakePanel(QWidget* parent, const char* name, QRect place, QFrame::Shadow bevel = QFrame::Sunken) {
    auto* panel = Place(new QFrame(parent), name, place.x(), place.y(), place.width(), place.height());
    panel->setFrameStyle(QFrame::Panel | bevel);
    panel->setLineWidth(1);
    return panel;
}

// Labels size themselves to their text, so a caption is never cut where the font is wider.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setAlignment(alignment);
    Place(label, name, place.x(), place.y(), std::max(place.width(), label->sizeHint().width()),
          place.height());
    return label;
}

// Check boxes and radio buttons grow to show their whole caption where the font is wider than the
// one the places were laid out for, as far as their panel leaves room: a pixel clear of its frame
// (FitCaptions widens the panel where that is not enough).
template <class Option>
Option* MakeOption(QWidget* panel, const char* name, const char* caption, QRect place) {
    auto* option = new Option(QString::fromLatin1(caption), panel);
    const int room = panel->width() - OptionPanelMargin - place.x();
    const int width = std::max(place.width(), std::min(option->sizeHint().width(), room));
    return Place(option, name, place.x(), place.y(), width, place.height());
}

QFrame* MakeMarker(QWidget* parent, const char* name, QRect place, QColor colour) {
    auto* marker = Place(new QFrame(parent), name, place.x(), place.y(), place.width(), place.height());
    QPalette palette = marker->palette();
    palette.setColor(QPalette::Window, colour);
    marker->setPalette(palette);
    marker->setAutoFillBackground(true);
    return marker;
}

// The slider leaves room on its right for the label that shows its value.
QSlider* MakeToneSlider(QWidget* parent, const char* name, const char* readoutName, int top) {
    auto* slider = Place(new QSlider(Qt::Horizontal, parent), name, 20, top, 344, 12);
    slider->setRange(ToneMinimum, ToneMaximum);
    slider->setValue(0);
    auto* readout = Place(new QLabel(parent), readoutName, 366, top - 1, 26, 14);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    new SliderReadout(slider, readout);
    return slider;
}

QScrollBar* MakeCropScrollBar(QWidget* parent, const char* name, Qt::Orientation orientation, QRect place) {
    auto* bar =
        Place(new QScrollBar(orientation, parent), name, place.x(), place.y(), place.width(), place.height());
    bar->setRange(0, 0);
    bar->setSingleStep(1); // one pixel per arrow click
    bar->setPageStep(1);   // and per click in the trough
    bar->setEnabled(false);
    return bar;
}

QImage BlackPicture() {
    QImage picture(PictureColumns, PictureRows, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

// Qt's pixel word is 0xAARRGGBB: an RGB24 goes in as it is, made opaque.
template <class Pixels> void PaintPixels(const Pixels& pixels, QImage& picture) {
    for (int y = 0; y < PictureRows; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < PictureColumns; ++x)
            row[x] = 0xFF000000u |
                     (static_cast<std::uint32_t>(pixels[static_cast<std::size_t>(PlaneIndex(x, y))]) &
                      0x00FFFFFFu);
    }
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Position 0, range 0..0, then the minimum from the picture size. Each change of the position
// runs the change handler, which redraws the crop.
void ResetCropScrollBar(QScrollBar& bar, int minimum) {
    bar.setEnabled(true);
    bar.setValue(0);
    bar.setRange(0, 0);
    bar.setMinimum(minimum);
}

} // namespace

TForm1::TForm1(WindowDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), state_(std::make_unique<ConverterState>()),
      sized_(std::make_unique<SizedPicture>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(MainWindowCaption));
    setFont(WindowFont());
    setAcceptDrops(true);
    CreateControls();
    CreateMenu();
    ConnectHandlers();
    state_->Worker.Start(); // a fitted Process shares its work with the second core
    ShowSourceCrop();       // SourceCrop is black at start, like the four result previews
    FlushRepaints();
    resize(minimumSizeHint());
    layout()->activate();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
    // The client area keeps its size and stays in the middle of a window made larger.
    auto* surround = new QWidget(this);
    surround->setObjectName(QStringLiteral("ClientSurround"));
    QPalette face = surround->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    surround->setPalette(face);
    surround->setAutoFillBackground(true);
    auto* centring = new QGridLayout(surround);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* client = new QWidget(surround);
    client_ = client;
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    client->setPalette(face);
    client->setAutoFillBackground(true);
    centring->addWidget(client, 0, 0, Qt::AlignCenter);
    setCentralWidget(surround);

    titlelogo = Place(new PictureBox(QImage(QStringLiteral(":/artwork/banner.png")), client), "titlelogo", 2,
                      2, 862, 94);

    auto* panel1 = MakePanel(client, "Panel1", {0, 98, 161, 183});
    QFrame* panels[] = {panel1, nullptr, nullptr, nullptr, nullptr}; // left to right
    Image1 = Place(new PictureBox(BlackPicture(), panel1), "Image1", 8, 8, PictureColumns, PictureRows);
    ScrollBar1 = MakeCropScrollBar(client, "ScrollBar1", Qt::Horizontal, {0, 287, 161, 16});
    ScrollBar2 = MakeCropScrollBar(client, "ScrollBar2", Qt::Vertical, {167, 98, 16, 183});

    panels[1] = MakePanel(client, "Panel2", {189, 98, 161, 183});
    Image2 = Place(new PictureBox(BlackPicture(), panels[1]), "Image2", 8, 8, PictureColumns, PictureRows);
    QLabel* labels[] = {
        MakeLabel(client, "Label1", C64ColoursLabel, {200, 287, 140, 13}, Qt::AlignLeft | Qt::AlignVCenter),
        nullptr, nullptr, nullptr};

    panels[2] = MakePanel(client, "Panel5", {356, 98, 163, 183});
    Image4 = Place(new PictureBox(BlackPicture(), panels[2]), "Image4", 8, 8, PictureColumns, PictureRows);
    labels[1] = MakeLabel(client, "Label2", HiresLayerLabel, {398, 287, 78, 13});

    panels[3] = MakePanel(client, "Panel6", {525, 98, 164, 183}, QFrame::Raised);
    Image5 = Place(new PictureBox(BlackPicture(), panels[3]), "Image5", 8, 8, PictureColumns, PictureRows);
    labels[2] = MakeLabel(client, "Label3", OverlayLayerLabel, {573, 287, 69, 13});

    // One pixel narrower than first drawn, so that its frame keeps off the window's edge.
    panels[4] = MakePanel(client, "Panel4", {695, 98, 163, 183});
    Image3 = Place(new PictureBox(BlackPicture(), panels[4]), "Image3", 8, 8, PictureColumns, PictureRows);
    labels[3] = MakeLabel(client, "Label4", FinalPictureLabel, {710, 287, 129, 13});

    Button1 = Place(new QPushButton(QLatin1String(ProcessButtonCaption), client), "Button1", 8, 309, 64, 31);
    Button1->setEnabled(false);

    auto* panel3 = MakePanel(client, "Panel3", {78, 309, 123, 88});
    RadioButton1 = MakeOption<QRadioButton>(panel3, "RadioButton1", CustomDitherCaption, {4, 4, 101, 17});
    RadioButton2 = MakeOption<QRadioButton>(panel3, "RadioButton2", OrderedDither1Caption, {4, 19, 109, 17});
    RadioButton3 = MakeOption<QRadioButton>(panel3, "RadioButton3", OrderedDither2Caption, {4, 36, 109, 17});
    RadioButton4 = MakeOption<QRadioButton>(panel3, "RadioButton4", NoDitherCaption, {4, 52, 113, 17});
    RadioButton5 = MakeOption<QRadioButton>(panel3, "RadioButton5", FittedDitherCaption, {4, 68, 113, 17});
    RadioButton3->setChecked(true);

    // Qt draws a check box's caption wider than it was laid out for: the two panels are wider and
    // their boxes further left than first drawn, by the fewest pixels that show every caption whole.
    auto* panel7 = MakePanel(client, "Panel7", {207, 309, 155, 46});
    CheckBox2 = MakeOption<QCheckBox>(panel7, "CheckBox2", YuvDistanceCaption, {3, 4, 89, 17});
    CheckBox4 = MakeOption<QCheckBox>(panel7, "CheckBox4", SkipYuvReductionCaption, {3, 27, 141, 17});
    CheckBox2->setChecked(true);

    auto* panel8 = MakePanel(client, "Panel8", {364, 309, 95, 26});
    CheckBox3 = MakeOption<QCheckBox>(panel8, "CheckBox3", PreviewOnlyCaption, {2, 4, 81, 17});

    Button2 =
        Place(new QPushButton(QLatin1String(DefaultsButtonCaption), client), "Button2", 364, 341, 92, 25);
    // Under Defaults, the way to the best picture of the photo.
    BestPictureButton = Place(new QPushButton(QLatin1String(BestPictureButtonCaption), client),
                              "BestPictureButton", 364, 371, 92, 25);
    BestPictureButton->setToolTip(QLatin1String(BestPictureToolTip));

    // The panel and the bar end two pixels short of the window's edge, as the banner does. The
    // colour markers sit level with the middle of their sliders (Qt draws the groove there).
    auto* panel9 = MakePanel(client, "Panel9", {462, 306, 396, 91});
    MakeMarker(panel9, "Panel10", {8, 4, 14, 9}, QColor(0xFF, 0x00, 0x00));
    TrackBar1 = MakeToneSlider(panel9, "TrackBar1", "TrackBar1Value", 2);
    MakeMarker(panel9, "Panel11", {8, 18, 14, 9}, QColor(0x00, 0x80, 0x00));
    TrackBar2 = MakeToneSlider(panel9, "TrackBar2", "TrackBar2Value", 16);
    MakeMarker(panel9, "Panel12", {8, 32, 14, 9}, QColor(0x00, 0x00, 0xFF));
    TrackBar3 = MakeToneSlider(panel9, "TrackBar3", "TrackBar3Value", 30);
    MakeLabel(panel9, "Label5", BrightnessLabel, {12, 50, 6, 13});
    TrackBar4 = MakeToneSlider(panel9, "TrackBar4", "TrackBar4Value", 50);
    MakeLabel(panel9, "Label6", ContrastLabel, {11, 70, 6, 13});
    TrackBar5 = MakeToneSlider(panel9, "TrackBar5", "TrackBar5Value", 68);

    // Under Process: Live. Under the YUV options: the picture size and the palette.
    LiveCheckBox = Place(new QCheckBox(QLatin1String(LiveCaption), client), "LiveCheckBox", 8, 348, 64, 17);
    PictureSize = new PictureSizeControl(client);
    PictureSize->setGeometry(207, 360, 155, 20);
    PictureSize->setEnabled(false);
    // Under the picture size: the palette, in the order of PaletteChoice.
    ComboBox1 = Place(new QComboBox(client), "ComboBox1", 207, 382, 155, 20);
    for (const char* name : PaletteCaptions)
        ComboBox1->addItem(QLatin1String(name));

    FitCaptions({{panel3, {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5}, {}},
                 {panel7, {CheckBox2, CheckBox4}, {PictureSize, ComboBox1}},
                 {panel8, {CheckBox3}, {Button2, BestPictureButton}}},
                panel9);

    ProgressBar1 = Place(new QProgressBar(client), "ProgressBar1", 2, 403, 856, 16);
    ProgressBar1->setRange(0, ProgressRange);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    StatusBar1 = Place(new QStatusBar(client), "StatusBar1", 0, 425, ClientWidth, 19);
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusBar1->addWidget(StatusPanel, 1);
    CommandLinePanel = new QLabel(StatusBar1);
    CommandLinePanel->setObjectName(QStringLiteral("CommandLinePanel"));
    CommandLinePanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CommandLinePanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar1->addPermanentWidget(CommandLinePanel, 1);

    // How each control follows the pictures when they grow (ArrangeControls).
    for (QObject* child : client->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control) placements_.push_back({control, control->geometry(), 0, 0, control != titlelogo, false});
    }
    const auto placement = [this](QWidget* control) -> Placement& {
        return *std::find_if(placements_.begin(), placements_.end(),
                             [control](const Placement& each) { return each.Control == control; });
    };
    for (int column = 0; column < 5; ++column) {
        Placement& panel = placement(panels[column]);
        panel = {panels[column], panel.Place, 2 * column, 1, false, true};
        if (column > 0) placement(labels[column - 1]).ShiftHalves = 2 * column + 1; // centred under it
    }
    placement(ScrollBar1).Widen = 1;
    placement(ScrollBar2) = {ScrollBar2, ScrollBar2->geometry(), 2, 0, false, true};
    // The banner and the row of controls stay centred over and under the growing pictures.
    placement(titlelogo).ShiftHalves = 5;
    for (QWidget* control :
         std::initializer_list<QWidget*>{Button1, LiveCheckBox, panel3, panel7, panel8, Button2,
                                         BestPictureButton, panel9, PictureSize, ComboBox1})
        placement(control).ShiftHalves = 5;
    placement(ProgressBar1).Widen = 5;
    placement(StatusBar1).Widen = 5;

    new CropGestures(
        Image1, [this](QPoint moved) { DragCrop(moved); }, [this](int steps) { PictureSize->Step(steps); });
    live_ = new LiveProcess(
        *state_, [this] { return OptionsFromControls(); }, *this, *this,
        [this] {
            previewsShowProcess_ = true;
            FlushRepaints();
        },
        this);
    live_->setObjectName(QStringLiteral("LiveProcess"));

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilters({QLatin1String(OpenPicturesFilter), QLatin1String(OpenAllFilesFilter)});

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog); // asks before replacing a file
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
}

// The places were laid out for a font whose captions fit them. Where the window's font draws a
// caption wider, its option panel grows by what the widest caption needs (the controls under it
// with it), the panels after it move right, and the tone panel at the row's end gives up the room
// from its sliders. With captions that fit, nothing moves.
void TForm1::FitCaptions(std::initializer_list<OptionColumn> columns, QFrame* tonePanel) {
    int shift = 0;
    for (const OptionColumn& column : columns) {
        QFrame* panel = column.Panel;
        int needed = panel->width();
        for (QAbstractButton* option : column.Options)
            needed = std::max(needed, option->x() + option->sizeHint().width() + OptionPanelMargin);
        const int grow = needed - panel->width();
        for (QWidget* control : column.Under) {
            control->move(control->x() + shift, control->y());
            control->resize(control->width() + grow, control->height());
        }
        panel->setGeometry(panel->x() + shift, panel->y(), needed, panel->height());
        for (QAbstractButton* option : column.Options)
            option->resize(std::max(option->width(), std::min(option->sizeHint().width(),
                                                              needed - OptionPanelMargin - option->x())),
                           option->height());
        shift += grow;
    }
    if (shift == 0) return;
    tonePanel->setGeometry(tonePanel->x() + shift, tonePanel->y(), tonePanel->width() - shift,
                           tonePanel->height());
    for (QSlider* slider : tonePanel->findChildren<QSlider*>(QString(), Qt::FindDirectChildrenOnly))
        slider->resize(slider->width() - shift, slider->height());
    for (QLabel* readout : tonePanel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (readout->objectName().endsWith(QLatin1String("Value")))
            readout->move(readout->x() - shift, readout->y());
}

void TForm1::CreateMenu() {
    QMenuBar* mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = mainMenu->addMenu(QLatin1String(FileMenuCaption));
    file->setObjectName(QStringLiteral("File1"));
    file->menuAction()->setObjectName(QStringLiteral("File1Item"));

    const auto item = [](QAction* action, const char* name) {
        action->setObjectName(QLatin1String(name));
        return action;
    };
    Open1 = item(file->addAction(QLatin1String(OpenMenuCaption)), "Open1");
    SavePrg1 = item(file->addAction(QLatin1String(SavePrgMenuCaption)), "SavePrg1");
    SavePackedPrg1 = item(file->addAction(QLatin1String(SavePackedPrgMenuCaption)), "SavePackedPrg1");
    SaveRaw1 = item(file->addAction(QLatin1String(SaveRawMenuCaption)), "SaveRaw1");
    QMenu* exportPng = file->addMenu(QLatin1String(ExportPngMenuCaption));
    exportPng->setObjectName(QStringLiteral("ExportPng1"));
    for (int scale = MinimumPngScale; scale <= MaximumPngScale; ++scale) {
        QAction* action =
            exportPng->addAction(QStringLiteral("&%1").arg(scale) + QLatin1String(ExportPngScaleSuffix));
        action->setObjectName(QStringLiteral("ExportPng%1x").arg(scale));
        connect(action, &QAction::triggered, this,
                [this, scale] { RunCommand([this, scale] { ExportPngClick(scale); }); });
    }
    file->addSeparator();
    Process1 = item(file->addAction(QLatin1String(ProcessMenuCaption)), "Process1");
    BestPicture1 = item(file->addAction(QLatin1String(BestPictureMenuCaption)), "BestPicture1");
    file->addSeparator();
    Exit1 = item(file->addAction(QLatin1String(ExitMenuCaption)), "Exit1");

    QMenu* view = mainMenu->addMenu(QLatin1String(ViewMenuCaption));
    view->setObjectName(QStringLiteral("View1"));
    ZoomGroup = new QActionGroup(this);
    const char* zoomCaptions[] = {Zoom1MenuCaption, Zoom2MenuCaption, Zoom3MenuCaption};
    for (int zoom = 1; zoom <= MaximumZoom; ++zoom) {
        QAction* action = item(view->addAction(QLatin1String(zoomCaptions[zoom - 1])),
                               QStringLiteral("Zoom%1x").arg(zoom).toLatin1().constData());
        action->setCheckable(true);
        action->setChecked(zoom == 1);
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + zoom)));
        ZoomGroup->addAction(action);
        ZoomActions[static_cast<std::size_t>(zoom - 1)] = action;
        connect(action, &QAction::triggered, this, [this, zoom] {
            if (ZoomFits(zoom))
                SetZoom(zoom);
            else
                ZoomActions[static_cast<std::size_t>(zoom_ - 1)]->setChecked(true);
        });
    }
    connect(view, &QMenu::aboutToShow, this, &TForm1::ShowZoomChoices);
    About1 = item(mainMenu->addAction(QLatin1String(AboutMenuCaption)), "About1");

    // The desktop's usual keys, shown in the menu.
    Open1->setShortcut(QKeySequence::Open);
    SavePrg1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveRaw1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    Process1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::Key_F5)});
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    BestPicture1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
}

void TForm1::ConnectHandlers() {
    const auto command = [this](void (TForm1::*handler)()) {
        return [this, handler] { RunCommand(handler); };
    };
    connect(Open1, &QAction::triggered, this, command(&TForm1::Open1Click));
    connect(SavePrg1, &QAction::triggered, this, command(&TForm1::SavePrg1Click));
    connect(SavePackedPrg1, &QAction::triggered, this, command(&TForm1::SavePackedPrg1Click));
    connect(SaveRaw1, &QAction::triggered, this, command(&TForm1::SaveRaw1Click));
    connect(Exit1, &QAction::triggered, this, command(&TForm1::Exit1Click));
    connect(About1, &QAction::triggered, this, command(&TForm1::About1Click));
    connect(ScrollBar1, &QScrollBar::valueChanged, this, command(&TForm1::ScrollBar1Change));
    connect(ScrollBar2, &QScrollBar::valueChanged, this, command(&TForm1::ScrollBar2Change));
    connect(Button1, &QPushButton::clicked, this, command(&TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, command(&TForm1::Button2Click));
    connect(Process1, &QAction::triggered, this, command(&TForm1::Button1Click));
    connect(BestPictureButton, &QPushButton::clicked, this, command(&TForm1::BestPictureClick));
    connect(BestPicture1, &QAction::triggered, this, command(&TForm1::BestPictureClick));
    connect(PictureSize, &PictureSizeControl::Changed, this, command(&TForm1::PictureSizeChange));

    // Every setting that changes the conversion: Live processes it, else the status line says that
    // the previews are older.
    for (QSlider* slider : {TrackBar1, TrackBar2, TrackBar3, TrackBar4, TrackBar5})
        connect(slider, &QSlider::valueChanged, this, &TForm1::ControlsChanged);
    for (QAbstractButton* option :
         {static_cast<QAbstractButton*>(RadioButton1), static_cast<QAbstractButton*>(RadioButton2),
          static_cast<QAbstractButton*>(RadioButton3), static_cast<QAbstractButton*>(RadioButton4),
          static_cast<QAbstractButton*>(RadioButton5), static_cast<QAbstractButton*>(CheckBox2),
          static_cast<QAbstractButton*>(CheckBox3), static_cast<QAbstractButton*>(CheckBox4)})
        connect(option, &QAbstractButton::toggled, this, &TForm1::ControlsChanged);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::ControlsChanged);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm1::ControlsChanged);
    connect(ScrollBar2, &QScrollBar::valueChanged, this, &TForm1::ControlsChanged);
    // The YUV options do nothing for the fitted dither: greyed out while it is chosen.
    connect(RadioButton5, &QRadioButton::toggled, this, [this](bool fitted) {
        for (QCheckBox* option : {CheckBox2, CheckBox4}) {
            option->setEnabled(!fitted);
            option->setToolTip(fitted ? QLatin1String(NoEffectWithFittedToolTip) : QString());
        }
    });
    connect(LiveCheckBox, &QCheckBox::toggled, this, [this](bool live) {
        if (live)
            ControlsChanged();
        else
            live_->Cancel();
    });
}

// An error ends the command that raised it; the user sees its message and the window goes on.
void TForm1::RunCommand(void (TForm1::*handler)()) {
    RunCommand([this, handler] { (this->*handler)(); });
}

template <class Handler> void TForm1::RunCommand(Handler handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(QString());
    }
}

// The error box. A status line that tells of an earlier failure ("Not loaded: notes.jpg") would
// read as the cause of this one: it tells of this one instead.
void TForm1::ShowError(const QString& message) {
    if (statusShowsFailure_) {
        SetStatusText(message.section(QLatin1Char('\n'), 0, 0).toStdString());
        statusShowsFailure_ = true;
    }
    FlushRepaints();
    dialogs_.ShowErrorBox(this, message);
}

void TForm1::ShowOptions(const ConversionOptions& options) {
    QRadioButton* const ditherButtons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4,
                                           RadioButton5};
    ditherButtons[static_cast<std::size_t>(options.DitherMode)]->setChecked(
        true); // in the order of DitherMode
    CheckBox2->setChecked(options.YuvDistance);
    CheckBox3->setChecked(options.PreviewOnly);
    CheckBox4->setChecked(options.SkipYuvColourReduction);
    ComboBox1->setCurrentIndex(static_cast<int>(options.Palette));
    const int tones[] = {options.RedOffset, options.GreenOffset, options.BlueOffset, options.Brightness,
                         options.Contrast};
    QSlider* const sliders[] = {TrackBar1, TrackBar2, TrackBar3, TrackBar4, TrackBar5};
    for (std::size_t i = 0; i < std::size(sliders); ++i)
        sliders[i]->setValue(tones[i]);
}

ConversionOptions TForm1::OptionsFromControls() const {
    ConversionOptions options;
    if (RadioButton1->isChecked())
        options.DitherMode = DitherMode::Custom;
    else if (RadioButton2->isChecked())
        options.DitherMode = DitherMode::Ordered1;
    else if (RadioButton4->isChecked())
        options.DitherMode = DitherMode::None;
    else if (RadioButton5->isChecked())
        options.DitherMode = DitherMode::Fitted;
    else
        options.DitherMode = DitherMode::Ordered2;
    options.YuvDistance = CheckBox2->isChecked();
    options.SkipYuvColourReduction = CheckBox4->isChecked();
    options.PreviewOnly = CheckBox3->isChecked();
    options.Palette = static_cast<PaletteChoice>(ComboBox1->currentIndex());
    options.RedOffset = TrackBar1->value();
    options.GreenOffset = TrackBar2->value();
    options.BlueOffset = TrackBar3->value();
    options.Brightness = TrackBar4->value();
    options.Contrast = TrackBar5->value();
    return options;
}

void TForm1::Open1Click() {
    if (const QString folder = LastFolder(DialogFolder::Open); !folder.isEmpty())
        OpenDialog1->setDirectory(folder);
    OpenDialog1->selectFile(QLatin1String(OpenFileNamePreset));
    // A typed name without an extension gets ".jpg". The extension is meant as "jpg;bmp", but Qt
    // appends the suffix whole ("photo.jpg;bmp"); a Windows dialog takes its first three letters.
    OpenDialog1->setDefaultSuffix(QLatin1String(OpenDefaultSuffix));
    const std::optional<QString> path = dialogs_.RunFileDialog(*OpenDialog1);
    if (!path) return;
    RememberFolder(DialogFolder::Open, *path);
    OpenFile(*path);
}

void TForm1::OpenFile(const QString& path) {
    const Result<OpenedPicture> opened =
        OpenPicture(*state_, LocalPath(path), PictureTypeTest::Window, *this, *this);
    if (!opened) {
        ShowError(QString::fromStdString(opened.error()));
        return;
    }
    if (opened->Outcome == LoadOutcome::Ignored) { // no picture: the status line says so
        FlushRepaints();
        return;
    }
    openedPath_ = path;
    previewsShowProcess_ = false;
    // The previews are black now: a save must not write the last picture's conversion under the
    // new picture's name.
    state_->ConversionReady = 0;
    // Damage the decoder got past, as vexlo warns of it ("photo.jpg: truncated file: ...").
    if (!opened->Warning.empty()) SetStatusText(std::string(LoadedStatus) + opened->Warning);
    sized_->Loaded(LocalPath(path));
    ShowSourceCrop();
    settingCrop_ = true;
    ResetCropScrollBar(*ScrollBar1, HorizontalScrollMinimum(state_->PictureWidth));
    ResetCropScrollBar(*ScrollBar2, VerticalScrollMinimum(state_->PictureHeight));
    settingCrop_ = false;
    Button1->setEnabled(state_->ProcessEnabled);
    PictureSize->setEnabled(true);
    // A chosen picture size holds for the next picture too, with the crop in its middle, as vexlo
    // places it with --fit.
    if (const std::optional<int> percent = PictureSize->Percent()) {
        try {
            ApplyPictureSize(percent, true);
        } catch (const std::exception& error) {
            ShowError(QString::fromUtf8(error.what()));
        }
    }
    FlushRepaints();
    ControlsChanged();
}

std::optional<int> TForm1::PictureSizePercent() const {
    return PictureSize->Percent();
}

void TForm1::SetPictureSizePercent(std::optional<int> percent) {
    PictureSize->SetPercent(percent);
}

// The scroll bars after a change of the picture under the crop: its ranges and the crop's place.
void TForm1::ShowCropScrollBars() {
    settingCrop_ = true;
    for (QScrollBar* bar : {ScrollBar1, ScrollBar2})
        bar->blockSignals(true);
    ScrollBar1->setRange(HorizontalScrollMinimum(state_->PictureWidth), 0);
    ScrollBar2->setRange(VerticalScrollMinimum(state_->PictureHeight), 0);
    ScrollBar1->setValue(state_->CropX);
    ScrollBar2->setValue(state_->CropY);
    for (QScrollBar* bar : {ScrollBar1, ScrollBar2})
        bar->blockSignals(false);
    settingCrop_ = false;
}

void TForm1::PictureSizeChange() {
    ApplyPictureSize(PictureSize->Percent(), false);
    FlushRepaints();
    ControlsChanged();
}

void TForm1::ApplyPictureSize(std::optional<int> percent, bool centreCrop) {
    const Result<void> sized = sized_->Apply(*state_, percent, centreCrop);
    if (!sized) {
        const QSignalBlocker quiet(PictureSize);
        PictureSize->SetPercent(sized_->Percent()); // back to the size still shown
        throw std::runtime_error(sized.error());
    }
    ShowCropScrollBars();
    ShowSourceCrop();
}

// Dragging moves the picture with the mouse: the crop goes the other way over the picture.
void TForm1::DragCrop(QPoint moved) {
    const QPoint total = dragRemainder_ + moved;
    const QPoint pixels(total.x() / zoom_, total.y() / zoom_);
    dragRemainder_ = total - pixels * zoom_;
    if (pixels.x() != 0) ScrollBar1->setValue(ScrollBar1->value() + pixels.x());
    if (pixels.y() != 0) ScrollBar2->setValue(ScrollBar2->value() + pixels.y());
}

void TForm1::ControlsChanged() {
    ShowCommandLine();
    if (settingCrop_ || !state_->ProcessEnabled) return;
    if (LiveCheckBox->isChecked())
        live_->Request();
    else if (previewsShowProcess_)
        SetStatusText(UnprocessedChangeStatus);
}

QString TForm1::CommandLine() const {
    if (openedPath_.isEmpty()) return {};
    return EquivalentCommandLine({openedPath_,
                                  sized_->Percent(),
                                  {state_->PictureWidth, state_->PictureHeight},
                                  -state_->CropX,
                                  -state_->CropY,
                                  OptionsFromControls()});
}

void TForm1::ShowCommandLine() {
    const QString line = CommandLine();
    CommandLinePanel->setToolTip(
        line.isEmpty() ? QString() : QLatin1String(CommandLineToolTip) + QStringLiteral(":\n") + line);
    CommandLinePanel->setText(CommandLinePanel->fontMetrics().elidedText(
        line, Qt::ElideMiddle, std::max(0, CommandLinePanel->width() - 4)));
    CommandLinePanel->setProperty("commandLine", line);
}

void TForm1::SetZoom(int zoom) {
    zoom = std::clamp(zoom, 1, MaximumZoom);
    ZoomActions[static_cast<std::size_t>(zoom - 1)]->setChecked(true);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    dragRemainder_ = {};
    ArrangeControls();
    ShowZoomChoices();
}

// The controls' places at the zoom: at 1 those of the table in CreateControls.
void TForm1::ArrangeControls() {
    const int wider = PictureColumns * (zoom_ - 1), taller = PictureRows * (zoom_ - 1);
    for (PictureBox* image : {Image1, Image2, Image3, Image4, Image5})
        image->SetZoom(zoom_);
    for (const Placement& each : placements_) {
        QRect place = each.Place;
        place.translate(each.ShiftHalves * wider / 2, each.Down ? taller : 0);
        place.setWidth(place.width() + each.Widen * wider);
        if (each.Taller) place.setHeight(place.height() + taller);
        each.Control->setGeometry(place);
    }
    client_->setFixedSize(ClientWidth + 5 * wider, ClientHeight + taller);
    centralWidget()->setMinimumSize(client_->size());
    layout()->activate();
    resize(minimumSizeHint());
    KeepOnScreen();
    ShowCommandLine();
}

// The window's smallest frame at `zoom`: what it is at this zoom, grown or shrunk by the pictures.
bool TForm1::ZoomFits(int zoom) const {
    if (zoom == 1) return true; // the smallest there is
    const QScreen* shownOn = screen();
    if (!shownOn) return true;
    const QSize frame = frameGeometry().size() - size();
    const QSize growth(5 * PictureColumns * (zoom - zoom_), PictureRows * (zoom - zoom_));
    const QSize needed = minimumSizeHint() + frame + growth;
    const QSize available = shownOn->availableGeometry().size();
    return needed.width() <= available.width() && needed.height() <= available.height();
}

void TForm1::ShowZoomChoices() {
    const char* captions[] = {Zoom1MenuCaption, Zoom2MenuCaption, Zoom3MenuCaption};
    for (int zoom = 1; zoom <= MaximumZoom; ++zoom) {
        QAction* action = ZoomActions[static_cast<std::size_t>(zoom - 1)];
        const bool fits = zoom == zoom_ || ZoomFits(zoom);
        action->setEnabled(fits);
        action->setText(QLatin1String(captions[zoom - 1]) +
                        (fits ? QString() : QLatin1String(ZoomTooLargeSuffix)));
    }
}

void TForm1::KeepOnScreen() {
    const QScreen* shownOn = screen();
    if (!shownOn || !isVisible()) return;
    const QRect available = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint place = frame.topLeft();
    place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - frame.width())));
    place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - frame.height())));
    if (place != frame.topLeft()) move(place);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &TForm1::ShowZoomChoices, Qt::UniqueConnection);
    ShowZoomChoices();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    RunCommand([this, &path] { OpenFile(path); });
}

// A scroll bar's position is CropX or CropY; the other coordinate stays where it is.
void TForm1::ScrollBar1Change() {
    MoveCrop(-ScrollBar1->value(), -state_->CropY);
}

void TForm1::ScrollBar2Change() {
    MoveCrop(-state_->CropX, -ScrollBar2->value());
}

void TForm1::MoveCrop(int left, int top) {
    if (const Result<void> moved = sized_->MoveCrop(*state_, left, top); !moved) {
        ShowCropScrollBars(); // back where the crop still is
        throw std::runtime_error(moved.error());
    }
    ShowSourceCrop();
}

void TForm1::Button1Click() {
    if (!state_->ProcessEnabled) return;
    live_->Cancel(); // this run sees every change so far
    RunProcess(*state_, OptionsFromControls(), *this, *this);
    previewsShowProcess_ = true;
    FlushRepaints();
}

void TForm1::SavePrg1Click() {
    SaveWith(QLatin1String(PrgSaveFilter), OutputKind::Prg);
}

// The same program packed: it unpacks itself on the C64 and shows the same picture.
void TForm1::SavePackedPrg1Click() {
    SaveWith(QLatin1String(PackedPrgSaveFilter), OutputKind::Prg, OutputForm{.PackPrg = true});
}

void TForm1::SaveRaw1Click() {
    SaveWith(QLatin1String(RawSaveFilter), OutputKind::Raw);
}

// The final picture as PNG, each pixel repeated scale x scale times: vexlo's --png-final --scale.
void TForm1::ExportPngClick(int scale) {
    SaveWith(QLatin1String(PngSaveFilter), OutputKind::PngFinal, OutputForm{.PngScale = scale});
}

// A file that holds a picture is refused (SaveOutput) with an error box that says why; a PNG
// export may replace a PNG.
void TForm1::SaveWith(QString filter, OutputKind kind, const OutputForm& form) {
    live_->Settle([this] { Button1Click(); }); // a save takes the conversion of the settings shown
    if (state_->ConversionReady == 0) {
        SetStatusText(NothingToSaveStatus);
        FlushRepaints();
        return;
    }
    SaveDialog1->setNameFilter(filter);
    // The opened picture's name with the file's own ending, in the folder saved to last (at first
    // the picture's own): never the name saved last, which belonged to another picture.
    const QFileInfo opened(openedPath_);
    const QString folder = LastFolder(DialogFolder::Save);
    SaveDialog1->setDirectory(folder.isEmpty() ? opened.absolutePath() : folder);
    const std::string_view endingText =
        form.PackPrg ? std::string_view(PackedPrgNameEnding) : InfoOf(kind).Suffix;
    const QString ending = QString::fromLatin1(endingText.data(), static_cast<qsizetype>(endingText.size()));
    SaveDialog1->selectFile(opened.completeBaseName() + ending);
    const std::optional<QString> path = dialogs_.RunFileDialog(*SaveDialog1);
    if (!path) return;
    RememberFolder(DialogFolder::Save, *path);
    const Result<SaveOutcome> saved = SaveOutput(*state_, kind, LocalPath(*path), form);
    if (!saved) {
        ShowError(QString::fromStdString(saved.error()));
        return;
    }
    SetStatusText(SavedStatus + path->toStdString());
    FlushRepaints();
}

// The window's first settings: sliders at 0, "YUV Distance" ticked, "Preview Only" and "Skip YUV
// Color reduction" unticked, "Ordered Dither 2", the classic palette.
void TForm1::Button2Click() {
    ShowOptions(OriginalPreset.Options);
}

void TForm1::BestPictureClick() {
    ShowOptions(BestPreset.Options);
    {
        // The size goes under the crop here, centred, rather than through the control's own change.
        const QSignalBlocker quiet(PictureSize);
        PictureSize->SetPercent(BestPreset.PictureSize);
    }
    if (!state_->ProcessEnabled) return; // the next Open starts at this size, centred
    ApplyPictureSize(BestPreset.PictureSize, BestPreset.CropCentred);
    FlushRepaints();
    Button1Click();
}

void TForm1::About1Click() {
    if (Form2) Form2->exec();
}

void TForm1::Exit1Click() {
    QCoreApplication::quit();
}

void TForm1::SetStatusText(std::string_view text) {
    statusShowsFailure_ = text.starts_with(NotAPictureStatusPrefix);
    const QString status = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    StatusPanel->setText(status);
    emit StatusTextChanged(status);
    RequestRepaint(StatusBar1);
}

void TForm1::RefreshStatus() {
    RequestRepaint(StatusBar1);
}

void TForm1::SetProgress(int position) {
    // QProgressBar::setValue repaints at once by itself, so the value waits for the next flush.
    pendingProgress_ = position;
    progressPending_ = true;
    ScheduleFlush();
}

void TForm1::ShowC64Image(const Plane& c64Colours) {
    ShowPlane(c64Colours, *Image2);
}
void TForm1::ShowFinalImage(const Plane& finalPicture) {
    ShowPlane(finalPicture, *Image3);
}
void TForm1::ShowHiresLayer(const Plane& hiresLayer) {
    ShowPlane(hiresLayer, *Image4);
}
void TForm1::ShowOverlayLayer(const Plane& overlay) {
    ShowPlane(overlay, *Image5);
}

void TForm1::ClearPreviews() {
    for (PictureBox* preview : {Image2, Image3, Image4, Image5}) {
        preview->Picture().fill(Qt::black);
        RequestRepaint(preview);
    }
}

void TForm1::ShowPlane(const Plane& plane, PictureBox& image) {
    PaintPixels(plane, image.Picture());
    RequestRepaint(&image);
}

void TForm1::ShowSourceCrop() {
    PaintPixels(state_->SourceCrop, Image1->Picture());
    RequestRepaint(Image1);
}

void TForm1::RequestRepaint(QWidget* widget) {
    if (std::find(pendingRepaints_.begin(), pendingRepaints_.end(), widget) == pendingRepaints_.end())
        pendingRepaints_.push_back(widget);
    ScheduleFlush();
}

void TForm1::ScheduleFlush() {
    if (!sinceLastFlush_.isValid() || sinceLastFlush_.nsecsElapsed() >= FrameNanoseconds) {
        FlushRepaints();
        return;
    }
    if (flushQueued_) return;
    flushQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        flushQueued_ = false;
        FlushRepaints();
    });
}

void TForm1::FlushRepaints() {
    if (progressPending_) {
        progressPending_ = false;
        ProgressBar1->setValue(pendingProgress_);
    }
    for (QWidget* widget : pendingRepaints_)
        widget->repaint();
    pendingRepaints_.clear();
    sinceLastFlush_.start();
}

} // namespace vexlo
