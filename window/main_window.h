#pragma once
// The main window: the source crop and the four result previews, the option controls, the menu
// and the window's side of every command. It reports the progress of a Process run and shows its
// previews.

#include "core/converter.h"
#include "io/outputs.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <memory>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QComboBox;
class QRadioButton;
class QScrollBar;
class QSlider;
class QStatusBar;

namespace vexlo {

class PictureBox;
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

    // Event handlers. An error that escapes one ends the command with an error box.
    void Open1Click();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void Button1Click();
    void SavePrg1Click();
    void SavePackedPrg1Click();
    void SaveRaw1Click();
    void Button2Click();
    void About1Click();
    void Exit1Click();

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

private:
    void CreateControls();
    void CreateMenu();
    void ConnectHandlers();
    void RunCommand(void (TForm1::*handler)());

    void ShowSourceCrop();
    void ShowPlane(const Plane& plane, PictureBox& image);
    void RequestRepaint(QWidget* widget);
    void ScheduleFlush();
    void SaveWith(QString filter, OutputKind kind, const OutputForm& form = {});

    WindowDialogs& dialogs_;
    std::unique_ptr<ConverterState> state_;
    TForm2* Form2 = nullptr;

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
};

} // namespace vexlo
