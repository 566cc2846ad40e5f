// A comment may say /proc/self/pagemap, QTest::qWaitFor(done, 5000) and ResidentBytes().
const char* kShown = "a string is not a read of QTRY_VERIFY(x)";
// Opened as binary, since pagemap holds a 64-bit entry for each virtual page.
const FileStream map = OpenFile("/proc/self/pagemap", "rb");
const FileStream maps = OpenFile("/proc/self/smaps_rollup", "r");
EXPECT_LT(ResidentBytes(), held);
getrusage(RUSAGE_SELF, &usage);
// A peak value, so it does not fall when memory is freed.
return usage.ru_maxrss;
mincore(bytes, n, pages);
// Gives false if done is still unset after 3000 ms.
EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
// Stops after 2000 ms even when done was never set.
while (!done && clock.elapsed() < 2000)
EXPECT_LE(timer.nsecsElapsed() <= 5000000);
// The time limit comes from the shared helper, which waits up to kHangMilliseconds.
EXPECT_TRUE(WaitUntil([&] { return done; }));
while (!done && clock.elapsed() < kHangMilliseconds)
EXPECT_EQ(CountPlanePool().zeroesLeftToTheSystem, n);
const FileStream limits = OpenFile("/proc/self/limits", "r");
