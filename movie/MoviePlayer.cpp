/*
 * Builds the player window by hand and turns button clicks into calls of the commands it was
 * given. The constructor makes the frame, the name edit and the two pictures, then calls
 * OnInitDialog, which hides and disables the edit and adds the four buttons. A click looks its
 * function up in m_commands at that moment, so commands may be set or replaced after the buttons
 * exist. Later resizes move just the two pictures.
 */
#include "movie/MoviePlayer.h"

#include "dialogs/DialogControls.h"
#include "movie/KeyPassFilter.h"
#include "res/ControlIds.h"
#include "res/ResourceIds.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace {

// The frame and the name edit as the maker places them for 320 x 240 movies.
constexpr QRect kVideoRect(20, 50, 320, 240);
constexpr QRect kFileNameRect(20, 10, 280, 20);
constexpr QPoint kPicture1At(236, 12);
constexpr QPoint kPicture2At(266, 12);
constexpr int kPictureMargin = 6; // from the player's right edge

constexpr ColorRef kOpenColour = MakeColorRef(220, 220, 230);
constexpr ColorRef kPlayColour = MakeColorRef(245, 230, 220);

QLabel* makePicture(int id, int picture, QPoint at, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(id));
    const QPixmap pixmap = ArtPixmap(picture);
    label->setPixmap(pixmap);
    // A picture that is missing still gets 24 x 24, so resizeEvent has a width to reckon with.
    label->setGeometry(QRect(at, pixmap.isNull() ? QSize(24, 24) : pixmap.size()));
    return label;
}

} // namespace

CDlg_MoviePlayer::CDlg_MoviePlayer(QWidget* owner) : CBDialog(MoviePlayerId::kTemplate, owner) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("굴림체"), 9));
    // The pictures do not exist yet, though resizeEvent uses them: Qt holds the resize event of a
    // hidden window back until it is shown.
    resize(kWidth, kHeight);

    m_stVideo = new QLabel(this);
    m_stVideo->setObjectName(QString::number(MoviePlayerId::kVideoFrame));
    // A label does not fill its background by itself; without this the white set below would not
    // show.
    m_stVideo->setAutoFillBackground(true);
    QPalette white = m_stVideo->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_stVideo->setPalette(white);
    m_stVideo->setGeometry(kVideoRect);

    m_editFileName = new QLineEdit(this);
    m_editFileName->setObjectName(QString::number(MoviePlayerId::kFileName));
    m_editFileName->setGeometry(kFileNameRect);

    m_stPicture1 = makePicture(MoviePlayerId::kPicture1, Icon::kPlayerReel, kPicture1At, this);
    m_stPicture2 = makePicture(MoviePlayerId::kPicture2, Icon::kPlayerSpeaker, kPicture2At, this);

    KeyPassFilter::Install(this);
    // Comes last because it uses m_editFileName, which must have been made by then.
    OnInitDialog();
}

CShadeButton* CDlg_MoviePlayer::makeButton(int id, const QString& caption, QRect rect,
                                           ColorRef colour,
                                           std::function<void()> Commands::*command) {
    auto* button = new CShadeButton(caption, this);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    ApplyShade(*button, kMovieShade, colour);
    button->show();
    connect(button, &QAbstractButton::clicked, this, [this, command] {
        // The member pointer picks which command this button runs; an empty one makes the click do
        // nothing.
        if (const auto& run = m_commands.*command) run();
    });
    return button;
}

bool CDlg_MoviePlayer::OnInitDialog() {
    setWindowTitle(QStringLiteral("Brisca 동영상플레이어"));
    m_editFileName->hide();
    m_btnOpen = makeButton(MoviePlayerId::kOpen, QStringLiteral("..."), EdgeRect(30, 15, 70, 32),
                           kOpenColour, &Commands::open);
    m_btnPlay = makeButton(MoviePlayerId::kPlay, QStringLiteral("▶"), EdgeRect(80, 15, 120, 32),
                           kPlayColour, &Commands::play);
    m_btnPause = makeButton(MoviePlayerId::kPause, QStringLiteral("||"), EdgeRect(130, 15, 170, 32),
                            kPlayColour, &Commands::pause);
    m_btnStop = makeButton(MoviePlayerId::kStop, QStringLiteral("■"), EdgeRect(180, 15, 220, 32),
                           kPlayColour, &Commands::stop);
    m_editFileName->setEnabled(false);
    return true;
}

bool CDlg_MoviePlayer::focusNextPrevChild(bool) {
    return false;
}

void CDlg_MoviePlayer::resizeEvent(QResizeEvent* event) {
    CBDialog::resizeEvent(event);
    // How far the right picture and its margin would stick out. For a 24-pixel picture that is 266
    // + 24 + 6 = 296: at width 370 nothing moves, at width 220 both move left by 76, to 190 and
    // 160, and keep their distance.
    const int shift =
        std::max(0, kPicture2At.x() + m_stPicture2->width() + kPictureMargin - width());
    m_stPicture2->move(kPicture2At.x() - shift, kPicture2At.y());
    m_stPicture1->move(kPicture1At.x() - shift, kPicture1At.y());
}

void CDlg_MoviePlayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt paints the child widgets after this, so what is drawn here lies beneath them.
    OnEraseBkgnd(painter);
}
