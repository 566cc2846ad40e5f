#include "document/HistorySteps.h"

void Planted(CVemoDoc& doc) {
    doc.PushUndo(u"레이어추가", 1, -1);
    doc.PushUndo(kStepLayerAdd, 1, -1);
    doc.m_frame.GetPrompter().ShowMessage(u"해당 파일을 열 수 없습니다.", 0);
    doc.m_frame.GetPrompter().ShowMessage(u"다섯 글자뿐", 0);
    // 해당 파일을 열 수 없습니다. (a comment is not a text)
    doc.m_frame.GetPrompter().ShowMessage(u"한 파일에만 있는 글자들", 0);
}
