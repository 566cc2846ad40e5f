/*
 * Builds a two-row tool strip from one table of rectangles, icons and tips, then keeps it in step
 * with the program. Create walks the table once, wires the widgets and starts a timer whose pass
 * asks the command router, or the targets on its route, how the controls should look. Clicks
 * travel the other way: a button hands its command ID to the router, while option edits and
 * sliders write into the shared tool state. Progress values go through a small sink that may be
 * called from a worker thread, which spaces out the paints because the work can run on the
 * window's own thread.
 */
#include "shell/qt/DialogBar.h"

#include "document/FilterTable.h"
#include "document/FrameRoles.h"
#include "document/FrameSettings.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/CommandRouter.h"
#include "shell/ToolRules.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/SliderEditPair.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace {

enum class Kind { Button, Swatch, Separator, Static, Edit, Slider, Label, Progress, Combo };

// Flags of a control.
constexpr int kFlat = 1; // the flat shading
// The flags are separate bits, so an entry may join two of them with | and Create tests each by
// itself.
constexpr int kPushLike = 2;
constexpr int kSmallFont = 4;
constexpr int kNormalFont = 8;

// One row of the table. The four sides are pixel edges inside the bar, not a width and height;
// Create subtracts them. The tip doubles as the first text of statics, labels and edits.
struct ControlEntry {
    Kind kind;
    int id;
    int left, top, right, bottom;
    int icon;
    const char16_t* tip;
    int flags;
};

constexpr int kSeparatorId = Cmd::kBarSeparator;
constexpr int kBrushButton = Cmd::kBrushPanel;
constexpr int kBrushIcon = Icon::kBrushTip;
constexpr int kPencilIcon = Icon::kPencilTip;
constexpr int kFilterSettings = Cmd::kFilterSettings;
constexpr int kRowTop = 5;
constexpr int kRowBottom = 29;

// A row 1 button needs just its left edge, because top and bottom are fixed. With left 10 and the
// usual width of 24 it covers 10 to 34 across and 5 to 29 down, and the next button at 39 leaves a
// gap of 5 pixels.
constexpr ControlEntry button1(int id, int left, int icon, const char16_t* tip, int width = 24,
                               int flags = 0) {
    return {Kind::Button, id, left, kRowTop, left + width, kRowBottom, icon, tip, flags};
}

// Separators share one ID, by which the update pass knows to pass them over.
constexpr ControlEntry separator1(int left) {
    return {Kind::Separator, kSeparatorId, left, kRowTop, left + 3, kRowBottom, 0, nullptr, 0};
}

constexpr ControlEntry separator2(int left, int top, int right, int bottom) {
    return {Kind::Separator, kSeparatorId, left, top, right, bottom, 0, nullptr, 0};
}

constexpr ControlEntry button2(int id, int left, int top, int right, int bottom, int icon,
                               const char16_t* tip, int flags = 0) {
    return {Kind::Button, id, left, top, right, bottom, icon, tip, flags};
}

// Row 1, the progress bar (its right edge follows the screen) and row 2, in the order the
// controls are made.
constexpr ControlEntry kControls[] = {
    button1(Cmd::kFileNew, 10, Icon::kFileNew, u"새 문서를 작성합니다"),
    button1(Cmd::kFileOpen, 39, Icon::kFileOpen, u"이미지 열기"),
    button1(Cmd::kFileSave, 68, Icon::kFileSave, u"이미지 저장"),
    button1(Cmd::kAcquire, 97, Icon::kAcquire, u"외부장치로 부터 읽어들임"),
    button1(Cmd::kFilePrintPreview, 126, Icon::kFilePrintPreview, u"이미지 프린트"),
    separator1(155),
    button1(Cmd::kEditUndo, 165, Icon::kEditUndo, u"실행 취소"),
    button1(Cmd::kEditRedo, 194, Icon::kEditRedo, u"다시 실행"),
    button1(Cmd::kHistoryBrush, 223, Icon::kHistoryBrush, u"작업내역브러쉬"),
    separator1(252),
    button1(Cmd::kRectSelection, 262, Icon::kRectSelection, u"마우스드래깅으로 사각영역을 지정함"),
    button1(Cmd::kPolygonSelection, 291, Icon::kPolygonSelection, u"다각형 형태의 영역 지정"),
    button1(Cmd::kEllipseSelection, 320, Icon::kEllipseSelection, u"원형으로 영역을 선택함"),
    button1(Cmd::kMagicWand, 349, Icon::kMagicWand, u"클릭지점과 같은 색상의 영역을 자동으로 선택"),
    button1(Cmd::kSelectNone, 378, Icon::kSelectNone, u"영역/명령 선택을 해제함"),
    button1(Cmd::kEditCutToNew, 407, Icon::kEditCutToNew, DialogText::kCutToNewTip.data()),
    separator1(436),
    button1(Cmd::kMove, 446, Icon::kMove, u"이동(레스터형식)"),
    separator1(475),
    button1(Cmd::kFreeRotation, 485, Icon::kFreeRotation, u"자유회전"),
    button1(Cmd::kFreeTransformDistort, 514, Icon::kFreeTransformDistort, u"자유변형"),
    separator1(543),
    button1(Cmd::kLine, 553, Icon::kLine, u"선그리기"),
    button1(Cmd::kBrush, 582, Icon::kBrush, u"붓으로 그리기"),
    button1(Cmd::kFill, 611, Icon::kFill, u"채우기"),
    button1(Cmd::kGradient, 640, Icon::kGradient, u"그라디언트"),
    button1(Cmd::kWaterDrop, 669, Icon::kWaterDrop, u"물방울 효과"),
    button1(Cmd::kEraser, 698, Icon::kEraser, u"지우개"),
    separator1(723),
    button1(Cmd::kText, 727, Icon::kText, u"글자입력"),
    button1(Cmd::kZoomIn, 753, Icon::kZoomIn, u"화면 확대"),
    button1(Cmd::kZoomOut, 778, Icon::kZoomOut, u"화면 축소"),
    button1(Cmd::kViewActualSize, 807, Icon::kViewActualSize, u"화면 보기를 1:1 로"),
    separator1(836),
    button1(Cmd::kGoWebSite, 841, Icon::kGoWebSite, u"Quorvel 웹사이트", 32, kFlat),
    separator1(876),
    {Kind::Progress, Cmd::kProgressBar, 9, 33, 0, 38, 0, nullptr, 0},
    {Kind::Swatch, Cmd::kForegroundColour, 9, 42, 37, 66, 0, u"전경색", kNormalFont},
    button2(Cmd::kSwapColours, 37, 42, 51, 66, Icon::kSwapColours, u"전경,배경색 교환"),
    {Kind::Swatch, Cmd::kBackgroundColour, 51, 42, 69, 66, 0, u"배경색", kNormalFont},
    button2(Cmd::kColourPick, 74, 42, 98, 66, Icon::kColourPick, u"픽셀값 추출"),
    button2(kBrushButton, 99, 42, 123, 66, kPencilIcon, u""),
    {Kind::Static, Cmd::kBrushWidthLabel, 124, 49, 139, 73, 0, u"3", kNormalFont},
    separator2(149, 42, 152, 66),
    {Kind::Edit, Cmd::kOption1Edit, 159, 45, 184, 60, 0, u"00", kNormalFont},
    {Kind::Slider, Cmd::kOption1Slider, 183, 42, 233, 57, 0, nullptr, 0},
    {Kind::Label, Cmd::kOption1Slider, 193, 57, 238, 67, 0, u"값지정", kSmallFont},
    {Kind::Edit, Cmd::kOption2Edit, 253, 45, 278, 60, 0, u"00", kNormalFont},
    {Kind::Slider, Cmd::kOption2Slider, 281, 42, 331, 57, 0, nullptr, 0},
    {Kind::Label, Cmd::kOption2Slider, 291, 57, 336, 67, 0, u"값지정", kSmallFont},
    separator2(356, 42, 359, 66),
    button2(Cmd::kPath, 366, 42, 390, 66, Icon::kPath, u"경로설정"),
    separator2(395, 42, 398, 66),
    button2(Cmd::kBrightContrast, 405, 42, 429, 66, Icon::kBrightContrast, u"명도·대비"),
    button2(Cmd::kColorAdjust, 434, 42, 458, 66, Icon::kColorAdjust, u"색조정"),
    button2(Cmd::kImageResize, 463, 42, 487, 66, Icon::kImageResize, u"이미지크기"),
    button2(Cmd::kFreeTransformSize, 492, 42, 516, 66, Icon::kFreeTransformSize, u"자유변형 크기"),
    button2(Cmd::kCanvasSize, 521, 42, 545, 66, Icon::kCanvasSize, u"캔버스 크기 조정"),
    separator2(550, 42, 553, 66),
    button2(kFilterSettings, 560, 45, 585, 65, Icon::kFilterSettings, u"필터링설정"),
    {Kind::Combo, Cmd::kFilterList, 587, 45, 697, 592, 0, nullptr, kNormalFont},
    separator2(700, 42, 703, 66),
    button2(Cmd::kViewLayerPanel, 710, 42, 734, 66, Icon::kViewLayerPanel, u"레이어보기창",
            kFlat | kSmallFont),
    button2(Cmd::kFlattenImage, 739, 42, 763, 66, Icon::kFlattenImage, u"떡이미지 만들기",
            kPushLike),
    separator2(768, 40, 771, 66),
    button2(Cmd::kSettings, 778, 42, 802, 66, Icon::kSettings, u"환경설정"),
    {Kind::Static, Cmd::kBarDivider, 807, 42, 810, 66, 0, u"", 0},
    button2(Cmd::kMoviePanels, 817, 40, 849, 74, Icon::kMoviePanels, u"이미지 쇼 만들기", kFlat),
};

// The time between two update passes, so a changed command state shows in the bar after about a
// fifth of a second at the latest while the event loop runs.
constexpr int kUpdateMilliseconds = 200;
// The least time between two paints of the progress bar while an operation runs.
constexpr int kProgressPaintMilliseconds = 100;

// The bar's own clock, steady from the first time it is asked.
class SteadyPaintClock : public DlgBar_Thrs::PaintClock {
public:
    // The timer has to be started before it is read: the elapsed time of a QElapsedTimer that was
    // never started has no meaning.
    SteadyPaintClock() { m_timer.start(); }
    int64_t NowMilliseconds() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

// The clock is made at the first call and stays until the program ends, so a bar can keep its
// address without owning it.
const SteadyPaintClock& steadyClock() {
    static const SteadyPaintClock clock;
    return clock;
}

} // namespace

std::vector<QString> DlgBar_Thrs::FilterNames() {
    std::vector<QString> names;
    for (std::u16string_view name : FilterListNames())
        names.push_back(ToQString(name));
    return names;
}

// The bar paints itself at once on each new value (operations run on the window's thread,
// so no later paint would come), and each paint costs a few milliseconds: a picture of a
// hundred rows spent most of a second painting its percents. So a value is painted only
// when the last paint is old enough; the others are kept without a paint. Zero, the end of
// an operation, is painted at once unless the bar shows it already.
void DlgBar_Thrs::BarProgress::SetProgress(int percent) {
    // Kept before the thread is looked at, so a worker's call leaves its value here and returns on
    // the next line without touching the widget. The timer's PaintPending picks it up later.
    // Before Create there is no bar, and the value waits here too.
    pending = percent;
    if (!bar || QThread::currentThread() != bar->thread()) return;
    // The first percent of a work turns the moving bar into one that counts.
    if (bar->maximum() == 0 && percent > 0) bar->setRange(0, 100);
    // Out-of-range percents are cut to the bar's range: 130 becomes 100. While the bar is still
    // moving its range is 0 to 0, so a zero stays zero and doesn't end the movement.
    const int value = std::clamp(percent, bar->minimum(), bar->maximum());
    const bool rest = value == bar->minimum();
    const int64_t now = clock->NowMilliseconds();
    // At rest already: a run starts, and its first values count their time from here.
    if (rest && m_painted == value) m_paintedAt = now;
    // Say 10 was painted at 1000 ms. A 12 at 1040 is stored without a paint, and a 15 at 1100 is
    // painted because 100 ms have passed. A negative m_paintedAt means that nothing has been timed
    // yet, so the value is due.
    const bool due = rest || m_paintedAt < 0 || now - m_paintedAt >= kProgressPaintMilliseconds;
    if (due && value != m_painted) {
        bar->setValue(value);
        m_painted = value;
        m_paintedAt = now;
        return;
    }
    // QProgressBar repaints from inside setValue, so updates are off around the call to store the
    // value without that cost. Turning them on again only asks for an ordinary paint, which waits
    // for the event loop. The former setting is put back rather than a plain true, in case updates
    // were off already.
    const bool updates = bar->updatesEnabled();
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(updates);
}

void DlgBar_Thrs::BarProgress::ShowWorking(bool working) {
    // A percent left over from the last work must not be painted by the timer in the next one.
    pending = 0;
    if (!bar) return;
    if (working) {
        // A range of 0 to 0 is Qt's sign for a bar that moves without counting. SetProgress and
        // PaintPending recognise this state by the maximum of zero.
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 100);
        // The range must be back at 0 to 100 first. Going through SetProgress keeps the record of
        // the last painted value right.
        SetProgress(0);
        // The style moves a bar of no range by an animation of its own, which goes on until
        // the bar is once painted full: that paint goes aside, not to the screen, once the
        // window's events run again rather than inside whatever ended the work.
        QTimer::singleShot(1, bar, [bar = QPointer<QProgressBar>(bar)] {
            // In the meantime the bar may have been deleted, a new work may have set it moving, or
            // a percent may have come. In these cases the bar is left alone.
            if (!bar || bar->maximum() == 0 || bar->value() != 0) return;
            bar->setValue(bar->maximum());
            QPixmap aside(bar->size());
            bar->render(&aside);
            // Written straight to the bar, since the sink's record of the painted value is zero at
            // this point already.
            bar->setValue(0);
        });
    }
}

void DlgBar_Thrs::BarProgress::PaintPending() {
    if (!bar) return;
    // Read once, because a worker may store a new percent between the test and the call.
    const int percent = pending;
    // A moving bar waits for a percent above zero, so a work that has reported nothing goes on
    // moving. A counting bar is touched just when the value differs from the one it holds.
    if (bar->maximum() == 0 ? percent > 0 : percent != bar->value()) SetProgress(percent);
}

// Makes no controls; that is left to Create. The roles and the router are kept as references and
// used by later clicks and timer passes, so they must outlive the bar.
DlgBar_Thrs::DlgBar_Thrs(const Roles& roles, CommandRouter& router, QWidget* parent)
    : QWidget(parent), m_settings(roles.settings), m_tools(roles.tools), m_windows(roles.windows),
      m_router(router) {
    setObjectName(u"DlgBar_Thrs"_qs);
    setFixedSize(kDialogBarWidth, kDialogBarHeight);
    // SetProgress reads the clock without a null check, so it needs one from the start. SetClock
    // keeps this rule by putting the steady clock in the place of null.
    m_progressSink.clock = &steadyClock();
    connect(&m_updateTimer, &QTimer::timeout, this, [this] {
        if (isVisible()) OnUpdateCmdUI();
    });
    // A worker's percents reach the bar on the window's thread, while the work runs.
    m_progressTimer.setInterval(kProgressPaintMilliseconds);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { m_progressSink.PaintPending(); });
}

DlgBar_Thrs::~DlgBar_Thrs() = default;

// The sink resets the pending percent before the timer starts or stops, so neither the first tick
// nor the time after the last one meets an old value.
void DlgBar_Thrs::ShowWorking(bool working) {
    m_progressSink.ShowWorking(working);
    if (working)
        m_progressTimer.start();
    else
        m_progressTimer.stop();
}

void DlgBar_Thrs::SetClock(const PaintClock* clock) {
    m_progressSink.clock = clock ? clock : &steadyClock();
}

// A second call finds the controls there and returns true without making anything. The order of
// the table matters: an edit must exist before the slider that is paired with it.
bool DlgBar_Thrs::Create(const QFont& normalFont, const QFont& smallFont) {
    if (!m_controls.empty()) return true;
    m_controls.reserve(std::size(kControls));
    for (const ControlEntry& entry : kControls) {
        // The progress entry has a right edge of 0, which makes this rectangle's width negative.
        // Its case works out its own width and doesn't use the rectangle.
        const QRect rect(entry.left, entry.top, entry.right - entry.left, entry.bottom - entry.top);
        Control control{nullptr, entry.id, 0};
        switch (entry.kind) {
        case Kind::Button:
        // A swatch is the same kind of button, so its clicks go to the router as well. It gets no
        // icon; its colour is set after the loop.
        case Kind::Swatch: {
            auto* button = new CShadeButton(this);
            button->setGeometry(rect);
            button->SetButtonStyle(entry.flags & kPushLike ? CShadeButton::kStylePushLike : 0);
            if (entry.flags & kFlat) ApplyShade(*button, kFlatShade, 0);
            button->SetToolTipText(ToQString(entry.tip));
            const int id = entry.id;
            // The ID is captured by value because the handler runs long after this pass of the
            // loop. The bar doesn't act on the command itself.
            connect(button, &QAbstractButton::clicked, this, [this, id] { m_router.Execute(id); });
            control.widget = button;
            break;
        }
        case Kind::Separator:
        case Kind::Static: {
            auto* label = new QLabel(ToQString(entry.tip), this);
            label->setGeometry(rect);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            label->setEnabled(false);
            if (entry.id == Cmd::kBrushWidthLabel) m_stcBrushWidth = label;
            control.widget = label;
            break;
        }
        // A label carries the ID of its slider, so the ID can't name it. The first label in the
        // table becomes option 1's and the next one option 2's; changing their order would swap
        // the captions.
        case Kind::Label: {
            auto* label = new QLabel(ToQString(entry.tip), this);
            label->setGeometry(rect);
            label->setEnabled(false);
            (m_labelOption1 ? m_labelOption2 : m_labelOption1) = label;
            control.widget = label;
            break;
        }
        case Kind::Edit: {
            // The first text goes in before textChanged is connected. The handler uses the slider
            // without a null check, and the slider is made only after its edit, so no text may be
            // written in between.
            auto* edit = new QLineEdit(ToQString(entry.tip), this);
            edit->setGeometry(rect);
            edit->setFrame(false);
            edit->setEnabled(false);
            if (entry.id == Cmd::kOption1Edit) {
                m_editOption1 = edit;
                connect(edit, &QLineEdit::textChanged, this, [this] { OnChangeOption1Edit(); });
            } else {
                m_editOption2 = edit;
                connect(edit, &QLineEdit::textChanged, this, [this] { OnChangeOption2Edit(); });
            }
            control.widget = edit;
            break;
        }
        case Kind::Slider: {
            auto* slider = new QSlider(Qt::Horizontal, this);
            slider->setGeometry(rect);
            // A starting range; ShowOptionRow sets the one that belongs to the tool.
            slider->setRange(0, 99);
            slider->setTickInterval(10);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setPageStep(10);
            slider->setEnabled(false);
            // The edit comes just before its slider in the table. The pair reports groove
            // clicks too, so a paged slider's value reaches the frame's option.
            const bool first = entry.id == Cmd::kOption1Slider;
            (first ? m_sliderOption1 : m_sliderOption2) = slider;
            auto* pair = new SliderEditPair(slider, first ? m_editOption1 : m_editOption2, this);
            // The reported number is not used: the release handlers read the slider itself.
            pair->onReleased = [this, first](int) {
                first ? OnOption1Released() : OnOption2Released();
            };
            control.widget = slider;
            break;
        }
        case Kind::Progress: {
            const QScreen* screen = QGuiApplication::primaryScreen();
            // The bar ends at 99 percent of the screen's width plus its left margin. For 1920
            // pixels that is 1900.8 + 9, cut to 1909, which gives a width of 1900. Without a
            // screen the strip's own width stands in: 1476 gives a right edge of 1470.
            const int screenWidth = screen ? screen->geometry().width() : kDialogBarWidth;
            const int right = int(screenWidth * 0.99 + 9);
            m_wndProgress = new QProgressBar(this);
            m_wndProgress->setGeometry(entry.left, entry.top, right - entry.left,
                                       entry.bottom - entry.top);
            m_wndProgress->setTextVisible(false);
            m_wndProgress->setRange(0, 100);
            m_wndProgress->setValue(0);
            // From here on the sink paints; until now it only stored what it was given.
            m_progressSink.bar = m_wndProgress;
            control.widget = m_wndProgress;
            break;
        }
        case Kind::Combo: {
            m_cbFilter = new QComboBox(this);
            m_cbFilter->setEditable(false);
            // The font goes in before sizeHint is asked below, because the height of the closed
            // box is measured from it.
            m_cbFilter->setFont(normalFont);
            // The rectangle's height is how far the list drops; the closed box is one line.
            m_filterDroppedHeight = rect.height();
            m_cbFilter->setGeometry(rect.left(), rect.top(), rect.width(),
                                    m_cbFilter->sizeHint().height());
            // Qt sends activated for a user's choice, not for setCurrentIndex. So filling the list
            // below doesn't run the handler, while picking the same entry again does.
            connect(m_cbFilter, &QComboBox::activated, this, [this] { OnSelchangeFilterCombo(); });
            control.widget = m_cbFilter;
            break;
        }
        }
        if (entry.flags & kNormalFont) control.widget->setFont(normalFont);
        if (entry.flags & kSmallFont) control.widget->setFont(smallFont);
        m_controls.push_back(control);
        if (entry.kind == Kind::Button) {
            int icon = entry.icon;
            // The brush button's icon in the table is only a default. The brush mode in the
            // settings decides the first one, by the same test that ShowBrushMode uses later.
            if (entry.id == kBrushButton)
                icon = m_settings.m_nBrushMode == 1 ? kBrushIcon : kPencilIcon;
            // The icon number must go into the stored copy, as the local one has already been
            // copied into the list.
            setButtonIcon(m_controls.back(), icon);
        }
    }
    // Colours come after the loop because SetSwatchColour looks the swatch up in m_controls.
    SetSwatchColour(Cmd::kForegroundColour, m_settings.m_crForeground);
    SetSwatchColour(Cmd::kBackgroundColour, m_settings.m_crBackground);
    for (const QString& name : FilterNames())
        m_cbFilter->addItem(name);
    m_cbFilter->setCurrentIndex(0);
    // The combo box takes its drop height in rows, not pixels. The table gives 592 - 45 = 547
    // pixels, so a font height of 15 would allow 36 rows. Both lower limits of 1 keep the division
    // defined and the list open by a row at least.
    const int rowHeight = std::max(m_cbFilter->fontMetrics().height(), 1);
    m_cbFilter->setMaxVisibleItems(std::max(1, m_filterDroppedHeight / rowHeight));
    // Shows a percent that came before the progress bar was made.
    m_progressSink.SetProgress(m_progressSink.pending);
    m_updateTimer.start(kUpdateMilliseconds);
    return true;
}

// ---- Buttons

DlgBar_Thrs::Control* DlgBar_Thrs::findButton(int commandId) {
    // An ID may also belong to a static, label or slider, so the match must be a shade button too.
    // Its callers rely on this check for their static_cast. The pointer stays good after Create,
    // because the list doesn't grow again.
    for (Control& control : m_controls)
        if (control.id == commandId && qobject_cast<CShadeButton*>(control.widget)) return &control;
    return nullptr;
}

CShadeButton* DlgBar_Thrs::Button(int commandId) const {
    Control* control = const_cast<DlgBar_Thrs*>(this)->findButton(commandId);
    return control ? static_cast<CShadeButton*>(control->widget) : nullptr;
}

int DlgBar_Thrs::IconNumber(int commandId) const {
    Control* control = const_cast<DlgBar_Thrs*>(this)->findButton(commandId);
    return control ? control->icon : 0;
}

// The control must hold a shade button, as the cast isn't checked. The number is stored beside the
// widget so that IconNumber can answer with it later.
void DlgBar_Thrs::setButtonIcon(Control& control, int icon) {
    control.icon = icon;
    static_cast<CShadeButton*>(control.widget)->SetIcon(ArtIcon(icon));
}

// The first argument is a position in the dialog bar's tool group, not a command ID. Positions
// outside the group, and commands that have no button in the bar, are ignored.
void DlgBar_Thrs::SetToolButtonIcon(int button, int icon) {
    const auto buttons = ToolButtons(ToolButtonGroup::DialogBar);
    if (button < 0 || size_t(button) >= buttons.size()) return;
    if (Control* control = findButton(buttons[size_t(button)].commandId)) {
        setButtonIcon(*control, icon);
        // Painted at once, without waiting for the event loop, unlike the update that
        // ShowBrushMode asks for.
        control->widget->repaint();
    }
}

void DlgBar_Thrs::SetSwatchColour(int swatchId, ColorRef colour) {
    CShadeButton* swatch = Button(swatchId);
    if (!swatch) return;
    ApplyShade(*swatch, kSwatchShade, colour);
    swatch->repaint();
}

void DlgBar_Thrs::ShowBrushMode(int mode) {
    if (Control* control = findButton(kBrushButton)) {
        setButtonIcon(*control, mode == 1 ? kBrushIcon : kPencilIcon);
        control->widget->update();
    }
}

void DlgBar_Thrs::ShowBrushWidthText(const QString& width) {
    if (m_stcBrushWidth) m_stcBrushWidth->setText(width);
}

// ---- Update pass

void DlgBar_Thrs::OnUpdateCmdUI() {
    // The route is fetched once and serves the controls that aren't buttons; buttons ask the
    // router directly.
    const std::vector<CommandTarget*> route = m_router.CurrentRoute();
    for (const Control& control : m_controls) {
        if (control.id == kSeparatorId) continue;
        if (auto* button = qobject_cast<CShadeButton*>(control.widget)) {
            const CommandUi ui = m_router.Update(control.id);
            button->setEnabled(ui.enabled);
            // An unset check means that nobody decided it, and the button keeps the state it has.
            if (ui.checked && button->GetCheck() != *ui.checked) button->SetCheck(*ui.checked);
            continue;
        }
        for (CommandTarget* target : route) {
            // A handler that sets nothing leaves the control as it is.
            CommandUi ui;
            // Starting from the present state means that a handler which sets only the text
            // doesn't change whether the control is enabled.
            ui.enabled = control.widget->isEnabled();
            if (!target || !target->RunUpdateHandler(control.id, ui)) continue;
            // The first target with a handler for the ID decides, and the rest of the route isn't
            // asked. A slider and its caption share an ID, so both follow the same answer, but the
            // text reaches the label alone.
            control.widget->setEnabled(ui.enabled);
            if (ui.text)
                if (auto* label = qobject_cast<QLabel*>(control.widget))
                    label->setText(ToQString(*ui.text));
            break;
        }
    }
}

// ---- Option rows

namespace {

// The places were made for a smaller font: a caption longer than its place grows to the
// right and down rather than lose its last letter.
void fitCaption(QLabel* caption) {
    const QFontMetrics metrics(caption->font());
    // The size only grows. A place of 45 by 10 with a caption that needs 60 by 14 becomes 60 by
    // 14, and a shorter caption afterwards leaves it so.
    const QSize needed = caption->sizeHint().expandedTo(
        QSize(metrics.horizontalAdvance(caption->text()), metrics.height()));
    caption->resize(needed.expandedTo(caption->size()));
}

} // namespace

void DlgBar_Thrs::ShowOptionRow(int row, bool enabled, const QString& label, int value, int minimum,
                                int maximum) {
    QSlider* slider = row == 1 ? m_sliderOption1 : m_sliderOption2;
    QLineEdit* edit = row == 1 ? m_editOption1 : m_editOption2;
    QLabel* caption = row == 1 ? m_labelOption1 : m_labelOption2;
    // Create makes the two rows in full, so one slider stands for the edit and the caption as
    // well. Before Create the call does nothing.
    if (!slider) return;
    slider->setEnabled(enabled);
    edit->setEnabled(enabled);
    caption->setEnabled(enabled);
    caption->setText(label);
    fitCaption(caption);
    // A disabled row takes the new caption but keeps its last number and range.
    if (!enabled) return;
    // The range must come before the text: writing the text runs changeOptionEdit, which cuts it
    // to the slider's maximum. With the old limit of 99 still in place, a value of 150 would be
    // turned into 99. A minimum above the maximum leaves the range as it was.
    if (minimum <= maximum) slider->setRange(minimum, maximum);
    edit->setText(QString::number(value));
    // Needed even though the edit's handler moves the slider: setText sends no signal when the
    // text is the same as before.
    slider->setValue(value);
}

// Carries a typed number to the slider. Only a number above the maximum is written back into the
// edit; one below the minimum stays there as typed, while QSlider holds its own value at the
// minimum.
void DlgBar_Thrs::changeOptionEdit(QLineEdit* edit, QSlider* slider) {
    int value = ParseEditInt(edit->text());
    if (value > slider->maximum()) {
        value = slider->maximum();
        // Writing the text back comes here again, with a value now in range.
        edit->setText(QString::number(value));
        return;
    }
    slider->setValue(value);
}

void DlgBar_Thrs::OnChangeOption1Edit() {
    changeOptionEdit(m_editOption1, m_sliderOption1);
}

void DlgBar_Thrs::OnChangeOption2Edit() {
    changeOptionEdit(m_editOption2, m_sliderOption2);
}

// The last argument refers to the option's field in the tool state, so this is where a released
// slider's value is stored.
void DlgBar_Thrs::optionReleased(QSlider* slider, QLineEdit* edit, QLabel* label, int& value) {
    value = slider->value();
    edit->setText(QString::number(value));
    // The caption is what tells that the row now stands for this option, and the value is then
    // stored a second time. The text must match the one given to ShowOptionRow letter for letter.
    if (label->text() == u"경계퍼짐"_qs) m_tools.m_nToolFeather = value;
}

void DlgBar_Thrs::OnOption1Released() {
    optionReleased(m_sliderOption1, m_editOption1, m_labelOption1, m_tools.m_nToolOption1);
}

void DlgBar_Thrs::OnOption2Released() {
    optionReleased(m_sliderOption2, m_editOption2, m_labelOption2, m_tools.m_nToolOption2);
}

// ---- Filter list

QString DlgBar_Thrs::SelectedFilterName() const {
    return m_cbFilter ? m_cbFilter->currentText() : QString();
}

void DlgBar_Thrs::SetFilterListEnabled(bool enabled) {
    if (m_cbFilter) m_cbFilter->setEnabled(enabled);
}

void DlgBar_Thrs::OnSelchangeFilterCombo() {
    // Without an active document a choice only changes the entry that SelectedFilterName returns.
    if (m_windows.GetActiveVemoDoc()) m_router.Route(kFilterSettings);
}
