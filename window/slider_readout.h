#pragma once
// A tone slider's value where the user can read it: in a label beside the slider and in its
// tooltip. A double click on the slider puts it back to 0.

#include <QObject>

class QLabel;
class QSlider;

namespace vexlo {

class SliderReadout final : public QObject {
  public:
    SliderReadout(QSlider* slider, QLabel* label);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Show(int value);

    QSlider* slider_;
    QLabel* label_;
};

} // namespace vexlo
