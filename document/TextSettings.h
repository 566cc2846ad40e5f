#pragma once

#include "document/DialogServices.h"

class ToolState;
struct AppSettings;

// The text dialog's round trip through the frame's shared text settings: the seed the
// dialog starts from and the answer written back, shared by every caller of the dialog.
// The colour and the font are settings; the spacing, width and alignment the text tool's.
DialogServices::TextInput TextSeedFromFrame(const AppSettings& settings, const ToolState& tools);
void StoreTextAnswer(AppSettings& settings, ToolState& tools,
                     const DialogServices::TextInput& answer);
