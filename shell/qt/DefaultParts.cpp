#include "shell/qt/DefaultParts.h"

#include "document/DialogServices.h"
#include "document/MovieMakerWindow.h"
#include "document/VemoDoc.h"
#include "platform/Surface.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtPrompter.h"
#include "shell/ScanSource.h"
#include "shell/qt/FileBrowser.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/OpenDialog.h"
#include "shell/qt/PaintBuffer.h"
#include "shell/qt/SaveDialog.h"

#include <QColorDialog>
#include <QPaintEvent>

namespace {

class PlaceholderPanel : public QWidget {
public:
    PlaceholderPanel(const QString& caption, QWidget* owner) : QWidget(owner, Qt::Tool) {
        setWindowTitle(caption);
        resize(260, 280);
    }
};

class PlaceholderMovieMaker : public PlaceholderPanel, public MovieMakerWindow {
public:
    using PlaceholderPanel::PlaceholderPanel;
    bool IsWindowVisible() const override { return isVisible(); }
};

class PlaceholderPanels : public FramePanels {
public:
    QWidget* CreatePanel(PanelKind kind, CMainFrame& frame) override {
        if (kind == PanelKind::MovieMaker)
            return new PlaceholderMovieMaker(u"동영상 만들기"_qs, &frame);
        return new PlaceholderPanel(QString(), &frame);
    }
    void SetPanelButtonIcon(ToolButtonGroup, int, int) override {}
    void ApplyMovieFrameSize(CMainFrame&) override {}
    bool RunSettingsDialog(CMainFrame&) override { return false; }
    void RunPrintPreview(CMainFrame&, const std::u16string&) override {}
    QImage RunScreenCapture(CMainFrame&) override { return {}; }
};

class NoScanner : public ScanSource {
public:
    bool HasSource() const override { return false; }
    void SelectSource() override {}
    void Acquire(int) override {}
    void Release() override {}
};

} // namespace

std::vector<std::u16string> QtFileDialogs::ChooseFilesToOpen(CMainFrame& frame, int browserKind) {
    if (browserKind == 1)
        return OpenWithBrowser(&frame, frame.m_strLastFolder, frame.m_szStartFolder,
                               frame.GetPrompter(), frame.m_fontNormal);
    return OpenWithFileDialog(&frame, frame.m_strLastFolder, frame.m_szStartFolder);
}

std::optional<FrameServices::SaveChoice>
QtFileDialogs::ChooseSaveName(CMainFrame& frame, const std::u16string& defaultName, int, bool) {
    std::u16string name = defaultName;
    int type = kFormatJpeg;
    if (!PromptSaveFileName(&frame, name, false, &type, frame.m_strLastFolder,
                            frame.m_szStartFolder))
        return std::nullopt;
    return FrameServices::SaveChoice{name, type};
}

std::optional<ColorRef> QtFileDialogs::ChooseColour(CMainFrame& frame, ColorRef colour) {
    const QColor chosen = QColorDialog::getColor(
        QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)), &frame);
    if (!chosen.isValid()) return std::nullopt;
    return ColorRef(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

PlaceholderView::PlaceholderView(CVemoDoc& doc, QWidget* parent) : QWidget(parent), m_pDoc(&doc) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Rect PlaceholderView::GetFrameRect() const {
    const QWidget* frame = window() ? parentWidget() : this;
    const QRect r = frame ? frame->geometry() : geometry();
    return Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

void PlaceholderView::paintEvent(QPaintEvent* event) {
    PaintBuffer buffer(this, event->rect());
    if (m_pDoc->m_pEngine && m_pDoc->m_pEngine->HasPicture())
        m_pDoc->m_pEngine->Draw(&buffer.GetSurface(), buffer.Offset().x, buffer.Offset().y, m_pDoc->m_pEngine->GetWidth(),
                                m_pDoc->m_pEngine->GetHeight());
}

std::unique_ptr<FramePanels> MakeStandInPanels() {
    return std::make_unique<PlaceholderPanels>();
}

void FillMissingParts(FrameParts& parts) {
    if (!parts.panels) parts.panels = MakeStandInPanels();
    if (!parts.dialogs) parts.dialogs = std::make_unique<CancelledDialogs>();
    if (!parts.scanner) parts.scanner = std::make_unique<NoScanner>();
    if (!parts.fileDialogs) parts.fileDialogs = std::make_unique<QtFileDialogs>();
    if (!parts.prompter) parts.prompter = std::make_unique<QtPrompter>();
    if (!parts.clipboard) parts.clipboard = std::make_unique<QtClipboard>();
    if (!parts.viewFactory)
        parts.viewFactory = [](CMainFrame&, CVemoDoc& doc, QWidget* parent) -> QWidget* {
            return new PlaceholderView(doc, parent);
        };
}
