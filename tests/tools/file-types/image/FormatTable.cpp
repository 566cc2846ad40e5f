// The table of the planted tree: its extensions are the ones the check looks for.
constexpr E kJpeg[] = {u"jpg", u"jpeg"};
constexpr E kNative[] = {u"vqd"};
constexpr FormatRow kRows[] = {{kFormatJpeg, u"jpg", kJpeg, u"*.jpg;*.jpeg"}};
