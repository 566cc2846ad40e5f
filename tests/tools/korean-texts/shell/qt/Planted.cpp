// Pushes undo steps and shows messages through the view, with each text written in place except
// kStepSpray.
void PlantedView(CVemoView& v) {
    v.pushUndo(u"스프레이");
    v.ShowMessage(QStringLiteral("해당 파일을 열 수 없습니다."));
    v.ShowMessage(QStringLiteral("다섯 글자뿐"));
    v.ShowMessage(QStringLiteral("모든 열린 이미지에 적용"));
    v.pushUndo(kStepSpray);
}
