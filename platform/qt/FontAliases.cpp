#include "platform/qt/FontAliases.h"

#include "platform/Locations.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

bool LoadFontAliases() {
    return LoadFontAliases(Locations::ResourceFolder() + "/fonts.conf");
}

bool LoadFontAliases(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return false;
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue))
        return false;
    // A rescan after a font folder changes reloads the system files alone and would drop
    // the aliases.
    FcConfigSetRescanInterval(config, 0);
    return true;
}
