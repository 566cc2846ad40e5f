// Reads the document's current layer field directly from a test and expects 0.
TEST(Planted, ReadsAField) {
    EXPECT_EQ(doc->m_nCurLayer, 0);
}
