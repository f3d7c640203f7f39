#include "window/main_window.h"

#include "core/crop.h"
#include "core/texts.h"
#include "io/picture_loader.h"
#include "io/save_commands.h"
#include "window/about_window.h"
#include "window/picture_box.h"
#include "window/window_dialogs.h"
#include "window/window_font.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

namespace vexlo {
namespace {

constexpr int ClientWidth = 860;
constexpr int ClientHeight = 444;
constexpr int ProgressRange = PictureRows; // 0..168; a stage never shows the maximum
constexpr qint64 FrameNanoseconds = 16'000'000;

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
// one the places were laid out for, as far as their panel leaves room.
template <class Option>
Option* MakeOption(QWidget* panel, const char* name, const char* caption, QRect place) {
    auto* option = new Option(QString::fromLatin1(caption), panel);
    const int room = panel->width() - 1 - place.x();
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

QSlider* MakeToneSlider(QWidget* parent, const char* name, int top) {
    auto* slider = Place(new QSlider(Qt::Horizontal, parent), name, 20, top, 376, 12);
    slider->setRange(ToneMinimum, ToneMaximum);
    slider->setValue(0);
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
    : QMainWindow(parent), dialogs_(dialogs), state_(std::make_unique<ConverterState>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QLatin1String(MainWindowCaption));
    setFont(WindowFont());
    CreateControls();
    CreateMenu();
    ConnectHandlers();
    ShowSourceCrop(); // SourceCrop is black at start, like the four result previews
    FlushRepaints();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    QPalette face = client->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    client->setPalette(face);
    client->setAutoFillBackground(true);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    titlelogo = Place(new PictureBox(QImage(QStringLiteral(":/artwork/banner.png")), client), "titlelogo", 2,
                      2, 862, 94);

    auto* panel1 = MakePanel(client, "Panel1", {0, 98, 161, 183});
    Image1 = Place(new PictureBox(BlackPicture(), panel1), "Image1", 8, 8, PictureColumns, PictureRows);
    ScrollBar1 = MakeCropScrollBar(client, "ScrollBar1", Qt::Horizontal, {0, 287, 161, 16});
    ScrollBar2 = MakeCropScrollBar(client, "ScrollBar2", Qt::Vertical, {167, 98, 16, 183});

    auto* panel2 = MakePanel(client, "Panel2", {189, 98, 161, 183});
    Image2 = Place(new PictureBox(BlackPicture(), panel2), "Image2", 8, 8, PictureColumns, PictureRows);
    MakeLabel(client, "Label1", C64ColoursLabel, {200, 287, 140, 13}, Qt::AlignLeft | Qt::AlignVCenter);

    auto* panel5 = MakePanel(client, "Panel5", {356, 98, 163, 183});
    Image4 = Place(new PictureBox(BlackPicture(), panel5), "Image4", 8, 8, PictureColumns, PictureRows);
    MakeLabel(client, "Label2", HiresLayerLabel, {398, 287, 78, 13});

    auto* panel6 = MakePanel(client, "Panel6", {525, 98, 164, 183}, QFrame::Raised);
    Image5 = Place(new PictureBox(BlackPicture(), panel6), "Image5", 8, 8, PictureColumns, PictureRows);
    MakeLabel(client, "Label3", OverlayLayerLabel, {573, 287, 69, 13});

    auto* panel4 = MakePanel(client, "Panel4", {695, 98, 164, 183});
    Image3 = Place(new PictureBox(BlackPicture(), panel4), "Image3", 8, 8, PictureColumns, PictureRows);
    MakeLabel(client, "Label4", FinalPictureLabel, {710, 287, 129, 13});

    Button1 = Place(new QPushButton(QLatin1String(ProcessButtonCaption), client), "Button1", 8, 309, 64, 31);
    Button1->setEnabled(false);

    auto* panel3 = MakePanel(client, "Panel3", {78, 309, 123, 72});
    RadioButton1 = MakeOption<QRadioButton>(panel3, "RadioButton1", CustomDitherCaption, {4, 4, 101, 17});
    RadioButton2 = MakeOption<QRadioButton>(panel3, "RadioButton2", OrderedDither1Caption, {4, 19, 109, 17});
    RadioButton3 = MakeOption<QRadioButton>(panel3, "RadioButton3", OrderedDither2Caption, {4, 36, 109, 17});
    RadioButton4 = MakeOption<QRadioButton>(panel3, "RadioButton4", NoDitherCaption, {4, 52, 113, 17});
    RadioButton3->setChecked(true);

    auto* panel7 = MakePanel(client, "Panel7", {207, 309, 151, 46});
    CheckBox2 = MakeOption<QCheckBox>(panel7, "CheckBox2", YuvDistanceCaption, {6, 4, 89, 17});
    CheckBox4 = MakeOption<QCheckBox>(panel7, "CheckBox4", SkipYuvReductionCaption, {6, 27, 141, 17});
    CheckBox2->setChecked(true);

    auto* panel8 = MakePanel(client, "Panel8", {364, 309, 92, 26});
    CheckBox3 = MakeOption<QCheckBox>(panel8, "CheckBox3", PreviewOnlyCaption, {4, 4, 81, 17});

    Button2 =
        Place(new QPushButton(QLatin1String(DefaultsButtonCaption), client), "Button2", 364, 341, 92, 25);

    auto* panel9 = MakePanel(client, "Panel9", {462, 306, 397, 91});
    MakeMarker(panel9, "Panel10", {8, 5, 14, 9}, QColor(0xFF, 0x00, 0x00));
    TrackBar1 = MakeToneSlider(panel9, "TrackBar1", 2);
    MakeMarker(panel9, "Panel11", {8, 20, 14, 9}, QColor(0x00, 0x80, 0x00));
    TrackBar2 = MakeToneSlider(panel9, "TrackBar2", 16);
    MakeMarker(panel9, "Panel12", {8, 35, 14, 9}, QColor(0x00, 0x00, 0xFF));
    TrackBar3 = MakeToneSlider(panel9, "TrackBar3", 30);
    MakeLabel(panel9, "Label5", BrightnessLabel, {12, 50, 6, 13});
    TrackBar4 = MakeToneSlider(panel9, "TrackBar4", 50);
    MakeLabel(panel9, "Label6", ContrastLabel, {11, 70, 6, 13});
    TrackBar5 = MakeToneSlider(panel9, "TrackBar5", 68);

    ProgressBar1 = Place(new QProgressBar(client), "ProgressBar1", 2, 403, 859, 16);
    ProgressBar1->setRange(0, ProgressRange);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    StatusBar1 = Place(new QStatusBar(client), "StatusBar1", 0, 425, ClientWidth, 19);
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusBar1->addWidget(StatusPanel, 1);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog); // asks before replacing a file
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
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
    Exit1 = item(file->addAction(QLatin1String(ExitMenuCaption)), "Exit1");
    About1 = item(mainMenu->addAction(QLatin1String(AboutMenuCaption)), "About1");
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
}

// An error ends the command that raised it; the user sees its message and the window goes on.
void TForm1::RunCommand(void (TForm1::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        FlushRepaints();
        dialogs_.ShowErrorBox(this, QString::fromUtf8(error.what()));
    } catch (...) {
        FlushRepaints();
        dialogs_.ShowErrorBox(this, QString());
    }
}

ConversionOptions TForm1::OptionsFromControls() const {
    ConversionOptions options;
    if (RadioButton1->isChecked())
        options.DitherMode = DitherMode::Custom;
    else if (RadioButton2->isChecked())
        options.DitherMode = DitherMode::Ordered1;
    else if (RadioButton4->isChecked())
        options.DitherMode = DitherMode::None;
    else
        options.DitherMode = DitherMode::Ordered2;
    options.YuvDistance = CheckBox2->isChecked();
    options.SkipYuvColourReduction = CheckBox4->isChecked();
    options.PreviewOnly = CheckBox3->isChecked();
    options.RedOffset = TrackBar1->value();
    options.GreenOffset = TrackBar2->value();
    options.BlueOffset = TrackBar3->value();
    options.Brightness = TrackBar4->value();
    options.Contrast = TrackBar5->value();
    return options;
}

void TForm1::Open1Click() {
    OpenDialog1->selectFile(QLatin1String(OpenFileNamePreset));
    // A typed name without an extension gets ".jpg". The extension is meant as "jpg;bmp", but Qt
    // appends the suffix whole ("photo.jpg;bmp"); a Windows dialog takes its first three letters.
    OpenDialog1->setDefaultSuffix(QLatin1String(OpenDefaultSuffix));
    const std::optional<QString> path = dialogs_.RunFileDialog(*OpenDialog1);
    if (!path) return;

    const Result<OpenedPicture> opened =
        OpenPicture(*state_, LocalPath(*path), PictureTypeTest::Window, *this, *this);
    if (!opened) {
        FlushRepaints();
        dialogs_.ShowErrorBox(this, QString::fromStdString(opened.error()));
        return;
    }
    if (opened->Outcome == LoadOutcome::Ignored) { // no picture: the status line says so
        FlushRepaints();
        return;
    }
    ShowSourceCrop();
    ResetCropScrollBar(*ScrollBar1, HorizontalScrollMinimum(state_->PictureWidth));
    ResetCropScrollBar(*ScrollBar2, VerticalScrollMinimum(state_->PictureHeight));
    Button1->setEnabled(state_->ProcessEnabled);
    FlushRepaints();
}

// A scroll bar's position is CropX or CropY; the other coordinate stays where it is.
void TForm1::ScrollBar1Change() {
    PlaceCrop(*state_, -ScrollBar1->value(), -state_->CropY);
    ShowSourceCrop();
}

void TForm1::ScrollBar2Change() {
    PlaceCrop(*state_, -state_->CropX, -ScrollBar2->value());
    ShowSourceCrop();
}

void TForm1::Button1Click() {
    if (!state_->ProcessEnabled) return;
    RunProcess(*state_, OptionsFromControls(), *this, *this);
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

// A file that holds a picture is refused (SaveOutput) with an error box that says why.
void TForm1::SaveWith(QString filter, OutputKind kind, const OutputForm& form) {
    if (state_->ConversionReady == 0) {
        SetStatusText(NothingToSaveStatus);
        FlushRepaints();
        return;
    }
    SaveDialog1->setNameFilter(filter);
    const std::optional<QString> path = dialogs_.RunFileDialog(*SaveDialog1);
    if (!path) return;
    const Result<SaveOutcome> saved = SaveOutput(*state_, kind, LocalPath(*path), form);
    if (!saved) {
        dialogs_.ShowErrorBox(this, QString::fromStdString(saved.error()));
        return;
    }
    SetStatusText(SavedStatus + path->toStdString());
    FlushRepaints();
}

void TForm1::Button2Click() {
    for (QSlider* slider : {TrackBar1, TrackBar2, TrackBar3, TrackBar4, TrackBar5})
        slider->setValue(0);
    CheckBox2->setChecked(true);
    CheckBox3->setChecked(false);
    CheckBox4->setChecked(false);
    RadioButton3->setChecked(true);
}

void TForm1::About1Click() {
    if (Form2) Form2->exec();
}

void TForm1::Exit1Click() {
    QCoreApplication::quit();
}

void TForm1::SetStatusText(std::string_view text) {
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
