/*
 * Runs a scanner through SANE: lists and opens devices, reads frames piece by piece from the event
 * loop and hands each finished picture on as a DIB. Acquire opens the source and calls startFrame,
 * which arms a socket notifier or a timer. Either one calls readSome until the frame is over;
 * endFrame then starts the picture's next frame or goes on to finishImage. Runs end in endRun,
 * which emits RunFinished, except when ReleaseTwain cuts one short. Devices can be listed on a
 * second thread, and while m_listing is set, opening, setting options and scanning are refused.
 */
#include "shell/qt/Twain.h"

#include "platform/ProgressSink.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kReadChunk = 64 * 1024;
const char* const kDeviceKey = "Scanner/Device";

SANE_Handle handleOf(void* h) {
    return static_cast<SANE_Handle>(h);
}

ScanParameters fromSane(const SANE_Parameters& p) {
    ScanParameters s;
    s.format = static_cast<int>(p.format);
    s.lastFrame = p.last_frame != 0;
    s.bytesPerLine = p.bytes_per_line;
    s.pixelsPerLine = p.pixels_per_line;
    // SANE gives -1 for a height not known beforehand; it is passed on unchanged, and startFrame
    // and readSome test for it.
    s.lines = p.lines;
    s.depth = p.depth;
    return s;
}

QSettings profile() {
    return QSettings(QStringLiteral("Quorvel Applications"), QStringLiteral("Brisca"));
}

} // namespace

CTwain::CTwain(QWidget* window) : m_window(window) {
    m_timer = new QTimer(this);
    // An interval of 0 fires once per pass of the event loop, so reading by timer takes turns with
    // the program's other events.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, [this] { readSome(); });
}

CTwain::~CTwain() {
    // The thread works on this object's members, and destroying a std::thread that was never
    // joined would end the program.
    waitForListing();
    // The list's answer would come to a client that is gone: the cursor goes back here.
    if (m_listing) QGuiApplication::restoreOverrideCursor();
    ReleaseTwain();
}

void CTwain::waitForListing() {
    if (m_lister.joinable()) m_lister.join();
}

bool CTwain::InitTwain() {
    // A failed start isn't remembered, so the next call tries sane_init again.
    if (m_initialised) return true;
    SANE_Int version = 0;
    m_initialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    return m_initialised;
}

void CTwain::ReleaseTwain() {
    waitForListing();
    // The order matters: reading stops before the scan is cancelled, the device is closed after
    // that, and sane_exit comes last because no SANE call may follow it. A run cut short here
    // sends no RunFinished.
    if (m_running) {
        stopReading();
        sane_cancel(handleOf(m_handle));
        m_running = false;
        m_image.reset();
    }
    if (m_handle) sane_close(handleOf(m_handle));
    m_handle = nullptr;
    m_openName.clear();
    if (m_initialised) sane_exit();
    m_initialised = false;
}

std::vector<CTwain::Device> CTwain::Devices() {
    if (m_listing) return {};
    return listDevices();
}

std::vector<CTwain::Device> CTwain::listDevices() {
    std::vector<Device> devices;
    if (!InitTwain()) return devices;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return devices;
    // The list belongs to SANE and lasts only until the next sane_get_devices or sane_exit, so
    // names and texts are copied out. A null pointer ends it.
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        if (!d->name) continue;
        QString text = QString::fromUtf8(d->name);
        // Both places are filled in one pass, so a percent sign and digit within a vendor's name
        // is left as it stands.
        if (d->vendor && d->model)
            text += QStringLiteral(" (%1 %2)")
                        .arg(QString::fromUtf8(d->vendor), QString::fromUtf8(d->model));
        devices.push_back({d->name, text});
    }
    return devices;
}

QString CTwain::defaultDevice() {
    const QString kept = profile().value(kDeviceKey).toString();
    if (!kept.isEmpty()) return kept;
    if (const char* env = std::getenv("SANE_DEFAULT_DEVICE"); env && *env)
        return QString::fromUtf8(env);
    return {};
}

std::optional<int> CTwain::ChooseDevice(const std::vector<Device>& devices, int current) {
    QDialog dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("스캐너 선택"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    for (const Device& d : devices)
        list->addItem(d.description);
    if (current >= 0) list->setCurrentRow(current);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("확인"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("취소"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // OK can be pressed while no row is current; that counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    return list->currentRow();
}

bool CTwain::SelectSource() {
    if (m_listing || !InitTwain()) return false;
    return chooseAmong(Devices());
}

void CTwain::SelectSourceInBackground(std::function<void(bool)> done) {
    // A refused call returns without ever calling done.
    if (m_listing || m_running) return;
    waitForListing();
    // Set before the thread starts, so this side can't enter SANE while the thread is listing.
    m_listing = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_lister = std::thread([this, done = std::move(done)]() mutable {
        // Not Devices(), which returns an empty list while m_listing is set.
        std::vector<Device> devices = listDevices();
        // Queued to this object's thread, because the dialog and the cursor may only be touched
        // there.
        QMetaObject::invokeMethod(
            this,
            [this, devices = std::move(devices), done = std::move(done)] {
                waitForListing();
                // Cleared before choosing: done may call Acquire, which refuses while a listing is
                // on.
                m_listing = false;
                QGuiApplication::restoreOverrideCursor();
                const bool chosen = chooseAmong(devices);
                if (done) done(chosen);
            },
            Qt::QueuedConnection);
    });
}

bool CTwain::chooseAmong(const std::vector<Device>& devices) {
    if (!m_initialised) {
        OnNoDevice(); // no SANE at all: no device either
        return false;
    }
    if (m_source.empty()) {
        // The default: the device chosen last time, else SANE's, else the first listed.
        const QString wanted = defaultDevice();
        for (const Device& d : devices)
            if (QString::fromStdString(d.name) == wanted) m_source = d.name;
        if (m_source.empty() && !devices.empty()) m_source = devices.front().name;
    }
    if (devices.empty()) {
        // Nothing to choose from: a device chosen earlier is kept, else the user learns why
        // the command does nothing.
        if (m_source.empty()) OnNoDevice();
        return !m_source.empty();
    }
    // Stays -1 when the present source isn't among the devices; the dialog then opens with no row
    // preselected.
    int current = -1;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == m_source) current = static_cast<int>(i);
    if (const std::optional<int> chosen = ChooseDevice(devices, current);
        chosen && *chosen >= 0 && *chosen < static_cast<int>(devices.size())) {
        m_source = devices[static_cast<size_t>(*chosen)].name;
        // Only a device the user picked is remembered, not one that came from the default.
        profile().setValue(kDeviceKey, QString::fromStdString(m_source));
    }
    // Tells whether a source is set, which can be so after a cancelled dialog too.
    return !m_source.empty();
}

// A null name keeps the present source or, if there is none, takes the remembered device, then
// SANE's default, then the first one listed. Returns true at once when that device is already
// open.
bool CTwain::OpenSource(const std::string* name) {
    if (m_listing || !InitTwain()) return false;
    if (name) m_source = *name;
    if (m_source.empty()) {
        const QString wanted = defaultDevice();
        if (!wanted.isEmpty())
            m_source = wanted.toStdString();
        else if (const std::vector<Device> devices = Devices(); !devices.empty())
            m_source = devices.front().name;
    }
    if (m_source.empty()) return false;
    if (m_handle && m_openName == m_source) return true;
    // Another device was chosen since the last opening. The handle is cleared as well, so a failed
    // sane_open leaves none behind.
    if (m_handle) sane_close(handleOf(m_handle));
    m_handle = nullptr;
    SANE_Handle h = nullptr;
    if (const SANE_Status status = sane_open(m_source.c_str(), &h); status != SANE_STATUS_GOOD) {
        // Set only when a named device fails to open; Acquire goes by it to tell a failed scan
        // from having no device.
        m_openError = sane_strstatus(status);
        return false;
    }
    m_openError.clear();
    m_handle = h;
    m_openName = m_source;
    return true;
}

bool CTwain::SetDeviceOption(const char* name, const std::string& value) {
    if (!m_handle || m_listing) return false;
    SANE_Handle h = handleOf(m_handle);
    // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks the
    // end, and the name was not found.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d) return false;
        if (!d->name || std::strcmp(d->name, name) != 0) continue;
        SANE_Int info = 0;
        switch (d->type) {
        case SANE_TYPE_BOOL: {
            SANE_Bool b = value == "yes" || value == "1" || value == "true";
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &b, &info) == SANE_STATUS_GOOD;
        }
        case SANE_TYPE_INT: {
            // Text that isn't a number becomes 0.
            SANE_Int v = std::atoi(value.c_str());
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, &info) == SANE_STATUS_GOOD;
        }
        case SANE_TYPE_FIXED: {
            // SANE's fixed point has 16 fraction bits: "1.5" becomes 98304.
            SANE_Fixed v = SANE_FIX(std::atof(value.c_str()));
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, &info) == SANE_STATUS_GOOD;
        }
        case SANE_TYPE_STRING: {
            // Room for whichever is longer, the option's own size or the value, as the backend may
            // write its adjusted text back. With size 32 and "Gray" that is 32 + 4 + 1 = 37 bytes,
            // all zero at first, so the text is terminated.
            std::vector<char> text(
                static_cast<size_t>(std::max<SANE_Int>(d->size, 1)) + value.size() + 1, 0);
            std::memcpy(text.data(), value.c_str(), value.size());
            return sane_control_option(h, i, SANE_ACTION_SET_VALUE, text.data(), &info) ==
                   SANE_STATUS_GOOD;
        }
        default:
            return false;
        }
    }
}

// Goes by the name of the source now set: "ADF Duplex" and "Automatic Document Feeder" both match.
// A missing, inactive or unreadable option counts as a flatbed.
bool CTwain::feederSelected() {
    SANE_Handle h = handleOf(m_handle);
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d) return false;
        if (!d->name || std::strcmp(d->name, SANE_NAME_SCAN_SOURCE) != 0) continue;
        if (d->type != SANE_TYPE_STRING || d->size <= 0 || !SANE_OPTION_IS_ACTIVE(d->cap))
            return false;
        std::vector<char> text(static_cast<size_t>(d->size) + 1, 0);
        if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, text.data(), nullptr) !=
            SANE_STATUS_GOOD)
            return false;
        const QString source = QString::fromUtf8(text.data()).toLower();
        return source.contains(QStringLiteral("feeder")) || source.contains(QStringLiteral("adf"));
    }
}

void CTwain::OnAcquire() {
    if (IsSourceChosen()) {
        Acquire(-1);
        return;
    }
    SelectSourceInBackground([this](bool chosen) {
        if (chosen) Acquire(-1);
    });
}

// Takes at most count pictures. A negative count is never counted down, so the run lasts until the
// feeder is empty; a flatbed gives one picture whatever the count.
bool CTwain::Acquire(int count) {
    if (m_running || m_listing) return false;
    m_openError.clear();
    if (!m_handle && !OpenSource(nullptr)) {
        // A device that is named but does not open is a failed scan; none at all is no device.
        if (m_openError.empty())
            OnNoDevice();
        else
            OnScanFailed(m_openError);
        return false;
    }
    m_remaining = count;
    // From here on a failed start also goes through stopRun and so sends RunFinished; the refusals
    // above send none.
    m_running = true;
    m_pagesTaken = 0;
    std::string why;
    if (!startFrame(true, why)) {
        stopRun(why);
        return false;
    }
    return true;
}

// Returning false with an empty why means a quiet end, with a text a failure; stopRun tells the
// two apart.
bool CTwain::startFrame(bool firstOfImage, std::string& why) {
    why.clear();
    SANE_Handle h = handleOf(m_handle);
    if (const SANE_Status status = sane_start(h); status != SANE_STATUS_GOOD) {
        // A feeder that runs out after its pages ends the run as it should.
        if (!(status == SANE_STATUS_NO_DOCS && firstOfImage && m_pagesTaken > 0))
            why = sane_strstatus(status);
        return false;
    }
    SANE_Parameters p;
    if (const SANE_Status status = sane_get_parameters(h, &p); status != SANE_STATUS_GOOD) {
        why = sane_strstatus(status);
        return false;
    }
    m_frame = fromSane(p);
    // A picture may come in several frames, for instance one per colour, so the assembler and the
    // decision are made only for the first.
    if (firstOfImage) {
        m_imageInfo = m_frame;
        m_image = std::make_unique<ScanImageAssembler>();
        m_decision = DecideTransfer(m_imageInfo);
        // 0 hands the picture on; with 1 it is read to the end, but finishImage drops it.
        if (m_decision != 0 && m_decision != 1) return false; // 2 (or anything else) stops
    }
    if (!m_image->BeginFrame(m_frame)) {
        why = m_image->Error();
        return false;
    }
    // 0 when the height is unknown, which also keeps readSome from reporting progress. The product
    // is made in 64 bits, as a large scan can exceed an int.
    m_frameBytes = m_frame.lines > 0 ? int64_t(m_frame.bytesPerLine) * m_frame.lines : 0;
    m_bytesRead = 0;
    // Non-blocking reads wake a notifier; otherwise one bounded read per turn.
    int fd = -1;
    if (sane_set_io_mode(h, SANE_TRUE) == SANE_STATUS_GOOD) {
        SANE_Int selectFd = -1;
        if (sane_get_select_fd(h, &selectFd) == SANE_STATUS_GOOD) fd = selectFd;
    } else {
        sane_set_io_mode(h, SANE_FALSE);
    }
    m_readsOnDescriptor = fd >= 0;
    if (fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readSome(); });
    } else {
        m_timer->start();
    }
    return true;
}

void CTwain::stopReading() {
    m_timer->stop();
    if (m_notifier) {
        // This may run inside the notifier's own signal, where deleting it at once would destroy
        // the sender. It is disabled first so that it can't fire before deleteLater takes effect.
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
}

// With a notifier one call reads up to 16 chunks of 64 KiB, 1 MiB in all; with the timer a single
// chunk.
void CTwain::readSome() {
    if (!m_running || !m_image) return;
    SANE_Handle h = handleOf(m_handle);
    std::vector<SANE_Byte> buffer(kReadChunk);
    // A bounded amount per turn, so the rest of the program keeps running.
    for (int turn = 0; turn < 16; ++turn) {
        SANE_Int got = 0;
        const SANE_Status status = sane_read(h, buffer.data(), kReadChunk, &got);
        if (status == SANE_STATUS_EOF) {
            // Return straight after this: endFrame may already have started the next frame with a
            // new notifier, or ended the run.
            endFrame();
            return;
        }
        if (status != SANE_STATUS_GOOD) {
            // A read error is a failed transfer: no picture, and the run ends.
            failRun(sane_strstatus(status));
            return;
        }
        if (got <= 0) return; // nothing yet (non-blocking)
        m_bytesRead += got;
        m_image->Append(buffer.data(), static_cast<size_t>(got));
        if (m_progress && m_frameBytes > 0)
            m_progress->SetProgress(
                static_cast<int>(std::min<int64_t>(100, m_bytesRead * 100 / m_frameBytes)));
        if (m_image->Full() && m_frame.lines < 0) {
            // A picture of unknown height stops at the limit.
            sane_cancel(h);
            endFrame();
            return;
        }
        if (!m_notifier) return; // the timer reads one chunk per turn
    }
}

void CTwain::endFrame() {
    // Must come before the next startFrame, which sets up a notifier or timer of its own.
    stopReading();
    if (!m_image->EndFrame()) {
        failRun(m_image->Error());
        return;
    }
    if (!m_frame.lastFrame) {
        if (std::string why; !startFrame(false, why)) stopRun(why);
        return;
    }
    finishImage();
}

void CTwain::finishImage() {
    // Moved out so that the picture survives a receiver that calls ReleaseTwain, which resets
    // m_image. m_running is still set during the call, so the receiver can't start another run
    // from there.
    std::unique_ptr<ScanImageAssembler> image = std::move(m_image);
    if (image && image->Complete() && m_decision == 0) {
        const std::vector<uint8_t> dib = image->TakeDib();
        if (!dib.empty()) OnTwainImage(dib, m_imageInfo);
    }
    if (m_progress) m_progress->SetProgress(0);
    if (!m_running) return; // the picture's receiver ended the run
    ++m_pagesTaken;
    // Only a positive count goes down: of 3 wanted, 2 remain after the first picture, and at 0 the
    // run ends even if the feeder holds more.
    if (m_remaining > 0) --m_remaining;
    // A feeder gives pictures until it is empty; a flatbed one per run.
    if (m_remaining != 0 && feederSelected()) {
        if (std::string why; !startFrame(true, why)) stopRun(why);
        return;
    }
    endRun();
}

void CTwain::stopRun(const std::string& why) {
    if (why.empty()) {
        m_image.reset();
        endRun();
    } else {
        failRun(why);
    }
}

// The reason is taken by value because it may come from m_image, which is destroyed before the
// text is passed on. OnScanFailed comes last, when the run is already over.
void CTwain::failRun(std::string reason) {
    stopReading();
    m_image.reset();
    endRun();
    OnScanFailed(reason);
}

void CTwain::endRun() {
    stopReading();
    // SANE wants the cancel after a complete scan as well, before the device can start anew.
    if (m_handle) sane_cancel(handleOf(m_handle));
    // Cleared before RunFinished, so a listener may start the next run at once.
    m_running = false;
    if (m_progress) m_progress->SetProgress(0);
    // A device that isn't closed keeps its handle, and the next Acquire uses it without opening
    // the source again.
    if (m_handle && AllowCloseRequest()) {
        sane_close(handleOf(m_handle));
        m_handle = nullptr;
        m_openName.clear();
    }
    emit RunFinished();
}

int CTwain::DecideTransfer(const ScanParameters&) {
    // Every picture is transferred, whatever its parameters.
    return 0;
}

bool CTwain::AllowCloseRequest() {
    // The device is closed after each run, and the next Acquire opens it again.
    return true;
}
