#include "dialogs/ProgramDialogs.h"
