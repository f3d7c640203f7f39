#pragma once
// The About window: the emblem, the program's name and an OK button. Created once, hidden, and
// shown modally on every About.

#include <QDialog>

namespace vexlo {

class TForm2 final : public QDialog {
    Q_OBJECT

  public:
    // main: the window it is centred on whenever it is shown.
    explicit TForm2(QWidget* main);

  protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace vexlo
