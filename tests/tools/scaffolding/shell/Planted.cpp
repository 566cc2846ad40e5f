// The check must report lines 4, 5, 6, 7, 8 and 9, and nothing else.
#include <QLineEdit>

// The frame's plain hidden stand-ins for every panel not built yet.
class PlaceholderPanel : public QWidget {};
// A stub scanner, until the real one is not yet written.
void Acquire() {} // TODO: scan
int Wrong() { return 0; } // FIXME
QWidget* Blank() { return nullptr; } // XXX

// An edit's hint is no scaffolding, nor is a file not there yet.
void Hint(QLineEdit* edit) { // copied when it is not there yet
    edit->setPlaceholderText(QStringLiteral("이름"));
    const QString hint = edit->placeholderText();
}
