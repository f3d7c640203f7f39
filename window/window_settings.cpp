#include "window/window_settings.h"

#include <QFileInfo>
#include <QSettings>

namespace vexlo {
namespace {

QString KeyOf(DialogFolder dialog) {
    return dialog == DialogFolder::Open ? QStringLiteral("folders/open") : QStringLiteral("folders/save");
}

} // namespace

QString LastFolder(DialogFolder dialog) {
    return QSettings().value(KeyOf(dialog)).toString();
}

void RememberFolder(DialogFolder dialog, const QString& filePath) {
    QSettings().setValue(KeyOf(dialog), QFileInfo(filePath).absolutePath());
}

} // namespace vexlo
