#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class CVemoDoc;
class FrameServices;

// Turns one picture from the scanner into a new document titled "스캔영상_<n>". width and
// height are what the device announced; block is the packed DIB it delivered (null when
// it delivered none). newDocument makes an empty document of the frame's new size, or
// returns null. imageCounter numbers the titles and counts on after each use. Returns the
// document, or null when none was made (an announced size outside the picture limits
// makes none). A block that is no usable picture leaves the empty document open.
CVemoDoc* ReceiveScannedPicture(const uint8_t* block, size_t length, int width, int height,
                                FrameServices& frame, const std::function<CVemoDoc*()>& newDocument,
                                int& imageCounter);
