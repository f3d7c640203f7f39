#include "window/picture_box.h"

#include <QPainter>

#include <utility>

namespace vexlo {

PictureBox::PictureBox(QImage picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {}

void PictureBox::SetZoom(int zoom) {
    zoom_ = zoom;
    resize(picture_.size() * zoom);
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Nearest pixel at any scale: the zoom's and the screen's (a fractional device pixel ratio).
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (zoom_ == 1)
        painter.drawImage(0, 0, picture_);
    else
        painter.drawImage(QRect(QPoint(0, 0), picture_.size() * zoom_), picture_);
}

} // namespace vexlo
