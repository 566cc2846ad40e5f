/*
 * Assembles the parts that the application is started with: a factory for canvas views, a scanner
 * source, an update check and the picture commands. The views reach back to their frame through
 * hooks, and the scanner passes its pictures to whatever receiver was set. MakeProgramParts only
 * builds these objects; scans and checks start when the application calls them.
 */
#include "shell/qt/ProgramParts.h"

#include "document/VemoDoc.h"
#include "platform/Utf.h"
#include "platform/qt/QtPrompter.h"
#include "shell/DocumentPictureCommands.h"
#include "shell/ScanSource.h"
#include "shell/qt/CanvasHooks.h"
#include "shell/qt/CommandActions.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/Twain.h"
#include "shell/qt/UpdateCheck.h"
#include "shell/qt/VemoApp.h"
#include "shell/qt/VemoView.h"

#include <QApplication>
#include <QMenu>

#include <string>
#include <utility>

namespace {

constexpr std::u16string_view kNoScanner =
    u"사용할 수 있는 스캐너나 카메라가 없습니다.\n장치를 연결하고 켠 다음 다시 시도하십시오.";
constexpr std::u16string_view kScanFailed = u"스캐너에서 영상을 받지 못했습니다.";

// The canvas view as the frame sees it: a release anywhere finishes a rectangle selection.
class ProgramView : public CVemoView, public CanvasMouseTarget {
public:
    using CVemoView::CVemoView;
    void OnLButtonUp(unsigned, const QPoint&) override { OnLButtonUpForward(); }
};

// The hooks hold the frame by reference, so the frame must outlive any view that uses them.
CVemoView::Hooks viewHooks(CMainFrame& frame) {
    CVemoView::Hooks hooks;
    hooks.executeCommand = [&frame](int id) { return frame.ExecuteCommand(id); };
    hooks.popupMenu = [&frame](int menuId, QPoint at) {
        CommandActions* actions = frame.Actions();
        if (!actions) return;
        QMenu* menu = actions->BuildPopup(menuId, &frame);
        // exec returns when the menu closes; deleteLater then leaves the menu alive until control
        // is back in the event loop, so events still due to it find it.
        menu->exec(at);
        menu->deleteLater();
    };
    return hooks;
}

// The scanner client whose pictures go to the frame's receiver. The devices are listed in
// the background, so a scan asked for while they are listed follows the choice.
class SaneScanSource : public ScanSource {
public:
    bool HasSource() const override { return m_twain.IsSourceChosen(); }
    void SelectSource() override {
        m_twain.SelectSourceInBackground([this](bool chosen) {
            // The waiting count is taken and cleared whatever the answer, so a declined choice
            // drops the scan and does not leave it to start after a later choice.
            const int count = std::exchange(m_nPendingCount, 0);
            if (chosen && count != 0) m_twain.Acquire(count);
        });
    }
    void Acquire(int count) override {
        if (m_twain.IsListing())
            m_nPendingCount = count;
        else
            m_twain.Acquire(count);
    }
    void Release() override { m_twain.ReleaseTwain(); }
    void SetReceiver(Receiver receiver) override { m_twain.receiver = std::move(receiver); }
    void SetProgressSink(ProgressSink* sink) override { m_twain.SetProgressSink(sink); }

private:
    class Client : public CTwain {
    public:
        Receiver receiver;

    protected:
        void OnTwainImage(const std::vector<uint8_t>& dib, const ScanParameters& info) override {
            // The pointer is into the caller's vector, so a receiver that needs the picture after
            // the call must copy it.
            if (receiver) receiver(dib.data(), dib.size(), info.pixelsPerLine, info.lines);
        }
        void OnNoDevice() override {
            QtPrompter(QApplication::activeWindow()).ShowMessage(kNoScanner);
        }
        void OnScanFailed(const std::string& reason) override {
            std::u16string text(kScanFailed);
            // The reason arrives as UTF-8 and goes in brackets on a line of its own; without one,
            // the general message stands alone.
            if (!reason.empty()) text += u"\n(" + Utf8ToUtf16(reason) + u")";
            QtPrompter(QApplication::activeWindow()).ShowMessage(text);
        }
    };
    mutable Client m_twain;
    int m_nPendingCount = 0; // 0: no scan waits for the list
};

class NetworkUpdateHook : public UpdateHook {
public:
    void CheckAtStartup(int version, std::function<void(bool)> answer) override {
        // The settings are read at the time of the check, not when the hook is made.
        m_check.Run(version, ReadUpdateSetting(), WebSettings::Load(), std::move(answer));
    }

private:
    // Declared before m_check, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    DesktopUrlOpener m_opener;
    StartupUpdateCheck m_check{m_opener};
};

} // namespace

AppParts MakeProgramParts() {
    AppParts parts;
    parts.frame.viewFactory = [](CMainFrame& frame, CVemoDoc& doc, QWidget* parent) -> QWidget* {
        auto* view = new ProgramView(frame, doc, &doc, viewHooks(frame), parent);
        // Printing takes what the print setup chose.
        if (CVemoApp* app = frame.App()) view->SetPrinter(&app->Printer());
        return view;
    };
    parts.frame.scanner = std::make_unique<SaneScanSource>();
    parts.updateHook = std::make_unique<NetworkUpdateHook>();
    parts.pictureCommands = std::make_unique<DocumentPictureCommands>();
    return parts;
}
