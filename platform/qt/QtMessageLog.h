#pragma once

// Sends Qt's own messages (a missing sound server, for one) to the debug sink instead of
// the terminal; a fatal one still ends the program as Qt would.
void RouteQtMessagesToDebugLog();
