#pragma once

#include "document/FrameSettings.h"
#include "platform/Colour.h"

#include <optional>

class QFont;
class QWidget;
enum class PanelKind;

// What the main frame lends the dialogs it runs: its fonts, its colour dialog, its tool
// panels, itself as the owner of their windows, and the settings the text dialog keeps.
class UiResources {
public:
    virtual ~UiResources() = default;
    virtual const QFont& NormalFont() const = 0;
    virtual const QFont& SmallFont() const = 0;
    // The frame's colour dialog seeded with colour; nothing on Cancel.
    virtual std::optional<ColorRef> ChooseColour(ColorRef colour) = 0;
    // The panel of kind, made first when make is set; null when there is none.
    virtual QWidget* FindPanel(PanelKind kind, bool make) = 0;
    virtual QWidget* DialogOwner() = 0;
    virtual AppSettings& Settings() = 0;
};
