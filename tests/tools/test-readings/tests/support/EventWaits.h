/* Processes events until the condition holds, and gives false once kHangMilliseconds have passed
   without it. */
template <class Condition> bool WaitUntil(Condition c) { return QTest::qWaitFor(c, kHangMilliseconds); }
