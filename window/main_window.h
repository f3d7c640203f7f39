#pragma once
// The main window: the source crop and the four result previews, the option controls, the menu
// and the window's side of every command. It reports the progress of a Process run and shows its
// previews.

#include "core/converter.h"
#include "outputs/outputs.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QAbstractButton;
class QAction;
class QActionGroup;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QComboBox;
class QRadioButton;
class QScrollBar;
class QShowEvent;
class QSlider;
class QStatusBar;

namespace vexlo {

class LiveProcess;
class PictureBox;
class PictureSizeControl;
class SizedPicture;
class TForm2;
class WindowDialogs;

class TForm1 final : public QMainWindow, public ProgressReporter, public PreviewDisplay {
    Q_OBJECT

  public:
    explicit TForm1(WindowDialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The About window that About1Click shows; it must outlive this window's use of it.
    void UseAboutWindow(TForm2& about) { Form2 = &about; }

    const ConverterState& State() const { return *state_; }

    // What Process reads from the option controls.
    ConversionOptions OptionsFromControls() const;

    // Opens a picture file as Open does after its dialog: a file dropped on the window, or named
    // on the command line.
    void OpenFile(const QString& path);

    // The picture size (nothing: the actual size) and the zoom of the five pictures (1 to 3).
    std::optional<int> PictureSizePercent() const;
    void SetPictureSizePercent(std::optional<int> percent);
    int Zoom() const { return zoom_; }
    void SetZoom(int zoom);
    // Whether the window at `zoom` fits the available area of the screen it is on.
    bool ZoomFits(int zoom) const;

    // The vexlo command line that converts as the window's current settings do; empty before a
    // picture is loaded.
    QString CommandLine() const;

    // Event handlers. An error that escapes one ends the command with an error box.
    void Open1Click();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void MoveCrop(int left, int top); // through the picture size, which keeps the part under the crop
    void Button1Click();
    void SavePrg1Click();
    void SavePackedPrg1Click();
    void SaveRaw1Click();
    void Button2Click();
    // Best picture: the best preset (core/presets.h) on the open picture, then Process.
    void BestPictureClick();
    void About1Click();
    void Exit1Click();
    void PictureSizeChange();
    void ExportPngClick(int scale);

    void SetStatusText(std::string_view text) override;
    void RefreshStatus() override;
    void SetProgress(int position) override;

    void ShowC64Image(const Plane& c64Colours) override;
    void ShowFinalImage(const Plane& finalPicture) override;
    void ShowHiresLayer(const Plane& hiresLayer) override;
    void ShowOverlayLayer(const Plane& overlay) override;
    void ClearPreviews() override;

    // Puts every repaint that the frame pacing still holds back on the screen now.
    void FlushRepaints();

  signals:
    // Every status text, as it is set (the status line itself may be repainted later).
    void StatusTextChanged(const QString& text);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // A control's place at zoom 1, and how it moves when the pictures grow: by half picture widths
    // to the right, wider by whole picture widths, down under the pictures, taller with them.
    struct Placement {
        QWidget* Control;
        QRect Place;
        int ShiftHalves = 0;
        int Widen = 0;
        bool Down = false;
        bool Taller = false;
    };

    // An option panel, its options, and the controls under it that keep its width.
    struct OptionColumn {
        QFrame* Panel;
        std::vector<QAbstractButton*> Options;
        std::vector<QWidget*> Under;
    };

    void CreateControls();
    void FitCaptions(std::initializer_list<OptionColumn> columns, QFrame* tonePanel);
    void CreateMenu();
    void ConnectHandlers();
    void RunCommand(void (TForm1::*handler)());
    template <class Handler> void RunCommand(Handler handler);
    void ShowError(const QString& message);
    void ArrangeControls();
    // Greys out the zooms whose window would not fit the screen, and says so in the menu.
    void ShowZoomChoices();
    // Moves the window as far as it takes to lie on its screen's available area.
    void KeepOnScreen();
    void ControlsChanged();
    void ShowCommandLine();
    void ShowCropScrollBars();
    void DragCrop(QPoint moved);

    void ShowSourceCrop();
    void ShowPlane(const Plane& plane, PictureBox& image);
    void RequestRepaint(QWidget* widget);
    void ScheduleFlush();
    void SaveWith(QString filter, OutputKind kind, const OutputForm& form = {});
    // Puts the option controls to `options`.
    void ShowOptions(const ConversionOptions& options);
    // The picture at a size under the crop (SizedPicture::Apply), the scroll bars and crop shown.
    void ApplyPictureSize(std::optional<int> percent, bool centreCrop);

    WindowDialogs& dialogs_;
    std::unique_ptr<ConverterState> state_;
    std::unique_ptr<SizedPicture> sized_;
    TForm2* Form2 = nullptr;
    LiveProcess* live_ = nullptr;
    QString openedPath_;
    bool previewsShowProcess_ = false; // a Process has run since the last Open
    bool settingCrop_ = false;         // the window moves the scroll bars itself: no change of the user's
    bool statusShowsFailure_ = false;  // the status line tells of a file that did not load, or an error
    int zoom_ = 1;
    QPoint dragRemainder_; // mouse movement short of a whole picture pixel at the zoom
    QWidget* client_ = nullptr;
    std::vector<Placement> placements_;

    // Repaints asked for "at once" are held back while the last one is younger than a frame of
    // the screen, and put out with the next one after that, at the end of a command, or when the
    // event loop runs again. A Process run asks for thousands; the screen shows 60 a second.
    QElapsedTimer sinceLastFlush_;
    std::vector<QWidget*> pendingRepaints_;
    int pendingProgress_ = 0;
    bool progressPending_ = false;
    bool flushQueued_ = false;

    PictureBox* titlelogo = nullptr;
    PictureBox* Image1 = nullptr;
    PictureBox* Image2 = nullptr;
    PictureBox* Image3 = nullptr;
    PictureBox* Image4 = nullptr;
    PictureBox* Image5 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* BestPictureButton = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QRadioButton* RadioButton5 = nullptr; // "Fitted"
    QComboBox* ComboBox1 = nullptr;       // the palette
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QSlider* TrackBar2 = nullptr;
    QSlider* TrackBar3 = nullptr;
    QSlider* TrackBar4 = nullptr;
    QSlider* TrackBar5 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* SavePrg1 = nullptr;
    QAction* SavePackedPrg1 = nullptr;
    QAction* SaveRaw1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* About1 = nullptr;

    PictureSizeControl* PictureSize = nullptr;
    QCheckBox* LiveCheckBox = nullptr;
    QLabel* CommandLinePanel = nullptr;
    QAction* Process1 = nullptr;
    QAction* BestPicture1 = nullptr;
    QActionGroup* ZoomGroup = nullptr;
    std::array<QAction*, 3> ZoomActions{};
};

} // namespace vexlo
