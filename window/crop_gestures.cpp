/*
 * Watches a widget's mouse events and turns them into two callbacks: left-button drags become
 * movement since the last report, and wheel turns become whole steps. The object is the target's
 * QObject child, so it lives as long as the target does. Events it handles return true, so the
 * widget itself never gets them.
 */
#include "window/crop_gestures.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <utility>

namespace vexlo {
namespace {

constexpr int WheelStep = 120; // eighths of a degree in one notch of a common wheel

} // namespace

CropGestures::CropGestures(QWidget* target, std::function<void(QPoint)> dragged,
                           std::function<void(int)> wheeled)
    : QObject(target), dragged_(std::move(dragged)), wheeled_(std::move(wheeled)) {
    target->installEventFilter(this);
    target->setCursor(Qt::OpenHandCursor);
}

bool CropGestures::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // A press records where a drag starts. Without one, lastPosition_ stays empty and later
        // moves pass through to the widget.
        lastPosition_ = mouse->position().toPoint();
        widget->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!lastPosition_ || !(mouse->buttons() & Qt::LeftButton)) return false;
        const QPoint position = mouse->position().toPoint();
        // The movement is measured from the last reported position. For example, moving from x 100
        // to 103 reports (3,0), and 103 becomes the new base.
        const QPoint moved = position - *lastPosition_;
        lastPosition_ = position;
        if (!moved.isNull()) dragged_(moved);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        // Clearing the position ends the drag, so moves after the release are no longer taken.
        lastPosition_.reset();
        widget->setCursor(Qt::OpenHandCursor);
        return true;
    case QEvent::Wheel: {
        // Fine-grained wheels send fractions of a notch. For example, three events of 40 add up to
        // one step of 120. Integer division truncates toward zero, so a sum of -130 gives -1 step
        // and leaves -10 over.
        wheelRemainder_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int steps = wheelRemainder_ / WheelStep;
        wheelRemainder_ -= steps * WheelStep;
        if (steps != 0) wheeled_(steps);
        return true;
    }
    default:
        return false;
    }
}

} // namespace vexlo
