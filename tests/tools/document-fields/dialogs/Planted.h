/* Declares a function, a method and a member that lead to a document or its tools. */
CVemoDoc* GetActiveVemoDoc();
class PlantedView {
    CanvasTools& tools();
    CVemoDoc& m_doc;
};
