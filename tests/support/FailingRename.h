#pragma once

// Makes the next rename in this process fail as a read-only or full folder would (EACCES),
// so a test sees what a save does when its last step fails. The support library stands in
// for the C library's rename for that (TestSupport.cpp); every other rename goes through
// unchanged.
void FailNextRename();
