#pragma once

#include <string>
#include <string_view>

// Where the program finds its resources and keeps its settings and temporary files. The
// program folder of the installed program is read-only and several instances may run at
// once, so: resources come from the folder beside the executable (build tree) or the
// installed data folder, settings from the per-user configuration folder, and temporary
// files go to a private folder of this process under the per-user cache folder. When the
// environment variable BRISCA_HOME names a folder, all three are that folder (tests,
// portable use). Folders are returned without a trailing '/'.
namespace Locations {

std::string ResourceFolder();
std::string ConfigFolder();
std::string CacheFolder();

// The file of that name in toFolder (the configuration folder), copied first from
// fromFolder (the resource folder) when it is not there yet (the first start). False when
// neither has it or the copy fails; then *copyError (when given) says why toFolder took no
// copy, and stays empty when there was nothing to copy.
bool InstallFile(std::string_view fileName, const std::string& fromFolder,
                 const std::string& toFolder, std::string* copyError = nullptr);

// The process's private folder, made 0700 on first use and removed at a normal exit;
// empty when it cannot be made.
std::string TempFolder();
// A path in TempFolder, or empty without one.
std::string TempFilePath(std::string_view name);
// Removes the private folder and everything in it; the next TempFolder makes a new one.
void RemoveTempFolder();
// Removes the private folders that processes no longer running left in the cache folder
// (a crash or a kill); returns how many went.
int RemoveStaleTempFolders();

} // namespace Locations
