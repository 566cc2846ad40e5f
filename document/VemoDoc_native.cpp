#include "document/VemoDoc.h"

#include "document/FrameServices.h"
#include "document/VqdFormat.h"
#include "platform/Prompter.h"

bool CVemoDoc::ReadNativeFile(const std::u16string& path, const OpenOptions& options) {
    const VqdStatus status = ReadVqdFile(path, m_state, m_nHeadLayer, m_nCurLayer);
    if (status != VqdStatus::kOk) {
        if (const std::u16string_view message = VqdStatusMessage(status); !message.empty())
            tellOpenFailure(options, message);
        m_pEngine.reset();
        return false;
    }
    // The file's current layer gives way to the head, as for every opened picture.
    m_nCurLayer = kNoLayer;
    return FinishOpen(m_nHeadLayer, options);
}

bool CVemoDoc::WriteNativeFile(FILE* stream, std::u16string_view imageName) {
    return WriteVqdStream(stream, imageName, m_state, m_nHeadLayer, m_nCurLayer,
                          m_pCompositeBuffer) == VqdStatus::kOk;
}
