#pragma once

#include <string>
#include <string_view>

// The menu text of recent file index (0 for the first): "&1 " and the path, cut in the
// middle to at most maxLength units as "/.../folder/name" (the name alone when even that
// is too long), with each '&' of the path doubled so it shows as itself.
std::u16string RecentFileMenuText(int index, std::u16string_view path, size_t maxLength = 30);

// The path cut as above, without the number.
std::u16string AbbreviatePath(std::u16string_view path, size_t maxLength);

// Whether a recent file that did not open leaves the list: one that is there but gave no
// picture, or one gone from a folder that is still there. A file that merely cannot be
// reached now (its folder or its disk is not there, the system refuses it) stays, so that
// it opens again once its disk is back.
bool RecentFileLeavesList(std::u16string_view path);
