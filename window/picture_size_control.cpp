/*
 * Keeps one picture size, an optional percentage, shown in a choice and a spin box that both set
 * it through SetPercent. SetPercent clamps and stores it, then ShowPercent puts both controls back
 * in step with their signals blocked, so neither feeds the value back in. Changed is emitted only
 * when the size differs.
 */
#include "window/picture_size_control.h"

#include "scaling/picture_fit.h"
#include "window/texts.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace vexlo {
namespace {

// The entries of the choice, in order.
enum Entry { ActualEntry, FillEntry, WholeEntry, BetweenEntry };

// This is also the spin box's arrow step, so the wheel and the arrows move by the same amount.
constexpr int WheelStepPercent = 10;
constexpr int ChoiceWidth = 96;
constexpr int Gap = 2;

} // namespace

PictureSizeControl::PictureSizeControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PictureSizeControl"));
    setToolTip(QLatin1String(PictureSizeToolTip));
    choice_ = new QComboBox(this);
    choice_->setObjectName(QStringLiteral("PictureSizeChoice"));
    choice_->addItems({QLatin1String(PictureSizeActualCaption), QLatin1String(PictureSizeFillCaption),
                       QLatin1String(PictureSizeWholeCaption), QLatin1String(PictureSizeBetweenCaption)});
    percentBox_ = new QSpinBox(this);
    percentBox_->setObjectName(QStringLiteral("PictureSizePercent"));
    percentBox_->setRange(ContainPercent, CoverPercent);
    percentBox_->setSuffix(QLatin1String(PictureSizePercentSuffix));
    percentBox_->setSingleStep(WheelStepPercent);
    percentBox_->setAccelerated(true);
    ShowPercent();

    connect(choice_, &QComboBox::activated, this, [this](int entry) {
        switch (entry) {
        case ActualEntry:
            SetPercent(std::nullopt);
            break;
        case FillEntry:
            SetPercent(CoverPercent);
            break;
        case WholeEntry:
            SetPercent(ContainPercent);
            break;
        default:
            // Between returns to the last strictly in-between percentage, or 50 before any.
            SetPercent(betweenPercent_);
            break;
        }
    });
    connect(percentBox_, &QSpinBox::valueChanged, this, [this](int value) { SetPercent(value); });
}

void PictureSizeControl::resizeEvent(QResizeEvent*) {
    // The choice keeps a fixed width at the left, and the percentage box takes what is left after
    // the gap, never a negative width.
    const int boxWidth = std::max(0, width() - ChoiceWidth - Gap);
    choice_->setGeometry(0, 0, ChoiceWidth, height());
    percentBox_->setGeometry(ChoiceWidth + Gap, 0, boxWidth, height());
}

void PictureSizeControl::SetPercent(std::optional<int> percent) {
    if (percent) percent = std::clamp(*percent, ContainPercent, CoverPercent);
    // Only a value strictly between the ends is remembered, so Fill or Whole never overwrite what
    // Between returns to.
    if (percent && *percent != ContainPercent && *percent != CoverPercent) betweenPercent_ = *percent;
    const bool changed = percent != percent_;
    percent_ = percent;
    ShowPercent();
    if (changed) emit Changed();
}

void PictureSizeControl::Step(int steps) {
    std::optional<int> percent = percent_;
    // Up from the actual size stays there, and up from CoverPercent goes to the actual size. A
    // step past CoverPercent is clamped by SetPercent: 5 below CoverPercent plus 10 gives
    // CoverPercent, and the next step up gives the actual size.
    for (; steps > 0; --steps)
        if (percent)
            percent = *percent >= CoverPercent ? std::nullopt : std::optional(*percent + WheelStepPercent);
    // Down from the actual size lands on CoverPercent, then falls 10 a step and stops at
    // ContainPercent.
    for (; steps < 0; ++steps)
        percent = percent ? std::max(ContainPercent, *percent - WheelStepPercent) : CoverPercent;
    SetPercent(percent);
}

void PictureSizeControl::ShowPercent() {
    const QSignalBlocker blockChoice(choice_);
    const QSignalBlocker blockBox(percentBox_);
    if (!percent_)
        choice_->setCurrentIndex(ActualEntry);
    else if (*percent_ == CoverPercent)
        choice_->setCurrentIndex(FillEntry);
    else if (*percent_ == ContainPercent)
        choice_->setCurrentIndex(WholeEntry);
    else
        choice_->setCurrentIndex(BetweenEntry);
    // At the actual size the box shows CoverPercent, greyed out, as there is no percentage to
    // edit.
    percentBox_->setValue(percent_.value_or(CoverPercent));
    percentBox_->setEnabled(percent_.has_value());
}

} // namespace vexlo
