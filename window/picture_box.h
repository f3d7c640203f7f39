#pragma once
// A picture control: shows its picture in the top-left corner, at its own size or enlarged a whole
// number of times by repeating pixels, never smoothed (also where the screen scales the window).

#include <QImage>
#include <QWidget>

namespace vexlo {

class PictureBox final : public QWidget {
    Q_OBJECT

  public:
    PictureBox(QImage picture, QWidget* parent);

    // Writable, for painting pixels; call repaint() (or update()) afterwards.
    QImage& Picture() { return picture_; }
    const QImage& Picture() const { return picture_; }

    // Each picture pixel as zoom x zoom pixels of the control; the control takes the enlarged size.
    void SetZoom(int zoom);
    int Zoom() const { return zoom_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    int zoom_ = 1;
};

} // namespace vexlo
