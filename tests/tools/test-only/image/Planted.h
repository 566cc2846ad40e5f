#pragma once

class Planted {
public:
    static void FailNextSaveForTesting();
    int UsedByTheProgram(int x);
    int CalledOnlyByTests(int x);
    int ShownValue() const { return m_value; }
    void Paint() override;
    int NamedOnlyInAComment();
    int CalledNowhere();
    static int& Counter();

private:
    friend struct DocumentFixture;
    int m_value = 0;
};

// An entry of the list lets one class's function be, not another's of the same name.
struct Listed {
    int Allowed(int x);
};
struct Sibling {
    int Allowed(int x);
};
