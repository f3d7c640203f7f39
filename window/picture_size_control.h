#pragma once
// The picture size beside the crop: "Actual size" (the picture as it is, the crop on its own
// pixels), "Fill" (scaled to cover the crop window), "Whole picture" (scaled to fit in it whole, on
// black) or a percentage between the two, the --fit of the command line. A choice and a
// percentage box; either one sets the other.

#include <QWidget>

#include <optional>

class QComboBox;
class QSpinBox;

namespace vexlo {

class PictureSizeControl final : public QWidget {
    Q_OBJECT

  public:
    explicit PictureSizeControl(QWidget* parent);

    // The size as a percentage from whole (0) to fill (100); nothing for the actual size.
    std::optional<int> Percent() const { return percent_; }
    // Sets the size; emits Changed when it differs.
    void SetPercent(std::optional<int> percent);
    // Wheel steps: up makes the picture larger, 10 percent a step, from fill on to the actual size;
    // down the other way.
    void Step(int steps);

    QComboBox* Choice() const { return choice_; }
    QSpinBox* PercentBox() const { return percentBox_; }

  signals:
    void Changed();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowPercent();

    QComboBox* choice_ = nullptr;
    QSpinBox* percentBox_ = nullptr;
    std::optional<int> percent_;
    int betweenPercent_ = 50; // what "Between" starts at
};

} // namespace vexlo
