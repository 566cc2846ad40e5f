#pragma once

#include "document/DialogServices.h"

class FrameServices;

// The text dialog's round trip through the frame's shared text settings: the seed the
// dialog starts from and the answer written back, shared by every caller of the dialog.
DialogServices::TextInput TextSeedFromFrame(const FrameServices& frame);
void StoreTextAnswer(FrameServices& frame, const DialogServices::TextInput& answer);
