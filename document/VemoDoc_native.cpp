#include "document/VemoDoc.h"

#include "document/FrameServices.h"
#include "platform/Prompter.h"

// The .vqd reader and writer are wired in here: ReadNativeFile fills m_state, the head
// and current layers from the file and ends in FinishOpen; WriteNativeFile writes the
// document, with m_pCompositeBuffer as its flat picture, to the stream (the caller commits
// or drops the file). Until then a .vqd file is refused like an unreadable picture.
bool CVemoDoc::ReadNativeFile(const std::u16string& path) {
    (void)path;
    m_frame.GetPrompter().ShowMessage(u"해당 파일을 열 수 없습니다.");
    m_pEngine.reset();
    return false;
}

bool CVemoDoc::WriteNativeFile(FILE* stream) {
    (void)stream;
    return false;
}
