// The switch below names 17 command IDs (line 6); the short one names three and stays.
// The object name read on line 41 is reported; setting a name (line 40) is not.
int run(int id) {
    int done = 0;
    // A switch written where a command table belongs.
    switch (id) {
    case Id::kCommand0:
    case Id::kCommand1:
    case Id::kCommand2:
    case Id::kCommand3:
    case Id::kCommand4:
    case Id::kCommand5:
    case Id::kCommand6:
    case Id::kCommand7:
    case Id::kCommand8:
    case Id::kCommand9:
    case Id::kCommand10:
    case Id::kCommand11:
    case Id::kCommand12:
    case Id::kCommand13:
    case Id::kCommand14:
    case Id::kCommand15:
    case Id::kCommand16:
        done = 1;
        break;
    default:
        break;
    }
    switch (id) {
    case Id::kCommand0:
    case Id::kCommand1:
    case Id::kCommand2:
        return 2;
    }
    return done;
}

int other();
void name(QWidget* widget, int id) {
    widget->setObjectName(QString::number(id));
    int back = widget->objectName().toInt();
}
