#pragma once

#include "shell/ScanImage.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ProgressSink;
class QSocketNotifier;
class QTimer;
class QWidget;

// The program's scanner client, on SANE. The frame owns one; the commands choose a device
// and scan; every picture of a run reaches OnTwainImage as a bitmap. SANE is
// started at the first scanner command, since backends may probe the network for seconds.
// Reads never block the event loop: a socket notifier on the backend's descriptor when it
// offers one, else one bounded read per event-loop turn.
class CTwain : public QObject {
    Q_OBJECT
public:
    struct Device {
        std::string name; // as sane_open takes it
        QString description;
    };

    explicit CTwain(QWidget* window = nullptr);
    ~CTwain() override;

    // Starts SANE; true when it runs (again after ReleaseTwain).
    bool InitTwain();
    // Ends a run, closes the device and SANE.
    void ReleaseTwain();
    // Lets the user choose among the devices; true while a device is chosen (also when
    // the user cancels but one was chosen before or a default exists).
    bool SelectSource();
    // Opens the given device, or the chosen or default one.
    bool OpenSource(const std::string* name = nullptr);
    // Starts a run of up to count pictures (-1: as many as the device gives); true when
    // the first picture started. The run goes on in the event loop; RunFinished follows.
    bool Acquire(int count);

    // SelectSource with the devices listed off the window's thread: backends probe the
    // network and USB for seconds, and the window keeps painting under a wait cursor. done
    // runs on this thread afterwards with whether a device is chosen; a second request
    // while one lists is dropped.
    void SelectSourceInBackground(std::function<void(bool chosen)> done = {});
    bool IsListing() const { return m_listing; }

    // The scanner commands: one chooses the device, the other scans (choosing first when no
    // device has been chosen yet).
    void OnSelectSource() { SelectSourceInBackground(); }
    void OnAcquire();

    bool IsSourceChosen() const { return !m_source.empty(); }
    bool IsRunning() const { return m_running; }
    const std::string& SourceName() const { return m_source; }
    std::vector<Device> Devices();
    // Sets one of the device's options by its name ("mode", "depth", "source"...) from
    // its text form; the device must be open. False when it has no such option or refuses.
    bool SetDeviceOption(const char* name, const std::string& value);
    void SetProgressSink(ProgressSink* sink) { m_progress = sink; }
    // Whether the last frame was read on the backend's descriptor (else by polling).
    bool ReadsOnDescriptor() const { return m_readsOnDescriptor; }

signals:
    void RunFinished();

protected:
    // The list dialog of SelectSource: the chosen index or nothing on Cancel.
    virtual std::optional<int> ChooseDevice(const std::vector<Device>& devices, int current);
    // For each picture before its transfer: 0 transfer, 1 read and drop it, 2 stop the run.
    virtual int DecideTransfer(const ScanParameters& info);
    // Asked at the end of a run before the device is closed.
    virtual bool AllowCloseRequest();
    // The user asked for a device and none is there: the owner says so.
    virtual void OnNoDevice() {}
    // A picture of the run could not be taken (the device did not open, start, describe or
    // send its frame, or what it sent lies outside the picture limits): the owner says so
    // with the reason.
    virtual void OnScanFailed(const std::string& /*reason*/) {}
    // One picture as a packed bitmap (header, palette, bottom-up rows).
    virtual void OnTwainImage(const std::vector<uint8_t>& dib, const ScanParameters& info) = 0;

private:
    std::vector<Device> listDevices();
    bool chooseAmong(const std::vector<Device>& devices);
    void waitForListing();
    // Starts the next frame; the first of a picture also asks whether to take it. False
    // ends the run, with why it failed, or nothing when the owner stopped it or the feeder
    // ran out after its pages.
    bool startFrame(bool firstOfImage, std::string& why);
    void readSome();
    void endFrame();
    void finishImage();
    void endRun();
    void stopRun(const std::string& why);
    // Takes its own copy: the reason may be the picture's, which the end of the run drops.
    void failRun(std::string reason);
    void stopReading();
    bool feederSelected();
    QString defaultDevice();

    QWidget* m_window;
    ProgressSink* m_progress = nullptr;
    bool m_initialised = false;
    void* m_handle = nullptr; // SANE_Handle
    std::string m_source;     // chosen device
    std::string m_openName;   // the open device
    std::string m_openError;  // why the chosen device did not open
    // One run.
    bool m_running = false;
    bool m_readsOnDescriptor = false;
    int m_remaining = 0;
    int m_pagesTaken = 0;
    int m_decision = 0;
    ScanParameters m_frame;
    ScanParameters m_imageInfo;
    int64_t m_frameBytes = 0;
    int64_t m_bytesRead = 0;
    std::unique_ptr<ScanImageAssembler> m_image;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer* m_timer = nullptr;
    // The listing thread; while it runs only it calls SANE.
    std::thread m_lister;
    bool m_listing = false;
};
