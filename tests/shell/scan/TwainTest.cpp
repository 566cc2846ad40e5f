#include "shell/qt/Twain.h"

#include "EventWaits.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "platform/DibTypes.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// SANE's thread helper runs the test device's reader with asynchronous cancellation, and
// the device cancels its reader at the end of every frame and on sane_cancel. Cancelled
// inside malloc or free, the reader dies holding the allocator's lock, blocks on it in its
// own exit, and sane_read or sane_cancel then waits for it forever (gdb: the reader
// "Exiting" in tcache_thread_shutdown, the main thread in pthread_join under
// sane_test_cancel / sane_test_read). This program makes that cancellation deferred: the
// reader then stops at its next pipe write or ends by itself. The linker exports a
// definition that overrides the C library's, so the backend SANE loads binds to it.
extern "C" int pthread_setcanceltype(int type, int* oldType) {
    using Real = int (*)(int, int*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (type == PTHREAD_CANCEL_ASYNCHRONOUS) type = PTHREAD_CANCEL_DEFERRED;
    return real(type, oldType);
}

// The device's start and its description of a frame, refused on request as a device would
// refuse them: the test device itself refuses neither.
namespace {

struct RefusedCall {
    const char* name = nullptr; // "sane_start" or "sane_get_parameters"; nothing refused
    int nth = 0;                // the how-manyth call of it from now on
    SANE_Status status = SANE_STATUS_GOOD;
    int calls = 0;
};
RefusedCall g_refused;

bool refuseThisCall(const char* name) {
    return g_refused.name && std::strcmp(g_refused.name, name) == 0 &&
           ++g_refused.calls == g_refused.nth;
}

template <typename Real> Real realCall(const char* name) {
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" SANE_Status sane_start(SANE_Handle handle) {
    using Real = SANE_Status (*)(SANE_Handle);
    static const Real real = realCall<Real>("sane_start");
    if (refuseThisCall("sane_start")) return g_refused.status;
    return real(handle);
}

extern "C" SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
    using Real = SANE_Status (*)(SANE_Handle, SANE_Parameters*);
    static const Real real = realCall<Real>("sane_get_parameters");
    if (refuseThisCall("sane_get_parameters")) return g_refused.status;
    return real(handle, parameters);
}

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// A scanner client whose questions are scripted and which keeps every picture.
class TestTwain : public CTwain {
public:
    std::optional<int> choice = 0;
    int choices = 0;
    std::function<int(int)> decide = [](int) { return 0; };
    std::vector<std::vector<uint8_t>> pictures;
    int decisions = 0;

protected:
    std::optional<int> ChooseDevice(const std::vector<Device>&, int) override {
        ++choices;
        return choice;
    }
    int DecideTransfer(const ScanParameters&) override { return decide(decisions++); }
    void OnTwainImage(const std::vector<uint8_t>& dib, const ScanParameters&) override {
        pictures.push_back(dib);
    }
    void OnScanFailed(const std::string& reason) override { failures.push_back(reason); }

public:
    std::vector<std::string> failures;
};

// SANE with only its test backend: no other device and nothing on the network. SANE
// keeps the configuration folder it first saw for the life of the process, so the suite
// has one.
class TwainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keepTestBackendLoaded();
        s_config = new ScratchDir;
        setenv("SANE_CONFIG_DIR", s_config->Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", s_config->Path().c_str(), 1); // the profile keeps the device
        unsetenv("SANE_DEFAULT_DEVICE");
        // The test device's settings as SANE ships them: 157 x 196 at 50 dpi.
        std::ofstream(s_config->File("test.conf"))
            << "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50.0\n"
               "test-picture \"Solid black\"\nread-status-code \"Default\"\n"
               "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
               "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
    }
    static void TearDownTestSuite() {
        delete s_config;
        s_config = nullptr;
    }
    void SetUp() override {
        TestApplication();
        writeBackends("test\n");
    }
    void TearDown() override { g_refused = {}; }
    // SANE unloads its backends at sane_exit; the test backend stays loaded for the life
    // of the process so that the leak checker can name it in what the backend itself
    // leaks (.ci/lsan-libraries.supp): the 64 KiB buffer of each reader thread it cancels.
    static void keepTestBackendLoaded() {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&sane_init), &info) || !info.dli_fname) return;
        std::string folder = info.dli_fname;
        folder.erase(folder.find_last_of('/') + 1);
        dlopen((folder + "sane/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_NODELETE);
    }
    static void writeBackends(const char* text) {
        std::ofstream(s_config->File("dll.conf")) << text;
    }

    static ScratchDir* s_config;

    // Runs one scan with the options and waits for the end of the run.
    static bool scan(TestTwain& twain, const Options& options, int count = -1) {
        const std::string device = "test:0";
        if (!twain.OpenSource(&device)) return false;
        for (const auto& [name, value] : options)
            if (!twain.SetDeviceOption(name.c_str(), value)) return false;
        return acquire(twain, count);
    }
    static bool acquire(TestTwain& twain, int count) {
        bool finished = false;
        auto connection = QObject::connect(&twain, &CTwain::RunFinished, [&] { finished = true; });
        const bool started = twain.Acquire(count);
        if (started) {
            EXPECT_TRUE(WaitUntil([&] { return finished; }));
        }
        QObject::disconnect(connection);
        return started;
    }
};

ScratchDir* TwainTest::s_config = nullptr;

struct Pnm {
    char kind = 0; // '4' line art, '5' grey, '6' colour
    int width = 0, height = 0, maxValue = 1;
    std::vector<uint8_t> data;
};

// The same scan through SANE's own command-line front end.
std::optional<Pnm> scanimage(const Options& options) {
    QStringList args = {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--format=pnm")};
    for (const auto& [name, value] : options)
        args << QString::fromStdString("--" + name + "=" + value);
    // SANE's own front end on the test device has been seen not to end a run on a loaded
    // machine: such a run is stopped and made again.
    QByteArray out;
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        QProcess process;
        process.start(QStringLiteral("scanimage"), args);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
            continue;
        }
        if (process.exitCode() != 0) return std::nullopt;
        out = process.readAllStandardOutput();
        done = true;
    }
    if (!done) return std::nullopt;
    Pnm pnm;
    int at = 0;
    auto token = [&]() {
        while (at < out.size()) {
            if (out[at] == '#') {
                while (at < out.size() && out[at] != '\n') ++at;
            } else if (isspace(static_cast<unsigned char>(out[at]))) {
                ++at;
            } else {
                break;
            }
        }
        const int start = at;
        while (at < out.size() && !isspace(static_cast<unsigned char>(out[at]))) ++at;
        return out.mid(start, at - start);
    };
    const QByteArray magic = token();
    if (magic.size() != 2 || magic[0] != 'P') return std::nullopt;
    pnm.kind = magic[1];
    pnm.width = token().toInt();
    pnm.height = token().toInt();
    if (pnm.kind != '4') pnm.maxValue = token().toInt();
    ++at; // the one white-space byte before the samples
    pnm.data.assign(out.begin() + at, out.end());
    return pnm;
}

// Our picture's rows top-down, in the PNM's sample layout (16-bit PNM: high bytes).
void expectSamePicture(const std::vector<uint8_t>& dib, const Pnm& pnm) {
    ASSERT_GE(dib.size(), 40u);
    const BitmapInfoHeader h = BitmapInfoHeader::Load(dib.data());
    ASSERT_EQ(h.biWidth, pnm.width);
    ASSERT_EQ(h.biHeight, pnm.height);
    const int64_t rowBytes = (int64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const uint8_t* bits = dib.data() + 40 + h.biClrUsed * 4;
    const int sampleBytes = pnm.maxValue > 255 ? 2 : 1;
    const int channels = pnm.kind == '6' ? 3 : 1;
    int mismatches = 0;
    for (int y = 0; y < pnm.height && mismatches < 5; ++y) {
        const uint8_t* row = bits + rowBytes * (pnm.height - 1 - y);
        if (pnm.kind == '4') {
            const int64_t bytes = (pnm.width + 7) / 8;
            for (int64_t i = 0; i < bytes; ++i) {
                uint8_t expect = pnm.data[size_t(y * bytes + i)];
                if (i == bytes - 1 && pnm.width % 8) expect &= uint8_t(0xFF << (8 - pnm.width % 8));
                if (row[i] != expect && ++mismatches) ADD_FAILURE() << "row " << y << " byte " << i;
            }
            continue;
        }
        // scanimage writes each row as the device sent it, lost pixels included.
        const size_t stride = pnm.data.size() / size_t(pnm.height);
        for (int x = 0; x < pnm.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const size_t at = size_t(y) * stride + (size_t(x) * channels + c) * sampleBytes;
                const uint8_t expect = pnm.data[at]; // PNM is big-endian: the high byte first
                const uint8_t ours = channels == 3 ? row[x * 3 + 2 - c] : row[x];
                if (ours != expect && ++mismatches)
                    ADD_FAILURE() << "at " << x << "," << y << " channel " << c << ": " << int(ours)
                                  << " not " << int(expect);
            }
    }
}

TEST_F(TwainTest, EachModeGivesThePictureThatScanimageGives) {
    const Options cases[] = {
        {{"mode", "Gray"}, {"depth", "8"}, {"test-picture", "Grid"}},
        {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "Grid"}},
        {{"mode", "Gray"}, {"depth", "16"}, {"test-picture", "Color pattern"}},
        {{"mode", "Color"}, {"depth", "8"}, {"test-picture", "Color pattern"}},
        {{"mode", "Color"}, {"depth", "16"}, {"test-picture", "Color pattern"}},
        {{"mode", "Color"}, {"three-pass", "yes"}, {"three-pass-order", "RGB"}, {"test-picture", "Color pattern"}},
        {{"mode", "Color"}, {"three-pass", "yes"}, {"three-pass-order", "BGR"}, {"test-picture", "Color pattern"}},
        {{"mode", "Gray"}, {"hand-scanner", "yes"}, {"test-picture", "Grid"}},
        {{"mode", "Gray"}, {"ppl-loss", "5"}, {"test-picture", "Grid"}},
    };
    for (const Options& options : cases) {
        std::string name;
        for (const auto& [k, v] : options) name += k + "=" + v + " ";
        SCOPED_TRACE(name);
        TestTwain twain;
        ASSERT_TRUE(scan(twain, options));
        ASSERT_EQ(twain.pictures.size(), 1u);
        const std::optional<Pnm> reference = scanimage(options);
        ASSERT_TRUE(reference);
        expectSamePicture(twain.pictures[0], *reference);
        if (options[1].first == "ppl-loss") {
            EXPECT_EQ(BitmapInfoHeader::Load(twain.pictures[0].data()).biWidth, 152);
        }
    }
}

TEST_F(TwainTest, AcquireWithoutAChoiceOpensTheListFirst) {
    TestTwain twain;
    bool finished = false;
    QObject::connect(&twain, &CTwain::RunFinished, [&] { finished = true; });
    twain.OnAcquire();
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_EQ(twain.choices, 1);
    EXPECT_EQ(twain.SourceName(), "test:0");
    ASSERT_EQ(twain.pictures.size(), 1u);
    const BitmapInfoHeader h = BitmapInfoHeader::Load(twain.pictures[0].data());
    EXPECT_EQ(h.biWidth, 157);
    EXPECT_EQ(h.biHeight, 196);

    // A second scan asks nothing more.
    finished = false;
    twain.OnAcquire();
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_EQ(twain.choices, 1);
    EXPECT_EQ(twain.pictures.size(), 2u);
}

TEST_F(TwainTest, ACancelledChoiceStillScansFromTheDefault) {
    TestTwain twain;
    twain.choice = std::nullopt;
    EXPECT_TRUE(twain.SelectSource());
    EXPECT_FALSE(twain.SourceName().empty());
    EXPECT_TRUE(acquire(twain, -1));
    EXPECT_EQ(twain.pictures.size(), 1u);
}

TEST_F(TwainTest, AFeederGivesEveryDocumentUnlessTheOwnerSkipsOrStops) {
    const Options feeder = {{"source", "Automatic Document Feeder"}, {"resolution", "10"}};
    {
        TestTwain twain;
        ASSERT_TRUE(scan(twain, feeder));
        EXPECT_EQ(twain.pictures.size(), 10u);
    }
    {
        TestTwain twain;
        twain.decide = [](int n) { return n == 1 ? 1 : 0; };
        ASSERT_TRUE(scan(twain, feeder));
        EXPECT_EQ(twain.pictures.size(), 9u);
    }
    {
        TestTwain twain;
        twain.decide = [](int n) { return n == 3 ? 2 : 0; };
        ASSERT_TRUE(scan(twain, feeder));
        EXPECT_EQ(twain.pictures.size(), 3u);
    }
}

TEST_F(TwainTest, EveryReadErrorEndsTheRunWithoutAPictureWithTheDevicesReason) {
    struct Case {
        const char* status;
        const char* reason;
    };
    const Case cases[] = {
        {"SANE_STATUS_IO_ERROR", sane_strstatus(SANE_STATUS_IO_ERROR)},
        {"SANE_STATUS_JAMMED", sane_strstatus(SANE_STATUS_JAMMED)},
        {"SANE_STATUS_NO_DOCS", sane_strstatus(SANE_STATUS_NO_DOCS)},
        {"SANE_STATUS_COVER_OPEN", sane_strstatus(SANE_STATUS_COVER_OPEN)},
        {"SANE_STATUS_NO_MEM", sane_strstatus(SANE_STATUS_NO_MEM)},
        {"SANE_STATUS_CANCELLED", sane_strstatus(SANE_STATUS_CANCELLED)},
        // The end of the data before its first row.
        {"SANE_STATUS_EOF", "the scan ended without a row"},
    };
    TestTwain twain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        twain.failures.clear();
        scan(twain, {{"read-return-value", c.status}});
        EXPECT_TRUE(twain.pictures.empty());
        EXPECT_FALSE(twain.IsRunning());
        // The owner hears of it once, with the device's reason, so the person is told.
        ASSERT_EQ(twain.failures.size(), 1u);
        EXPECT_EQ(twain.failures[0], c.reason);
    }
    // The device keeps its options: the next scan asks for normal reads again.
    twain.failures.clear();
    ASSERT_TRUE(scan(twain, {{"read-return-value", "Default"}}));
    EXPECT_EQ(twain.pictures.size(), 1u);
    EXPECT_TRUE(twain.failures.empty());
}

TEST_F(TwainTest, AStartOrAFrameDescriptionTheDeviceRefusesIsSaidWithItsReason) {
    const Options threePass = {{"mode", "Color"}, {"three-pass", "yes"}};
    struct Case {
        const char* what;
        const char* call;
        int nth;
        SANE_Status status;
        Options options;
    };
    const Case cases[] = {
        {"start of the first frame", "sane_start", 1, SANE_STATUS_JAMMED, {}},
        {"start on an empty feeder", "sane_start", 1, SANE_STATUS_NO_DOCS, {}},
        {"description of the first frame", "sane_get_parameters", 1, SANE_STATUS_IO_ERROR, {}},
        {"start of the second colour", "sane_start", 2, SANE_STATUS_COVER_OPEN, threePass},
        {"description of the third colour", "sane_get_parameters", 3, SANE_STATUS_INVAL,
         threePass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTwain twain;
        g_refused = {c.call, c.nth, c.status};
        bool finished = false;
        QObject::connect(&twain, &CTwain::RunFinished, [&] { finished = true; });
        const bool started = scan(twain, c.options);
        EXPECT_EQ(started, c.nth > 1);
        EXPECT_TRUE(finished);
        EXPECT_FALSE(twain.IsRunning());
        EXPECT_TRUE(twain.pictures.empty());
        ASSERT_EQ(twain.failures.size(), 1u);
        EXPECT_EQ(twain.failures[0], sane_strstatus(c.status));
        // The next scan works.
        g_refused = {};
        twain.failures.clear();
        ASSERT_TRUE(scan(twain, c.options));
        EXPECT_EQ(twain.pictures.size(), 1u);
        EXPECT_TRUE(twain.failures.empty());
    }
}

TEST_F(TwainTest, AFeedersEndIsQuietAndADeviceThatDoesNotOpenIsSaid) {
    const Options feeder = {{"source", "Automatic Document Feeder"}, {"resolution", "10"}};
    TestTwain twain;
    ASSERT_TRUE(scan(twain, feeder));
    EXPECT_EQ(twain.pictures.size(), 10u);
    // Running out after its pages is the feeder's normal end.
    EXPECT_TRUE(twain.failures.empty());

    const std::string gone = "test:7";
    TestTwain other;
    EXPECT_FALSE(other.OpenSource(&gone));
    EXPECT_FALSE(acquire(other, -1));
    EXPECT_TRUE(other.pictures.empty());
    ASSERT_EQ(other.failures.size(), 1u);
    EXPECT_FALSE(other.failures[0].empty());
}

TEST_F(TwainTest, ReadsNeverHoldUpTheEventLoop) {
    {
        TestTwain twain;
        ASSERT_TRUE(scan(twain, {{"non-blocking", "yes"}, {"select-fd", "yes"}}));
        EXPECT_TRUE(twain.ReadsOnDescriptor());
        EXPECT_EQ(twain.pictures.size(), 1u);
    }
    {
        TestTwain twain;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(1);
        ASSERT_TRUE(scan(twain, {{"read-limit", "yes"}, {"read-limit-size", "4096"},
                                 {"read-delay", "yes"}, {"read-delay-duration", "2000"}}));
        EXPECT_FALSE(twain.ReadsOnDescriptor());
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(twain.pictures.size(), 1u);
    }
}

TEST_F(TwainTest, WithoutBackendsTheCommandsDoNothing) {
    writeBackends("");
    TestTwain twain;
    EXPECT_FALSE(twain.SelectSource());
    EXPECT_EQ(twain.choices, 0);
    twain.OnAcquire();
    EXPECT_FALSE(twain.IsRunning());
    EXPECT_TRUE(twain.pictures.empty());
}

// A client that counts the times it had to say there is no device.
class ListingTwain : public TestTwain {
public:
    int noDevice = 0;

protected:
    void OnNoDevice() override { ++noDevice; }
};

TEST_F(TwainTest, TheListIsMadeOffTheWindowsThreadUnderAWaitCursorAndNoDeviceIsSaid) {
    writeBackends("");
    ListingTwain twain;
    twain.OnSelectSource();
    // The command is back while the list is still being made.
    EXPECT_TRUE(twain.IsListing());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    twain.OnSelectSource(); // a second request meanwhile adds nothing
    ASSERT_TRUE(WaitUntil([&] { return !twain.IsListing(); }));
    EXPECT_EQ(twain.noDevice, 1);
    EXPECT_EQ(twain.choices, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    twain.OnAcquire();
    ASSERT_TRUE(WaitUntil([&] { return !twain.IsListing(); }));
    EXPECT_EQ(twain.noDevice, 2);
    EXPECT_FALSE(twain.IsRunning());
    EXPECT_TRUE(twain.pictures.empty());
}

TEST_F(TwainTest, AScanAskedForBeforeADeviceIsChosenFollowsTheChoice) {
    ListingTwain twain;
    bool finished = false;
    QObject::connect(&twain, &CTwain::RunFinished, [&] { finished = true; });
    twain.OnAcquire();
    EXPECT_TRUE(twain.IsListing());
    EXPECT_EQ(twain.choices, 0);
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_EQ(twain.choices, 1);
    EXPECT_EQ(twain.noDevice, 0);
    EXPECT_EQ(twain.pictures.size(), 1u);
    // The window's own work goes on while a list is made: nothing else touches SANE then.
    twain.SelectSourceInBackground();
    EXPECT_FALSE(twain.Acquire(-1));
    ASSERT_TRUE(WaitUntil([&] { return !twain.IsListing(); }));
}

// The device's reader asks for asynchronous cancellation through the process's global
// scope: it gets deferred cancellation there, so its end can no longer hang a case.
TEST_F(TwainTest, TheDevicesReaderIsCancelledOnlyAtItsNextWrite) {
    using SetType = int (*)(int, int*);
    const auto seen = reinterpret_cast<SetType>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
    ASSERT_NE(seen, nullptr);
    int type = -1;
    std::thread([&] {
        int old = 0;
        seen(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
        seen(old, &type);
    }).join();
    EXPECT_EQ(type, PTHREAD_CANCEL_DEFERRED);
}

TEST_F(TwainTest, ScanningWorksAgainAfterARelease) {
    TestTwain twain;
    ASSERT_TRUE(scan(twain, {}));
    twain.ReleaseTwain(); // as a close that the user then cancels
    ASSERT_TRUE(scan(twain, {}));
    EXPECT_EQ(twain.pictures.size(), 2u);
}

} // namespace
