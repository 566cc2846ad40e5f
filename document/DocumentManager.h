#pragma once

class CVemoDoc;

// The program's document manager as the document's commands use it to put a picture into
// a window of its own. The shell's document manager implements it; tests use a fake.
class DocumentManager {
public:
    virtual ~DocumentManager() = default;

    // A new document of the frame's new-image size, depth and mode, in a new child window
    // that becomes the active one; null when it cannot be made.
    virtual CVemoDoc* OpenNewDocument() = 0;
    // The application's picture counter (m_nImageCounter): the number to use now; the
    // counter moves on by one.
    virtual int TakeImageNumber() = 0;
};
