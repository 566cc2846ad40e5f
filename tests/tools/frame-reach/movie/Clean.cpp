// Takes the role the frame lends, and casts between Qt's own classes.
#include "PlantedQt.h"

void clean(FrameServices& frame, QWidget* w) {
    use(&frame);
    use(qobject_cast<QMainWindow*>(w));
}
