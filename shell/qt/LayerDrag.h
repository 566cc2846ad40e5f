#pragma once

// The private drag type of a layer dragged out of the layer panel or a view onto a view;
// the picture itself waits on the clipboard.
inline constexpr char kLayerDragMime[] = "application/x-brisca-layer-drag";
