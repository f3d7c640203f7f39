#pragma once
// The file and message dialogs the window runs, behind a small interface so that tests can answer
// them in advance.

#include <QString>

#include <optional>
#include <utility>

class QFileDialog;
class QWidget;

namespace vexlo {

class WindowDialogs {
  public:
    virtual ~WindowDialogs() = default;

    // Runs a file dialog the window has set up (open or save, filter, preset name): the chosen path
    // as the dialog returns it, or nothing when the user cancels.
    virtual std::optional<QString> RunFileDialog(QFileDialog& dialog) = 0;

    // The program's error box: the message, an OK button, modal to parent.
    virtual void ShowErrorBox(QWidget* parent, const QString& message) = 0;
};

// Hides what a file dialog may leave on the screen once it has returned (the name completion's popup).
void CloseNameCompletion(QFileDialog& dialog);

// For the tools that drive the window without a user: every file dialog is answered with one path,
// and an error box prints its message on stderr (and with exitOnError ends the program, exit 1).
class FixedAnswerDialogs final : public WindowDialogs {
  public:
    FixedAnswerDialogs(QString path, bool exitOnError) : path_(std::move(path)), exitOnError_(exitOnError) {}
    std::optional<QString> RunFileDialog(QFileDialog&) override { return path_; }
    void ShowErrorBox(QWidget* parent, const QString& message) override;

  private:
    QString path_;
    bool exitOnError_;
};

// The real dialogs on the screen.
class DesktopDialogs final : public WindowDialogs {
  public:
    std::optional<QString> RunFileDialog(QFileDialog& dialog) override;
    void ShowErrorBox(QWidget* parent, const QString& message) override;
};

} // namespace vexlo
