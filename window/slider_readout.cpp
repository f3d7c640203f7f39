/*
 * Mirrors a slider's value into a label and its tooltip, and filters its events for a reset.
 */
#include "window/slider_readout.h"

#include <QEvent>
#include <QLabel>
#include <QSlider>

namespace vexlo {

SliderReadout::SliderReadout(QSlider* slider, QLabel* label)
    : QObject(slider), slider_(slider), label_(label) {
    slider->installEventFilter(this);
    connect(slider, &QSlider::valueChanged, this, &SliderReadout::Show);
    Show(slider->value());
}

bool SliderReadout::eventFilter(QObject*, QEvent* event) {
    // Swallowing the double click keeps the slider from acting on it; setValue(0) then refreshes
    // the readout through valueChanged.
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    slider_->setValue(0);
    return true;
}

void SliderReadout::Show(int value) {
    const QString text = QString::number(value);
    label_->setText(text);
    slider_->setToolTip(text);
}

} // namespace vexlo
