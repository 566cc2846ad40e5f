// Lines 4 to 7 use a number named in res/ where only an ID stands; the check must report
// them, and none of the lines below them, where the same number is a size or a plain value.
void plant(Frame& frame, Document& doc) {
    frame.m_nCurTool = 57601;
    EXPECT_TRUE(frame.ExecuteCommand(57601)); // the command 57601
    const Case cases[] = {{57601, 3}, {57601, 4}};
    constexpr int kOpenTool = 4711;
    Picture picture(57601, 2026);
    EXPECT_EQ(doc.Serial(), 57601); // 57601 pictures so far
    const Date dates[] = {Date{57601, 2}};
}
