/*
 * Reads and writes the document's native file by passing m_state and the layer numbers to the VQD
 * routines and turning their status into a bool, with a message when reading fails.
 */
#include "document/VemoDoc.h"

#include "document/DocumentFrame.h"
#include "document/VqdFormat.h"
#include "platform/Prompter.h"

bool CVemoDoc::readNativeFile(const std::u16string& path, std::u16string& failure) {
    const VqdStatus status = ReadVqdFile(path, m_state, m_nHeadLayer, m_nCurLayer);
    if (status != VqdStatus::kOk) {
        failure = VqdStatusMessage(status);
        // A failed read also drops the engine, so the document goes on without one.
        m_pEngine.reset();
        return false;
    }
    // The file's current layer gives way to the head, as for every opened picture.
    ForgetCurrentLayer();
    m_nReadLayer = m_nHeadLayer;
    return true;
}

bool CVemoDoc::WriteNativeFile(FILE* stream, std::u16string_view imageName) {
    return WriteVqdStream(stream, imageName, m_state, m_nHeadLayer, m_nCurLayer,
                          m_pCompositeBuffer) == VqdStatus::kOk;
}
