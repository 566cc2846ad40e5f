// Each marked line knows a file type by itself; the check must report exactly those.
// Comments are not looked at: "*.jpg", "vqd", type == 5, name.suffix().
const char16_t* kList = u"*.jpg;*.gif";                   // a pattern
const QString kNative = u"vqd"_qs;                          // an extension
const std::string kAppended = ".JPEG";                      // in any case
const char* kScratch = "teskware_tZoomImg.jpg";             // a fixed file name passes
const char* kAll = "*.*";                                   // so does every file

bool isMovie(const std::u16string& path) {
    const int type = GetFileTypeOfPath(path);
    if (type == -1 || type < 0) return false;               // no type passes
    return type == 10 || 12 == type;                        // two codes
}

bool isNative(const QFileInfo& info, const Job& job) {
    if (job.m_nAudioFileType != 0) return false;            // the sound's code
    if (GetFileTypeFromExtension(LowerAscii(u"x")) == 5) return true; // a picture's code
    return info.suffix() == kNative;                        // a second extension rule
}

size_t dot(std::u16string_view name) {
    return name.rfind(u'.');                                // and another
}

bool saved(int formatType) {
    return formatType <= 4;                                 // a parameter named for its code
}

bool isAvi(int kind, int count) {
    if (kind == kFormatMpeg || count == 12) return false;   // a name and a count pass
    return kind == 12;                                      // a variable that holds named codes
}

int rank(const std::u16string& path, int code, int count) {
    switch (GetFileTypeOfPath(path)) {
    case 12: return 1;                                      // switched on as a number
    default: break;
    }
    switch (code) {
    case kFormatAvi: return 2;
    case 5: return 3;                                       // beside a named code
    default: break;
    }
    switch (count) {
    case 12: return 4;                                      // a count passes
    default: return 0;
    }
}
