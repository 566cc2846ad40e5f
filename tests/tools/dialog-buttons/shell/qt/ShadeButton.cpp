// The button itself starts with faces of its own and passes.
CShadeButton::CShadeButton(QWidget* parent) : QAbstractButton(parent) {
    SetShade(6, 8, 10, 0, 0);
}
