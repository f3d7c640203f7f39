#pragma once
// Dialogs answered in advance: each file dialog takes the next answer and is written down with
// how the window set it up; error boxes are written down.

#include "window/window_dialogs.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexlo::testing {

struct FileDialogRequest {
    QFileDialog::AcceptMode Mode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode FileMode = QFileDialog::AnyFile;
    QString FileNameField;
    QString DefaultSuffix;
    QStringList NameFilters;
    bool ConfirmsOverwrite = true;
};

class ScriptedDialogs final : public WindowDialogs {
  public:
    // The next file dialog returns path; nothing stands for Cancel.
    void Answer(std::optional<QString> path) { answers_.push_back({std::move(path), {}}); }
    // The next file dialog raises an error with this message.
    void Fail(std::string message) { answers_.push_back({std::nullopt, std::move(message)}); }

    std::vector<FileDialogRequest> Requests;
    QStringList Errors;
    int Unanswered = 0; // file dialogs run with no answer waiting (answered with Cancel)

    std::optional<QString> RunFileDialog(QFileDialog& dialog) override {
        const auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        Requests.push_back({dialog.acceptMode(), dialog.fileMode(), field ? field->text() : QString(),
                            dialog.defaultSuffix(), dialog.nameFilters(),
                            !dialog.testOption(QFileDialog::DontConfirmOverwrite)});
        if (answers_.empty()) {
            ++Unanswered;
            return std::nullopt;
        }
        Scripted next = std::move(answers_.front());
        answers_.pop_front();
        if (!next.Error.empty()) throw std::runtime_error(next.Error);
        return next.Path;
    }

    void ShowErrorBox(QWidget*, const QString& message) override { Errors << message; }

  private:
    struct Scripted {
        std::optional<QString> Path;
        std::string Error;
    };
    std::deque<Scripted> answers_;
};

} // namespace vexlo::testing
