// The shell's windows may find their frame.
#include "PlantedQt.h"

void own(QWidget* w) { use(qobject_cast<CMainFrame*>(w)); }
