#include "window/window_dialogs.h"

#include "window/texts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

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

} // namespace vexlo
