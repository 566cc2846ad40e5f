/*
 * Sets out class and struct declarations in many forms: in a macro, forward, as a template, in a
 * hidden namespace, nested, local to a method, and as mere text in a comment and a string.
 */
#pragma once

#define PLANTED_MACRO class PlantedMacro {};

class CPlantedForward;
struct PlantedRecord {
    int value = 0;
};
struct DlgBar_Planted {
    int width = 0;
};
enum class PlantedKind { One };
template <class PlantedParameter> class PlantedTemplate {};

namespace {
class PlantedHidden {};
} // namespace

namespace planted {
// class PlantedInAComment {};
class CDlg_Planted final : public Base<int, char> {
    class PlantedNested {};
    void Run() {
        struct CPlantedLocal {};
    }
    const char* m_text = "class PlantedInAString {};";
};
} // namespace planted
