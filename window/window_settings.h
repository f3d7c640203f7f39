#pragma once
// What the window remembers between runs, in the user's settings (QSettings with the
// application's organisation and name; tests point QSettings at a temporary folder): the folders
// the open and save dialogs were last used in.

#include <QString>

namespace vexlo {

enum class DialogFolder { Open, Save };

// The folder the dialog was last used in, or empty before the first use.
QString LastFolder(DialogFolder dialog);
// Remembers the folder of a file the dialog returned.
void RememberFolder(DialogFolder dialog, const QString& filePath);

} // namespace vexlo
