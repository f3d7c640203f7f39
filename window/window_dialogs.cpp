#include "window/window_dialogs.h"

#include "window/texts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vexlo {

std::optional<QString> DesktopDialogs::RunFileDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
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
