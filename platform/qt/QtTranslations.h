#pragma once

class QTranslator;

// Installs Qt's own Korean texts (the buttons and labels of the file, colour, print and
// question dialogs) into the running application, whatever the system locale: the program
// speaks Korean everywhere. Call after the application object exists; a second call keeps
// the first one's. Null when the translation files are not installed (Qt's English texts
// then stay); otherwise the translator, which the application owns.
QTranslator* InstallKoreanQtTranslations();
