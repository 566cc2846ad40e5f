/* Declares two public points in one statement, with kUnset given to the first alone. */
class CanvasTools {
public:
    Point m_ptAnchor = kUnset, m_ptPress;
};
