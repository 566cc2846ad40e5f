#pragma once

#include <cstdint>
#include <string>

class Prompter;

// The memory a command's new planes take, checked before they are made: a refusal names the
// picture's size and leaves the picture and its history as they were.

// What a layer of width x height at the given depth costs while it is made and after: its
// colour, alpha and effect planes, the work planes and selection mask made beside them, and
// its committed copy.
uint64_t LayerMemoryBytes(int width, int height, int bitsPerPixel);

// The refusal's text for a picture of width x height that needs bytes more.
std::u16string NotEnoughMemoryText(int width, int height, uint64_t bytes);

// Whether bytes more fit; when not the prompter (if any) shows the refusal.
bool RoomForPicture(Prompter* prompter, int width, int height, uint64_t bytes);
