#pragma once
// The mouse over a picture control: dragging with the left button reports how far the mouse moved
// since the last report, the wheel reports its steps (up positive). The crop preview uses them to
// move the picture under the crop window and to change the picture size.

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class QWidget;

namespace vexlo {

class CropGestures final : public QObject {
  public:
    CropGestures(QWidget* target, std::function<void(QPoint moved)> dragged,
                 std::function<void(int steps)> wheeled);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(QPoint)> dragged_;
    std::function<void(int)> wheeled_;
    std::optional<QPoint> lastPosition_;
    int wheelRemainder_ = 0; // eighths of a degree short of a whole step (high-resolution wheels)
};

} // namespace vexlo
