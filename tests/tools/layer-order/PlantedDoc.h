// What the planted windows need of the document.
#pragma once
#include <string_view>

inline constexpr int kNoLayer = -1;
inline constexpr int kUndoOrderChanged = 6;
inline constexpr int kUndoLayerChanged = 2;
inline constexpr char16_t kStepStretch[] = u"stretch";
class UndoStore {
public:
    int Push(std::u16string_view name, int kind, int layer);
};
class CVemoDoc {
public:
    bool PushUndo(std::u16string_view name, int kind, int layer);
    void PushUndoAsLongWork(std::u16string_view name, int kind, int layer);
    void RecordStroke(std::u16string_view name, int kind);
    // Public, so a caller can push a step here directly, as Respelled.cpp does, without going
    // through PushUndo.
    UndoStore m_undo;
};
// Shares only the name PushUndo with CVemoDoc; a call on it is not a call on the document.
struct Other {
    void PushUndo();
};
