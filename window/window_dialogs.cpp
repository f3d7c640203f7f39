#include "window/window_dialogs.h"

#include "window/texts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace vexlo {

// Qt's own file dialog leaves the name completion's popup open over the window when a typed name
// is accepted with Enter; it stays until clicked.
void CloseNameCompletion(QFileDialog& dialog) {
    for (const QLineEdit* field : dialog.findChildren<QLineEdit*>())
        if (QCompleter* completion = field->completer(); completion && completion->popup())
            completion->popup()->hide();
}

std::optional<QString> DesktopDialogs::RunFileDialog(QFileDialog& dialog) {
    const int outcome = dialog.exec();
    CloseNameCompletion(dialog);
    if (outcome != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
}

void DesktopDialogs::ShowErrorBox(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QLatin1String(MainWindowCaption), message, QMessageBox::Ok,
                    parent);
    box.exec();
}

void FixedAnswerDialogs::ShowErrorBox(QWidget*, const QString& message) {
    std::fprintf(stderr, "error: %s\n", qPrintable(message));
    if (exitOnError_) std::exit(1);
}

} // namespace vexlo
