#pragma once
// Qt's own texts (message box buttons, the text boxes' context menu) in
// Japanese, like every text of the program itself, whatever the locale.

class QCoreApplication;

namespace qwd {

// Loads Qt's Japanese translations; false when they are not installed (the
// buttons then stay in English).
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace qwd
