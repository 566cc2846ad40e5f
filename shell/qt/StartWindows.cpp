/*
 * Draws the program's brand pictures in code and shows them in two dialogs, a frameless splash and
 * an about box. One routine lays out both pictures in fractions of their height, so they differ
 * only in scale and subtitle. Each dialog draws its picture once, in its constructor, and
 * paintEvent merely copies it. The splash ends by its timer or a left click, both through
 * accept().
 */
#include "shell/qt/StartWindows.h"

#include "platform/qt/QtText.h"
#include "shell/AppVersion.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Template sizes in pixels: 208 x 71 dialog units of 14-point Times New Roman, and the
// about box's 350 x 203 units of 8 points with its picture at 1, 1, 347 x 200 units.
constexpr QSize kSplashSize(468, 185);
constexpr QSize kAboutSize(525, 330);
constexpr QRect kAboutPictureRect(1, 1, 520, 325);

// The brand's face at the wanted pixel size, made smaller until the text fits the width:
// the face the system substitutes for it may run wider.
QFont fittedFont(int pixelSize, bool bold, const QString& text, int width) {
    QFont font(u"Times New Roman"_qs);
    font.setBold(bold);
    // Tries one pixel less each time: from 46 it goes down to 7 at the least, and text too wide
    // even at 7 keeps that size and overruns.
    for (int size = pixelSize; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
    }
    return font;
}

QPixmap drawBrand(QSize size, const QString& subtitle) {
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x2E, 0x5C, 0x8A));
    sky.setColorAt(1, QColor(0xC8, 0xF0, 0xDC));
    p.fillRect(picture.rect(), sky);
    // Three overlapping sheets: the layers of a picture.
    const int unit = size.height() / 5;
    // For the splash, unit is 185 / 5 = 37: the sheets start at 37, 55 and 74 and are 74 wide, so
    // the last one ends at 148, just where the title begins. Their colours are partly transparent,
    // so the overlaps show.
    for (int i = 0; i < 3; ++i) {
        const QRect sheet(unit + i * unit / 2, unit + i * unit / 2, unit * 2, unit * 2);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor::fromHsv(30 + i * 90, 140, 230, 200));
        p.drawRoundedRect(sheet, 6, 6);
    }
    const QRect titleRect(unit * 4, unit, size.width() - unit * 4 - unit / 3, unit * 2);
    const QRect subtitleRect(unit * 4, unit * 3, titleRect.width(), unit);
    p.setPen(Qt::white);
    p.setFont(fittedFont(size.height() / 4, true, u"Quorvel Brisca"_qs, titleRect.width()));
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, u"Quorvel Brisca"_qs);
    p.setFont(fittedFont(size.height() / 10, false, subtitle, subtitleRect.width()));
    p.drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    return picture;
}

} // namespace

QPixmap DrawSplashPicture() {
    return drawBrand(kSplashSize, u"사진 편집기"_qs);
}

QPixmap DrawAboutPicture() {
    // Drawn at the size of its place in the box, so paintEvent needs no scaling.
    return drawBrand(kAboutPictureRect.size(), u"Brisca 4.8"_qs);
}

CInitDlg::CInitDlg(int delayMilliseconds, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_nDelay(delayMilliseconds),
      m_picture(DrawSplashPicture()) {
    setFixedSize(kSplashSize);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CInitDlg::OnTimer);
}

void CInitDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Started here and not in the constructor, so the delay counts from the moment the window is
    // shown; showing it again starts the delay afresh.
    m_timer.start(m_nDelay);
}

void CInitDlg::OnTimer() {
    m_timer.stop();
    accept();
}

void CInitDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Stopped first, so the timeout can't accept the dialog a second time.
        m_timer.stop();
        accept();
    }
    QDialog::mousePressEvent(event);
}

void CInitDlg::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, m_picture);
}

CDlg_AboutTIRO::CDlg_AboutTIRO(int version, QWidget* parent)
    : QDialog(parent), m_picture(DrawAboutPicture()) {
    setFixedSize(kAboutSize);
    auto* ok = new QPushButton(u"확인"_qs, this);
    ok->setGeometry(400, 40, 60, 23);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QFont normal(u"굴림"_qs);
    normal.setPixelSize(12);
    QFont large(u"굴림"_qs);
    large.setPixelSize(16);
    large.setBold(true);
    auto* label = new QLabel(u"Version"_qs, this);
    label->setGeometry(350, 258, 85, 13);
    label->setFont(normal);
    // The label is the only place the version text is kept; VersionText reads it back from here.
    m_pVersion = new QLabel(ToQString(FormatAboutVersion(version)), this);
    m_pVersion->setGeometry(400, 255, 100, 18);
    m_pVersion->setFont(large);
}

QString CDlg_AboutTIRO::VersionText() const {
    return m_pVersion->text();
}

void CDlg_AboutTIRO::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) accept();
    QDialog::mousePressEvent(event);
}

void CDlg_AboutTIRO::paintEvent(QPaintEvent*) {
    // The offset leaves a rim of the dialog's background: 1 pixel at the left and top, 4 at the
    // right and bottom.
    QPainter(this).drawPixmap(kAboutPictureRect.topLeft(), m_picture);
}
