/* Keeps a picture's state in public fields, while State() gives read-only access to the same
   object. */
class CVemoDoc {
public:
    const ImageState& State() const { return m_state; }
    ImageState m_state;
    int m_nCurLayer = -1;
    std::unique_ptr<ZuGrim> m_pEngine;
    void SetTool() { m_frame.m_nCurTool = 2; }
};
